// The recording hosts the program knows, kept in RecorderHostMap (declared with the host
// record in webapi/HostRecords.h; one process-wide map keyed by the host's ID): finding and
// copying entries, logins handed into the map and given back, and the queues behind them. Its
// functions work the same for every brand, so the brands' own sessions build on it.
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
#include "webapi/HostRecords.h"

// The host of that ID in the map, or nullptr.
OtherVideoServer* FindRecorderHost(const std::string& id);
// A copy of the host of that ID, for a worker.
std::optional<OtherVideoServer> CopyRecorderHost(const std::string& id);
// Copies of every host, in key order.
std::list<OtherVideoServer> CopyRecorderHosts();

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
// then on; the login of the entry it replaces is given back (on the logout worker), unless it is
// that same login, once no playback or download uses it any more (RecorderLoginUse).
void StoreRecorderHost(const OtherVideoServer& host);

// Gives a recorder's device login back (recorders cap their sessions, so one that is no longer
// used must not be left open) and marks the host logged out. Nothing for a host without a login
// or one of the platform's own servers.
void CloseRecorderLogin(OtherVideoServer& host);

// Asks a Hikvision or Dahua recorder to restart over its login; true when it took the command.
bool RebootRecorder(const OtherVideoServer& host);
