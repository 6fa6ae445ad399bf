/*
 * Opens, shares and gives back logins of the Hikvision and Dahua SDKs, and starts and stops live
 * views away from the window's thread. A start is posted to the queue of its device's address,
 * where PlayWithCameraLogin takes a login from the process-wide cache, or makes one, and hands it
 * to the caller's play function. The outcome then travels to the window as a posted task, held by
 * a StartedView that stops the view unless somebody took it over. An unknown brand fails or does
 * nothing.
 */
#include "live/player/VendorLogin.h"

#include <algorithm>
#include <cstdlib>

#include "CommonTools/DahuaSdk.h"
#include "CommonTools/Log.h"
#include "CommonTools/SerialQueue.h"
#include "CommonTools/ViewStops.h"
#include "live/player/Tunables.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/message.h"

namespace monitor {

namespace {

// Copies text into a fixed field, cut to `max` bytes and terminated.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text, size_t max = N - 1) {
  // The smallest of the three wins, so `max` can shorten the text but never push the terminator
  // out of the field: with N = 64, a text of 70 bytes is copied as 63 and field[63] becomes the
  // zero.
  const size_t n = std::min({text.size(), max, N - 1});
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field);
  field[n] = '\0';
}

// Fills what both brands share; the record is complete only once the caller has set Port, Kind,
// LoginID and Channel.
CameraLogin LoginRecordOf(const PlayerUrl& url) {
  CameraLogin login;
  login.AreaID = std::atoi(url.url[kAreaId].c_str());
  login.Valid = 1;
  login.CameraID = url.url[kCameraId];
  login.CameraName = url.url[kCameraName];
  login.IP = url.url[kCameraIp];
  login.Account = url.Account;
  login.Pwd = url.Pwd;
  return login;
}

// Repeats the SDK's set-up before each login, so no caller has to do it first. *login is written
// on success only.
bool HikLogin(const PlayerUrl& url, CameraLogin* login) {
  NET_DVR_Init();
  NET_DVR_SetConnectTime(tun::kHikConnectWaitMs, tun::kHikConnectTries);
  NET_DVR_SetReconnect(tun::kHikReconnectMs, TRUE);
  NET_DVR_USER_LOGIN_INFO info{};
  CopyField(info.sDeviceAddress, url.url[kCameraIp]);
  info.wPort = static_cast<WORD>(tun::kHikPort);
  CopyField(info.sUserName, url.Account);
  CopyField(info.sPassword, url.Pwd);
  // A synchronous login has the handle and the device data ready on return; both are read right
  // below.
  info.bUseAsynLogin = FALSE;
  NET_DVR_DEVICEINFO_V40 device{};
  const LONG handle = NET_DVR_Login_V40(&info, &device);
  std::fill(std::begin(info.sPassword), std::end(info.sPassword), '\0');
  // Hikvision reports failure as -1 and can hand out 0 as a valid id, while Dahua reports failure
  // as 0: the two tests are not interchangeable.
  if (handle == -1) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[CSmartPlayer::PlayDevice]海康设备登录失败:%s,错误码:%u\n",
                                url.url[kCameraName].c_str(), static_cast<unsigned>(NET_DVR_GetLastError()));
    return false;
  }
  *login = LoginRecordOf(url);
  login->Port = 0;
  login->Kind = 2;
  login->LoginID = handle;
  login->Channel = device.struDeviceV30.byStartChan;
  return true;
}

// 554 becomes 37777; another port, such as 37778, passes unchanged.
int DahuaPortOf(const PlayerUrl& url) {
  // A record may carry the camera's RTSP port; the SDK speaks on its own port.
  return url.Port == tun::kDahuaRtspPort ? tun::kDahuaPort : url.Port;
}

