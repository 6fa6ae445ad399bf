// The live cell's own full screen, its menu, snapshots, sound and mouse reports.
#include <ctime>

#include "CommonTools/Config.h"
#include "CommonTools/Camera.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/Log.h"
#include "CommonTools/Redact.h"
#include "CommonTools/Session.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "ui/windows/SmallWindows.h"
#include "live/cell/CellWindows.h"
#include "live/cell/SmartPlayerWndEx.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "live/windows/HelperWindows.h"
#include "live/windows/Screen.h"
#include "live/windows/TopWindow.h"
#include "platform/duilib/menu.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "CommonTools/DahuaSdk.h"
#include "platform/win32/input.h"
#include "platform/win32/shellfolders.h"
#include "platform/win32/systime.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kSwitchLoadingTitle[] = L"SwitchUrlLoadGift";
constexpr wchar_t kMenuSkin[] = L"Menu_Monitor.xml";

// A shorter or empty address compares unequal without error, so it counts as not RTMP. Case
// matters.
bool StartsWithRtmp(const std::string& address) { return address.compare(0, 4, "rtmp") == 0; }

// The size of the work area the menu keeps clear of, taken once.
SIZE WorkAreaSize() {
  static const SIZE size{::GetSystemMetrics(SM_CXFULLSCREEN), ::GetSystemMetrics(SM_CYFULLSCREEN)};
  return size;
}

// Leaves the focus where it is when the session holds no main frame or no window of that class is
// found.
void FocusMainWindow() {
  const global_singleton& session = boost::serialization::singleton<global_singleton>::get_const_instance();
  if (!session.MainFrame.load()) return;
  if (HWND main = ::FindWindowW(L"CMainFrameWnd", nullptr)) ::SetFocus(main);
}

}  // namespace

// Returns true for a message that is finished with. Mouse presses and moves are acted on but still
// reported as false, so that the ordinary handling can follow.
bool CSmartPlayerWndEx::HandleFullScreenMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (uMsg) {
    case WM_TIMER:
      // Other timers of the cell are not handled here. A Windows timer repeats until killed, so
      // this one is killed before the toggle, which then runs once per request.
      if (wParam != kTimerFullScreenToggle) return false;
      ::KillTimer(GetHWND(), kTimerFullScreenToggle);
      if (m_fullScreen) {
        _ExitFullScreen();
      } else {
        _FullScreen();
      }
      return true;
    case WM_LBUTTONDBLCLK:
      OnDblClick();
      return true;
    case WM_CHAR:
    case WM_HOTKEY:
      if (m_playing) RequestFullScreenToggle();
      return true;
    case WM_CONTEXTMENU:
      ShowMenu();
      return true;
    case WM_MENUCLICK:
      if (const auto* cmd = reinterpret_cast<const MenuCmd*>(wParam)) OnMenu(cmd->szName.str());
      return true;
    case WM_LBUTTONDOWN:
      OnLButtonDown();
      return false;
    case WM_RBUTTONDOWN:
      PostRect();
      return false;
    case WM_MOUSEMOVE: {
      // The halves of lParam are signed: 0xFFFB read through short is -5, while as a plain word it
      // would be 65531.
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::ClientToScreen(GetHWND(), &pt);
      OnMouseMove(pt);
      TrackMouse();
      return false;
    }
    case WM_MOUSEHOVER:
      OnMouseHover();
      return true;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return true;
    default:
      return false;
  }
}

// ---- Full screen -------------------------------------------------------------------------------

void CSmartPlayerWndEx::RequestFullScreenToggle() {
  // A patrol is told before the timer starts, through the saved parent in full screen and
  // m_hParent otherwise. A second request before the timer fires merely restarts it, so Esc
  // arriving both as hot key and as character toggles once.
  if (m_patrol) ::SendMessageW(m_fullScreen ? m_hFullScreenParent : m_hParent, WM_FULLSCREEN_MOUSEMOVE,
                               reinterpret_cast<WPARAM>(this), 0);
  ::SetTimer(GetHWND(), kTimerFullScreenToggle, monitor::tun::kFullScreenToggleMs, nullptr);
}

