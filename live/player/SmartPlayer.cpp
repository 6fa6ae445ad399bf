/*
 * Drives one cell's picture by two routes: the kit handle opened in the constructor plays stream
 * addresses, while devicePlayHandle_, -1 when idle, stands for a view started through a vendor's
 * SDK. PlayDevice picks a start function by brand and gives it to a worker; the outcome is kept
 * and sent to the cell only if deviceStart_ still has the number of that start. StopLocked chooses
 * the route to stop by the vendor handle and raises that counter. mutex_ is not recursive, so it
 * is released before a message is sent whose handler may call Stop.
 */
#include "live/player/SmartPlayer.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "CommonTools/Camera.h"
#include "CommonTools/DahuaSdk.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/PlaySettings.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "live/player/VendorLogin.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/PlayM4.h"
#include "platform/win32/systime.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace {

using CommonTools::kBrandDahua;
using CommonTools::kBrandHikvision;
constexpr int kLogError = 2;  // the queued logger's error level

bool PlaySoundOn() { return boost::serialization::singleton<global_singleton>::get_const_instance().PlaySound != 0; }

}  // namespace

// ---- The kit -------------------------------------------------------------------------------------

CSmartPlayerUI::CSmartPlayerUI(HWND window) : window_(window) {
  GetSmartPlayerSDKAPI(&kit_);
  // Without a usable kit kitHandle_ stays null, and the methods that need the kit test for that.
  if (kit_.NT_SP_Init && kit_.NT_SP_Init(0, nullptr) == NT_ERC_OK) {
    // Kept apart from the handle: when the start succeeds but the open fails, NT_SP_UnInit is
    // still owed.
    kitStarted_ = true;
    NT_HANDLE handle = nullptr;
    if (kit_.NT_SP_Open(&handle, nullptr, 0, nullptr) == NT_ERC_OK) kitHandle_ = handle;
  }
}

CSmartPlayerUI::~CSmartPlayerUI() {
  // Undone in reverse order: the play, then its handle, then the kit itself.
  if (kitHandle_) {
    kit_.NT_SP_StopPlay(kitHandle_);
    kit_.NT_SP_Close(kitHandle_);
  }
  if (kitStarted_) kit_.NT_SP_UnInit();
}

bool CSmartPlayerUI::Play(const std::string& address) {
  if (!kitHandle_) return false;
  kit_.NT_SP_SetBuffer(kitHandle_, monitor::tun::kKitBufferMs);
  kit_.NT_SP_SetRtspTimeout(kitHandle_, monitor::tun::kKitRtspTimeoutS);
  kit_.NT_SP_SetRTSPTcpMode(kitHandle_, 0);
  kit_.NT_SP_SetRtspAutoSwitchTcpUdp(kitHandle_, 1);
  kit_.NT_SP_SetFastStartup(kitHandle_, 1);
  if (kit_.NT_SP_SetURL(kitHandle_, address.c_str()) != NT_ERC_OK) {
    CommonTools::log_helper::write(kLogError, "[CSmartPlayerUI::Play()]中SetURL出错");
    return false;
  }
  // Raised before the callback is set and the play started, so a size report of this play already
  // carries the new number.
  generation_.fetch_add(1);
  kit_.NT_SP_SetVideoSizeCallBack(kitHandle_, this, &PlayerVideoSizeRelay);
  NT_INT32 supported = 0;
  // Both the call and its answer must be positive. Otherwise the kit gets no render window and
  // gdiMode_ records that the picture has to be drawn by GDI.
  if (kit_.NT_SP_IsSupportD3DRender(kitHandle_, window_, &supported) == NT_ERC_OK && supported == 1) {
    gdiMode_ = false;
    kit_.NT_SP_SetRenderWindow(kitHandle_, window_);
  } else {
    CommonTools::GetLog().write(CommonTools::kLogError, "进入到GDI绘制窗口\n");
    gdiMode_ = true;
  }
  kit_.NT_SP_SetLowLatencyMode(kitHandle_, 0);
  soundOn_ = PlaySoundOn();
  // Mute is the reverse of sound: sound on passes 0.
  kit_.NT_SP_SetMute(kitHandle_, soundOn_ ? 0 : 1);
  if (kit_.NT_SP_StartPlay(kitHandle_) != NT_ERC_OK) {
    CommonTools::log_helper::write(kLogError, "[CSmartPlayerUI::Play()]中StartPlay出错");
    return false;
  }
  return true;
}

