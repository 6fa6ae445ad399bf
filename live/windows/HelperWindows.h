// The small windows of the video walls and the camera side panel: the full-screen transition
// window (shown for a second while a wall or a cell changes to or from full screen), the cover
// window that masks a wall while its cells are laid out anew, the selection frame a wall keeps,
// and the drag ghost that shows the name of a camera dragged out of the tree. All are layered
// windows: the compositor draws them with their alpha over what lies below.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

class CFullScreenTransitionWnd : public DuiLib::WindowImplBase {
 public:
  // How long the window shows after a request.
  static constexpr UINT kShowMs = 1000;
  static constexpr UINT_PTR kTimerHide = 100020;
  // A request to show (posted by ShowTransitionWindow, from any thread).
  static constexpr UINT kMsgShow = WM_USER + 900;

  CFullScreenTransitionWnd() = default;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CFullScreenTransitionWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"CFullScreenTransitionWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  bool m_hidePending = false;
};

// The main window's transition window; set while the main window exists.
extern CFullScreenTransitionWnd* TransitionWindowInstance;

// Shows the transition window for a second, from any thread; nothing when there is none. A
// request while it shows does not lengthen the second: the window goes when the first ends.
void ShowTransitionWindow();

// Masks a wall while its cells move: topmost over the wall's rectangle (screen coordinates).
class CCoverWndEx : public DuiLib::WindowImplBase {
 public:
  CCoverWndEx(int left, int top, int right, int bottom) : m_rect{left, top, right, bottom} {}

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CCoverWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"CFullScreenTransitionWnd.xml"; }
  void InitWindow() override;

 private:
  RECT m_rect;
};

// The frame a wall keeps for the selected cell; the wall handles cell rectangles while it has
// one. Its window, when made, is translucent.
class CHoldPlayerSelectedWnd : public DuiLib::WindowImplBase {
 public:
  CHoldPlayerSelectedWnd(int left, int top, int right, int bottom) : m_rect{left, top, right, bottom} {}
  const RECT& Rect() const { return m_rect; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CHoldPlayerSelectedWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"澄观/PlayerWindowSelected.xml"; }
  void InitWindow() override;

 private:
  RECT m_rect;
};

// The ghost of a camera dragged out of the tree: its name, centred on white, translucent.
class CMouseMoveWindow : public DuiLib::WindowImplBase {
 public:
  CMouseMoveWindow() = default;

  void SetText(const std::wstring& text);
  const std::wstring& GetText() const { return m_text; }
  // The panel hands over its buttons' notifications: the drag ends with the button's release
  // ("BtnUp"), wherever it happens, and the ghost goes with it.
  void OnDragNotify(const DuiLib::TNotifyUI& msg);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CMouseMoveWindow"; }
  DuiLib::CDuiString GetSkinFile() override { return L"CMouseMoveWindow.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();

  DuiLib::CLabelUI* m_pName = nullptr;
  std::wstring m_text;
};
