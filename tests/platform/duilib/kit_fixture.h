// A skin window for tests and input helpers that go through the display test API (the same
// routing as a real display's input). Tests of every kit control build on it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/display/test_api.h"
#include "platform/duilib/UIlib.h"
#include "platform/win32/input.h"

namespace kit_test {

using namespace DuiLib;

// A window built from a skin given as XML text (or a file name), recording every notification.
class SkinWindow : public WindowImplBase {
 public:
  struct Note {
    std::wstring type;
    std::wstring sender;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };

  explicit SkinWindow(std::wstring skin) : skin_(std::move(skin)) {}

  std::vector<Note> notes;
  std::function<void(TNotifyUI&)> onNotify;
  std::function<CControlUI*(LPCTSTR)> onCreateControl;

  void Notify(TNotifyUI& msg) override {
    notes.push_back(Note{msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : L"", msg.wParam, msg.lParam});
    if (onNotify) onNotify(msg);
    WindowImplBase::Notify(msg);
  }

  // Notification types in order, leaving out focus changes and the first layout.
  std::vector<std::wstring> Types(const std::wstring& sender = L"") const {
    std::vector<std::wstring> out;
    for (const Note& n : notes) {
      if (n.type == L"setfocus" || n.type == L"killfocus" || n.type == L"windowinit") continue;
      if (!sender.empty() && n.sender != sender) continue;
      out.push_back(n.type);
    }
    return out;
  }

  template <typename T = CControlUI>
  T* Find(const wchar_t* name) {
    return static_cast<T*>(m_PaintManager.FindControl(name));
  }

  // Creates the window at (x, y) and lays it out.
  HWND Open(int x = 100, int y = 100, HWND owner = nullptr, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND h = Create(owner, L"kit test", style, 0, x, y, 0, 0);
    display::test::PumpUntilIdle();
    return h;
  }

 protected:
  CDuiString GetSkinFile() override { return CDuiString(skin_); }
  LPCTSTR GetWindowClassName() const override { return L"KitTestWindow"; }
  CControlUI* CreateControl(LPCTSTR cls) override { return onCreateControl ? onCreateControl(cls) : nullptr; }

 private:
  std::wstring skin_;
};

inline POINT CenterOf(CControlUI* c) {
  const RECT& r = c->GetPos();
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline POINT ToScreen(HWND h, POINT client) {
  ::ClientToScreen(h, &client);
  return client;
}

inline void Click(HWND h, CControlUI* c) { display::test::Click(h, CenterOf(c)); }

inline void MouseDown(HWND h, POINT client) {
  win32::input::MouseMove(ToScreen(h, client));
  display::test::PumpUntilIdle();
  win32::input::MouseButton(ToScreen(h, client), win32::input::Button::Left, true);
  display::test::PumpUntilIdle();
}

inline void MouseMoveTo(HWND h, POINT client) {
  win32::input::MouseMove(ToScreen(h, client));
  display::test::PumpUntilIdle();
}

inline void MouseUp(HWND h, POINT client) {
  win32::input::MouseButton(ToScreen(h, client), win32::input::Button::Left, false);
  display::test::PumpUntilIdle();
}

inline void Wheel(HWND h, POINT client, int notches) {
  win32::input::MouseMove(ToScreen(h, client));
  display::test::PumpUntilIdle();
  win32::input::MouseWheel(ToScreen(h, client), -notches * WHEEL_DELTA);
  display::test::PumpUntilIdle();
}

// A fixture with the headless display and the virtual clock for each test.
class KitTest : public ::testing::Test {
 protected:
  display::test::Session session_;
};

}  // namespace kit_test