void PlayerVideoSizeRelay(NT_HANDLE, NT_PVOID user, NT_INT32 width, NT_INT32 height) {
  const auto* kit = static_cast<const CSmartPlayerUI*>(user);
  HWND cell = kit ? kit->Window() : nullptr;
  if (cell && IsWindow(cell)) {
    // Width goes into the low word and height into the high word, 16 bits each: 1920 x 1080 gives
    // 0x04380780.
    PostMessageW(cell, WM_PLAYER_VIDEOSIZE, static_cast<WPARAM>(kit->Generation()),
                 MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
  }
}

// ---- The back-end ----------------------------------------------------------------------------------

CSmartPlayer::CSmartPlayer(HWND window) : CSmartPlayerUI(window) {}

// The base destructor runs later and knows only the kit, so a vendor view has to be stopped here,
// while its handle and callback data still exist.
CSmartPlayer::~CSmartPlayer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (devicePlayHandle_ != -1) StopLocked(false);
}

// Hides the base method, which is not virtual: a call through a CSmartPlayerUI pointer would go
// without the lock.
bool CSmartPlayer::Play(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  return CSmartPlayerUI::Play(address);
}

bool CSmartPlayer::SwitchUrl(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!kitHandle_) return false;
  InvalidateRect(window_, nullptr, TRUE);
  return kit_.NT_SP_SwitchURL(kitHandle_, address.c_str(), 0, 0, 0) == NT_ERC_OK;
}

bool CSmartPlayer::PlayDevice(PlayerUrl url) {
  // A vendor play still running would go on drawing into the window with its handle lost.
  if (devicePlayHandle_ != -1) StopLocked(false);
  // An answer to an earlier start that is still on its way is stale from here on.
  const unsigned start = ++deviceStart_;
  deviceBrand_ = url.Brand;
  {
    // A lock of its own, so GetUrl need not wait for a play or stop that holds mutex_.
    std::lock_guard<std::mutex> lock(urlMutex_);
    deviceUrl_ = url;
  }
  // Decided when the play is asked for and carried into the start function: entering full screen
  // later does not change a view already on its way.
  const bool mainStream = CommonTools::ReadStreamType() == L"1" || fullScreen_;
  const bool sound = PlaySoundOn();
  // The Hikvision data callback's user data: it outlives the view.
  auto name = std::make_shared<const std::string>(url.url[kCameraName]);
  std::function<bool(const CameraLogin&, int64_t*)> play;
  if (url.Brand == kBrandHikvision) {
    play = HikStart(mainStream, sound, name);
  } else if (url.Brand == kBrandDahua) {
    play = DahuaStart(mainStream, sound);
  }
  // Empty for a brand other than the two, and for Dahua when DahuaStart did not find its SDK
  // functions.
  if (!play) {
    if (IsWindow(window_)) SendMessageW(window_, WM_DEVICE_PLAY_FAILED, 0, 0);
    return false;
  }
  // The login and the view's start wait on the device: they run on a worker and the cell hears
  // the outcome when it comes, unless the cell stopped or played something else meanwhile.
  std::weak_ptr<int> alive = alive_;
  monitor::StartVendorViewLater(
      window_, url, std::move(play),
      [this, alive, start, sound, name](const monitor::VendorViewOutcome& outcome) {
        // The order matters: once alive has expired the player is gone and deviceStart_ must not
        // be read. A first start has number 1; a Stop after it makes the counter 2, so its outcome
        // is refused.
        if (alive.expired() || start != deviceStart_.load()) return false;
        if (outcome.ok) {
          std::lock_guard<std::mutex> lock(mutex_);
          devicePlayHandle_ = outcome.handle;
          // Keeps the name alive as long as the view, because the SDK holds just a raw pointer to
          // it.
          viewKeep_ = name;
          soundOn_ = sound;
        }
        // The cell's handler may stop the cell, which takes the player's lock.
        if (IsWindow(window_)) SendMessageW(window_, outcome.ok ? WM_DEVICE_PLAY_OK : WM_DEVICE_PLAY_FAILED, 0, 0);
        return outcome.ok;
      },
      name);
  // True means that the start is under way, not that a picture came; the cell learns that from the
  // message.
  return true;
}

