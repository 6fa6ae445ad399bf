// Logins, logouts and restarts.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/sdk_state.h"

using namespace hiksdk;

namespace {

// Reads no further than max characters, so text without a terminator is cut there: 70 characters
// with a max of 64 give the first 64. Null gives an empty text.
std::string BoundedText(const char* text, size_t max) {
  if (!text) return std::string();
  size_t n = 0;
  while (n < max && text[n]) ++n;
  return std::string(text, n);
}

// Takes s.mu twice, first to read the settings and then to store the login. It is free during the
// network login and the waits, so a slow device does not hold up other calls that need the lock.
LONG DoLogin(Trace& trace, const std::string& address, int port, const std::string& user,
             const std::string& password, devsim::LoginInfo* info) {
  trace.device = devsim::DeviceKey(address, port);
  trace.detail = "user=" + user;
  State& s = S();
  DWORD waitMs, tries;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.initialised) return FailHandle(NET_DVR_NOINIT);
    waitMs = s.connectWaitMs;
    tries = s.connectTries;
  }
  if (address.empty() || port <= 0) return FailHandle(NET_DVR_PARAMETER_ERROR);
  int delay = 0;
  const devsim::Status status =
      devsim::Network::Get().Login("hikvision", address, port, user, password, info, &delay);
  if (delay > 0) {
    // With a connect time of 3000 ms and 3 tries, a delay of 5000 ms sleeps 9000 ms and fails with
    // a timeout, while a delay of 2000 ms sleeps 2000 ms and goes on.
    if (static_cast<DWORD>(delay) > waitMs) {
      // Every attempt waits its connect time in vain.
      std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(waitMs) * tries));
      // The network login may have succeeded although the caller is told of a timeout. No handle
      // will exist to end that session later, so it is ended here.
      if (status == devsim::Status::kOk) devsim::Network::Get().Logout(info->session);
      return FailHandle(NET_DVR_NETWORK_RECV_TIMEOUT);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  if (status != devsim::Status::kOk) return FailHandle(ErrorOf(status));
  // The check and the insertion share one hold of the lock, so no login is added to a state that
  // stopped being initialised during the waits.
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.initialised) {  // cleaned up meanwhile
    devsim::Network::Get().Logout(info->session);
    return FailHandle(NET_DVR_NOINIT);
  }
  const LONG id = s.nextLogin++;
  Login& l = s.logins[id];
  l.session = info->session;
  l.address = address;
  l.port = port;
  l.user = user;
  l.password = password;
  l.info = *info;
  trace.detail += " login=" + std::to_string(id);
  Ok();
  return id;
}

// Fields without a counterpart in info, such as the alarm port counts and wDevType, stay 0 from
// the clearing.
void FillInfo(const devsim::LoginInfo& info, NET_DVR_DEVICEINFO_V30* out) {
  std::memset(out, 0, sizeof *out);
  // The serial number fills its field without a terminator when it is 48 bytes long.
  std::memcpy(out->sSerialNumber, info.serial.data(), std::min<size_t>(info.serial.size(), SERIALNO_LEN));
  out->byDVRType = info.kind == devsim::DeviceKind::kCamera ? DEVICE_TYPE_CAMERA : DEVICE_TYPE_RECORDER;
  // Capped because a bare cast would wrap: 300 channels would become 44 instead of 255.
  out->byChanNum = static_cast<BYTE>(std::min(info.analogChannels, 255));
  out->byStartChan = static_cast<BYTE>(std::min(info.analogStart, 255));
  // The count is split over two bytes: 300 slots give 44 here and 1 in byHighDChanNum, and 1 * 256
  // + 44 is 300 again.
  out->byIPChanNum = static_cast<BYTE>(info.ipChannelSlots & 0xff);
  out->byHighDChanNum = static_cast<BYTE>((info.ipChannelSlots >> 8) & 0xff);
  out->wStartDChan = static_cast<WORD>(info.ipChannelStart);
  out->byDiskNum = static_cast<BYTE>(std::min(info.diskCount, 255));
}

}  // namespace

