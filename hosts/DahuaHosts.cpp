#include "hosts/DahuaHosts.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "CommonTools/Camera.h"
#include "hosts/ChannelRecords.h"
#include "hosts/DahuaSdk.h"
#include "hosts/HostMap.h"
#include "hosts/Tunables.h"

namespace {

// A channel count beyond this is no answer a recorder gives: it is taken for a failed query
// before anything is sized by it.
constexpr int kMaxChannels = DH_CFG_MAX_CHANNELS;
// Texts of the login request keep at most this many bytes of their 64.
constexpr size_t kLoginTextMax = 63;

void CopyLoginText(char* field, const std::string& text) {
  const size_t n = std::min(text.size(), kLoginTextMax);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

CameraInfo ChannelRecord(const OtherVideoServer& host, LLONG login, const DH_MATRIX_CAMERA_INFO& entry) {
  const DH_REMOTE_DEVICE& remote = entry.stuRemoteDevice;
  const int channel = entry.nChannelID;
  CameraInfo c = hosts::DeviceChannel(host, channel, hosts::FieldText(remote.szIp, sizeof remote.szIp), remote.nPort);
  c.Online = 1;
  CameraInfo known;
  if (hosts::TakePlatformCamera(c, known)) {
    c.AccessAccount = known.AccessAccount;
    return c;
  }
  c.AreaName.clear();
  c.AreaID = -1;
  c.AccessAccount = hosts::FieldText(remote.szUser, sizeof remote.szUser);
  if (c.AccessAccount.empty()) c.AccessAccount = "admin";
  c.AccessPwd = hosts::FieldText(remote.szPwd, sizeof remote.szPwd);
  c.CameraName = DahuaChannelTitle(login, channel, host.Name);
  switch (remote.emProtocol) {
    case NET_REMOTE_PROTOCOL_DAHUA:
      c.Brand = CommonTools::kBrandDahua;
      c.CameraPort = hosts::kDahuaCameraPort;
      break;
    case NET_REMOTE_PROTOCOL_HIKVISION:
      c.Brand = CommonTools::kBrandHikvision;
      c.CameraPort = hosts::kHikCameraPort;
      break;
    case NET_REMOTE_PROTOCOL_OWN: c.Brand = CommonTools::kBrandShuoguang; break;
    default: c.Brand = 0; break;  // a maker the program has no code for
  }
  return c;
}

// The host of that ID when it is logged in.
const OtherVideoServer* LoggedInHost(const std::string& id) {
  const OtherVideoServer* host = FindRecorderHost(id);
  return host && host->LoginID != -1 ? host : nullptr;
}

}  // namespace

std::string DahuaChannelTitle(LLONG login, int channel, const std::string& hostName) {
  const CLIENT_GetConfig_Fn getConfig = DahuaSdk().GetConfig;
  NET_CHANNEL_TITLE_INFO title{};
  title.dwSize = sizeof title;
  if (!getConfig || !getConfig(login, NET_EM_CFG_CHANNELTITLE, channel, &title, sizeof title,
                               hosts::tunables::kDahuaTitleWaitMs, nullptr)) {
    return hosts::ChannelName(nullptr, {}, channel, hostName);
  }
  const std::string text = hosts::FieldText(title.szTitle, sizeof title.szTitle);
  return hosts::ChannelName(&text, {"IPC", "通道"}, channel, hostName);
}

LLONG LoginDahuaHost(const std::string& address, const std::string& account, const std::string& password, int port,
                     std::string* serial) {
  const DahuaSdkFunctions& sdk = DahuaSdk();
  if (!sdk.Login) return -1;
  NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY request{};
  request.dwSize = sizeof request;
  CopyLoginText(request.szIP, address);
  request.nPort = port;
  CopyLoginText(request.szUserName, account);
  CopyLoginText(request.szPassword, password);
  request.emSpecCap = EM_LOGIN_SPEC_CAP_TCP;
  NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY reply{};
  reply.dwSize = sizeof reply;
  const LLONG login = sdk.Login(&request, &reply);
  std::memset(request.szPassword, 0, sizeof request.szPassword);
  if (login > 0) {
    if (serial) *serial = hosts::FieldText(reply.stuDeviceInfo.sSerialNumber, sizeof reply.stuDeviceInfo.sSerialNumber);
    return login;
  }
  // The call that follows a failed login only reads the SDK's last error: nothing the other
  // logins hold is touched.
  if (sdk.AfterFailedLogin) sdk.AfterFailedLogin();
  return -1;
}

bool LogInDahuaRecorder(OtherVideoServer& host) {
  const LLONG login = LoginDahuaHost(host.IP, host.Account, host.Pwd, host.Port);
  if (login <= 0) return false;
  // The host record keeps a 32-bit handle; one beyond it cannot be kept, nor left open.
  if (login > INT_MAX) {
    if (const CLIENT_Logout_Fn logout = DahuaSdk().Logout) logout(login);
    return false;
  }
  host.iAllDChan = GetDahuaChannelCountByLogin(login);
  host.LoginID = static_cast<int>(login);
  std::vector<DH_MATRIX_CAMERA_INFO> channels;
  QueryDahuaRemoteChannels(login, channels);
  for (const DH_MATRIX_CAMERA_INFO& c : channels) host.ChannelList.push_back(ChannelRecord(host, login, c));
  return true;
}

void LoadDahuaChannels(std::string id) {
  std::optional<OtherVideoServer> host = CopyRecorderHost(id);
  if (host && LogInDahuaRecorder(*host)) AdoptRecorderLogin(*host);
}

bool QueryDahuaRemoteChannels(LLONG login, std::vector<DH_MATRIX_CAMERA_INFO>& channels) {
  const CLIENT_MatrixGetCameras_Fn getCameras = DahuaSdk().MatrixGetCameras;
  const int count = GetDahuaChannelCountByLogin(login);
  if (!getCameras || count <= 0) return false;
  std::unique_ptr<DH_MATRIX_CAMERA_INFO[]> entries(new (std::nothrow) DH_MATRIX_CAMERA_INFO[count]());
  if (!entries) return false;
  for (int i = 0; i < count; ++i) {
    entries[i].dwSize = sizeof(DH_MATRIX_CAMERA_INFO);
    entries[i].stuRemoteDevice.dwSize = sizeof(DH_REMOTE_DEVICE);
  }
  NET_IN_MATRIX_GET_CAMERAS request{};
  request.dwSize = sizeof request;
  NET_OUT_MATRIX_GET_CAMERAS reply{};
  reply.dwSize = sizeof reply;
  reply.pstuCameras = entries.get();
  reply.nMaxCameraCount = count;
  if (!getCameras(login, &request, &reply, hosts::tunables::kDahuaQueryWaitMs)) return false;
  const int returned = std::max(0, std::min(reply.nRetCameraCount, count));
  for (int i = 0; i < returned; ++i) {
    if (entries[i].stuRemoteDevice.bEnable) channels.push_back(entries[i]);
  }
  return true;
}

int GetDahuaChannelCountByLogin(LLONG login) {
  const CLIENT_QueryDevState_Fn query = DahuaSdk().QueryDevState;
  if (!query) return 0;
  NET_DEV_CHN_COUNT_INFO block{};
  block.dwSize = sizeof block;
  block.stuVideoIn.dwSize = sizeof block.stuVideoIn;
  block.stuVideoOut.dwSize = sizeof block.stuVideoOut;
  int returned = 0;
  if (!query(login, DH_DEVSTATE_DEV_CHN_COUNT, reinterpret_cast<char*>(&block), sizeof block, &returned,
             hosts::tunables::kDahuaQueryWaitMs)) {
    return 0;
  }
  const int count = block.stuVideoIn.nMaxTotal;
  return count < 0 || count > kMaxChannels ? 0 : count;
}

int GetDahuaChannelCount(std::string id) {
  const OtherVideoServer* host = LoggedInHost(id);
  return host ? GetDahuaChannelCountByLogin(host->LoginID) : 0;
}

int IsDahuaHostOnline(std::string id) {
  const OtherVideoServer* host = FindRecorderHost(id);
  return host ? IsDahuaLoginOnline(host->LoginID) : -1;
}

int IsDahuaLoginOnline(LLONG login) {
  const CLIENT_QueryDevState_Fn query = DahuaSdk().QueryDevState;
  if (!query) return -1;
  DH_DEV_ONLINE_STATE block{};
  int returned = 0;
  if (!query(login, DH_DEVSTATE_ONLINE, reinterpret_cast<char*>(&block), sizeof block, &returned,
             hosts::tunables::kDahuaQueryWaitMs)) {
    return -1;
  }
  return block.dwOnline == 1 ? 0 : -1;
}

int QueryDahuaDiskState(std::string id) {
  const OtherVideoServer* host = FindRecorderHost(id);
  return host ? QueryDahuaDiskState(*host) : -1;
}

int QueryDahuaDiskState(const OtherVideoServer& recorder) {
  const OtherVideoServer* host = &recorder;
  const CLIENT_QueryDevState_Fn query = DahuaSdk().QueryDevState;
  if (!query) return -1;
  std::unique_ptr<DH_HARDDISK_STATE> block(new (std::nothrow) DH_HARDDISK_STATE());
  if (!block) return -1;
  int returned = 0;
  if (!query(host->LoginID, DH_DEVSTATE_DISK, reinterpret_cast<char*>(block.get()), sizeof *block, &returned,
             hosts::tunables::kDahuaQueryWaitMs) ||
      returned != static_cast<int>(sizeof *block)) {
    return -1;
  }
  // Every entry counts, not only the counted disks.
  for (const NET_DEV_DISKSTATE& disk : block->stDisks) {
    if (disk.dwStatus == DH_DISK_WORKING) return 1;
  }
  return host->LoginID == -1 ? -1 : 0;
}

bool QueryDahuaRecordState(std::string id, char* states, int length) {
  const OtherVideoServer* host = LoggedInHost(id);
  return host && QueryDahuaRecordStateByLogin(host->LoginID, states, length);
}

bool QueryDahuaRecordStateByLogin(LLONG login, char* states, int length) {
  const CLIENT_QueryRecordState_Fn query = DahuaSdk().QueryRecordState;
  if (login == -1 || !query || !states || length < 1) return false;
  // The device is not asked for its channel count again: a second answer may be larger than
  // the one the caller sized the buffer by, and the device fills as many bytes as it is told.
  int returned = 0;
  return query(login, states, length, &returned, hosts::tunables::kDahuaQueryWaitMs) && returned != 0;
}

DahuaRecordStates ReadDahuaRecordStates(LLONG login) {
  DahuaRecordStates read;
  if (login == -1) return read;
  read.channels = GetDahuaChannelCountByLogin(login);
  if (read.channels <= 0) return read;
  std::vector<char> states(static_cast<size_t>(read.channels), '\0');
  if (QueryDahuaRecordStateByLogin(login, states.data(), read.channels)) read.states = std::move(states);
  return read;
}

bool SetDahuaRecordState(std::string id, int channel, char state) {
  const OtherVideoServer* host = LoggedInHost(id);
  return host && SetDahuaRecordStateByLogin(host->LoginID, channel, state);
}

bool SetDahuaRecordStateByLogin(LLONG login, int channel, char state) {
  const CLIENT_SetupRecordState_Fn setup = DahuaSdk().SetupRecordState;
  if (login == -1 || !setup) return false;
  DahuaRecordStates read = ReadDahuaRecordStates(login);
  // The state block has one byte per channel: a channel beyond it has no state to change.
  if (read.states.empty() || channel < 0 || channel >= read.channels) return false;
  read.states[static_cast<size_t>(channel)] = state;
  return setup(login, read.states.data(), read.channels) != FALSE;
}
