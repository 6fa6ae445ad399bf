// Logins with the high-security login, and their logout.
#include <cstring>
#include <thread>

#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/dahua/sdk_state.h"
#include "platform/sdk/dahua/tunables.h"

using namespace dhsdk;

namespace {

// Opens and closes device sessions on behalf of the program. A login is checked, put to the
// network, held back by any answer delay and then stored under a new handle; logout removes the
// handle and gives the session back. Once a session is granted, each way out of the login either
// stores it or logs it out. Failures pass through here, so the code lands in both the last error
// and the output block, if there is one, and the caller gets 0.
LLONG LoginFailed(NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY* out, DWORD code) {
  Fail(code);
  if (out) out->nError = static_cast<int>(code);
  return 0;
}

// Gives three outcomes their login-specific codes and leaves the rest to the general mapping.
DWORD LoginError(devsim::Status status) {
  switch (status) {
    case devsim::Status::kUnreachable: return NET_LOGIN_ERROR_CONNECT;
    case devsim::Status::kWrongPassword: return NET_LOGIN_ERROR_PASSWORD;
    case devsim::Status::kTooManyLogins: return NET_LOGIN_ERROR_MAXCONNECT;
    default: return ErrorOf(status);
  }
}

}  // namespace

DH_NET_API LLONG CLIENT_LoginWithHighLevelSecurity(NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY* pstInParam,
                                                   NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY* pstOutParam) {
  Trace trace("CLIENT_LoginWithHighLevelSecurity");
  if (!Ready()) return LoginFailed(pstOutParam, NET_NO_INIT);
  if (!pstInParam || !pstOutParam) return LoginFailed(pstOutParam, NET_ILLEGAL_PARAM);
  // Checked before the other input fields are read, since a caller built with a different struct
  // layout would have them elsewhere.
  if (pstInParam->dwSize != sizeof(*pstInParam) || pstOutParam->dwSize != sizeof(*pstOutParam)) {
    return LoginFailed(pstOutParam, NET_ERROR_CHECK_DWSIZE);
  }
  const std::string address = FieldText(pstInParam->szIP, sizeof pstInParam->szIP);
  const std::string user = FieldText(pstInParam->szUserName, sizeof pstInParam->szUserName);
  const std::string password = FieldText(pstInParam->szPassword, sizeof pstInParam->szPassword);
  const int port = pstInParam->nPort;
  trace.Device(devsim::DeviceKey(address, port));
  trace.Detail("user=" + user);
  if (address.empty() || port <= 0 || port > 65535) return LoginFailed(pstOutParam, NET_ILLEGAL_PARAM);
  if (pstInParam->emSpecCap != EM_LOGIN_SPEC_CAP_TCP) return LoginFailed(pstOutParam, NET_UNSUPPORTED);

  devsim::Network& net = devsim::Network::Get();
  devsim::LoginInfo info;
  int delayMs = 0;
  const devsim::Status status = net.Login("dahua", address, port, user, password, &info, &delayMs);
  if (delayMs > 0) {
    // Waits no longer than the limit; a delay exactly equal to it still counts as in time. The
    // delay applies to refused logins too, so a wrong password answered too late is reported as a
    // connection error.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delayMs, tun::kLoginWaitMs)));
    if (delayMs > tun::kLoginWaitMs) {
      // The device took the login but its answer came too late: it is given back.
      if (status == devsim::Status::kOk) net.Logout(info.session);
      return LoginFailed(pstOutParam, NET_LOGIN_ERROR_CONNECT);
    }
  }
  if (status != devsim::Status::kOk) return LoginFailed(pstOutParam, LoginError(status));

  devsim::Device device;
  // The device can be gone by now, and without the logout its session would stay open with no
  // handle to close it.
  if (!net.Find(address, port, &device)) {
    net.Logout(info.session);
    return LoginFailed(pstOutParam, NET_LOGIN_ERROR_CONNECT);
  }
  Login login;
  login.session = info.session;
  login.address = address;
  login.port = port;
  login.key = devsim::DeviceKey(address, port);
  const LLONG handle = AddLogin(login);

  NET_DEVICEINFO_Ex& d = pstOutParam->stuDeviceInfo;
  // Fields not filled below read as zero instead of the caller's old contents.
  std::memset(&d, 0, sizeof d);
  CopyText(reinterpret_cast<char*>(d.sSerialNumber), sizeof d.sSerialNumber, info.serial);
  d.nDiskNum = static_cast<int>(device.disks.size());
  d.nChanNum = ChannelCount(device);
  pstOutParam->nError = 0;
  Ok();
  return handle;
}

DH_NET_API BOOL CLIENT_Logout(LLONG lLoginID) {
  Trace trace("CLIENT_Logout");
  if (!Ready()) return FALSE;
  Login login;
  // Removing the handle first lets just one of two logouts for it succeed, so the session is given
  // back once.
  if (!RemoveLogin(lLoginID, &login)) return Fail(NET_INVALID_HANDLE);
  trace.Device(login.key);
  // A session the device already ended is given back all the same.
  devsim::Network::Get().Logout(login.session);
  return Ok();
}
