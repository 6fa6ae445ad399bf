/*
 * Runs one cell from a few flags: SetStatus sets m_playing and m_failed together with the label,
 * and the other methods decide by them. A stream start stores the record, shows the loading
 * display, sets a timer and calls the back-end; then either a video-size message confirms the
 * picture or the timer marks a failure and calls Stop. Vendor plays learn their outcome from two
 * window messages instead. Stop leads to ShowClosed, which reports to the parent and clears the
 * record last. m_order numbers the orders for a camera, so that a record arriving late can be
 * recognised as stale.
 */
#include "live/cell/SmartPlayerWndEx.h"

#include <exception>

#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/PlaySettings.h"
#include "CommonTools/Redact.h"
#include "CommonTools/Text.h"
#include "live/cell/CellWindows.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "live/windows/TopWindow.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {

constexpr int kLogNormal = 0;  // the queued logger's levels
// For log_helper only; calls to GetLog() take the levels of CommonTools, such as
// CommonTools::kLogError, so the prefix matters.
constexpr int kLogError = 2;
constexpr int kStatusWidth = 200;  // the status label's width; wider texts are cut
constexpr wchar_t kSwitchLoadingTitle[] = L"SwitchUrlLoadGift";
// The rectangle is left, top, right, bottom inside the label: the icon spans 80 to 120, centred on
// 100 in the 200-pixel width, and ends at 46, just above the closed text, which SetStatus insets
// by 50. The small icon is centred on 100 too.
constexpr wchar_t kCameraOffIcon[] = L"file='哨望屏/此摄像头未开图标.png' dest='80,14,120,46'";
constexpr wchar_t kCameraOffIconSmall[] = L"file='哨望屏/此摄像头未开图标_30_24.png' dest='85,20,115,44'";

// An address as a log line may carry it: without account and password.
std::string Logged(const std::string& address) { return CommonTools::RedactUrl(address); }

}  // namespace

CSmartPlayerWndEx::CSmartPlayerWndEx(int left, int top, int right, int bottom) : m_rect{left, top, right, bottom} {}

// Defined here and not in the header, because the unique_ptr members need the complete window
// types, which the header only forward-declares.
CSmartPlayerWndEx::~CSmartPlayerWndEx() = default;

void CSmartPlayerWndEx::InitWindow() {
  m_hParent = ::GetParent(GetHWND());
  ::SetWindowPos(GetHWND(), nullptr, 0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  // SetStatus and OnResize return at once while this pointer is null, so neither the display nor
  // the play flags change through them before the skin's control has been found.
  m_pLoading = static_cast<CGifAnimUI*>(m_PaintManager.FindControl(L"gif_loading"));
  if (!m_toolWnd) {
    m_toolWnd = std::make_unique<CSmartToolWnd>(m_rect, this);
    // A child of the cell, so Place gives its position in the cell's own coordinates; the overlay
    // below is a popup and is positioned through the cell's parent.
    m_toolWnd->Create(GetHWND(), L"ToolWnd", WS_CHILD, 0);
  }
  if (!m_overlay) {
    m_overlay = std::make_unique<CPlayerWindow>();
    m_overlay->Create(GetHWND(), L"ToolWnd", WS_POPUP, 0);
    m_overlay->SetCell(GetHWND());
  }
}

LRESULT CSmartPlayerWndEx::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_TIMER:
      if (wParam == kTimerFirstPicture || wParam == kTimerSwitchCheck) {
        OnTimer(wParam);
        return 0;
      }
      break;
    case WM_PLAYER_VIDEOSIZE:
      // Posted from the kit's thread: a report that arrives after the cell stopped, or that
      // belongs to a play stopped before the current one started, is stale.
      if (m_playing && m_player && static_cast<unsigned>(wParam) == m_player->Generation()) {
        // The low word is the width and the high word the height: 0x04380780 gives 0x0780 = 1920
        // by 0x0438 = 1080.
        _HandlePlaySuccessfulEvent(LOWORD(lParam), HIWORD(lParam));
      }
      return 0;
    case WM_DEVICE_PLAY_OK:
      OnDevicePlayOk();
      return 0;
    case WM_DEVICE_PLAY_FAILED:
      OnDevicePlayFailed();
      return 0;
    default:
      break;
  }
  LRESULT result = 0;
  if (HandleFullScreenMessage(uMsg, wParam, lParam, &result)) return result;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ---- Playing ---------------------------------------------------------------------------------

