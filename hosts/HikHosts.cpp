/*
 * Logs Hikvision recorders in, turns their IP channel tables into camera records, and reads or
 * changes device state over the login handle. LoginHikHost copies the host out of the map,
 * LogInHikRecorder works on that copy and ends with ReadHikIpChannels, and AdoptRecorderLogin
 * takes the result back. Functions that take a host ID look it up in the map; those that take a
 * login handle do not. The SDK's large structures are allocated on the heap without exceptions, so
 * each pointer is tested before use.
 */
#include "hosts/HikHosts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "CommonTools/Camera.h"
#include "CommonTools/Log.h"
#include "hosts/ChannelRecords.h"
#include "hosts/RecordPlans.h"
#include "hosts/HostMap.h"
#include "hosts/Tunables.h"
#include "platform/sdk/hik/HCNetSDK.h"

namespace {

using hosts::FieldText;

// Only two channel groups are ever read.
constexpr int kMaxGroups = 2;

// Address, port and account come from the IP device entry, the online byte from the channel entry.
// The name is asked from the device only when the platform knows no camera there, because that
// costs another blocking call per channel.
CameraInfo ChannelRecord(const OtherVideoServer& host, int channel, const NET_DVR_IPDEVINFO_V31& device,
                         const NET_DVR_IPCHANINFO& stream) {
  CameraInfo c = hosts::DeviceChannel(host, channel, FieldText(device.struIP.sIpV4, sizeof device.struIP.sIpV4),
                                      device.wDVRPort);
  c.AccessAccount = FieldText(device.sUserName, sizeof device.sUserName);
  c.Online = stream.byEnable;
  CameraInfo known;
  if (hosts::TakePlatformCamera(c, known)) {
    c.Floor = known.Floor;  // the account stays the device's
    return c;
  }
  c.CameraName = HikChannelName(host.LoginID, channel, host.Name);
  c.AreaName.clear();
  c.AccessPwd.clear();
  c.AreaID = -1;
  c.Floor = 0;
  // The brand follows the protocol the recorder speaks to the camera. Only the Dahua branch
  // replaces the port; the others keep the one the device entry reported.
  if (device.byProType == PROTOCOL_HIKVISION) {
    c.Brand = CommonTools::kBrandHikvision;
  } else if (device.byProType == PROTOCOL_DAHUA) {
    c.Brand = CommonTools::kBrandDahua;
    c.CameraPort = hosts::kDahuaCameraPort;
  } else {
    c.Brand = CommonTools::kBrandShuoguang;
  }
  return c;
}

}  // namespace

std::string HikChannelName(LONG login, int channel, const std::string& hostName) {
  std::unique_ptr<NET_DVR_PICCFG_V40> block(new (std::nothrow) NET_DVR_PICCFG_V40());
  DWORD returned = 0;
  if (!block ||
      !NET_DVR_GetDVRConfig(login, NET_DVR_GET_PICCFG_V40, channel, block.get(), sizeof *block, &returned)) {
    // Null, not an empty string, tells ChannelName that no name was read at all.
    return hosts::ChannelName(nullptr, {}, channel, hostName);
  }
  const std::string name = FieldText(block->sChanName, sizeof block->sChanName);
  return hosts::ChannelName(&name, {"IPCamera", "Camera", "通道"}, channel, hostName);
}

void StartHikSdk() {
  NET_DVR_Init();
  NET_DVR_SetConnectTime(hosts::tunables::kHikConnectWaitMs, hosts::tunables::kHikConnectTries);
  NET_DVR_SetReconnect(hosts::tunables::kHikReconnectMs, TRUE);
}

