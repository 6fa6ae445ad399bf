/*
 * Runs a thumbnail strip whose items come from derived classes through FillPage and FindPageOf.
 * WM_PLAYER_DBLCLICK drives it: on entering full screen it remembers the player and its address
 * record, fills the strip page of that camera, selects the thumbnail and shows the window; on
 * leaving it hides again. The decoder type setting, read anew on each call, decides how wParam is
 * understood: "1" means a CFullScreenPlayDlg, anything else a CSmartPlayerWndEx. The hide timer is
 * started only in the second case. Both players are bare pointers that the strip does not own.
 */
#include "live/patrol/BottomSwitchCameraWnd.h"

#include <algorithm>

#include "CommonTools/Log.h"
#include "CommonTools/PlaySettings.h"
#include "CommonTools/Redact.h"
#include "CommonTools/Text.h"
#include "ui/windows/SmallWindows.h"
#include "live/cell/SmartPlayerWndEx.h"
#include "live/patrol/FullScreenPlayDlg.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "platform/win32/input.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {

// The 160 pixel thumbnail plus its left padding of 7, both set in MakeThumbnail; change them
// together.
constexpr int kThumbWidth = 167;
constexpr int kStripMargin = 88;
constexpr int kMaxWidth = 1085;
constexpr int kBottomGap = 121;
constexpr int kPointerAboveBottom = 100;

// The full-screen client area and the caption button, taken once.
SIZE WorkArea() {
  static const SIZE size{::GetSystemMetrics(SM_CXFULLSCREEN), ::GetSystemMetrics(SM_CYFULLSCREEN)};
  return size;
}

int CaptionButtonHeight() {
  static const int height = ::GetSystemMetrics(SM_CYSIZE);
  return height;
}

}  // namespace

void CBottomSwitchCameraWnd::InitWindow() {
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 800, 800, 100, kHeight, SWP_NOACTIVATE);
  // Gives the window its real size and place. If the skin lacks "hz_control" or "hz_title" it
  // returns early and the rectangle set above remains.
  LayoutStrip();
}

CContainerUI* CBottomSwitchCameraWnd::Thumbnails() {
  return static_cast<CContainerUI*>(m_PaintManager.FindControl(L"ctn_ImageList"));
}