bool CSmartPlayerWndEx::Play(const PlayerUrl& url) { return StartPlay(CellPlay::kPlay, url, nullptr); }

bool CSmartPlayerWndEx::PlayByStreamType(const PlayerUrl& url) {
  return StartPlay(CellPlay::kPlayByStreamType, url, nullptr);
}

bool CSmartPlayerWndEx::RTSPPlay(const PlayerUrl& url) { return StartPlay(CellPlay::kRtspPlay, url, nullptr); }

bool CSmartPlayerWndEx::DistantPlay(const PlayerUrl& url, const std::wstring& camInfo) {
  return StartPlay(CellPlay::kDistantPlay, url, &camInfo);
}

// Common road of the four stream starts. camInfo is set only for kDistantPlay and is dereferenced
// for that way alone. The lock is held throughout and std::mutex is not recursive, so nothing
// called from here may take it again; SetStatus writes the flags without locking for that reason.
bool CSmartPlayerWndEx::StartPlay(CellPlay way, const PlayerUrl& url, const std::wstring* camInfo) {
  std::lock_guard<std::mutex> lock(m_mutex);
  try {
    if (m_playing) return false;
    if (!m_player) m_player = std::make_unique<CSmartPlayer>(GetHWND());
    // Patrol information already held is kept: a new text is taken only after a reported stop or
    // Forget has cleared the old one.
    if (way == CellPlay::kDistantPlay && m_patrolInfo.empty()) m_patrolInfo = *camInfo;
    const AddressChoice choice = ChooseAddress(way, url, CommonTools::ReadStreamType(), m_fullScreen);
    m_currentAddress = choice.address;
    // Stored before SetStatus, which takes the camera's name for the loading text from m_url.
    m_url = url;
    ShowOverlay(true);
    // Sets m_playing, so a second start is refused from here on, long before a picture arrives. It
    // also lets the watchdog's Stop do its work, since Stop ignores a cell that is not playing.
    SetStatus(L"isLoading");
    if (way == CellPlay::kDistantPlay) {
      const std::string text = "巡视摄像头" + CommonTools::CStringToString(*camInfo) + "播放url:" + Logged(m_currentAddress);
      CommonTools::GetLog().write(CommonTools::kLogInfo,
                                  "[CSmartPlayerWndEx::DistantPlay(const PlayerUrl & sUrl_, CString CamInfo)]:%s\n",
                                  text.c_str());
    }
    // The watchdog runs also for a record without the address, so that the cell ends in the
    // failed display and its parent hears of it instead of loading for ever.
    ::SetTimer(GetHWND(), choice.timer, choice.periodMs, nullptr);
    if (m_currentAddress.empty()) {
      CommonTools::log_helper::write(kLogError, "播放失败，当前的url为空");
      return false;
    }
    if (way == CellPlay::kRtspPlay) {
      CommonTools::GetLog().write(CommonTools::kLogInfo, "[CSmartPlayerWndEx::RTSPPlay(const PlayerUrl &sUrl_)]:%s\n",
                                  ("RTSPPlay方法快速播放url:" + Logged(m_currentAddress)).c_str());
    } else if (way != CellPlay::kDistantPlay) {
      CommonTools::GetLog().write(CommonTools::kLogInfo, "[CSmartPlayerWndEx::Play(const PlayerUrl &sUrl_)]:%s\n",
                                  ("Play方法播放url:" + Logged(m_currentAddress)).c_str());
    }
    return m_player->Play(m_currentAddress);
  } catch (const std::exception& e) {
    CommonTools::log_helper::write(kLogError, std::string("Play出错，错误信息为: ") + e.what());
    return false;
  }
}

