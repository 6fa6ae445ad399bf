#include "app/core/RecorderHosts.h"

#include <cinttypes>
#include <cstdio>

#include "CommonTools/DahuaSdk.h"
#include "app/session/global_singleton.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "webapi/HostRecords.h"
#include "webapi/PlatformApi.h"

namespace app {

namespace {

constexpr int kBrandHik = 2;
constexpr int kBrandDahua = 3;

std::list<OtherVideoServer> FetchHosts(int brand) {
  const int module = boost::serialization::singleton<global_singleton>::get_const_instance().StartModule;
  return CPlatformApi().OtherVideoServer_GetByBrand(brand, module);
}

// The list holds the hosts of the user's areas only (the web call filters them); a host
// already in the map stays as it is.
void InsertAll(const std::list<OtherVideoServer>& list) {
  RecorderHostMap& hosts = GetRecorderHostMap();
  for (const OtherVideoServer& host : list) hosts.emplace(host.ID, host);
}

}  // namespace

void LoadHikHosts() {
  // The platform's list first, then the SDK: a platform that cannot be reached costs no SDK
  // start-up.
  const std::list<OtherVideoServer> list = FetchHosts(kBrandHik);
  NET_DVR_Init();
  NET_DVR_SetConnectTime(2000, 1);
  NET_DVR_SetReconnect(10000, TRUE);
  InsertAll(list);
}

void LoadDahuaHosts() { InsertAll(FetchHosts(kBrandDahua)); }

void DisConnectFunc(int64_t lLoginID, char* /*pchDVRIP*/, int32_t /*nDVRPort*/, uintptr_t /*dwUser*/) {
  std::printf("Call DisConnectFunc: lLoginID[0x%" PRIx64 "]\n", static_cast<uint64_t>(lLoginID));
  std::fflush(stdout);
}

bool InitDahuaSdk() {
  auto init = CommonTools::DahuaSdkFunction<CLIENT_Init_Fn>(kDahuaOrdinalInit);
  if (!init) return false;
  return init(&DisConnectFunc, 0) != FALSE;
}

void LoadVendorHosts() {
  LoadHikHosts();
  InitDahuaSdk();
  LoadDahuaHosts();
}

}  // namespace app
