// The recording hosts the program knows, kept in RecorderHostMap (declared with the host
// record in webapi/HostRecords.h; one process-wide map keyed by the host's ID): the start-up
// load of the Hikvision and Dahua recorders and the Dahua SDK's initialisation.
//
// The map has one owner, the user-interface thread (the process's main thread), and takes no
// lock: a worker never touches it. A worker gets copies of the entries it needs before it
// starts, does the device's work on them (LogInRecorder) and hands its results back to the
// user-interface thread, which puts them into the map (AdoptRecorderLogin). Every use of the map
// from another thread is reported as a thread violation (SENTRELLA_CHECKS builds). A host is born
// with the login handle -1 and no channels.
#pragma once

#include <list>
#include <optional>
#include <string>

#include "CommonTools/SerialQueue.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "webapi/HostRecords.h"

// The host of that ID in the map, or nullptr.
OtherVideoServer* FindRecorderHost(const std::string& id);
// A copy of the host of that ID, for a worker.
std::optional<OtherVideoServer> CopyRecorderHost(const std::string& id);
// Copies of every host, in key order.
std::list<OtherVideoServer> CopyRecorderHosts();

// Logs a copy of a Hikvision or Dahua recorder in and reads its channels: the device's work
// alone, on any thread. False when the device refused or did not answer, and for other brands.
bool LogInRecorder(OtherVideoServer& host);
// A login a worker made on a copy: the map's entry of that ID takes it, with the channels read
// over it, when the entry still has no login. Otherwise the login lost a race (another caller
// logged the recorder in first) or its host is gone: it is given back, and false. On the map's
// thread; the logout itself goes out on a worker of its own.
bool AdoptRecorderLogin(const OtherVideoServer& loggedIn);
// A copy a worker logged in, back on the map's thread: a new login (one the copy did not hold
// as `loginBefore`) goes into the map; the host as the map then holds it comes back (with
// another caller's login when that one came first, without a login when the host is gone).
OtherVideoServer SettleRecorderLogin(const OtherVideoServer& copy, int loginBefore);

// A login on its way from a worker to the map: handed over on the map's thread, or given back
// when it is dropped on the way (its window closed before the posted task ran).
class RecorderLoginInTransit {
 public:
  explicit RecorderLoginInTransit(OtherVideoServer host) : m_host(std::move(host)) {}
  ~RecorderLoginInTransit();
  RecorderLoginInTransit(const RecorderLoginInTransit&) = delete;
  RecorderLoginInTransit& operator=(const RecorderLoginInTransit&) = delete;
  // AdoptRecorderLogin, once; true when the map kept the login.
  bool HandOver();
  const OtherVideoServer& Host() const { return m_host; }

 private:
  OtherVideoServer m_host;
  bool m_handed = false;
};

// The queue on which windows log recorders in and ask them, off the user-interface thread; it
// outlives every window, so a window that closes during a call is not held by the call's end.
// Its jobs hand their results back with posted tasks; the ones still queued at the program's
// end are dropped.
CommonTools::SerialQueue& RecorderWindowWork();

// Gives a login that nobody keeps back to its recorder on the logout worker; no wait.
void GiveBackRecorderLogin(const OtherVideoServer& host);
// Waits up to boundMs for the logouts given back so far; true when all went out.
bool WaitForRecorderLogouts(int boundMs);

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
// The same in two halves for a worker: the platform's recorders and the SDKs' start on the
// worker, then the map's part on its own thread.
struct RecorderHostLists {
  std::list<OtherVideoServer> hik;
  std::list<OtherVideoServer> dahua;
};
RecorderHostLists FetchRecorderHosts();
void InsertRecorderHosts(const RecorderHostLists& lists);