std::function<bool(const CameraLogin&, int64_t*)> CSmartPlayer::HikStart(bool mainStream, bool sound,
                                                                    std::shared_ptr<const std::string> name) const {
  // The start function captures the window, not the player, since the player may be destroyed
  // while the worker still runs it.
  const HWND window = window_;
  return [window, mainStream, sound, name](const CameraLogin& login, int64_t* handle) {
    // The cell may have closed while the login was waiting for the device.
    if (!IsWindow(window)) return false;
    NET_DVR_PREVIEWINFO preview{};
    preview.lChannel = login.Channel;
    preview.dwStreamType = mainStream ? 0 : 1;
    preview.dwLinkMode = 0;
    preview.hPlayWnd = window;
    preview.bBlocked = FALSE;
    preview.bPassbackRecord = FALSE;
    preview.byPreviewMode = 0;
    preview.byProtoType = 1;
    preview.byVideoCodingType = 0;
    preview.dwDisplayBufNum = 30;
    const LONG play = NET_DVR_RealPlay_V40(static_cast<LONG>(login.LoginID), &preview, &RealDataCallback,
                                           const_cast<std::string*>(name.get()));
    // Hikvision reports failure as -1, so 0 is a valid handle; this is why devicePlayHandle_ uses
    // -1 for idle.
    if (play == -1) {
      CommonTools::GetLog().write(CommonTools::kLogError, "[CSmartPlayer::PlayDevice]海康预览失败:%s,错误码:%u\n",
                                  login.CameraName.c_str(), static_cast<unsigned>(NET_DVR_GetLastError()));
      return false;
    }
    // This wait takes place on the worker, so the user interface does not stand still for it.
    win32::ClockSleep(monitor::tun::kHikRenderSettleMs);
    PlayM4_RenderPrivateData(NET_DVR_GetRealPlayerIndex(play), PLAYM4_RENDER_ADD_POS, FALSE);
    // The result is not looked at: a view whose sound could not be set still counts as started.
    monitor::VendorSetSound(kBrandHikvision, play, sound);
    *handle = play;
    return true;
  };
}

std::function<bool(const CameraLogin&, int64_t*)> CSmartPlayer::DahuaStart(bool mainStream, bool sound) const {
  auto realPlay = CommonTools::DahuaSdkFunction<CLIENT_RealPlayEx_Fn>(DH_ORDINAL_REAL_PLAY);
  // Both functions must be found before a start is offered; an empty result lets PlayDevice report
  // the failure at once, without a worker.
  if (!realPlay || !CommonTools::DahuaSdkFunction<CLIENT_SetVolume_Fn>(DH_ORDINAL_SET_VOLUME)) return nullptr;
  const HWND window = window_;
  return [window, mainStream, sound, realPlay](const CameraLogin& login, int64_t* handle) {
    if (!IsWindow(window)) return false;
    const LLONG play = realPlay(login.LoginID, login.Channel, window, mainStream ? DH_RType_Realplay : DH_RType_Realplay_1);
    // Dahua reports failure as 0, unlike Hikvision's -1.
    if (play == 0) {
      CommonTools::GetLog().write(CommonTools::kLogError, "[CSmartPlayer::PlayDevice]大华预览失败:%s\n",
                                  login.CameraName.c_str());
      return false;
    }
    monitor::VendorSetSound(kBrandDahua, play, sound);
    *handle = play;
    return true;
  };
}

