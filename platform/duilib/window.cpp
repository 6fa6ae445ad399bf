#include "platform/duilib/window.h"

#include <algorithm>

#include "platform/duilib/manager.h"

namespace DuiLib {

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  if (!m_hWnd || !::IsWindow(m_hWnd)) return;
  if (m_bSubclassed) {
    Unsubclass();
    return;
  }
  // The object is gone: its window must not call it any more.
  HWND h = m_hWnd;
  m_hWnd = nullptr;
  ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
  ::DestroyWindow(h);
}

LPCTSTR CWindowWnd::GetSuperClassName() const { return nullptr; }

UINT CWindowWnd::GetClassStyle() const { return 0; }

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW wc;
  if (::GetClassInfoExW(CPaintManagerUI::GetInstance(), GetWindowClassName(), &wc)) return true;
  wc = WNDCLASSEXW();
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CWindowWnd::__WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = GetWindowClassName();
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS);
}

bool CWindowWnd::RegisterSuperclass() {
  WNDCLASSEXW wc;
  if (!::GetClassInfoExW(nullptr, GetSuperClassName(), &wc)) return false;
  m_OldWndProc = wc.lpfnWndProc;
  WNDCLASSEXW own;
  if (::GetClassInfoExW(CPaintManagerUI::GetInstance(), GetWindowClassName(), &own)) return true;
  wc.lpfnWndProc = CWindowWnd::__ControlProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  if (GetSuperClassName() != nullptr && !RegisterSuperclass()) return nullptr;
  if (GetSuperClassName() == nullptr && !RegisterWindowClass()) return nullptr;
  m_hWnd = ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu,
                             CPaintManagerUI::GetInstance(), this);
  return m_hWnd;
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
  return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

HWND CWindowWnd::Subclass(HWND hWnd) {
  if (!::IsWindow(hWnd)) return nullptr;
  m_OldWndProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::__ControlProc)));
  if (!m_OldWndProc) return nullptr;
  ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_bSubclassed = true;
  m_hWnd = hWnd;
  return m_hWnd;
}

void CWindowWnd::Unsubclass() {
  if (!m_bSubclassed || !::IsWindow(m_hWnd)) return;
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  m_OldWndProc = nullptr;
  m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!::IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  if (!::IsWindow(m_hWnd)) return 0;
  return static_cast<UINT>(win32::RunModalLoop(m_hWnd));
}

void CWindowWnd::Close(UINT nRet) {
  HWND h = m_hWnd;
  if (!h || !::IsWindow(h)) return;
  ::PostMessageW(h, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
  if (!::IsWindow(m_hWnd)) return;
  RECT dlg;
  ::GetWindowRect(m_hWnd, &dlg);
  int w = dlg.right - dlg.left, h = dlg.bottom - dlg.top;
  RECT area, center;
  bool child = (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD) != 0;
  if (child) {
    HWND parent = ::GetParent(m_hWnd);
    ::GetClientRect(parent, &area);
    center = area;
  } else {
    area = win32::WorkArea();
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
      ::GetWindowRect(owner, &center);
    } else {
      center = area;
    }
  }
  int x = (center.left + center.right) / 2 - w / 2;
  int y = (center.top + center.bottom) / 2 - h / 2;
  if (x + w > area.right) x = area.right - w;
  if (y + h > area.bottom) y = area.bottom - h;
  x = std::max<int>(x, area.left);
  y = std::max<int>(y, area.top);
  ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT) {}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc;
  if (!::GetClientRect(m_hWnd, &rc)) return;
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (m_OldWndProc) return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* pThis = nullptr;
  if (uMsg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    pThis = static_cast<CWindowWnd*>(cs->lpCreateParams);
    if (pThis) {
      pThis->m_hWnd = hWnd;
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
    }
  } else {
    pThis = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY && pThis) {
      WNDPROC old = pThis->m_OldWndProc;
      LRESULT lRes = old ? ::CallWindowProcW(old, hWnd, uMsg, wParam, lParam) : ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      if (pThis->m_bSubclassed) {
        pThis->m_bSubclassed = false;
        pThis->m_OldWndProc = nullptr;
      }
      pThis->m_hWnd = nullptr;
      pThis->OnFinalMessage(hWnd);
      return lRes;
    }
  }
  if (pThis) return pThis->HandleMessage(uMsg, wParam, lParam);
  return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Windows of a superclass and subclassed windows are served the same way.
LRESULT CWindowWnd::__ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return __WndProc(hWnd, uMsg, wParam, lParam);
}

RECT DropDownRect(HWND hOwner, const RECT& rcOwner, int cx, int cy) {
  POINT below{rcOwner.left, rcOwner.bottom};
  POINT above{rcOwner.left, rcOwner.top};
  ::ClientToScreen(hOwner, &below);
  ::ClientToScreen(hOwner, &above);
  RECT rc{below.x, below.y, below.x + cx, below.y + cy};
  RECT work = win32::WorkArea();
  if (rc.bottom > work.bottom && above.y - cy >= work.top) {
    rc.top = above.y - cy;
    rc.bottom = above.y;
  }
  if (rc.right > work.right) ::OffsetRect(&rc, work.right - rc.right, 0);
  if (rc.left < work.left) ::OffsetRect(&rc, work.left - rc.left, 0);
  return rc;
}

}  // namespace DuiLib