void CBottomSwitchCameraWnd::LayoutStrip() {
  CControlUI* control = m_PaintManager.FindControl(L"hz_control");
  CControlUI* title = m_PaintManager.FindControl(L"hz_title");
  if (!control || !title) return;
  // FillPage returns the number of items in the whole strip, not just those on page 1; the page
  // count and the width rest on that.
  const int n = FillPage(1);
  m_itemCount = n;
  // Rounds up: 12 items give 2 strip pages, 13 give 3, none gives 0.
  m_stripPages = n / kPerStripPage + (n % kPerStripPage != 0 ? 1 : 0);
  // The text counts items, not strip pages: 13 items read "1/13".
  if (CControlUI* count = m_PaintManager.FindControl(L"curpage_count")) count->SetText((L"1/" + std::to_wstring(n)).c_str());
  CControlUI* left = m_PaintManager.FindControl(L"btn_slideLeft");
  CControlUI* right = m_PaintManager.FindControl(L"btn_slideRight");
  if (left && right) {
    // Exactly six items enable the buttons although they fill a single strip page; a click on that
    // page then just shows the toast.
    left->SetEnabled(n >= kPerStripPage);
    right->SetEnabled(n >= kPerStripPage);
  }
  control->SetVisible(true);
  // Three items give 3 * 167 + 88 = 589 pixels. Six would give 1090 and are cut to 1085, which is
  // also the width for any larger number.
  const int width = std::min(kThumbWidth * n + kStripMargin, kMaxWidth);
  const SIZE work = WorkArea();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, (work.cx - width) / 2, work.cy - CaptionButtonHeight() - kBottomGap, width,
                 kHeight, SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

COptionUI* CBottomSwitchCameraWnd::MakeThumbnail(const std::wstring& name, const std::wstring& text,
                                                  const std::wstring& userData, const wchar_t* textPadding,
                                                  bool endEllipsis) {
  // Returned as a bare pointer: the caller has to add it to a container, which then takes care of
  // it.
  auto* option = new COptionUI;
  option->SetName(name.c_str());
  option->SetText(text.c_str());
  option->SetUserData(userData.c_str());
  option->SetAttribute(L"width", L"160");
  option->SetAttribute(L"height", L"90");
  option->SetAttribute(L"padding", L"7,15,0,21");
  option->SetAttribute(L"textcolor", L"0xffffff00");
  option->SetAttribute(L"font", L"1");
  option->SetAttribute(L"textpadding", textPadding);
  option->SetAttribute(L"normalimage", L"哨望屏/分屏和全屏/分屏后原始.png");
  option->SetAttribute(L"hotimage", L"哨望屏/分屏和全屏/分屏效果.png");
  option->SetAttribute(L"selectedimage", L"哨望屏/分屏和全屏/分屏选中.png");
  if (endEllipsis) option->SetAttribute(L"endellipsis", L"true");
  // One group for all thumbnails, so selecting one deselects the others.
  option->SetGroup(L"autoMnt");
  return option;
}

void CBottomSwitchCameraWnd::ShowStrip(HWND window) {
  ::BringWindowToTop(window);
  ShowWindow(true, false);
  // The timer repeats until leaving full screen kills it, so a strip spared because the pointer
  // was on it is tested again at the next tick. Calling this again with the same window restarts
  // the wait, since the timer id is the same.
  if (CommonTools::ReadCamPlayDecoderType() != L"1") ::SetTimer(window, kTimerHide, monitor::tun::kStripHideMs, nullptr);
}

bool CBottomSwitchCameraWnd::CursorInside() const {
  POINT pt{};
  ::GetCursorPos(&pt);
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  // Pointer and rectangle are both in screen coordinates, so no conversion is needed.
  return ::PtInRect(&rc, pt) != FALSE;
}

void CBottomSwitchCameraWnd::HideUnlessHovered() {
  if (!CursorInside()) ShowWindow(false, false);
}

void CBottomSwitchCameraWnd::SlidePage(const std::wstring& name) {
  if (name == L"btn_slideLeft") {
    if (m_currentStripPage == 1) {
      ShowFeedbackToast(L"已到第一页 ", monitor::tun::kToastSeconds);
    } else {
      // The current page number changes only after FillPage returns, so an override still reads
      // the old one in m_currentStripPage.
      FillPage(m_currentStripPage - 1);
      --m_currentStripPage;
    }
  } else if (name == L"btn_slideRight") {
    if (m_currentStripPage == m_stripPages) {
      ShowFeedbackToast(L"已到最后一页 ", monitor::tun::kToastSeconds);
    } else {
      FillPage(m_currentStripPage + 1);
      ++m_currentStripPage;
    }
  }
}

void CBottomSwitchCameraWnd::SelectCameraThumbnail(const std::string& cameraId) {
  CContainerUI* list = Thumbnails();
  if (!list) return;
  const std::wstring id = CommonTools::StringToCString(cameraId);
  for (int i = 0; i < list->GetCount(); ++i) {
    // Items that are no option give null here and are skipped.
    auto* option = static_cast<COptionUI*>(list->GetItemAt(i)->GetInterface(DUI_CTR_OPTION));
    // Works only if thumbnails that stand for cameras are named with the camera's id.
    if (!option || option->GetName().str() != id) continue;
    option->Selected(true);
    // The pointer moves only when a thumbnail matched. On a 1920 by 1080 screen with a caption
    // button 22 pixels high it lands at (960, 958), where the hover test finds it on the strip.
    const SIZE screen{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SetCursorPos(screen.cx / 2, screen.cy - CaptionButtonHeight() - kPointerAboveBottom);
  }
}

void CBottomSwitchCameraWnd::__ReceiveSwitchCamMsg(WPARAM w, bool entering) {
  if (CommonTools::ReadCamPlayDecoderType() == L"1") {
    if (entering) {
      // The cast trusts the sender to match the decoder type setting; nothing in the message tells
      // the two player classes apart.
      m_vendorDialog = reinterpret_cast<CFullScreenPlayDlg*>(w);
      if (!m_vendorDialog) return;
      // A copy of the player's record, so the lookups below do not depend on later changes in the
      // player.
      m_savedUrl = m_vendorDialog->GetUrl();
      CommonTools::GetLog().write(CommonTools::kLogInfo,
                                  "[__ReceiveSwitchCamMsg]全屏播放底部窗口收到信息,摄像头名称:%s,摄像头ID:%s\n",
                                  m_savedUrl.url[kCameraName].c_str(), m_savedUrl.url[kCameraId].c_str());
      m_savedAddress = m_savedUrl.url[kCameraIp];
      FillPage(FindPageOf(m_savedUrl.url[kCameraId]));
      ShowStrip(m_hWnd);
      SelectCameraThumbnail(m_savedUrl.url[kCameraId]);
    } else {
      ShowWindow(false, false);
      ::KillTimer(m_hWnd, kTimerHide);
    }
    return;
  }
  if (entering) {
    m_streamCell = reinterpret_cast<CSmartPlayerWndEx*>(w);
    // A null cell leaves the strip as it was.
    if (!m_streamCell) return;
    m_hCellWindow = m_streamCell->GetHWND();
    m_savedUrl = m_streamCell->GetPlayerUrl();
    // The addresses go to the log without the account and password they carry.
    const std::string text = "全屏的摄像机信息:" + CommonTools::CStringToString(m_streamCell->GetCameraName()) + "|" +
                             m_savedUrl.url[kCameraIp] + "|播放路径:" + CommonTools::RedactUrl(m_savedUrl.url[kRtspMain]) +
                             "或者是:" + CommonTools::RedactUrl(m_savedUrl.url[kRtmpHigh]);
    CommonTools::GetLog().write(CommonTools::kLogInfo,
                                "[void CBottomSwitchCameraWnd::__ReceiveSwitchCamMsg(WPARAM wParam, LPARAM lParam)]:%s\n",
                                text.c_str());
    m_savedAddress = m_savedUrl.url[kCameraIp];
    FillPage(FindPageOf(m_savedUrl.url[kCameraId]));
    SelectCameraThumbnail(m_savedUrl.url[kCameraId]);
    ShowStrip(m_hWnd);
  } else {
    ShowWindow(false, false);
    // Returns the cell to the address it had when full screen began, undoing any camera switch
    // made since. A cell that no longer plays is left alone.
    if (m_streamCell && m_streamCell->IsPlaying()) m_streamCell->SwitchUrl(m_savedUrl, false);
    ::KillTimer(m_hWnd, kTimerHide);
  }
}

LRESULT CBottomSwitchCameraWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_PLAYER_DBLCLICK) {
    // The flag travels by value: 1 a full screen begins, 0 it ends.
    __ReceiveSwitchCamMsg(wParam, lParam != 0);
  } else if (uMsg == WM_TIMER && wParam == kTimerHide) {
    HideUnlessHovered();
  }
  // The base class also gets the two messages handled above.
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
