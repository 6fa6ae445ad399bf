/*
 * Runs the wall's auxiliary top-level visuals: a timed full-screen transition, a cover, a
 * translucent selection frame and a label that follows a drag. A transition request travels as a
 * posted message to the handle that InitWindow publishes and OnFinalMessage withdraws, so a
 * request made before creation or after destruction does nothing. The drag label keeps its own
 * copy of the text and paints it itself through an off-screen bitmap.
 */
#include "live/windows/HelperWindows.h"

#include <atomic>

#include "live/windows/Screen.h"
#include "platform/win32/gdi.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;

CFullScreenTransitionWnd* TransitionWindowInstance = nullptr;

namespace {

// The transition window's handle for requests from other threads.
std::atomic<HWND> g_transitionWindow{nullptr};

constexpr BYTE kTransitionAlpha = 255;
// Alpha runs from 0, invisible, to 255, opaque: 180 lets about 29% of what lies behind show
// through, and 150 about 41%.
constexpr BYTE kSelectionAlpha = 180;
constexpr BYTE kGhostAlpha = 150;

// The style bit has to be set first, because SetLayeredWindowAttributes fails on a window that is
// not layered. The other extended styles are kept by or-ing into the current value.
void MakeLayered(HWND hwnd, BYTE alpha) {
  ::SetWindowLongW(hwnd, GWL_EXSTYLE, ::GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  ::SetLayeredWindowAttributes(hwnd, 0, alpha, LWA_ALPHA);
}

}  // namespace

// ---- Transition window -------------------------------------------------------------------------

void CFullScreenTransitionWnd::InitWindow() {
  MakeLayered(m_hWnd, kTransitionAlpha);
  const SIZE screen = monitor::FullScreenSize();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, screen.cx, screen.cy, SWP_NOACTIVATE);
  // Published last, so a request from another thread can only reach a window that is already
  // layered and sized.
  g_transitionWindow = m_hWnd;
}

LRESULT CFullScreenTransitionWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == kMsgShow) {
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The window goes a second after the first request; later ones while it shows add nothing.
    if (!m_hidePending) {
      m_hidePending = true;
      ::SetTimer(m_hWnd, kTimerHide, kShowMs, nullptr);
    }
    return 0;
  }
  if (uMsg == WM_TIMER && wParam == kTimerHide) {
    ::KillTimer(m_hWnd, kTimerHide);
    // Cleared so that the next request starts a fresh timer; left set, the window would be shown
    // and never hidden again.
    m_hidePending = false;
    ::ShowWindow(m_hWnd, SW_HIDE);
    return 0;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CFullScreenTransitionWnd::OnFinalMessage(HWND hWnd) {
  HWND expected = hWnd;
  // Withdraws the handle only if it is still this window's; one published since by another
  // instance stays in place.
  g_transitionWindow.compare_exchange_strong(expected, nullptr);
  WindowImplBase::OnFinalMessage(hWnd);
}

void ShowTransitionWindow() {
  // A posted request: the window is shown and hidden on its own thread, by its own timer.
  const HWND window = g_transitionWindow.load();
  if (window && ::IsWindow(window)) ::PostMessageW(window, CFullScreenTransitionWnd::kMsgShow, 0, 0);
}

// ---- Cover and selection -----------------------------------------------------------------------

void CCoverWndEx::InitWindow() {
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                 SWP_FRAMECHANGED);
}

void CHoldPlayerSelectedWnd::InitWindow() { MakeLayered(m_hWnd, kSelectionAlpha); }

// ---- Drag ghost --------------------------------------------------------------------------------

void CMouseMoveWindow::InitWindow() {
  m_pName = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_windowName"));
  MakeLayered(m_hWnd, kGhostAlpha);
}

// Without a label or a window the text is still stored, and the next paint picks it up from
// m_text.
void CMouseMoveWindow::SetText(const std::wstring& text) {
  m_text = text;
  if (m_pName) m_pName->SetText(text.c_str());
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMouseMoveWindow::OnDragNotify(const TNotifyUI& msg) {
  if (msg.sType == L"BtnUp" && m_hWnd && ::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_HIDE);
}

LRESULT CMouseMoveWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_PAINT) {
    Paint();
    return 0;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CMouseMoveWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = memory ? ::CreateCompatibleBitmap(dc, width, height) : nullptr;
  // A null bitmap covers both failures, so the memory DC is released only if it was made. EndPaint
  // must run here too, to close the BeginPaint above.
  if (!bitmap) {
    if (memory) ::DeleteDC(memory);
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  // The previous bitmap and font are remembered because a GDI object should not be deleted while
  // selected into a DC; both are put back before the cleanup.
  HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
  HBRUSH white = ::CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  ::FillRect(memory, &client, white);
  ::DeleteObject(white);
  HFONT font = ::CreateFontW(14, 7, 0, 0, 400, FALSE, FALSE, FALSE, 0, 0, 0, 0, 32, L"Arial");
  HGDIOBJ oldFont = ::SelectObject(memory, font);
  RECT text = ps.rcPaint;
  ::DrawTextW(memory, m_text.c_str(), static_cast<int>(m_text.size()), &text, DT_CENTER);
  ::BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, oldFont);
  ::SelectObject(memory, oldBitmap);
  ::DeleteObject(font);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::EndPaint(m_hWnd, &ps);
}
