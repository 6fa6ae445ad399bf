#include "tests/app/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <filesystem>

#include "CommonTools/Text.h"
#include "app/core/LoginBackend.h"
#include "app/frame/Program.h"
#include "ui/windows/SmallWindows.h"
#include "platform/com/runtime.h"
#include "platform/display/test_api.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace apptest {

using namespace DuiLib;

void LinkSkins(const World& world) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(SKIN_FOLDER, world.programDir() + "/skin", ec);
  WindowImplBase::SetSkinLoadFailureHandler(
      [](const CDuiString& skin) { ADD_FAILURE() << "skin not loaded: " << CommonTools::WStringToString(skin.str()); });
}

ProgramRun::ProgramRun(std::wstring commandLine) {
  thread_ = std::thread([this, commandLine] {
    OleInitialize(nullptr);
    {
      display::test::Session display;
      code_ = app::SentrellaMain(commandLine);
      delete FeedbackWindow;
      FeedbackWindow = nullptr;
      LoginBackend::Instance().ReleaseCom();
      LoginBackend::Instance().FreeEduPlugin();
    }
    OleUninitialize();
    done_ = true;
  });
}

ProgramRun::~ProgramRun() {
  if (thread_.joinable()) thread_.join();
}

int ProgramRun::Wait() {
  if (thread_.joinable()) thread_.join();
  return code_;
}

bool ProgramRun::Finished() const { return done_; }

namespace {

BOOL CountTitle(HWND h, LPARAM l) {
  auto* state = reinterpret_cast<std::pair<const wchar_t*, int>*>(l);
  wchar_t title[256] = {0};
  GetWindowTextW(h, title, 256);
  if (std::wstring(title) == state->first) ++state->second;
  return TRUE;
}

CPaintManagerUI& Manager(HWND window) {
  CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window);
  if (!pm) throw std::runtime_error("window without a skin");
  return *pm;
}

}  // namespace

HWND WaitWindow(const wchar_t* title, int timeoutMs) {
  HWND found = nullptr;
  display::test::WaitFromOutside([&] { return (found = FindWindowW(nullptr, title)) != nullptr && IsWindowVisible(found); }, timeoutMs);
  return found;
}

bool WaitGone(const wchar_t* title, int timeoutMs) {
  return display::test::WaitFromOutside([&] { return FindWindowW(nullptr, title) == nullptr; }, timeoutMs);
}

int CountWindows(const wchar_t* title) {
  std::pair<const wchar_t*, int> state{title, 0};
  EnumWindows(CountTitle, reinterpret_cast<LPARAM>(&state));
  return state.second;
}

void OnUi(HWND window, const std::function<void(CPaintManagerUI&)>& fn) {
  ASSERT_TRUE(win32::SendTask(window, [&] { fn(Manager(window)); }));
}

std::wstring TextOf(HWND window, const wchar_t* control) {
  std::wstring text;
  OnUi(window, [&](CPaintManagerUI& pm) {
    if (CControlUI* c = pm.FindControl(control)) text = c->GetText().str();
  });
  return text;
}

bool Visible(HWND window, const wchar_t* control) {
  bool visible = false;
  OnUi(window, [&](CPaintManagerUI& pm) {
    if (CControlUI* c = pm.FindControl(control)) visible = c->IsVisible();
  });
  return visible;
}

bool Selected(HWND window, const wchar_t* control) {
  bool selected = false;
  OnUi(window, [&](CPaintManagerUI& pm) {
    if (auto* c = static_cast<COptionUI*>(pm.FindControl(control))) selected = c->IsSelected();
  });
  return selected;
}

void SetText(HWND window, const wchar_t* control, const std::wstring& text) {
  OnUi(window, [&](CPaintManagerUI& pm) {
    CControlUI* c = pm.FindControl(control);
    ASSERT_NE(c, nullptr);
    c->SetText(text.c_str());
    pm.SendNotify(c, DUI_MSGTYPE_TEXTCHANGED);
  });
}

void Select(HWND window, const wchar_t* control, bool selected) {
  OnUi(window, [&](CPaintManagerUI& pm) {
    auto* c = static_cast<COptionUI*>(pm.FindControl(control));
    ASSERT_NE(c, nullptr);
    c->Selected(selected);
  });
}

// Waits until the window's thread has handled everything posted to it before now (also when a
// modal run started meanwhile: its loop handles the rest).
void Flush(HWND window) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  if (!win32::PostTask(window, [done] { *done = true; })) return;
  display::test::WaitFromOutside([&] { return done->load() || !IsWindow(window); }, 15000);
}

void Click(HWND window, const wchar_t* control) {
  const std::wstring name = control;
  ASSERT_TRUE(win32::PostTask(window, [window, name] {
    CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window);
    CControlUI* c = pm ? pm->FindControl(name.c_str()) : nullptr;
    if (c) pm->SendNotify(c, DUI_MSGTYPE_CLICK);
  }));
  Flush(window);
}

void PressReturn(HWND window, const wchar_t* control) {
  const std::wstring name = control;
  ASSERT_TRUE(win32::PostTask(window, [window, name] {
    CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window);
    CControlUI* c = pm ? pm->FindControl(name.c_str()) : nullptr;
    if (c) pm->SendNotify(c, DUI_MSGTYPE_RETURN);
  }));
  Flush(window);
}

void PressKey(HWND window, UINT vk) {
  PostMessageW(window, WM_KEYDOWN, vk, 0);
  PostMessageW(window, WM_KEYUP, vk, 0);
  Flush(window);
}

std::wstring AnswerMessageBox(bool ok) {
  HWND box = WaitWindow(kMessageBoxTitle);
  if (!box) {
    ADD_FAILURE() << "no message box";
    return std::wstring();
  }
  const std::wstring text = TextOf(box, L"content");
  Click(box, ok ? L"btn_ok" : L"btn_cancel");
  display::test::WaitFromOutside([box] { return !IsWindow(box); }, 15000);
  return text;
}

}  // namespace apptest
