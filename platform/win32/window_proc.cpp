// The default window procedure.
#include "platform/win32/window.h"

#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window_internal.h"

using namespace win32::ui;
using win32::DisplayBackend;

// A null procedure falls back to the default one.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Cases that need window data copy it out under the lock and release it before sending anything,
// since the receiving procedure may take the lock again.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // Win32 reserves the low four bits of the command, so they are masked off: 0xF063 is treated
      // as 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Goes through WM_CLOSE rather than destroying directly, so the window's own procedure
          // can refuse or ask first.
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        if (Window* w = FindLocked(hwnd)) brush = w->cls->background;
      }
      // Without a class brush nothing is drawn, and 0 tells the sender that the background was not
      // erased.
      if (!brush) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_NCHITTEST: {
      RECT rc;
      if (!GetWindowRect(hwnd, &rc)) return HTNOWHERE;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The whole rectangle counts as client area; a window with its own caption has to report
      // HTCAPTION itself.
      return PtInRect(&rc, pt) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR: {
      HWND parent = nullptr;
      HCURSOR cursor = nullptr;
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        if (Window* w = FindLocked(hwnd)) {
          parent = w->parent;
          cursor = w->cls->cursor;
        }
      }
      // The parent is asked first and its TRUE ends the matter. Parents that use this procedure
      // ask theirs in turn, so the outermost window decides before the inner ones.
      if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      return FALSE;
    }
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The button message carries client coordinates, but WM_CONTEXTMENU expects screen
      // coordinates.
      ClientToScreen(hwnd, &pt);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL: {
      HWND parent = nullptr;
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        if (Window* w = FindLocked(hwnd)) parent = w->parent;
      }
      // Unhandled messages climb from parent to parent and end with 0 at a top-level window.
      return parent ? SendMessageW(parent, msg, wParam, lParam) : 0;
    }
    case WM_NCLBUTTONDOWN:
      if (static_cast<LRESULT>(wParam) == HTCAPTION)
        BeginCaptionDrag(GetAncestor(hwnd, GA_ROOT), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // Double-clicking the caption toggles between maximized and restored, but only for windows
      // that have a maximize box.
      if (static_cast<LRESULT>(wParam) == HTCAPTION && (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
        SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 is set while Alt is held, so F4 alone does not close the window.
      if (wParam == 0x73 /* F4 */ && (lParam & (1 << 29))) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SETTEXT: {
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        Window* w = FindLocked(hwnd);
        if (!w) return FALSE;
        // A null text clears the title. The backend is told after the lock is released.
        w->title = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      }
      Notify(hwnd, DisplayBackend::kTitle);
      return TRUE;
    }
    case WM_GETTEXT:
      return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(hwnd);
    case WM_NCACTIVATE:
      return TRUE;
    default:
      return 0;
  }
}
