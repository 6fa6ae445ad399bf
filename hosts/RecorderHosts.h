// The recording hosts the program knows, kept in RecorderHostMap (declared with the host
// record in webapi/HostRecords.h; one process-wide map keyed by the host's ID): the start-up
// load of the Hikvision and Dahua recorders and the Dahua SDK's initialisation.
//
// The map is not guarded: it is used on the user-interface thread, or on a worker while the
// user-interface thread waits in a loading window. A host is born with the login handle -1 and
// no channels; LoginHikHost (hosts/HikHosts.h) and LoadDahuaChannels (hosts/DahuaHosts.h) log it
// in on first use.
#pragma once

#include <list>
#include <string>

#include "platform/sdk/dahua/dhnetsdk.h"
#include "webapi/HostRecords.h"

// The host of that ID in the map, or nullptr.
OtherVideoServer* FindRecorderHost(const std::string& id);

// Puts the host into the map in place of any entry of its ID. The map owns the host's login from
// then on; the login of the entry it replaces is given back, unless it is that same login.
void StoreRecorderHost(const OtherVideoServer& host);

// Gives a recorder's device login back (recorders cap their sessions, so one that is no longer
// used must not be left open) and marks the host logged out. Nothing for a host without a login
// or one of the platform's own servers.
void CloseRecorderLogin(OtherVideoServer& host);

// Asks a Hikvision or Dahua recorder to restart over its login; true when it took the command.
bool RebootRecorder(const OtherVideoServer& host);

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

// The start-up's whole job, on the main window's loading worker: LoadHikHosts, InitDahuaSdk,
// LoadDahuaHosts.
void LoadRecorderHosts();