void CSmartPlayerWndEx::OnDblClick() {
  if (m_url.IsDevice) {
    // Vendor cameras are shown full screen by the wall's own player.
    ::SendMessageW(m_hParent, WM_PLAYER_DBLCLICK, reinterpret_cast<WPARAM>(this), 1);
    return;
  }
  if (!m_fullScreen) {
    // Entering needs a playing cell whose loading window is not on view. Leaving has no such
    // condition, so a view whose stream has stopped can still be left by a double click.
    if (!m_playing || (m_pLoading && m_pLoading->IsVisible())) return;
    if (m_patrol) ::SendMessageW(m_hParent, WM_FULLSCREEN_MOUSEMOVE, reinterpret_cast<WPARAM>(this), 1);
    ShowTransitionWindow();
  } else if (m_playing && m_patrol) {
    ::SendMessageW(m_hFullScreenParent, WM_FULLSCREEN_MOUSEMOVE, reinterpret_cast<WPARAM>(this), 0);
  }
  ::SetTimer(GetHWND(), kTimerFullScreenToggle, monitor::tun::kFullScreenToggleMs, nullptr);
}

// Both full-screen changes come here to trade the stream for another of the same camera. `where`
// is the log's format, with one %s for the redacted text.
void CSmartPlayerWndEx::SwitchStreamInPlace(const std::string& address, const char* where, const char* what,
                                            const char* to) {
  // A record without that stream keeps the one that plays.
  if (address.empty() || address == m_currentAddress) return;
  // Copied before m_currentAddress is overwritten, because the log and the fall-back need it. A
  // cell that is not playing just records the new address and starts no watchdog.
  const std::string old = m_currentAddress;
  m_currentAddress = address;
  const std::string text = std::string(what) + CommonTools::RedactUrl(old) + to + CommonTools::RedactUrl(address);
  CommonTools::GetLog().write(CommonTools::kLogInfo, where, text.c_str());
  if (!m_player || !m_playing) return;
  m_player->SwitchUrl(m_currentAddress);
  // The high-definition stream may not come: the switch watchdog judges it, and a failure goes
  // back to the stream that played.
  m_streamBefore = m_fullScreen ? old : std::string();
  StartSwitchWatchdog(AddressChoice{m_currentAddress, kTimerSwitchCheck, monitor::tun::kSwitchUrlCheckMs});
}

// Returns to the stream that played before full screen asked for the high one. m_streamBefore is
// copied and emptied first, so the check started at the end has no further stream on record to
// return to.
void CSmartPlayerWndEx::FallBackFromFailedSwitch() {
  const std::string back = m_streamBefore;
  m_streamBefore.clear();
  if (FeedbackWindow) {
    ShowFeedbackToast(CommonTools::StringToCString(m_url.url[kCameraName]) + L"高清直播加载失败，已切回原来的直播",
                      monitor::tun::kToastSeconds);
  }
  const std::string text = "高清直播加载失败:" + CommonTools::RedactUrl(m_currentAddress) + "|切回:" +
                           CommonTools::RedactUrl(back);
  CommonTools::GetLog().write(CommonTools::kLogInfo, "[CSmartPlayerWndEx::_FullScreen()]:%s\n", text.c_str());
  m_currentAddress = back;
  if (m_player) m_player->SwitchUrl(m_currentAddress);
  StartSwitchWatchdog(AddressChoice{m_currentAddress, kTimerSwitchCheck, monitor::tun::kSwitchUrlCheckMs});
}

void CSmartPlayerWndEx::_FullScreen() {
  if (m_fullScreen) return;
  // Set before the calls below because NotifyFullScreen, SwitchStreamInPlace and ShowTopWindow
  // read it. Were it still false, the switch would not remember the earlier stream for
  // FallBackFromFailedSwitch.
  m_fullScreen = true;
  if (m_player) m_player->SetFullScreen(true);
  NotifyFullScreen();
  if (!m_url.IsDevice) {
    // The protocol stays the same: a cell on url[3] (RTMP 480P) goes to url[2], one on url[1]
    // (RTSP sub) to url[0].
    const std::string next = StartsWithRtmp(m_currentAddress) ? m_url.url[kRtmpHigh] : m_url.url[kRtspMain];
    SwitchStreamInPlace(next, "[CSmartPlayerWndEx::_FullScreen()]:%s\n", "全屏切换高清直播:", "切换为:");
  }
  m_cameraName = CommonTools::StringToCString(m_url.url[kCameraName]);
  // Parent and placement are read while the window is still a child. After SetParent with null
  // they would describe a top-level window, and _ExitFullScreen could not put the cell back in its
  // place.
  m_hFullScreenParent = ::GetParent(GetHWND());
  m_placement = WINDOWPLACEMENT{};
  ::GetWindowPlacement(GetHWND(), &m_placement);
  ::SetParent(GetHWND(), nullptr);
  const SIZE screen = monitor::FullScreenSize();
  ::SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, screen.cx, screen.cy, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  if (m_player) m_player->Resize(screen.cx, screen.cy);
  ShowTopWindow();
  // The full-screen view takes the keyboard (not its top bar): a desktop keeps the focused
  // window, here the main window that covers the screen as well, above it.
  ::SetActiveWindow(GetHWND());
  ::SetFocus(GetHWND());
  ::SendMessageW(m_hFullScreenParent, WM_PLAYER_DBLCLICK, reinterpret_cast<WPARAM>(this), 1);
}

