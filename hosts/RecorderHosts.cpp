/*
 * Brings recorder records from the platform into the shared host map and logs recorders in by
 * brand. The load runs either as one call on the map's thread or as a fetch that leaves the map
 * alone, followed by an insert. Both ways start the Hikvision and Dahua SDKs along the way, and a
 * failed Dahua initialisation does not stop that brand's hosts from being listed.
 */
#include "hosts/RecorderHosts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "session/global_singleton.h"
#include "hosts/DahuaSdk.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "webapi/PlatformApi.h"

namespace {

std::list<OtherVideoServer> HostsOfBrand(int brand) {
  const int module = boost::serialization::singleton<global_singleton>::get_const_instance().StartModule;
  return CPlatformApi().OtherVideoServer_GetByBrand(brand, module);
}

// The platform's reply holds only the hosts of the user's areas (the client filters it); a host
// already in the map stays as it is.
void InsertAll(const std::list<OtherVideoServer>& hosts) {
  RecorderHostMap& map = GetRecorderHostMap();
  // emplace does nothing for a key that exists, so loading again cannot wipe a login or channel
  // list the entry has gained since.
  for (const OtherVideoServer& host : hosts) map.emplace(host.ID, host);
}

}  // namespace

bool LogInRecorder(OtherVideoServer& host) {
  if (host.iBrand == kHikvisionBrand) return LogInHikRecorder(host);
  if (host.iBrand == kDahuaBrand) return LogInDahuaRecorder(host);
  return false;
}

int FetchHikHosts(std::list<OtherVideoServer>& hosts) {
  hosts = HostsOfBrand(kHikvisionBrand);
  return 0;
}

void LoadHikHosts() {
  std::list<OtherVideoServer> hosts;
  FetchHikHosts(hosts);
  StartHikSdk();
  InsertAll(hosts);
}

void LoadDahuaHosts() { InsertAll(HostsOfBrand(kDahuaBrand)); }

void DisConnectFunc(LLONG lLoginID, char* /*pchDVRIP*/, LONG /*nDVRPort*/, LDWORD /*dwUser*/) {
  // The cast makes the argument fit PRIx64 whatever the width of LLONG.
  std::printf("Call DisConnectFunc: lLoginID[0x%" PRIx64 "]\n", static_cast<uint64_t>(lLoginID));
  std::fflush(stdout);
}

bool InitDahuaSdk() {
  const CLIENT_Init_Fn init = DahuaSdk().Init;
  // The pointer is null when the library could not be bound, so it is tested before the call.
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
  lists.dahua = HostsOfBrand(kDahuaBrand);
  return lists;
}

void InsertRecorderHosts(const RecorderHostLists& lists) {
  InsertAll(lists.hik);
  InsertAll(lists.dahua);
}

void TakeCameraIntoHostChannels(const std::string& ip, const AreaCameras& area, const std::string& name, int brand,
                                const std::string& cameraId) {
  // The search goes on after a match, because several recorders may record the same camera.
  for (auto& entry : GetRecorderHostMap()) {
    OtherVideoServer& host = entry.second;
    if (host.iBrand == kOwnServerBrand) continue;
    auto it = std::find_if(host.ChannelList.begin(), host.ChannelList.end(),
                           [&ip](const CameraInfo& c) { return c.CameraIP == ip; });
    if (it == host.ChannelList.end()) continue;
    // Copied before the erase, which invalidates the iterator. Fields not set below, the address
    // among them, stay as the channel had them.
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