bool DahuaLogin(const PlayerUrl& url, CameraLogin* login) {
  auto fn = CommonTools::DahuaSdkFunction<CLIENT_LoginWithHighLevelSecurity_Fn>(DH_ORDINAL_LOGIN);
  // Without the SDK's entry point the login fails here, before anything is sent or logged.
  if (!fn) return false;
  NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY in{};
  // The SDK tells the structure's layout from dwSize, so both structures carry it before the call.
  in.dwSize = sizeof in;
  CopyField(in.szIP, url.url[kCameraIp], tun::kDahuaLoginTextMax);
  in.nPort = DahuaPortOf(url);
  CopyField(in.szUserName, url.Account, tun::kDahuaLoginTextMax);
  CopyField(in.szPassword, url.Pwd, tun::kDahuaLoginTextMax);
  in.emSpecCap = EM_LOGIN_SPEC_CAP_TCP;
  NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY out{};
  out.dwSize = sizeof out;
  const LLONG handle = fn(&in, &out);
  std::fill(std::begin(in.szPassword), std::end(in.szPassword), '\0');
  if (handle == 0) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[CSmartPlayer::PlayDevice]大华设备登录失败:%s,错误码:%d\n",
                                url.url[kCameraName].c_str(), out.nError);
    return false;
  }
  *login = LoginRecordOf(url);
  // The port really used, which differs from the record's when that was the RTSP port.
  login->Port = in.nPort;
  login->Kind = 0;
  login->LoginID = handle;
  // Channels count from 0, so this is the last one: a camera with one channel gives 0, a device
  // with four gives 3.
  login->Channel = out.stuDeviceInfo.nChanNum - 1;
  return true;
}

}  // namespace

bool VendorLogin(const PlayerUrl& url, CameraLogin* login) {
  if (url.Brand == CommonTools::kBrandHikvision) return HikLogin(url, login);
  if (url.Brand == CommonTools::kBrandDahua) return DahuaLogin(url, login);
  return false;
}

// The brand must be the one that made the login, since an id means something only within its own
// SDK.
void VendorLogout(int brand, const CameraLogin& login) {
  if (brand == CommonTools::kBrandHikvision) {
    NET_DVR_Logout(static_cast<LONG>(login.LoginID));
  } else if (brand == CommonTools::kBrandDahua) {
    if (auto fn = CommonTools::DahuaSdkFunction<CLIENT_Logout_Fn>(DH_ORDINAL_LOGOUT)) fn(login.LoginID);
  }
}

// No lock spans the look-up and the login, so two plays of one camera can both miss. If they get
// ids 7 and 8 and 7 is inserted first, the second play receives 7 from Insert and logs 8 out.
bool TakeCameraLogin(const PlayerUrl& url, CameraLogin* login, bool* cached) {
  CameraLoginCacheMap& cache = GetCameraLoginCache();
  *cached = cache.Find(url.url[kCameraId], login);
  if (*cached) return true;
  CameraLogin fresh;
  if (!VendorLogin(url, &fresh)) return false;
  *login = cache.Insert(fresh);
  // Another play of the camera logged in meanwhile: its login is the one kept.
  if (login->LoginID != fresh.LoginID) VendorLogout(url.Brand, fresh);
  return true;
}

bool PlayWithCameraLogin(const PlayerUrl& url, const std::function<bool(const CameraLogin&, int64_t*)>& play,
                         int64_t* handle) {
  CameraLogin login;
  bool cached = false;
  if (!TakeCameraLogin(url, &login, &cached)) return false;
  if (play(login, handle)) return true;
  // A login made a moment ago is not stale, so another one would not cure this failure.
  if (!cached) return false;
  // The device may have restarted or dropped the login: give it back, forget it and try once
  // more with a new one.
  VendorLogout(url.Brand, login);
  GetCameraLoginCache().Drop(url.url[kCameraId], login.LoginID);
  // This may answer from the cache again when another play has logged in since; either way there
  // is no third attempt.
  if (!TakeCameraLogin(url, &login, &cached)) return false;
  return play(login, handle);
}

