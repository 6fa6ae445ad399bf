#include "hosts/NewRecorders.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CommonTools/Camera.h"
#include "hosts/ChannelRecords.h"
#include "hosts/DahuaHosts.h"
#include "hosts/DahuaSdk.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "platform/sdk/hik/HCNetSDK.h"

namespace hosts {

namespace {


// The port text as a decimal number; 0 when it is none a device can have (the login then fails
// instead of reaching another port).
int PortOf(const std::string& text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  const int port = std::stoi(text);
  return port <= 0xFFFF ? port : 0;
}

void FillHost(const RecorderForm& form, const std::list<AreaCameras>& areas, const std::string& serial, int brand,
              int login, OtherVideoServer& host) {
  host.ID = serial;
  host.IP = form.address;
  host.Account = form.account;
  host.Pwd = form.password;
  host.Port = PortOf(form.port);
  host.iBrand = brand;
  host.iModule = form.module;
  host.LoginID = login;
  TakeFormTexts(form, areas, host);
}

// The platform's camera at the channel's address: for a recorder to add, its identity, name, area,
// brand and password; for one being edited, all but its identity. The port stays the one the
// recorder reports.
bool TakeKnownCamera(CameraInfo& c, RecorderUse use) {
  const CameraInfo device = c;
  CameraInfo known;
  if (!TakePlatformCamera(c, known)) return false;
  c.CameraPort = device.CameraPort;
  if (use == RecorderUse::kEdit) {
    c.CameraID = device.CameraID;
    c.Floor = device.Floor;
  } else {
    c.Floor = known.Floor;
  }
  return true;
}

CameraInfo HikChannel(const OtherVideoServer& host, int channel, const NET_DVR_IPDEVINFO_V31& device,
                      const NET_DVR_IPCHANINFO& stream, RecorderUse use) {
  CameraInfo c =
      DeviceChannel(host, channel, FieldText(device.struIP.sIpV4, sizeof device.struIP.sIpV4), device.wDVRPort);
  c.Module = host.iModule;
  c.AccessAccount = FieldText(device.sUserName, sizeof device.sUserName);
  c.Online = stream.byEnable;  // the entry just tested, which is not the k-th
                               // when channels leave gaps
  if (TakeKnownCamera(c, use)) return c;
  c.CameraName = HikChannelName(host.LoginID, channel, host.Name);
  c.AreaID = -1;
  c.Floor = 0;
  const bool brandPort = use == RecorderUse::kAdd;
  if (device.byProType == PROTOCOL_HIKVISION) {
    c.Brand = CommonTools::kBrandHikvision;
    if (brandPort) c.CameraPort = kHikCameraPort;
  } else if (device.byProType == PROTOCOL_DAHUA) {
    c.Brand = CommonTools::kBrandDahua;
    if (brandPort) c.CameraPort = kDahuaCameraPort;
  } else {
    c.Brand = CommonTools::kBrandShuoguang;
  }
  return c;
}

RecorderConnection ConnectHik(const RecorderForm& form, const std::list<AreaCameras>& areas, RecorderUse use,
                              const std::set<std::string>& knownIds) {
  RecorderConnection result;
  StartHikSdk();
  NET_DVR_DEVICEINFO_V30 info{};
  const int port = PortOf(form.port);
  const LONG login = port > 0 ? NET_DVR_Login_V30(form.address.c_str(), static_cast<WORD>(port), form.account.c_str(),
                                                  form.password.c_str(), &info)
                              : -1;
  if (login < 0) {
    // The SDK is left running: a clean-up would end every other host's login and video.
    result.fault = L"连接服务器失败,请检查服务器信息填写是否正确！";
    return result;
  }
  OtherVideoServer& host = result.host;
  FillHost(form, areas, FieldText(info.sSerialNumber, sizeof info.sSerialNumber), kHikvisionBrand, login, host);
  if (use == RecorderUse::kAdd && knownIds.count(host.ID)) {
    result.fault = L"该录播主机已经存在！";
    return result;
  }
  std::unique_ptr<NET_DVR_IPPARACFG_V40> block(new (std::nothrow) NET_DVR_IPPARACFG_V40());
  DWORD returned = 0;
  if (!block || !NET_DVR_GetDVRConfig(login, NET_DVR_GET_IPPARACFG_V40, 0, block.get(), sizeof *block, &returned)) {
    return result;
  }
  host.iAllDChan = static_cast<int>(std::min<DWORD>(block->dwDChanNum, INT_MAX));
  host.iStartDChan = static_cast<int>(std::min<DWORD>(block->dwStartDChan, INT_MAX));
  // One group holds 64 channels and 64 devices, whatever count the device states.
  const int count = std::min<DWORD>(block->dwDChanNum, MAX_IP_DEVICE_V40);
  int device = 0;  // the k-th configured channel goes with the k-th IP device
  for (int i = 0; i < count && device < MAX_IP_DEVICE_V40; ++i) {
    const NET_DVR_IPCHANINFO& stream = block->struStreamMode[i].uGetStream.struIPChanInfo;
    if (stream.byChannel == 0) continue;
    // A channel number past what an int holds cannot be kept (the device's start is bounded,
    // not its sum with the slot).
    if (host.iStartDChan > INT_MAX - i) break;
    const int channel = host.iStartDChan + i;
    host.ChannelList.push_back(HikChannel(host, channel, block->struIPDevInfo[device], stream, use));
    ++device;
  }
  result.connected = true;
  return result;
}

CameraInfo DahuaChannel(const OtherVideoServer& host, LLONG login, const DH_MATRIX_CAMERA_INFO& entry,
                        RecorderUse use) {
  const DH_REMOTE_DEVICE& remote = entry.stuRemoteDevice;
  const int channel = entry.nChannelID;
  CameraInfo c = DeviceChannel(host, channel, FieldText(remote.szIp, sizeof remote.szIp), remote.nPort);
  c.Module = host.iModule;
  c.Online = 1;
  switch (remote.emProtocol) {
    case NET_REMOTE_PROTOCOL_DAHUA: c.Brand = CommonTools::kBrandDahua; break;
    case NET_REMOTE_PROTOCOL_HIKVISION: c.Brand = CommonTools::kBrandHikvision; break;
    case NET_REMOTE_PROTOCOL_OWN: c.Brand = CommonTools::kBrandShuoguang; break;
    default: c.Brand = 0; break;  // a maker the program has no code for
  }
  c.AccessAccount = FieldText(remote.szUser, sizeof remote.szUser);
  if (c.AccessAccount.empty()) c.AccessAccount = "admin";
  if (TakeKnownCamera(c, use)) return c;
  c.AreaID = -1;
  c.Floor = 0;
  c.AccessPwd = FieldText(remote.szPwd, sizeof remote.szPwd);
  c.CameraName = DahuaChannelTitle(login, channel, host.Name);
  return c;
}

RecorderConnection ConnectDahua(const RecorderForm& form, const std::list<AreaCameras>& areas, RecorderUse use) {
  RecorderConnection result;
  std::string serial;
  const int port = PortOf(form.port);
  const LLONG login = port > 0 ? LoginDahuaHost(form.address, form.account, form.password, port, &serial) : -1;
  // The host record keeps a 32-bit handle; one beyond it cannot be kept, and goes back.
  if (login <= 0 || login > INT_MAX) {
    if (login > INT_MAX && DahuaSdk().Logout) DahuaSdk().Logout(login);
    result.fault = L"录播主机连接失败";
    return result;
  }
  OtherVideoServer& host = result.host;
  FillHost(form, areas, serial, kDahuaBrand, static_cast<int>(login), host);
  std::vector<DH_MATRIX_CAMERA_INFO> channels;
  if (!QueryDahuaRemoteChannels(login, channels)) {
    result.fault = L"获取摄像头信息失败！";
    return result;
  }
  host.iAllDChan = GetDahuaChannelCountByLogin(login);
  for (const DH_MATRIX_CAMERA_INFO& entry : channels) host.ChannelList.push_back(DahuaChannel(host, login, entry, use));
  result.connected = true;
  return result;
}

}  // namespace

bool RecorderForm::SameDevice(const RecorderForm& other) const {
  return address == other.address && port == other.port && account == other.account && password == other.password &&
         brand == other.brand;
}

void TakeFormTexts(const RecorderForm& form, const std::list<AreaCameras>& areas, OtherVideoServer& host) {
  host.Name = form.name;
  host.Remark = form.remark;
  for (const AreaCameras& area : areas) {
    if (area.AreaName != form.position) continue;
    host.iAreaID = area.AreaID;
    host.AreaName = area.AreaName;
  }
}

RecorderConnection ConnectRecorder(const RecorderForm& form, const std::list<AreaCameras>& areas, RecorderUse use,
                                   const std::set<std::string>& knownIds) {
  if (form.brand == kFormBrandHik) return ConnectHik(form, areas, use, knownIds);
  if (form.brand == kFormBrandDahua) return ConnectDahua(form, areas, use);
  return RecorderConnection();
}

}  // namespace hosts