// Unlike StartPlay it does not refuse a playing cell and sets no timer: the end of the loading
// display comes with WM_DEVICE_PLAY_OK or WM_DEVICE_PLAY_FAILED. The record is copied into m_url
// before the original is moved into the back-end.
bool CSmartPlayerWndEx::PlayDevice(PlayerUrl url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_player) m_player = std::make_unique<CSmartPlayer>(GetHWND());
  m_url = url;
  ShowOverlay(true);
  SetStatus(L"isLoading");
  return m_player->PlayDevice(std::move(url));
}

bool CSmartPlayerWndEx::SwitchUrl(const PlayerUrl& url, bool tellParent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Must come before m_url is replaced, because the message carries the id of the camera that is
  // going away.
  if (tellParent && ::IsWindow(m_hParent)) {
    ::PostMessageW(m_hParent, WM_PLAYER_STOPPED, 0, reinterpret_cast<LPARAM>(NewCameraIdText(m_url.url[kCameraId])));
  }
  const std::string old = m_currentAddress;
  const AddressChoice choice = ChooseAddress(CellPlay::kSwitchUrl, url, CommonTools::ReadStreamType(), m_fullScreen);
  m_currentAddress = choice.address;
  m_cameraName = CommonTools::StringToCString(url.url[kCameraName]);
  if (m_overlay) m_overlay->SetName(m_cameraName);
  if (m_topWnd) m_topWnd->SetVideoName(m_cameraName);
  m_url = url;
  const std::string text = Logged(old) + "|换流方法url变为:" + Logged(m_currentAddress);
  CommonTools::GetLog().write(CommonTools::kLogInfo,
                              "[ CSmartPlayerWndEx::SwitchUrl(const PlayerUrl &s_Url_, bool IsSendMessageToParent)]:%s\n",
                              text.c_str());
  StartSwitchWatchdog(choice);
  return m_player && m_player->SwitchUrl(m_currentAddress);
}

// Replaces the address and the overlay's name but not m_url, so a later stop reports the id of the
// record the cell already held. The parent is told nothing here.
bool CSmartPlayerWndEx::SwitchCamera(const PlayerUrl& url) {
  const AddressChoice choice =
      ChooseAddress(CellPlay::kSwitchCamera, url, CommonTools::ReadStreamType(), m_fullScreen);
  m_currentAddress = choice.address;
  if (m_overlay) m_overlay->SetName(CommonTools::StringToCString(url.url[kCameraName]));
  StartSwitchWatchdog(choice);
  return m_player && m_player->SwitchUrl(m_currentAddress);
}

void CSmartPlayerWndEx::StartSwitchWatchdog(const AddressChoice& choice) {
  // Every switch gets its own checks, whatever an earlier switch left of its count.
  m_switchTicks = 0;
  ::SetTimer(GetHWND(), choice.timer, choice.periodMs, nullptr);
}

bool CSmartPlayerWndEx::Replay(PlayerUrl url) {
  if (m_player) m_player->Stop();
  {
    // The flag has to be cleared or Play would refuse the cell. The lock lives in its own block
    // because Play locks the same mutex, and holding it across that call would deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playing = false;
  }
  Play(url);
  m_cameraName = CommonTools::StringToCString(url.url[kCameraName]);
  if (m_topWnd) m_topWnd->SetVideoName(m_cameraName);
  if (m_toolWnd && !m_fullScreen) m_toolWnd->ShowWindow(true, false);
  return true;
}

bool CSmartPlayerWndEx::SwitchDeviceUrl(PlayerUrl url) {
  m_cameraName = CommonTools::StringToCString(url.url[kCameraName]);
  if (m_overlay) m_overlay->SetName(m_cameraName);
  if (m_topWnd) m_topWnd->SetVideoName(m_cameraName);
  // Set before SetStatus so that the loading text names the new camera, and copied because the
  // record is moved into the back-end afterwards.
  m_url = url;
  if (!m_player) m_player = std::make_unique<CSmartPlayer>(GetHWND());
  SetStatus(L"isLoading");
  return m_player->SwitchDevice(std::move(url));
}

// True from the loading display onwards, also while a record is awaited, not just once a picture
// shows. It blocks while a play or switch holds the lock and must not be called by code that holds
// it.
bool CSmartPlayerWndEx::IsPlaying() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_playing;
}