namespace {

void StopViewNow(int brand, int64_t handle) {
  if (brand == CommonTools::kBrandHikvision) {
    NET_DVR_StopRealPlay(static_cast<LONG>(handle));
  } else if (brand == CommonTools::kBrandDahua) {
    if (auto stop = CommonTools::DahuaSdkFunction<CLIENT_StopRealPlayEx_Fn>(DH_ORDINAL_STOP_REAL_PLAY)) stop(handle);
  }
}

}  // namespace

void VendorStopView(int brand, int64_t handle, std::shared_ptr<const void> keep) {
  // The task never reads `keep`: holding it is what keeps the callbacks' data alive until the stop
  // has run.
  CommonTools::StopViewLater([brand, handle, keep = std::move(keep)] { StopViewNow(brand, handle); });
}

namespace {

// Never destroyed, like the stops' worker: a start under way at the program's end finishes.
CommonTools::SerialQueuePool& Starts() {
  static auto* starts = new CommonTools::SerialQueuePool(tun::kVendorStartQueues);
  return *starts;
}

// A started view on its way to its window: stopped when nobody takes it.
struct StartedView {
  int brand = 0;
  VendorViewOutcome outcome;
  bool taken = false;
  std::shared_ptr<const void> keep;
  // Runs when the last holder lets go: after `done` has answered, or when an undelivered task is
  // destroyed.
  ~StartedView() {
    if (outcome.ok && !taken) VendorStopView(brand, outcome.handle, std::move(keep));
  }
};

}  // namespace

void StartVendorViewLater(HWND window, const PlayerUrl& url,
                          std::function<bool(const CameraLogin&, int64_t*)> play,
                          std::function<bool(const VendorViewOutcome&)> done, std::shared_ptr<const void> keep) {
  // The record is copied, because the caller's reference may be gone before a worker gets to the
  // job.
  auto job = [window, url, play = std::move(play), done = std::move(done), keep = std::move(keep)]() mutable {
    auto started = std::make_shared<StartedView>();
    started->brand = url.Brand;
    started->keep = std::move(keep);
    int64_t handle = -1;
    started->outcome.ok = PlayWithCameraLogin(url, play, &handle);
    if (started->outcome.ok) {
      started->outcome.handle = handle;
    } else if (url.Brand == CommonTools::kBrandHikvision) {
      // Read on the worker before posting, as a later SDK call could replace the code.
      started->outcome.error = static_cast<unsigned>(NET_DVR_GetLastError());
    }
    // A window gone before its turn drops the task, and with it the view.
    win32::PostTask(window, [started, done = std::move(done)] { started->taken = done(started->outcome); });
  };
  // The device's address keys its queue: one device's logins and starts keep their order.
  auto shared = std::make_shared<decltype(job)>(std::move(job));
  // A job the queue does not accept is still held by `shared` and runs on the calling thread, so
  // its outcome is posted all the same.
  if (!Starts().Post(url.url[kCameraIp], [shared] { (*shared)(); })) (*shared)();
}

void WaitVendorStarts() {
  constexpr int kLookAgainMs = 1000;
  // Asks again after each second until the queues are idle; the wait as a whole has no limit.
  while (!Starts().WaitIdle(kLookAgainMs)) {
  }
}

void WaitVendorStops() { CommonTools::WaitViewStops(); }

// Off is volume 0 on a view that keeps running.
bool VendorSetSound(int brand, int64_t handle, bool on) {
  if (brand == CommonTools::kBrandHikvision) {
    return NET_DVR_Volume(static_cast<LONG>(handle), on ? tun::kHikSoundOnVolume : 0) != FALSE;
  }
  if (brand == CommonTools::kBrandDahua) {
    auto volume = CommonTools::DahuaSdkFunction<CLIENT_SetVolume_Fn>(DH_ORDINAL_SET_VOLUME);
    return volume && volume(handle, on ? tun::kDahuaSoundOnVolume : 0) != FALSE;
  }
  return false;
}

}  // namespace monitor