void CSmartPlayerWndEx::_ExitFullScreen() {
  // While a window with that title exists the request is dropped and the view stays full screen.
  // The search comes before this method shows its own transition window.
  if (!m_fullScreen || ::FindWindowW(nullptr, kSwitchLoadingTitle)) return;
  ShowTransitionWindow();
  // Out of the topmost band while still a top-level window: a child has no band to leave.
  ::SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::SetParent(GetHWND(), m_hFullScreenParent);
  ::SetWindowPlacement(GetHWND(), &m_placement);
  // Cleared ahead of the calls that read it: NotifyFullScreen then releases Esc,
  // SwitchStreamInPlace leaves m_streamBefore empty and ShowTopWindow removes the bar.
  m_fullScreen = false;
  // A check of the high-definition switch has nothing left to judge.
  m_streamBefore.clear();
  ::KillTimer(GetHWND(), kTimerSwitchCheck);
  if (m_player) m_player->SetFullScreen(false);
  ::PostMessageW(m_hFullScreenParent, WM_PLAYER_DBLCLICK, reinterpret_cast<WPARAM>(this), 0);
  NotifyFullScreen();
  // A vendor record carries no stream address, so it cannot take the address switch below.
  if (m_url.IsDevice) {
    SwitchDeviceUrl(m_url);
  } else {
    // The reverse of the choice in _FullScreen: url[2] to url[3], url[0] to url[1]. If entering
    // found no high stream or fell back, this may be the address already playing, and
    // SwitchStreamInPlace returns at once.
    const std::string next = StartsWithRtmp(m_currentAddress) ? m_url.url[kRtmpLow] : m_url.url[kRtspSub];
    SwitchStreamInPlace(next, "[CSmartPlayerWndEx::_ExitFullScreen()]:%s\n", "退出全屏变回普通直播:", "|切换为:");
  }
  const RECT& normal = m_placement.rcNormalPosition;
  if (m_player) m_player->Resize(normal.right - normal.left, normal.bottom - normal.top);
  ShowTopWindow();
}

// Callers set m_fullScreen first. Esc is registered as a system-wide hot key, so it is held during
// full screen and released on leaving; otherwise other programs would not receive it.
void CSmartPlayerWndEx::NotifyFullScreen() {
  if (m_fullScreen) {
    if (m_wallFullScreen) ::SendMessageW(m_hParent, WM_PLAYER_FULLSCREEN_STATE, 0, 0);
    ::RegisterHotKey(GetHWND(), monitor::tun::kFullScreenHotKeyId, 0, VK_ESCAPE);
  } else {
    ::UnregisterHotKey(GetHWND(), monitor::tun::kFullScreenHotKeyId);
    if (m_wallFullScreen) ::SendMessageW(m_hParent, WM_PLAYER_FULLSCREEN_STATE, 0, 1);
  }
}