void CSmartPlayerWndEx::Suspend() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_player) m_player->Stop();
  // Set directly instead of through SetStatus, so the label keeps its text and no closed display
  // appears; the parent is not told either.
  m_playing = false;
  // A watchdog of the play that ended must not judge the next one.
  ::KillTimer(GetHWND(), kTimerFirstPicture);
  ::KillTimer(GetHWND(), kTimerSwitchCheck);
}

void CSmartPlayerWndEx::Forget() {
  if (IsPlaying()) return;
  m_failed = false;
  m_url = PlayerUrl();
  m_currentAddress.clear();
  m_patrolInfo.clear();
  // The record is already empty here, so the tooltip text that SetStatus builds carries no camera
  // name.
  SetStatus(L"isClose");
  ShowOverlay(false);
}

unsigned CSmartPlayerWndEx::AwaitRecord(const std::string& cameraId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_order;
  // A playing cell plays on until the record comes and then switches.
  if (m_playing && !m_awaiting) return m_order;
  m_awaiting = true;
  m_url = PlayerUrl();
  m_url.url[kCameraId] = cameraId;
  // The record is not known yet, so the name comes from m_cameraName, which the caller has to set
  // beforehand for the loading text to show it.
  m_url.url[kCameraName] = CommonTools::CStringToString(m_cameraName);
  m_currentAddress.clear();
  ShowOverlay(true);
  SetStatus(L"isLoading");
  return m_order;
}

bool CSmartPlayerWndEx::RecordCame(unsigned order) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (order != m_order) return false;
  if (m_awaiting) {
    m_awaiting = false;
    // Awaiting had marked the cell as playing. Clearing that makes the play method start the
    // camera with Play, whereas a cell that really plays keeps the flag and is switched.
    m_playing = false;
  }
  return true;
}

// Takes no lock, so a vendor failure can end here while PlayDevice still holds it. A caller that
// wants the end shown as a failure sets m_failed first. The order number goes up even when there
// is nothing to stop.
void CSmartPlayerWndEx::Stop(bool report) {
  ++m_order;  // a record still being read is not played any more
  // While a record is awaited nothing has been handed to the back-end for it, so only the display
  // and the report are left to do.
  if (m_awaiting) {
    m_awaiting = false;
    ShowClosed(report);
    return;
  }
  if (!m_player || !m_playing) return;
  // Full screen is left before the back-end stops, while the cell still counts as playing and
  // still has its record.
  if (m_fullScreen) _ExitFullScreen();
  m_player->Stop();
  ShowClosed(report);
}

// The status text and the report both read m_url, so it is cleared at the very end. m_failed stays
// set after a failed load, so that IsFailed can still tell, until the next loading display or
// Forget resets it.
void CSmartPlayerWndEx::ShowClosed(bool report) {
  const bool failed = m_failed;
  SetStatus(failed ? L"isPlayingFalse" : L"isClose");
  ShowOverlay(false);
  ::KillTimer(GetHWND(), kTimerFirstPicture);
  ::KillTimer(GetHWND(), kTimerSwitchCheck);
  if (report && ::IsWindow(m_hParent)) {
    ::PostMessageW(m_hParent, failed ? WM_PLAYER_LOADFAILED : WM_PLAYER_STOPPED, 0,
                   reinterpret_cast<LPARAM>(NewCameraIdText(m_url.url[kCameraId])));
    // Dropped only with a report; after a silent stop the patrol information stays and the next
    // DistantPlay keeps it.
    m_patrolInfo.clear();
  }
  m_url = PlayerUrl();
  m_currentAddress.clear();
}

