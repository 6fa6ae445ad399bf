// The recording hosts the program knows: the start-up load of the Hikvision and Dahua
// recorders, the Dahua SDK's initialisation and a recorder's login by its brand. The map itself,
// its owner and the way logins travel into it are in hosts/HostMap.h.
#pragma once

#include <list>
#include <optional>
#include <string>

#include "hosts/HostMap.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "webapi/HostRecords.h"

// Logs a copy of a Hikvision or Dahua recorder in and reads its channels: the device's work
// alone, on any thread. False when the device refused or did not answer, and for other brands.
bool LogInRecorder(OtherVideoServer& host);
// A platform camera at `ip` in the channel lists of the recorders (not the platform's own
// servers): in each, the first channel at that address is moved to the end of its list as that
// camera, in the area, with its name, brand and identifier.
void TakeCameraIntoHostChannels(const std::string& ip, const AreaCameras& area, const std::string& name, int brand,
                                const std::string& cameraId);

// The platform's Hikvision hosts of the start module in place of the list's content; 0.
int FetchHikHosts(std::list<OtherVideoServer>& hosts);
// The platform's Hikvision hosts into the map after the Hikvision SDK's start (connection wait
// 2000 ms, one attempt; reconnection every 10000 ms). An ID already in the map keeps its entry.
void LoadHikHosts();
// The platform's Dahua hosts into the map, the same way; no SDK call.
void LoadDahuaHosts();

// The Dahua SDK's disconnect callback: one line on the standard output, nothing else.
void DisConnectFunc(LLONG lLoginID, char* pchDVRIP, LONG nDVRPort, LDWORD dwUser);
// The Dahua SDK's initialisation (bound by ordinal 1) with DisConnectFunc; false when the
// library cannot be bound or the SDK refuses.
bool InitDahuaSdk();

// The start-up's whole job in one call: LoadHikHosts, InitDahuaSdk, LoadDahuaHosts. It fills the
// map, so it runs on the map's thread, and it waits on the platform meanwhile: a window uses
// the two halves below instead.
void LoadRecorderHosts();
// The same in two halves for a worker: the platform's recorders and the SDKs' start on the
// worker, then the map's part on its own thread.
struct RecorderHostLists {
  std::list<OtherVideoServer> hik;
  std::list<OtherVideoServer> dahua;
};
RecorderHostLists FetchRecorderHosts();
void InsertRecorderHosts(const RecorderHostLists& lists);
