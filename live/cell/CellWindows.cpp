#include "live/cell/CellWindows.h"

#include "live/cell/SmartPlayerWndEx.h"
#include "live/windows/Screen.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {

// A visible window that covers the whole screen and lies above `root` (another camera's full
// screen, the vendor player): whatever `root` holds is out of sight. A desktop keeps the name
// bars, pop-ups of their own, above such a window unless they hide.
bool CoveredByFullScreen(HWND root) {
  const SIZE screen = monitor::FullScreenSize();
  for (HWND h = ::GetTopWindow(nullptr); h && h != root; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(h)) continue;
    RECT rc{};
    ::GetWindowRect(h, &rc);
    if (rc.left <= 0 && rc.top <= 0 && rc.right >= screen.cx && rc.bottom >= screen.cy) return true;
  }
  return false;
}

}  // namespace

void CSmartToolWnd::InitWindow() {
  ::SetWindowPos(m_hWnd, nullptr, m_rect.right - m_rect.left - 40, m_rect.bottom - m_rect.top - 30, kWidth, kHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSmartToolWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && m_owner) {
    m_owner->ShowMenu();
    m_owner->PostRect();
    return;
  }
  WindowImplBase::Notify(msg);
}

void CPlayerWindow::InitWindow() {
  ::SetTimer(m_hWnd, kTimerCellCheck, kCellCheckMs, nullptr);
  m_pName = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb-CamName"));
  if (!m_pName) return;
  m_pSound = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"Lab_SoundStatus"));
  if (m_pSound) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 100, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!m_name.empty()) SetName(m_name);
}

void CPlayerWindow::ShowWindow(bool show, bool takeFocus) {
  m_wanted = show;
  WindowImplBase::ShowWindow(show && CellShows(), takeFocus);
}

LRESULT CPlayerWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER && wParam == kTimerCellCheck) {
    FollowCell();
    return 0;
  }
  // The bar lies across the cell's upper part: a click or double click on it is the cell's.
  if (m_cell && (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_RBUTTONDOWN)) {
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ClientToScreen(m_hWnd, &pt);
    ::ScreenToClient(m_cell, &pt);
    return ::SendMessageW(m_cell, uMsg, wParam, MAKELPARAM(pt.x, pt.y));
  }
  // The bar only shows a name; a desktop may still give it the keyboard when it maps it. Its
  // keys belong to the view it names (Esc leaves a full-screen view).
  switch (uMsg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (HWND view = ::GetAncestor(::GetWindow(m_hWnd, GW_OWNER), GA_ROOT)) {
        return ::SendMessageW(view, uMsg, wParam, lParam);
      }
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

bool CPlayerWindow::CellShows() const {
  HWND cell = m_cell ? m_cell : ::GetWindow(m_hWnd, GW_OWNER);
  if (!cell || !::IsWindowVisible(cell)) return false;
  HWND root = ::GetAncestor(cell, GA_ROOT);
  // A cell in its own full screen has left its place in the wall, where its name bar lies; its
  // top bar names it there.
  if (m_cell && root == m_cell) return false;
  return !::IsIconic(root) && !CoveredByFullScreen(root);
}

void CPlayerWindow::FollowCell() {
  const bool shown = ::IsWindowVisible(m_hWnd) != FALSE;
  const bool show = m_wanted && CellShows();
  if (show != shown) ::ShowWindow(m_hWnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CPlayerWindow::SetName(std::wstring name) {
  m_name = std::move(name);
  if (m_pName) {
    m_pName->SetText(m_name.c_str());
    m_pName->SetToolTip(m_name.c_str());
  }
}

void CPlayerWindow::SetPosition(HWND parent, int left, int top, int right, int bottom) {
  (void)bottom;
  if (!parent) {
    ShowWindow(false, false);
    return;
  }
  POINT pt{left, top};
  ::ClientToScreen(parent, &pt);
  ::SetWindowPos(m_hWnd, nullptr, pt.x + 3, pt.y + 20, right - left - 15, 25,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  m_screenRect = RECT{pt.x + 3, pt.y + 20, pt.x + right - left - 12, pt.y + 45};
}

void CPlayerWindow::SetSoundImage(const wchar_t* image) {
  if (m_pSound) m_pSound->SetBkImage(image);
}
