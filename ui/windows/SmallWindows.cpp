/*
 * Runs three small skinned windows: a reusable toast, a loading animation and a QR-code window.
 * ShowToast fills and sizes the toast and starts a timer, whose message later hides the window and
 * removes the label, leaving the window ready for the next note. The loading window closes with 2
 * from its timer, the QR-code window with 2 from its close button. ShowFeedbackToast reaches the
 * toast through the shared FeedbackWindow pointer.
 */
#include "ui/windows/SmallWindows.h"

#include "CommonTools/Text.h"

using namespace DuiLib;

PhotoFeedBackWindow* FeedbackWindow = nullptr;

void PhotoFeedBackWindow::InitWindow() {
  // A note comes while the user types or works elsewhere: it never takes the keyboard, neither
  // when it shows nor when it is clicked.
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE,
                   ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED | WS_EX_NOACTIVATE));
  ::SetLayeredWindowAttributes(m_hWnd, 0, 150, LWA_ALPHA);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 300, 40, SWP_FRAMECHANGED | SWP_NOACTIVATE);
  m_title = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"title"));
}

void PhotoFeedBackWindow::ShowToast(const std::wstring& text, int seconds) {
  // m_title is null until InitWindow has found the container; until then a note is dropped and no
  // timer starts.
  if (!m_title) return;
  // A label found here belongs to a note that is still up. Its text is replaced in place, so two
  // notes never stack.
  auto* label = static_cast<CLabelUI*>(m_PaintManager.FindSubControlByName(m_title, L"lab_message"));
  if (label) {
    label->SetText(text.c_str());
    label->SetToolTip(text.c_str());
  } else {
    label = new CLabelUI;
    label->SetText(text.c_str());
    label->SetToolTip(text.c_str());
    label->SetTextPadding(RECT{5, 0, 5, 0});
    // The next ShowToast and the timer branch both find the label again by this name.
    label->SetName(L"lab_message");
    label->ApplyAttributeList(L"endellipsis=\"true\" align=\"center\" font=\"0\" textcolor=\"0xffffffff\"");
    m_title->Add(label);
  }
  HDC dc = m_PaintManager.GetPaintDC();
  // Font 0 is also the label's font, so the measured width fits what is drawn. The 30 pixels added
  // below cover the 5-pixel padding on each side: a text 200 wide makes a window 230 wide.
  HGDIOBJ old = ::SelectObject(dc, m_PaintManager.GetFont(0));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, size.cx + 30, 40, SWP_FRAMECHANGED | SWP_NOACTIVATE);
  CenterWindow();
  // Shown without taking the focus. Setting the timer again under the same id replaces a running
  // one, so a new note gets its full time: 3 seconds become 3000 ms.
  ShowWindow(true, false);
  ::SetTimer(m_hWnd, kTimerId, static_cast<UINT>(seconds * 1000), nullptr);
}

LRESULT PhotoFeedBackWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER && wParam == kTimerId) {
    POINT cursor;
    RECT rc;
    ::GetCursorPos(&cursor);
    ::GetWindowRect(m_hWnd, &rc);
    if (::PtInRect(&rc, cursor)) {
      ::SetTimer(m_hWnd, kTimerId, 1000, nullptr);  // kept up while it is looked at
    } else {
      ShowWindow(false, false);
      ::KillTimer(m_hWnd, kTimerId);
      if (m_title) {
        if (CControlUI* label = m_PaintManager.FindSubControlByName(m_title, L"lab_message")) m_title->Remove(label);
      }
    }
    return 0;
  }
  // The kit gives its window the keyboard on a press; a note has nothing to press.
  if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_RBUTTONDOWN) return 0;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void ShowFeedbackToast(const std::wstring& text, int seconds) {
  // IsWindow covers a toast whose window is already gone; the pointer itself must be null or point
  // to a living object, since it is dereferenced first.
  if (FeedbackWindow && ::IsWindow(FeedbackWindow->GetHWND())) FeedbackWindow->ShowToast(text, seconds);
}

CLoadingGifNobackgroundWndUI::CLoadingGifNobackgroundWndUI(int timeoutMs, int, std::string text)
    : m_timeoutMs(timeoutMs), m_text(std::move(text)) {}

CLoadingGifNobackgroundWndUI::~CLoadingGifNobackgroundWndUI() {
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

void CLoadingGifNobackgroundWndUI::InitWindow() {
  // The skin must hold the animation control for the text and the timeout to be set up.
  if (!m_PaintManager.FindControl(L"LoadingGifAnim")) return;
  if (CControlUI* label = m_PaintManager.FindControl(L"lab_context")) {
    label->SetText(CommonTools::StringToCString(m_text).c_str());
  }
  if (m_timeoutMs != 0) ::SetTimer(m_hWnd, kTimerId, static_cast<UINT>(m_timeoutMs), nullptr);
}

LRESULT CLoadingGifNobackgroundWndUI::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (uMsg == WM_TIMER) OnTimer(wParam);
  // Left unhandled, timer messages included, so that the base class still processes them.
  bHandled = FALSE;
  return 0;
}

void CLoadingGifNobackgroundWndUI::OnTimer(UINT_PTR id) {
  // Timers with other ids arrive here too. This one is killed at its first tick, so the timeout
  // fires once.
  if (id != kTimerId) return;
  ::KillTimer(m_hWnd, kTimerId);
  if (::IsWindow(m_hWnd)) Close(2);
}

void CQRCodeWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"btn_close") Close(2);
}
