/*
 * Shows one camera of a vendor SDK over the work area, with a name bar and a camera-switch strip
 * as separate windows. Connect hands the device login and the view's start to a worker, and
 * OnStarted either records the view's handle or reports the failure and closes. A watchdog timer
 * limits the wait, and m_connects numbers the attempts so that a late outcome can be recognised. A
 * negative m_playHandle means that no view runs; stopping, snapshot and sound all test it. Esc, a
 * double click, the menu, a failed start and the watchdog all leave through LeaveFullScreen.
 */
#include "live/patrol/FullScreenPlayDlg.h"

#include <cwchar>

#include "CommonTools/Camera.h"
#include "CommonTools/Config.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/DahuaSdk.h"
#include "CommonTools/Log.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "ui/windows/SmallWindows.h"
#include "live/cell/CellWindows.h"
#include "live/patrol/SwitchCameraWnd.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "live/player/VendorLogin.h"
#include "platform/duilib/menu.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/PlayM4.h"
#include "platform/win32/input.h"
#include "platform/win32/shellfolders.h"
#include "platform/win32/systime.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;
using CommonTools::kBrandDahua;
using CommonTools::kBrandHikvision;

namespace {

const global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_const_instance(); }

}  // namespace

// The sound state is taken from the session once, any nonzero value meaning on; ToggleSound later
// changes only this window's own flag.
CFullScreenPlayDlg::CFullScreenPlayDlg(PlayerUrl url, HWND owner)
    : m_url(std::move(url)), m_hOwner(owner), m_soundOn(Session().PlaySound.load() != 0) {}

CFullScreenPlayDlg::~CFullScreenPlayDlg() {
  // The windows are destroyed while their objects still exist. The members are released only after
  // this body, and a window that outlived its object would deliver messages to freed memory.
  if (m_switchStrip && ::IsWindow(m_switchStrip->GetHWND())) ::DestroyWindow(m_switchStrip->GetHWND());
  if (m_nameBar && ::IsWindow(m_nameBar->GetHWND())) ::DestroyWindow(m_nameBar->GetHWND());
}