NET_DVR_API LONG NET_DVR_Login_V30(const char* sDVRIP, WORD wDVRPort, const char* sUserName, const char* sPassword,
                                   NET_DVR_DEVICEINFO_V30* lpDeviceInfo) {
  Trace trace("NET_DVR_Login_V30");
  if (!sDVRIP || !sUserName || !sPassword) {
    // Ready comes first, so an SDK that is not initialised is reported ahead of the bad parameter.
    if (!Ready()) return -1;
    return FailHandle(NET_DVR_PARAMETER_ERROR);
  }
  devsim::LoginInfo info;
  const LONG id = DoLogin(trace, BoundedText(sDVRIP, NET_DVR_DEV_ADDRESS_MAX_LEN), wDVRPort,
                          BoundedText(sUserName, NET_DVR_LOGIN_USERNAME_MAX_LEN),
                          BoundedText(sPassword, NET_DVR_LOGIN_PASSWD_MAX_LEN), &info);
  // The caller's block is optional, and a failed login leaves it untouched.
  if (id >= 0 && lpDeviceInfo) FillInfo(info, lpDeviceInfo);
  return id;
}

NET_DVR_API LONG NET_DVR_Login_V40(NET_DVR_USER_LOGIN_INFO* pLoginInfo, NET_DVR_DEVICEINFO_V40* lpDeviceInfo) {
  Trace trace("NET_DVR_Login_V40");
  if (!pLoginInfo) {
    if (!Ready()) return -1;
    return FailHandle(NET_DVR_PARAMETER_ERROR);
  }
  if (pLoginInfo->bUseAsynLogin) {
    if (!Ready()) return -1;
    return FailHandle(NET_DVR_NOSUPPORT);
  }
  devsim::LoginInfo info;
  // The field sizes bound the reading, since a text that fills its field may lack a terminator.
  const LONG id = DoLogin(trace, FieldText(pLoginInfo->sDeviceAddress, sizeof pLoginInfo->sDeviceAddress),
                          pLoginInfo->wPort, FieldText(pLoginInfo->sUserName, sizeof pLoginInfo->sUserName),
                          FieldText(pLoginInfo->sPassword, sizeof pLoginInfo->sPassword), &info);
  if (id >= 0 && lpDeviceInfo) {
    // Clears the whole block, including sModel and the reserved bytes; FillInfo clears only the
    // V30 part.
    std::memset(lpDeviceInfo, 0, sizeof *lpDeviceInfo);
    FillInfo(info, &lpDeviceInfo->struDeviceV30);
    CopyText(lpDeviceInfo->sModel, sizeof lpDeviceInfo->sModel, info.model);
  }
  return id;
}

// Takes the login out of the table under the lock and does the rest after releasing it. A second
// logout of the same id then fails with NET_DVR_USERNOTEXIST.
NET_DVR_API BOOL NET_DVR_Logout(LONG lUserID) {
  Trace trace("NET_DVR_Logout");
  trace.detail = "login=" + std::to_string(lUserID);
  State& s = S();
  devsim::SessionId session = 0;
  bool live = false;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.initialised) return Fail(NET_DVR_NOINIT);
    auto it = s.logins.find(lUserID);
    if (it == s.logins.end()) return Fail(NET_DVR_USERNOTEXIST);
    trace.device = devsim::DeviceKey(it->second.address, it->second.port);
    // A login whose link is lost or which is gone is only forgotten here, with no logout sent to
    // the network. This and the session are copied out because the erase ends the entry's life.
    live = !it->second.linkLost && !it->second.gone;
    session = it->second.session;
    s.logins.erase(it);
  }
  LoginLost(lUserID, false);
  if (live) devsim::Network::Get().Logout(session);
  return Ok();
}

// Only copies the address and port inside the device callback; the restart itself is asked for
// after OnDevice has returned. The login's entry is not removed here.
NET_DVR_API BOOL NET_DVR_RebootDVR(LONG lUserID) {
  Trace trace("NET_DVR_RebootDVR");
  trace.detail = "login=" + std::to_string(lUserID);
  std::string address;
  int port = 0;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            address = d.address;
            port = d.port;
            return devsim::Status::kOk;
          },
          &trace.device)) {
    return FALSE;
  }
  devsim::Network::Get().Reboot(address, port);
  return Ok();
}