void CSmartPlayer::RealDataCallback(LONG, DWORD dataType, BYTE*, DWORD size, void* user) {
  // The SDK draws the picture itself through hPlayWnd, so packets with data need nothing here;
  // only an empty header or stream packet is logged.
  if ((dataType != NET_DVR_SYSHEAD && dataType != NET_DVR_STREAMDATA) || size != 0 || !user) return;
  // The camera's name, kept until the view is stopped.
  CommonTools::GetLog().write(CommonTools::kLogInfo, "%s没有流\n", static_cast<const std::string*>(user)->c_str());
}

bool CSmartPlayer::SwitchDevice(PlayerUrl url) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // No repaint is asked for after a vendor view, as another one is about to take the window.
    StopLocked(false);
  }
  // The play's outcome reaches the cell before PlayDevice returns, and a failure stops the
  // cell, which takes this lock: it must not be held here.
  return PlayDevice(std::move(url));
}

void CSmartPlayer::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  StopLocked(true);
}

void CSmartPlayer::StopLocked(bool repaintAfterVendorStop) {
  // A vendor start still on its way is dropped when it arrives, and its view stopped.
  ++deviceStart_;
  bool repaint = false;
  if (devicePlayHandle_ == -1) {
    if (kitHandle_) {
      gdiMode_ = false;
      kit_.NT_SP_StopPlay(kitHandle_);
      repaint = true;
    }
  } else {
    // The callback's data goes along with the stop, and the player's own share is dropped only
    // after the call, since RealDataCallback reads it while the view runs.
    monitor::VendorStopView(deviceBrand_, devicePlayHandle_, std::move(viewKeep_));
    viewKeep_.reset();
    devicePlayHandle_ = -1;
    repaint = repaintAfterVendorStop;
  }
  if (repaint && IsWindow(window_)) InvalidateRect(window_, nullptr, TRUE);
}

void CSmartPlayer::Resize(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (kitHandle_) kit_.NT_SP_OnWindowSize(kitHandle_, width, height);
}

bool CSmartPlayer::Snapshot(const wchar_t* folder, std::string* path) {
  if (!kitHandle_ || !folder) return false;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t stamp[32];
  // Eight digits, a hyphen and six digits make 15 characters, well within the buffer.
  std::swprintf(stamp, 32, L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
  const std::string utf8 = CommonTools::WStringToString(CommonTools::FreeSavePath(folder, stamp, L".png"));
  // Set before the capture, so the path is filled in even when the capture fails; the return value
  // tells whether there is a picture.
  if (path) *path = utf8;
  return kit_.NT_SP_CaptureImage(kitHandle_, utf8.c_str(), nullptr, nullptr) == NT_ERC_OK;
}

// Acts on the kit alone, though the flag turns over even without one; a vendor view's sound goes
// through SetDeviceSound.
void CSmartPlayer::ToggleSound() {
  const bool old = soundOn_;
  soundOn_ = !old;
  if (kitHandle_) kit_.NT_SP_SetMute(kitHandle_, old ? 1 : 0);
}

bool CSmartPlayer::SetDeviceSound(bool on) {
  if (devicePlayHandle_ == -1) return false;
  const bool ok = monitor::VendorSetSound(deviceBrand_, devicePlayHandle_, on);
  // The flag follows the SDK: when it refuses, soundOn_ keeps the state that is really heard.
  if (ok) soundOn_ = on;
  return ok;
}

bool CSmartPlayer::DownloadSpeed(int* bytesPerSecond) {
  if (!kitHandle_ || !bytesPerSecond) return false;
  // Read into a local first, so the caller's value stays untouched on failure.
  NT_INT32 speed = 0;
  if (kit_.NT_SP_GetDownloadSpeed(kitHandle_, &speed) != NT_ERC_OK) return false;
  *bytesPerSecond = speed;
  return true;
}

// Gives a copy of the address last passed to PlayDevice; stopping does not clear it, and kit plays
// do not change it.
PlayerUrl CSmartPlayer::GetUrl() const {
  std::lock_guard<std::mutex> lock(urlMutex_);
  return deviceUrl_;
}