// The result covers the login alone. What ReadHikIpChannels returns is ignored, so a recorder that
// accepts the login but does not give its channels still counts as logged in, with an empty list.
bool LogInHikRecorder(OtherVideoServer& host) {
  StartHikSdk();
  // The cast to WORD below keeps 16 bits: without this test, port 65537 would become port 1.
  if (host.Port <= 0 || host.Port > 0xFFFF) return false;  // no port of this kind reaches a device
  NET_DVR_DEVICEINFO_V30 info{};
  const LONG login = NET_DVR_Login_V30(host.IP.c_str(), static_cast<WORD>(host.Port), host.Account.c_str(),
                                       host.Pwd.c_str(), &info);
  if (login < 0) return false;
  // Must be set before the channels are read, since ReadHikIpChannels takes the handle from the
  // record.
  host.LoginID = login;
  ReadHikIpChannels(host);
  return true;
}

void LoginHikHost(std::string id) {
  std::optional<OtherVideoServer> host = CopyRecorderHost(id);
  // If the entry gained another login while the device was answering, or is gone,
  // AdoptRecorderLogin gives this one back.
  if (host && LogInHikRecorder(*host)) AdoptRecorderLogin(*host);
}

// The list is cleared first, so a failure leaves it empty and not stale. A result of 0 says only
// that the record had a login: it also comes back when memory runs out or the device refuses a
// group.
int ReadHikIpChannels(OtherVideoServer& host) {
  host.ChannelList.clear();
  if (host.LoginID < 0) return -1;
  std::unique_ptr<NET_DVR_IPPARACFG_V40> block(new (std::nothrow) NET_DVR_IPPARACFG_V40());
  if (!block) return 0;
  // The platform's channel count walks the group, but a group holds only 64 entries.
  const int count = std::min(host.iAllDChan, MAX_IP_DEVICE_V40);
  for (int group = 0; group < kMaxGroups; ++group) {
    // Cleared for each group, so that a failed read cannot leave the previous group's count for
    // the test that ends the loop.
    std::memset(block.get(), 0, sizeof *block);
    DWORD returned = 0;
    if (NET_DVR_GetDVRConfig(host.LoginID, NET_DVR_GET_IPPARACFG_V40, group, block.get(), sizeof *block, &returned)) {
      int device = 0;  // the k-th configured channel goes with the k-th IP device
      for (int i = 0; i < count; ++i) {
        const NET_DVR_IPCHANINFO& stream = block->struStreamMode[i].uGetStream.struIPChanInfo;
        if (stream.byChannel == 0) continue;
        // The slot gives the channel number, while the device index counts used slots only. With
        // dwStartDChan 33 and slots 0 and 2 in use, the records get channels 33 and 35 and device
        // entries 0 and 1. The index never passes i, so the bound on count covers it too.
        const int channel = static_cast<int>(block->dwStartDChan) + i;
        host.ChannelList.push_back(ChannelRecord(host, channel, block->struIPDevInfo[device], stream));
        ++device;
      }
    }
    if (block->dwGroupNum <= 1) break;
  }
  return 0;
}

// Runs the whole enumeration again, name queries included, so it costs far more than one call. A
// record without a login gives an empty list and therefore 0.
int IsHikChannelOnline(OtherVideoServer host, int channel) {
  ReadHikIpChannels(host);
  for (const CameraInfo& c : host.ChannelList) {
    if (c.Channel == channel) return c.Online;
  }
  return 0;
}

// Reads the map, so it belongs on the map's thread; a worker holding a login calls
// GetHikWorkStatus directly.
int GetHikHostWorkStatus(std::string id) {
  const OtherVideoServer* host = FindRecorderHost(id);
  return host ? GetHikWorkStatus(host->LoginID) : -1;
}

