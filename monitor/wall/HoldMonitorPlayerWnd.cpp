#include "monitor/wall/HoldMonitorPlayerWnd.h"

#include "monitor/player/LiveMessages.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

CSmartPlayerWndEx* CHoldMonitorPlayerWnd::CreatePlayer(const RECT& rc) { return CreatePlayerIn(m_hWnd, rc); }

CSmartPlayerWndEx* CHoldMonitorPlayerWnd::CreatePlayerIn(HWND parent, const RECT& rc) {
  auto* cell = new CMonitorPlayer(rc.left, rc.top, rc.right, rc.bottom);
  if (!cell->Create(parent, L"巡视播放器", DuiLib::UI_WNDSTYLE_CHILD & ~WS_VISIBLE, 0, rc)) {
    delete cell;
    return nullptr;
  }
  cell->ShowWindow(false, false);
  return cell;
}

LRESULT CHoldMonitorPlayerWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PLAYER_MOUSEHOVER:
      if (!m_fullScreen) {
        if (m_hPage) ::PostMessageW(m_hPage, uMsg, wParam, lParam);
      } else {
        // In full screen the hover only remembers where the pointer was; an unmoved pointer
        // ends here.
        POINT pt{};
        ::GetCursorPos(&pt);
        if (pt.x == m_hoverCursor.x && pt.y == m_hoverCursor.y) return 0;
        m_hoverCursor = pt;
      }
      break;
    case WM_PLAYER_MOUSELEAVE:
      if (!m_fullScreen && m_hPage) ::PostMessageW(m_hPage, uMsg, wParam, lParam);
      break;
    default:
      break;
  }
  return CHoldPlayerWndEx::HandleMessage(uMsg, wParam, lParam);
}