void CFullScreenPlayDlg::InitWindow() {
  // The work area leaves out the taskbar, so the view does not cover it.
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ::MoveWindow(m_hWnd, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
  if (!m_nameBar) {
    m_nameBar = std::make_unique<CPlayerWindow>();
    m_nameBar->Create(m_hWnd, L"ToolWnd", WS_POPUP, 0);
    m_nameBar->SetName(CommonTools::StringToCString(m_url.url[kCameraName]));
    m_nameBar->SetSoundImage(kSoundOnImage);
    m_nameBar->SetPosition(m_hWnd, 0, 0, work.right - work.left, work.bottom - work.top);
  }
  m_pLoading = m_PaintManager.FindControl(L"LoadingGifHZ");
  m_pPrompt = m_PaintManager.FindControl(L"PromptHZ");
  // Esc leaves the view whichever of its windows (the name bar, the strip) has the keyboard.
  ::RegisterHotKey(m_hWnd, monitor::tun::kFullScreenHotKeyId, 0, VK_ESCAPE);
}

void CFullScreenPlayDlg::ShowLoading(bool show) {
  // The sign and its text change together or, if the skin lacks either, not at all.
  if (m_pLoading && m_pPrompt) {
    m_pLoading->SetVisible(show);
    m_pPrompt->SetVisible(show);
  }
}

// Passes false because InitWindow has already put this camera's name on the bar.
void CFullScreenPlayDlg::play() { Connect("[play()]全屏播放，摄像头:%s\n", false); }

void CFullScreenPlayDlg::play(PlayerUrl url) {
  // Comes before the new address is stored, so the old view ends first and any start still pending
  // for it becomes outdated.
  StopView();
  m_url = std::move(url);
  Connect("[play(PlayerUrl url)]全屏播放，摄像头:%s\n", true);
}

void CFullScreenPlayDlg::Connect(const char* logText, bool switched) {
  CommonTools::GetLog().write(CommonTools::kLogInfo, logText, m_url.url[kCameraName].c_str());
  ::SetTimer(m_hWnd, kTimerWatchdog, monitor::tun::kVendorWatchdogMs, nullptr);
  ShowLoading(true);
  // Identifies this attempt. If the first camera connects as 1, a switch makes StopView count to 2
  // and the new Connect to 3, so the first outcome finds 1 != 3 and is dropped.
  const unsigned connect = ++m_connects;
  // Built before the worker runs, with copies of the window handle and the sound state, so the
  // start itself reads no member of this window.
  std::function<bool(const CameraLogin&, int64_t*)> start;
  if (m_url.Brand == kBrandHikvision) {
    start = HikStart();
  } else if (m_url.Brand == kBrandDahua) {
    start = DahuaStart();
  } else {
    // Other brands have no SDK start here: the sign and the watchdog are ended at once and
    // m_playHandle stays negative.
    Shown(switched);
    return;
  }
  // The login and the view's start wait on the device: they run on a worker, the loading sign
  // shows meanwhile, and an outcome that arrives after the view was left or switched is dropped.
  std::weak_ptr<int> alive = m_alive;
  const int brand = m_url.Brand;
  m_connecting = true;
  monitor::StartVendorViewLater(m_hWnd, m_url, std::move(start),
                                [this, alive, connect, brand, switched](const monitor::VendorViewOutcome& outcome) {
                                  // The order matters: m_connects may be read only once alive has
                                  // shown that this object still exists. Returning false tells the
                                  // caller that the view was not taken over.
                                  if (alive.expired() || connect != m_connects) return false;
                                  return OnStarted(brand, outcome, switched);
                                });
}

bool CFullScreenPlayDlg::OnStarted(int brand, const monitor::VendorViewOutcome& outcome, bool switched) {
  m_connecting = false;
  if (!outcome.ok) {
    if (brand == kBrandHikvision) {
      CommonTools::GetLog().write(CommonTools::kLogError, "[play()]全屏播放失败，错误码:%u，摄像头:%s\n", outcome.error,
                                  m_url.url[kCameraName].c_str());
    } else {
      CommonTools::GetLog().write(CommonTools::kLogError, "[play()]全屏播放失败，摄像头:%s\n",
                                  m_url.url[kCameraName].c_str());
    }
    // Closes the whole full screen, also when the failure came from switching cameras.
    Fail();
    return false;
  }
  // Handle and brand are stored as a pair, because stopping and sound must go to the SDK that
  // issued the handle.
  m_playHandle = outcome.handle;
  m_playBrand = brand;
  if (brand == kBrandHikvision) {
    CommonTools::GetLog().write(CommonTools::kLogInfo, "[play()]全屏播放，播放句柄%d，摄像头:%s\n",
                                static_cast<int>(outcome.handle), m_url.url[kCameraName].c_str());
  }
  Shown(switched);
  return true;
}

void CFullScreenPlayDlg::Shown(bool switched) {
  if (m_switchStrip && ::IsWindow(m_switchStrip->GetHWND())) m_switchStrip->ShowWindow(true, false);
  if (m_nameBar && ::IsWindow(m_nameBar->GetHWND())) {
    // Only a switch changes the camera, so only then does the bar need a new name.
    if (switched) m_nameBar->SetName(CommonTools::StringToCString(m_url.url[kCameraName]));
    m_nameBar->ShowWindow(true, false);
  }
  ShowLoading(false);
  ::KillTimer(m_hWnd, kTimerWatchdog);
}

void CFullScreenPlayDlg::Fail() {
  ShowFeedbackToast(L"全屏预览失败!", monitor::tun::kToastSeconds);
  LeaveFullScreen();
}

std::function<bool(const CameraLogin&, int64_t*)> CFullScreenPlayDlg::HikStart() const {
  CameraLogin cached;
  // The lookup serves the log line only. A miss is no failure, since the returned function
  // receives its login as an argument.
  if (!GetCameraLoginCache().Find(m_url.url[kCameraId], &cached)) {
    CommonTools::GetLog().write(CommonTools::kLogInfo, "[play()]全屏播放，登陆句柄-1，摄像头:%s\n",
                                m_url.url[kCameraName].c_str());
  }
  // Locals for the capture, so the function does not hold on to this object.
  const HWND window = m_hWnd;
  const bool sound = m_soundOn;
  return [window, sound](const CameraLogin& login, int64_t* handle) {
    NET_DVR_PREVIEWINFO preview{};
    preview.lChannel = login.Channel;
    preview.dwStreamType = 0;  // the main stream
    preview.dwLinkMode = 0;    // TCP
    // The SDK draws straight into this window, so no frames are copied here and both callback
    // arguments below stay null.
    preview.hPlayWnd = window;
    preview.bBlocked = FALSE;
    preview.bPassbackRecord = FALSE;
    preview.byPreviewMode = 0;
    preview.byProtoType = 0;
    preview.dwDisplayBufNum = 1;
    const LONG play = NET_DVR_RealPlay_V40(static_cast<LONG>(login.LoginID), &preview, nullptr, nullptr);
    // This SDK reports failure as -1, whereas the Dahua call below reports it as 0; both functions
    // turn that into false.
    if (play == -1) return false;
    // Switches off the drawing of this kind of private data carried in the stream. The call needs
    // the player's port, which can be asked for only once the view has started.
    PlayM4_RenderPrivateData(NET_DVR_GetRealPlayerIndex(play), PLAYM4_RENDER_ADD_POS, FALSE);
    monitor::VendorSetSound(kBrandHikvision, play, sound);
    *handle = play;
    return true;
  };
}

std::function<bool(const CameraLogin&, int64_t*)> CFullScreenPlayDlg::DahuaStart() const {
  // Looked up by ordinal before the worker runs. A null result is not reported here but makes the
  // start return false.
  auto realPlay = CommonTools::DahuaSdkFunction<CLIENT_RealPlayEx_Fn>(DH_ORDINAL_REAL_PLAY);
  const HWND window = m_hWnd;
  const bool sound = m_soundOn;
  return [window, realPlay, sound](const CameraLogin& login, int64_t* handle) {
    if (!realPlay) return false;
    const LLONG play = realPlay(login.LoginID, login.Channel, window, DH_RType_Realplay);
    if (play == 0) return false;
    monitor::VendorSetSound(kBrandDahua, play, sound);
    *handle = play;
    return true;
  };
}

void CFullScreenPlayDlg::StopView() {
  // A start still on its way is dropped when it arrives, and its view stopped.
  ++m_connects;
  m_connecting = false;
  // Nothing is running, either because no start has succeeded yet or because the view was already
  // stopped, so a repeated call does no harm.
  if (m_playHandle < 0) return;
  // Needs the old brand and handle, so both are reset only afterwards. The repaint that follows
  // erases the last picture.
  monitor::VendorStopView(m_playBrand, m_playHandle);
  m_playHandle = -1;
  m_playBrand = 0;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CFullScreenPlayDlg::LeaveFullScreen() {
  ::KillTimer(m_hWnd, kTimerWatchdog);
  ::UnregisterHotKey(m_hWnd, monitor::tun::kFullScreenHotKeyId);
  // The two companion windows are closed first, each only if it still exists, then the view is
  // stopped and this window closed.
  if (m_switchStrip && ::IsWindow(m_switchStrip->GetHWND())) m_switchStrip->Close(1);
  if (m_nameBar && ::IsWindow(m_nameBar->GetHWND())) m_nameBar->Close(1);
  StopView();
  Close(1);
}

void CFullScreenPlayDlg::CreateSwitchStrip(std::set<std::string> cameras) {
  m_switchStrip = std::make_unique<CMonitorSwitchCameraWnd>();
  if (::IsWindow(m_switchStrip->GetHWND())) return;
  // Must come before Create, because the base strip's InitWindow already fills page 1 from these
  // cameras.
  m_switchStrip->SetCameraMap(std::move(cameras));
  m_switchStrip->Create(m_hWnd, L"切换摄像头窗口", WS_POPUP | WS_VISIBLE, 0);
  // The message is sent, not posted, so the strip has taken this player's address before the call
  // returns; the 1 stands for entering full screen.
  if (::IsWindow(m_switchStrip->GetHWND())) {
    ::SendMessageW(m_switchStrip->GetHWND(), WM_PLAYER_DBLCLICK, reinterpret_cast<WPARAM>(this), 1);
  }
}

// ---- Menu, snapshot, sound -----------------------------------------------------------------------

void CFullScreenPlayDlg::ShowMenu() {
  // The same entries as a live cell's menu in its own full screen.
  ShowLiveMenu(&m_PaintManager, 3, m_soundOn);
}

void CFullScreenPlayDlg::OnMenu(const std::wstring& item) {
  // The view is already full screen, so both entries mean leaving it.
  if (item == L"menu_closeWindow" || item == L"menu_fullScreen") {
    LeaveFullScreen();
  } else if (item == L"menu_takephoto") {
    TakeSnapshot();
  } else if (item == L"menu_openAudio") {
    ToggleSound();
  }
}

std::wstring CFullScreenPlayDlg::TakeSnapshot() {
  // Other brands return an empty path without a toast. The later failures also return an empty
  // path but tell the user why.
  if (m_url.Brand != kBrandHikvision && m_url.Brand != kBrandDahua) return std::wstring();
  const std::wstring folder = CommonTools::SaveFolder(CommonTools::SaveFolderKind::Pictures);
  // Checked before the SDK is asked, so the toast can name the folder's problem instead of a
  // failed capture.
  const std::wstring problem = CommonTools::SaveFolderProblem(folder);
  if (!problem.empty()) {
    ShowFeedbackToast(CommonTools::SaveFailureText(L"抓拍失败!", folder, problem), monitor::tun::kToastSeconds);
    return std::wstring();
  }
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  wchar_t name[40];
  // Eight digits, a dash and six digits make 15 characters, well within the buffer of 40.
  std::swprintf(name, 40, L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
  const std::wstring path = CommonTools::FreeSavePath(folder, name, m_url.Brand == kBrandHikvision ? L".png" : L".bmp");
  // Both capture calls take a narrow string, while the path is kept wide for the toast and the
  // return value.
  const std::string file = CommonTools::WStringToString(path);
  bool ok = false;
  // Without a running view neither branch is taken and ok stays false; the toast below then says
  // that nothing is playing rather than blaming the device.
  if (m_playHandle >= 0 && m_url.Brand == kBrandDahua) {
    auto capture = CommonTools::DahuaSdkFunction<CLIENT_CapturePicture_Fn>(DH_ORDINAL_CAPTURE_PICTURE);
    ok = capture && capture(m_playHandle, file.c_str()) != FALSE;
  } else if (m_playHandle >= 0) {
    ok = NET_DVR_CapturePicture(static_cast<LONG>(m_playHandle), file.c_str()) != FALSE;
  }
  if (!ok) {
    ShowFeedbackToast(CommonTools::SaveFailureText(L"抓拍失败!", path, m_playHandle < 0 ? L"未在播放" : L"设备未能抓图"),
                      monitor::tun::kToastSeconds);
    return std::wstring();
  }
  ShowFeedbackToast(L"拍照成功，图片保存位置为: " + path, monitor::tun::kToastSeconds);
  return path;
}

void CFullScreenPlayDlg::ToggleSound() {
  // One sound-on volume per SDK, the same as at the start of the view.
  if (m_playHandle < 0) return;
  const bool on = !m_soundOn;
  monitor::VendorSetSound(m_playBrand, m_playHandle, on);
  m_soundOn = on;
  if (m_nameBar) m_nameBar->SetSoundImage(on ? kSoundOnImage : kSoundOffImage);
}

LRESULT CFullScreenPlayDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_DESTROY:
      ::UnregisterHotKey(m_hWnd, monitor::tun::kFullScreenHotKeyId);
      break;
    case WM_LBUTTONDBLCLK:
    // Any character key leaves the view, not just Esc, which also arrives as the registered
    // hotkey.
    case WM_CHAR:
    case WM_HOTKEY:
      LeaveFullScreen();
      return 0;
    case WM_CONTEXTMENU:
      ShowMenu();
      return 0;
    case WM_TIMER:
      // Shown kills this timer, so a tick means that the start took too long. Leaving counts
      // m_connects up, and an outcome that still arrives is then dropped.
      if (wParam == kTimerWatchdog) {
        CommonTools::GetLog().write(CommonTools::kLogError, "[play()]全屏播放失败，播放句柄:%d，摄像头:%s\n",
                                    static_cast<int>(m_playHandle), m_url.url[kCameraName].c_str());
        ShowFeedbackToast(L"CPU占用率过高,全屏预览失败!", monitor::tun::kToastSeconds);
        LeaveFullScreen();
        return 0;
      }
      break;
    case WM_MENUCLICK:
      // wParam points to the chosen entry; a null one is ignored.
      if (const auto* cmd = reinterpret_cast<const MenuCmd*>(wParam)) OnMenu(cmd->szName.str());
      return 0;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