void CSmartPlayerWndEx::Place(int left, int top, int right, int bottom) {
  m_rect = RECT{left, top, right, bottom};
  ::SetWindowPos(GetHWND(), nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_FRAMECHANGED);
  if (m_player) m_player->Resize(right - left, bottom - top);
  // For a cell of 400 by 300 the button goes to (360, 270). Being 29 by 20 it ends at (389, 290),
  // which leaves 11 pixels at the right and 10 at the bottom.
  if (m_toolWnd && ::IsWindow(m_toolWnd->GetHWND())) {
    ::SetWindowPos(m_toolWnd->GetHWND(), nullptr, right - left - 40, bottom - top - 30, CSmartToolWnd::kWidth,
                   CSmartToolWnd::kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (m_overlay && ::IsWindow(m_overlay->GetHWND())) {
    // Read before SetPosition, which can hide the overlay, and asked for again afterwards, so
    // moving the cell does not change whether the name is wanted.
    const bool visible = m_overlay->Wanted();
    m_overlay->SetPosition(m_hParent, left, top, right, bottom);
    m_overlay->ShowWindow(visible, false);
  }
}

// ---- Watchdogs and outcomes -----------------------------------------------------------------

void CSmartPlayerWndEx::OnTimer(UINT_PTR id) {
  // This timer fires once: reaching it means no picture was reported in time. The address is
  // logged before Stop, because ShowClosed clears it.
  if (id == kTimerFirstPicture) {
    ::KillTimer(GetHWND(), kTimerFirstPicture);
    CommonTools::GetLog().write(CommonTools::kLogError, "播放失败, url为:%s\n", Logged(m_currentAddress).c_str());
    m_failed = true;
    Stop(true);
  } else if (id == kTimerSwitchCheck) {
    // The loading window goes at the first check, whether or not the stream delivers.
    CloseSwitchLoading();
    int speed = 0;
    // A missing back-end or a failed query counts as no data and is handled like a stream that
    // stands still.
    if (!m_player || !m_player->DownloadSpeed(&speed)) speed = 0;
    if (speed == 0) {
      CommonTools::GetLog().write(CommonTools::kLogError, "全屏时切换摄像头失败,url为:%s\n",
                                  Logged(m_currentAddress).c_str());
      // In full screen, with an earlier stream remembered, a dead high-definition stream does not
      // end the play: the cell returns to the earlier one. Otherwise it stops as a failed load.
      if (m_fullScreen && !m_streamBefore.empty()) {
        FallBackFromFailedSwitch();
        return;
      }
      m_failed = true;
      Stop(true);
    }
    // A stream has to deliver at each check until the count is reached. If kSwitchChecks were 3,
    // the third tick with a speed above zero would end the timer, while one tick at zero ends the
    // play or falls back at once.
    if (++m_switchTicks >= monitor::tun::kSwitchChecks) {
      ::KillTimer(GetHWND(), kTimerSwitchCheck);
      m_switchTicks = 0;
    }
  }
}

// Ends both watchdogs, so a size report after a switch also cuts short the remaining speed checks.
// The size itself is not used.
void CSmartPlayerWndEx::_HandlePlaySuccessfulEvent(int, int) {
  CommonTools::log_helper::write(kLogNormal, "播放成功，url为: " + Logged(m_currentAddress));
  SetStatus(L"isPlaying");
  CommonTools::GetLog().write(CommonTools::kLogInfo,
                              "[CSmartPlayerWndEx::_HandlePlaySuccessfulEvent(WPARAM wParam, LPARAM lParam)]:%s\n",
                              ("播放成功，url为:" + Logged(m_currentAddress)).c_str());
  ::KillTimer(GetHWND(), kTimerFirstPicture);
  ::KillTimer(GetHWND(), kTimerSwitchCheck);
  CloseSwitchLoading();
}

void CSmartPlayerWndEx::OnDevicePlayOk() {
  SetStatus(L"isPlaying");
  CloseSwitchLoading();
}

void CSmartPlayerWndEx::OnDevicePlayFailed() {
  // Set before Stop, so that ShowClosed picks the failed display and WM_PLAYER_LOADFAILED instead
  // of the plain stop.
  m_failed = true;
  Stop(true);
}

void CSmartPlayerWndEx::CloseSwitchLoading() {
  // The window is found by its title among the top-level windows, so this constant must equal the
  // title it was created with. SendMessage returns only after the close has been handled.
  if (HWND loading = ::FindWindowW(nullptr, kSwitchLoadingTitle)) ::SendMessageW(loading, WM_CLOSE, 0, 0);
}

// ---- Status display ----------------------------------------------------------------------------

CLabelUI* CSmartPlayerWndEx::StatusLabel() { return static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lab_status")); }

void CSmartPlayerWndEx::ShowStatusText(CLabelUI* label, const std::wstring& shown, const std::wstring& whole,
                                       RECT inset, RECT wideInset) {
  label->SetText(shown.c_str());
  // It is `whole` that is measured, in the label's current font, even when `shown` is shorter. A
  // closed cell whose full text takes 240 pixels gets the tooltip and the wide inset; one of
  // exactly 200 does not.
  const SIZE size = CRenderEngine::GetTextSize(m_PaintManager.GetPaintDC(), &m_PaintManager, whole.c_str(),
                                               label->GetFont(), DT_SINGLELINE);
  const bool wide = size.cx > kStatusWidth;
  label->SetToolTip(wide ? whole.c_str() : L"");
  label->SetTextPadding(wide ? wideInset : inset);
  label->SetAttribute(L"endellipsis", wide ? L"true" : L"false");
}

// The playing and loading states both set m_playing and clear m_failed. The two closed states
// clear m_playing but leave m_failed alone, since ShowClosed and IsFailed rely on it.
void CSmartPlayerWndEx::SetStatus(const std::wstring& state) {
  CLabelUI* label = StatusLabel();
  if (!label || !m_pLoading) return;
  const std::wstring name = CommonTools::StringToCString(m_url.url[kCameraName]);
  if (state == L"isPlaying") {
    m_playing = true;
    m_failed = false;
    m_pLoading->SetVisible(false);
    label->SetVisible(false);
  } else if (state == L"isLoading") {
    m_playing = true;
    m_failed = false;
    label->SetBkImage(L"");
    label->SetFixedHeight(25);
    label->SetVisible(true);
    ShowStatusText(label, name + L"加载中", name + L"加载中", RECT{5, 5, 0, 0}, RECT{10, 5, 0, 0});
    m_pLoading->SetVisible(true);
  } else if (state == L"isClose" || state == L"isPlayingFalse") {
    m_pLoading->SetVisible(false);
    m_playing = false;
    label->SetVisible(true);
    label->SetFixedHeight(80);
    // OnResize keeps the icon that suits the cell's height in the user data; loading removes the
    // background, and this puts it back.
    label->SetBkImage(label->GetUserData());
    if (state == L"isClose") {
      ShowStatusText(label, L"该窗口已关闭", name + L"已关闭", RECT{-5, 50, 0, 0}, RECT{0, 50, 0, 0});
    } else {
      // A failed load says so: the camera's name and "加载失败".
      ShowStatusText(label, name + L"加载失败", name + L"加载失败", RECT{-5, 50, 0, 0}, RECT{0, 50, 0, 0});
    }
  }
}

void CSmartPlayerWndEx::OnResize(int, int top, int, int bottom) {
  CLabelUI* label = StatusLabel();
  if (!label || !m_pLoading) return;
  const int height = bottom - top;
  // Taken from the visible animation, because m_playing alone is also true once the picture shows.
  // A playing cell takes the closed layout below while its label is hidden, ready for when it
  // closes.
  const bool loading = !m_failed && m_playing && m_pLoading->IsVisible();
  if (!loading) {
    const bool large = height >= 200;
    const wchar_t* icon = large ? kCameraOffIcon : kCameraOffIconSmall;
    label->SetAttribute(L"bkimage", icon);
    label->SetAttribute(L"userdata", icon);
    label->SetAttribute(L"font", large ? L"0" : L"1");
    label->SetFixedHeight(80);
    label->SetTextPadding(large ? RECT{-5, 50, 0, 0} : RECT{-5, 40, 0, 0});
  } else {
    // A height of exactly 200 counts as small here and as large in the branch above.
    const bool large = height > 200;
    // Only the user data gets the icon, so no icon appears behind the loading text, yet a later
    // close finds the right size.
    label->SetAttribute(L"userdata", large ? kCameraOffIcon : kCameraOffIconSmall);
    label->SetAttribute(L"font", large ? L"0" : L"1");
    label->SetBkImage(L"");
    label->SetFixedHeight(large ? 25 : 20);
    label->SetTextPadding(large ? RECT{-5, 5, 0, 0} : RECT{-5, 0, 0, 0});
    label->SetText((CommonTools::StringToCString(m_url.url[kCameraName]) + L"加载中").c_str());
    m_pLoading->SetVisible(true);
  }
}
