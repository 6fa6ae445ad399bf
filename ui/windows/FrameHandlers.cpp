/*
 * Gives skinned windows their frame behaviour without a system frame, such as dragging, rounded
 * corners and closing. CreateSkinnedWindow runs at WM_CREATE and fills the paint manager;
 * HandleFrameMessage then routes later messages to the handlers, which read the caption band and
 * corner size from that manager. Each handler tells through its handled flag whether the message
 * ends there or goes on to the caller's further processing.
 */
#include "ui/windows/FrameHandlers.h"

#include <cwchar>

namespace app {

using namespace DuiLib;

LRESULT OnNcHitTest(CPaintManagerUI& pm, HWND hwnd, UINT, WPARAM, LPARAM lParam, bool& handled) {
  handled = true;
  // These macros keep the sign: screen coordinates are negative on a monitor left of or above the
  // primary one.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(hwnd, &pt);
  RECT client;
  ::GetClientRect(hwnd, &client);
  const RECT caption = pm.GetCaptionRect();
  // The caption's right is an inset from the client's right edge, not a coordinate: with a client
  // 400 wide and right 60, the band ends before x = 340. Its top and bottom are plain client
  // coordinates.
  const bool inBand = pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
                      pt.y >= caption.top && pt.y < caption.bottom;
  if (!inBand) return HTCLIENT;
  CControlUI* control = pm.FindControl(pt);
  if (!control) return HTCLIENT;
  const LPCTSTR cls = control->GetClass();
  // HTCAPTION would turn a press into a window drag, so these controls answer HTCLIENT to keep
  // their clicks. The class name must match exactly.
  if (std::wcscmp(cls, L"ButtonUI") == 0 || std::wcscmp(cls, L"OptionUI") == 0 || std::wcscmp(cls, L"TextUI") == 0) {
    return HTCLIENT;
  }
  return HTCAPTION;
}

LRESULT OnSize(CPaintManagerUI& pm, HWND hwnd, UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  const SIZE round = pm.GetRoundCorner();
  if (!::IsIconic(hwnd) && (round.cx != 0 || round.cy != 0)) {
    // The region is relative to the window's own corner, so only the width and height matter. Once
    // set, it belongs to the system and must not be deleted here.
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ::SetWindowRgn(hwnd, ::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, round.cx, round.cy),
                   TRUE);
  }
  return 0;
}

LRESULT OnGetMinMaxInfo(CPaintManagerUI&, HWND hwnd, UINT, WPARAM, LPARAM lParam, bool& handled) {
  handled = false;
  MONITORINFO info;
  HMONITOR monitor = ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY);
  if (!::GetMonitorInfoW(monitor, &info)) return 0;
  auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
  mmi->ptMaxPosition.x = info.rcWork.left - info.rcMonitor.left;
  mmi->ptMaxPosition.y = info.rcWork.top - info.rcMonitor.top;
  mmi->ptMaxSize.x = info.rcWork.right - info.rcWork.left;
  mmi->ptMaxSize.y = info.rcWork.bottom - info.rcWork.top;
  return 0;
}

LRESULT OnSysCommand(CPaintManagerUI&, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  // The system uses the low four bits of wParam itself, so they are masked off before the
  // comparison: 0xF063 still counts as SC_CLOSE (0xF060).
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool CreateSkinnedWindow(DuiLib::CPaintManagerUI& pm, HWND hwnd, LPCWSTR skin, DuiLib::INotifyUI* notifier) {
  const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
  ::SetWindowLongW(hwnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  pm.Init(hwnd);
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(skin, nullptr, nullptr, &pm);
  if (!root) return false;
  pm.AttachDialog(root);
  pm.AddNotifier(notifier);
  return true;
}

bool HandleFrameMessage(DuiLib::CPaintManagerUI& pm, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT* result) {
  bool handled = false;
  *result = 0;
  switch (msg) {
    case WM_SIZE:
      *result = OnSize(pm, hwnd, msg, wParam, lParam, handled);
      return handled;
    case WM_GETMINMAXINFO:
      *result = OnGetMinMaxInfo(pm, hwnd, msg, wParam, lParam, handled);
      return handled;
    case WM_NCHITTEST:
      *result = OnNcHitTest(pm, hwnd, msg, wParam, lParam, handled);
      return handled;
    case WM_SYSCOMMAND:
      *result = OnSysCommand(pm, hwnd, msg, wParam, lParam, handled);
      return handled;
    // With *result at 0 the client area covers the whole window, and no system frame is painted.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      return true;
    case WM_KEYDOWN:
      // Both such windows are dialogs: Enter answers their default button, Escape cancels.
      return DuiLib::PressDialogKeyButton(pm, wParam);
    case WM_NCACTIVATE:
      // For a window that is not minimised, losing activation (wParam 0) must answer TRUE, or the
      // change would be blocked.
      if (::IsIconic(hwnd)) return false;
      *result = wParam == 0 ? TRUE : FALSE;
      return true;
    default:
      return false;
  }
}

}  // namespace app