void CSmartPlayerWndEx::ShowTopWindow() {
  if (m_fullScreen) {
    // The leaving branch destroys the window but keeps the object, so the handle is tested as well
    // as the pointer, and the next full screen gets a new bar.
    if (!m_topWnd || !::IsWindow(m_topWnd->GetHWND())) {
      m_topWnd = std::make_unique<CTopWindow>();
      m_topWnd->Create(GetHWND(), L"TopWnd", WS_POPUP, 0);
    }
    m_topWnd->SetVideoName(m_cameraName);
    m_topWnd->SetTarget(GetHWND());
    ::SetWindowPos(m_topWnd->GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_topWnd->ShowWindow(true, false);
  } else if (m_topWnd && ::IsWindow(m_topWnd->GetHWND())) {
    m_topWnd->SetVideoName(L"");
    ::DestroyWindow(m_topWnd->GetHWND());
  }
  if (m_toolWnd && ::IsWindow(m_toolWnd->GetHWND())) m_toolWnd->ShowWindow(!m_fullScreen, false);
}

// ---- Overlays ----------------------------------------------------------------------------------

void CSmartPlayerWndEx::ShowOverlay(bool show) {
  if (m_overlay && ::IsWindow(m_overlay->GetHWND())) {
    m_overlay->ShowWindow(show, false);
    m_overlay->SetName(CommonTools::StringToCString(m_url.url[kCameraName]));
    if (show) {
      const global_singleton& session = boost::serialization::singleton<global_singleton>::get_const_instance();
      m_overlay->SetSoundImage(session.PlaySound.load() ? kSoundOnImage : kSoundOffImage);
    }
    // A hidden bar is placed when it shows again: each move of a window waits on the X server,
    // and a wall that closes all its cells would wait once per cell.
    if (show) m_overlay->SetPosition(m_hParent, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
  }
  if (m_toolWnd && ::IsWindow(m_toolWnd->GetHWND())) m_toolWnd->ShowWindow(show, false);
}

// ---- Menu and mouse ----------------------------------------------------------------------------

void ShowLiveMenu(CPaintManagerUI* pm, int fullScreenEntry, bool soundOn) {
  FocusMainWindow();
  POINT pt{};
  ::GetCursorPos(&pt);
  const SIZE work = WorkAreaSize();
  DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top;
  // Near an edge the menu opens to the other side of the pointer. DuiLib's flags are Left 2, Top
  // 4, Right 8, Bottom 16: Left|Top is 6, adding 6 gives 12 (Right|Top), adding 12 gives 18
  // (Left|Bottom), and both give 24 (Right|Bottom).
  if (work.cx - pt.x < monitor::tun::kMenuRightMargin) alignment += 6;
  if (work.cy - pt.y < monitor::tun::kMenuBottomMargin) alignment += 12;
  CMenuWnd* menu = CMenuWnd::CreateMenu(kMenuSkin, pt, pm, alignment);
  if (!menu) return;
  CMenuUI* items = menu->GetMenuUI();
  // The skin lists: close, sound off, sound on, full screen, leave full screen, snapshot.
  items->RemoveAt(fullScreenEntry);
  // Entries count from 0. The higher index (3 or 4) went first, so 1 and 2 still mean sound off
  // and sound on; with the sound on, entry 2 goes and sound off remains.
  items->RemoveAt(soundOn ? 2 : 1);
}

void CSmartPlayerWndEx::ShowMenu() {
  if (!m_playing) return;
  // In full screen entry 3 (full screen) is dropped, otherwise entry 4 (leave). A missing player
  // counts as sound off.
  ShowLiveMenu(&m_PaintManager, m_fullScreen ? 3 : 4, m_player && m_player->SoundOn());
}

void CSmartPlayerWndEx::OnMenu(const std::wstring& entry) {
  if (entry == L"menu_closeWindow") {
    Stop(true);
  } else if (entry == L"menu_fullScreen") {
    OnDblClick();
  } else if (entry == L"menu_takephoto") {
    TakePhoto();
  } else if (entry == L"menu_openAudio") {
    // Flips the sound whichever way it stands, despite the entry's name.
    ToggleSound();
  }
}

void CSmartPlayerWndEx::OnLButtonDown() {
  // In full screen the view keeps the keyboard (the main window would come over it).
  if (m_fullScreen) {
    ::SetFocus(GetHWND());
  } else {
    FocusMainWindow();
  }
  PostRect();
}

// Sends the screen rectangle to the parent as text in the order left, right, top, bottom: a 640 by
// 360 cell at 100,50 gives "100|740|50|410".
void CSmartPlayerWndEx::PostRect() {
  RECT rc{};
  ::GetWindowRect(GetHWND(), &rc);
  const std::wstring text = std::to_wstring(rc.left) + L"|" + std::to_wstring(rc.right) + L"|" +
                            std::to_wstring(rc.top) + L"|" + std::to_wstring(rc.bottom);
  // The message is posted, so its text must outlive this call. A successful post hands the array
  // to the receiver, which must release it with delete[]; after a failed post it is freed here.
  auto* heap = new wchar_t[text.size() + 1];
  text.copy(heap, text.size());
  heap[text.size()] = L'\0';
  if (!::PostMessageW(m_hParent, WM_PLAYER_RECT, 0, reinterpret_cast<LPARAM>(heap))) delete[] heap;
}

// Windows ends the tracking once it has reported the hover or the leave, so each WM_MOUSEMOVE
// renews it.
void CSmartPlayerWndEx::TrackMouse() {
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_HOVER | TME_LEAVE;
  tme.hwndTrack = GetHWND();
  tme.dwHoverTime = HOVER_DEFAULT;
  ::TrackMouseEvent(&tme);
}

void CSmartPlayerWndEx::OnMouseHover() {
  if (m_playing && !m_fullScreen) ::PostMessageW(m_hParent, WM_PLAYER_MOUSEHOVER, 0, reinterpret_cast<LPARAM>(this));
}

void CSmartPlayerWndEx::OnMouseLeave() {
  if (m_playing && !m_fullScreen) ::PostMessageW(m_hParent, WM_PLAYER_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
}

void CSmartPlayerWndEx::OnMouseMove(POINT screen) {
  // Windows may send WM_MOUSEMOVE with the pointer at rest, for instance when a window appears
  // beneath it. Comparing with the last position keeps those from counting as movement.
  if (!m_fullScreen || (screen.x == m_cursor.x && screen.y == m_cursor.y)) return;
  m_cursor = screen;
  ::PostMessageW(m_hFullScreenParent, WM_FULLSCREEN_CURSORMOVE, 0, 0);
}

// ---- Snapshot and sound ------------------------------------------------------------------------

bool CSmartPlayerWndEx::TakePhoto() {
  const std::wstring folder = CommonTools::SaveFolder(CommonTools::SaveFolderKind::Pictures);
  const std::wstring problem = CommonTools::SaveFolderProblem(folder);
  if (!problem.empty()) {
    ShowFeedbackToast(CommonTools::SaveFailureText(L"抓拍失败!", folder, problem), monitor::tun::kSnapshotToastSeconds);
    return false;
  }
  // A vendor capture shows its own toast, with the file it wrote.
  if (m_url.IsDevice) return CaptureDevice(folder);
  std::string path;
  // Without a player this is false and no toast appears; a player that fails gets the failure
  // text.
  const bool ok = m_player && m_player->Snapshot(folder.c_str(), &path);
  if (ok) {
    ShowFeedbackToast(L"拍照成功，图片保存位置为: " + folder, monitor::tun::kSnapshotToastSeconds);
  } else if (m_player) {
    ShowFeedbackToast(CommonTools::SaveFailureText(L"抓拍失败!", folder, L"播放器未能取得画面"),
                      monitor::tun::kSnapshotToastSeconds);
  }
  return ok;
}

bool CSmartPlayerWndEx::CaptureDevice(const std::wstring& folder) {
  if (!m_player || (m_url.Brand != CommonTools::kBrandDahua && m_url.Brand != CommonTools::kBrandHikvision)) return false;
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  wchar_t stamp[32];
  // Fourteen zero-padded digits, so the names sort by time: 9:07:03 ends the stamp with 090703.
  std::swprintf(stamp, 32, L"%04u%02u%02u%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
  const std::wstring file = CommonTools::FreeSavePath(folder, stamp, L".png");
  const std::string path = CommonTools::WStringToString(file);
  const int64_t handle = m_player->DevicePlayHandle();
  bool ok = false;
  // A handle of -1 means nothing is playing: neither SDK is called, and the toast below gives that
  // as the reason.
  if (handle != -1 && m_url.Brand == CommonTools::kBrandDahua) {
    auto capture = CommonTools::DahuaSdkFunction<CLIENT_CapturePicture_Fn>(DH_ORDINAL_CAPTURE_PICTURE);
    ok = capture && capture(handle, path.c_str()) != FALSE;
  } else if (handle != -1) {
    ok = NET_DVR_CapturePicture(static_cast<LONG>(handle), path.c_str()) != FALSE;
  }
  if (ok) {
    ShowFeedbackToast(L"拍照成功，图片保存位置为: " + file, monitor::tun::kSnapshotToastSeconds);
  } else {
    ShowFeedbackToast(CommonTools::SaveFailureText(L"抓拍失败!", file, handle == -1 ? L"未在播放" : L"设备未能抓图"),
                      monitor::tun::kSnapshotToastSeconds);
  }
  return ok;
}

void CSmartPlayerWndEx::ToggleSound() {
  if (!m_player) return;
  const bool old = m_player->SoundOn();
  if (m_url.IsDevice) {
    // Takes the state before the change and asks the player for its opposite.
    SetDeviceSound(old);
  } else if (m_overlay) {
    m_player->ToggleSound();
  }
  // The picture follows the sound as it now is (a refused vendor change leaves both as they were).
  if (m_overlay) m_overlay->SetSoundImage(m_player->SoundOn() ? kSoundOnImage : kSoundOffImage);
  // Read back from the player and not assumed to be !old, so the record stays right when a change
  // is refused.
  m_url.SoundOn = m_player->SoundOn();
}

void CSmartPlayerWndEx::SetDeviceSound(bool old) {
  if (m_url.Brand != CommonTools::kBrandDahua && m_url.Brand != CommonTools::kBrandHikvision) return;
  m_player->SetDeviceSound(!old);
}
