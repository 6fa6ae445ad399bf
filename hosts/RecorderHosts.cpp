#include "hosts/RecorderHosts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "app/session/global_singleton.h"
#include "hosts/DahuaSdk.h"
#include "CommonTools/SerialQueue.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "webapi/PlatformApi.h"

namespace {

constexpr int kBrandHik = 2;
constexpr int kBrandDahua = 3;

std::list<OtherVideoServer> HostsOfBrand(int brand) {
  const int module = boost::serialization::singleton<global_singleton>::get_const_instance().StartModule;
  return CPlatformApi().OtherVideoServer_GetByBrand(brand, module);
}

// The platform's reply holds only the hosts of the user's areas (the client filters it); a host
// already in the map stays as it is.
void InsertAll(const std::list<OtherVideoServer>& hosts) {
  RecorderHostMap& map = GetRecorderHostMap();
  for (const OtherVideoServer& host : hosts) map.emplace(host.ID, host);
}

// Logins nobody keeps go back to their recorders here, one after another, off the caller's
// thread; what is queued at the program's end still goes out before the process ends.
CommonTools::SerialQueue& LogoutQueue() {
  static CommonTools::SerialQueue queue;
  return queue;
}

}  // namespace

CommonTools::SerialQueue& RecorderWindowWork() {
  static CommonTools::SerialQueue queue(false);
  return queue;
}

std::optional<OtherVideoServer> CopyRecorderHost(const std::string& id) {
  if (const OtherVideoServer* host = FindRecorderHost(id)) return *host;
  return std::nullopt;
}

std::list<OtherVideoServer> CopyRecorderHosts() {
  std::list<OtherVideoServer> hosts;
  for (const auto& entry : GetRecorderHostMap()) hosts.push_back(entry.second);
  return hosts;
}

bool LogInRecorder(OtherVideoServer& host) {
  if (host.iBrand == kBrandHik) return LogInHikRecorder(host);
  if (host.iBrand == kBrandDahua) return LogInDahuaRecorder(host);
  return false;
}

bool AdoptRecorderLogin(const OtherVideoServer& loggedIn) {
  if (loggedIn.LoginID == -1) return false;
  OtherVideoServer* entry = FindRecorderHost(loggedIn.ID);
  if (entry && entry->LoginID == loggedIn.LoginID) return true;
  if (!entry || entry->LoginID != -1) {
    GiveBackRecorderLogin(loggedIn);
    return false;
  }
  entry->LoginID = loggedIn.LoginID;
  entry->iAllDChan = loggedIn.iAllDChan;
  entry->ChannelList = loggedIn.ChannelList;
  return true;
}

OtherVideoServer SettleRecorderLogin(const OtherVideoServer& copy, int loginBefore) {
  if (copy.LoginID == -1 || copy.LoginID == loginBefore) return copy;
  if (AdoptRecorderLogin(copy)) return copy;
  if (const OtherVideoServer* entry = FindRecorderHost(copy.ID)) return *entry;
  OtherVideoServer gone = copy;
  gone.LoginID = -1;
  return gone;
}

void GiveBackRecorderLogin(const OtherVideoServer& host) {
  if (host.LoginID == -1) return;
  OtherVideoServer copy;
  copy.ID = host.ID;
  copy.iBrand = host.iBrand;
  copy.LoginID = host.LoginID;
  LogoutQueue().Post([copy]() mutable { CloseRecorderLogin(copy); });
}

RecorderLoginInTransit::~RecorderLoginInTransit() {
  if (!m_handed) GiveBackRecorderLogin(m_host);
}

bool RecorderLoginInTransit::HandOver() {
  if (m_handed) return false;
  m_handed = true;
  return AdoptRecorderLogin(m_host);
}

bool WaitForRecorderLogouts(int boundMs) { return LogoutQueue().WaitIdle(boundMs); }

OtherVideoServer* FindRecorderHost(const std::string& id) {
  RecorderHostMap& map = GetRecorderHostMap();
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

void StoreRecorderHost(const OtherVideoServer& host) {
  RecorderHostMap& map = GetRecorderHostMap();
  auto it = map.find(host.ID);
  if (it == map.end()) {
    map.emplace(host.ID, host);
    return;
  }
  // The replaced entry's login is no longer anyone's once the map holds the new one.
  if (it->second.LoginID != host.LoginID) CloseRecorderLogin(it->second);
  it->second = host;
}

void CloseRecorderLogin(OtherVideoServer& host) {
  if (host.LoginID == -1) return;
  if (host.iBrand == kBrandHik) {
    NET_DVR_Logout(host.LoginID);
  } else if (host.iBrand == kBrandDahua) {
    if (const CLIENT_Logout_Fn logout = DahuaSdk().Logout) logout(host.LoginID);
  } else {
    return;
  }
  host.LoginID = -1;
}

bool RebootRecorder(const OtherVideoServer& host) {
  if (host.LoginID == -1) return false;
  if (host.iBrand == kBrandHik) return NET_DVR_RebootDVR(host.LoginID) != FALSE;
  if (host.iBrand != kBrandDahua) return false;
  const CLIENT_RebootDev_Fn reboot = DahuaSdk().Reboot;
  return reboot && reboot(host.LoginID) != FALSE;
}

int FetchHikHosts(std::list<OtherVideoServer>& hosts) {
  hosts = HostsOfBrand(kBrandHik);
  return 0;
}

void LoadHikHosts() {
  std::list<OtherVideoServer> hosts;
  FetchHikHosts(hosts);
  StartHikSdk();
  InsertAll(hosts);
}

void LoadDahuaHosts() { InsertAll(HostsOfBrand(kBrandDahua)); }

void DisConnectFunc(LLONG lLoginID, char* /*pchDVRIP*/, LONG /*nDVRPort*/, LDWORD /*dwUser*/) {
  std::printf("Call DisConnectFunc: lLoginID[0x%" PRIx64 "]\n", static_cast<uint64_t>(lLoginID));
  std::fflush(stdout);
}

bool InitDahuaSdk() {
  const CLIENT_Init_Fn init = DahuaSdk().Init;
  return init && init(&DisConnectFunc, 0) != FALSE;
}

void LoadRecorderHosts() {
  LoadHikHosts();
  InitDahuaSdk();
  LoadDahuaHosts();
}

RecorderHostLists FetchRecorderHosts() {
  RecorderHostLists lists;
  FetchHikHosts(lists.hik);
  StartHikSdk();
  InitDahuaSdk();
  lists.dahua = HostsOfBrand(kBrandDahua);
  return lists;
}

void InsertRecorderHosts(const RecorderHostLists& lists) {
  InsertAll(lists.hik);
  InsertAll(lists.dahua);
}

void TakeCameraIntoHostChannels(const std::string& ip, const AreaCameras& area, const std::string& name, int brand,
                                const std::string& cameraId) {
  for (auto& entry : GetRecorderHostMap()) {
    OtherVideoServer& host = entry.second;
    if (host.iBrand == 1) continue;
    auto it = std::find_if(host.ChannelList.begin(), host.ChannelList.end(),
                           [&ip](const CameraInfo& c) { return c.CameraIP == ip; });
    if (it == host.ChannelList.end()) continue;
    CameraInfo copy = *it;
    copy.AreaID = area.AreaID;
    copy.AreaName = area.AreaName;
    copy.CameraName = name;
    copy.Brand = brand;
    copy.CameraID = cameraId;
    host.ChannelList.erase(it);
    host.ChannelList.push_back(copy);
  }
}