int GetHikWorkStatus(LONG login) {
  if (login < 0) return -1;
  std::unique_ptr<NET_DVR_GETWORKSTATE_COND> cond(new (std::nothrow) NET_DVR_GETWORKSTATE_COND());
  std::unique_ptr<NET_DVR_WORKSTATE_V40> state(new (std::nothrow) NET_DVR_WORKSTATE_V40());
  if (!cond || !state) return -1;
  // The size has to be filled in before the call; the other fields stay zero from the allocation.
  cond->dwSize = sizeof *cond;
  DWORD status = 0;
  // Only the call's result tells that the block was filled; a status word alone does not.
  if (!NET_DVR_GetDeviceConfig(login, NET_DVR_GET_WORK_STATUS, 1, cond.get(), sizeof *cond, &status, state.get(),
                               sizeof *state)) {
    return -1;
  }
  const int word = static_cast<int>(state->dwDeviceStatic);
  CommonTools::Log& log = CommonTools::GetLog();
  switch (word) {
    case 0: log.write(CommonTools::kLogInfo, "%s", "【VideoPlanAdd】，录播主机状态正常\n"); break;
    case 1:
      log.write(CommonTools::kLogError, "%s", "【VideoPlanAdd】，获取录播主机状态错误，原因CPU占用率太高,超过85%\n");
      break;
    case 2: log.write(CommonTools::kLogError, "%s", "【VideoPlanAdd】，获取录播主机状态错误，原因硬件错误\n"); break;
    default: break;
  }
  // The word goes back unchanged, including values the switch does not log.
  return word;
}

std::vector<NET_DVR_CHANNELSTATE_V40> ReadHikChannelStates(LONG login, int allDChan) {
  std::vector<NET_DVR_CHANNELSTATE_V40> states;
  if (allDChan <= 0) return states;
  std::unique_ptr<NET_DVR_GETWORKSTATE_COND> cond(new (std::nothrow) NET_DVR_GETWORKSTATE_COND());
  std::unique_ptr<NET_DVR_WORKSTATE_V40> reply(new (std::nothrow) NET_DVR_WORKSTATE_V40());
  if (!cond || !reply) return states;
  cond->dwSize = sizeof *cond;
  DWORD status = 0;
  if (!NET_DVR_GetDeviceConfig(login, NET_DVR_GET_WORK_STATUS, 1, cond.get(), sizeof *cond, &status, reply.get(),
                               sizeof *reply)) {
    return states;
  }
  // The states are read as bytes of the reply: past the structure's own table the reply still
  // holds whole states, and none is read beyond its end.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(reply.get());
  const size_t first = offsetof(NET_DVR_WORKSTATE_V40, struChanStatic);
  // The caller's count is capped by what the reply can hold. With allDChan 16 and the end mark in
  // the sixth slot, five states come back.
  const int count = std::min(allDChan, kHikReplyChannelStates);
  for (int i = 0; i < count; ++i) {
    NET_DVR_CHANNELSTATE_V40 state;
    std::memcpy(&state, bytes + first + i * sizeof state, sizeof state);
    if (state.dwChannelNo == 0xFFFFFFFFu) break;
    states.push_back(state);
  }
  return states;
}

bool ClearHikRecordSchedule(std::string id, int /*planIndex*/, int channel) {
  const OtherVideoServer* host = FindRecorderHost(id);
  return host && ClearHikRecordScheduleByLogin(host->LoginID, channel);
}

// Reads the plan, edits it in place and writes the same block back, so fields that
// ClearHikSchedule leaves alone return as the device sent them. Both calls must name the same
// channel.
bool ClearHikRecordScheduleByLogin(LONG login, int channel) {
  std::unique_ptr<NET_DVR_RECORD_V40> block(new (std::nothrow) NET_DVR_RECORD_V40());
  if (!block) return false;
  DWORD returned = 0;
  // A plan that was not read is never written: a zeroed block would wipe the rest of it.
  if (!NET_DVR_GetDVRConfig(login, NET_DVR_GET_RECORDCFG_V40, channel, block.get(), sizeof *block, &returned)) {
    return false;
  }
  recordplan::ClearHikSchedule(block.get());
  return NET_DVR_SetDVRConfig(login, NET_DVR_SET_RECORDCFG_V40, channel, block.get(), sizeof *block) != FALSE;
}
