/*
 * Looks after the map of recording hosts and the device logins its entries own. A worker logs in
 * on a copy; AdoptRecorderLogin then moves that login into the entry or passes it to
 * GiveBackRecorderLogin, which queues the logout. A handle of -1 means no login throughout. The
 * map is used without a lock, so functions that reach it belong on its one thread.
 */
#include "hosts/HostMap.h"

#include "hosts/DahuaSdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "webapi/RecorderLoginUses.h"

namespace {

// Logins nobody keeps go back to their recorders here, one after another, off the caller's
// thread; what is queued at the program's end still goes out before the process ends.
CommonTools::SerialQueue& LogoutQueue() {
  static CommonTools::SerialQueue queue;
  return queue;
}

}  // namespace

CommonTools::SerialQueue& RecorderWindowWork() {
  // Unlike the logout queue, this one drops its waiting jobs at the program's end.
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

bool AdoptRecorderLogin(const OtherVideoServer& loggedIn) {
  if (loggedIn.LoginID == -1) return false;
  OtherVideoServer* entry = FindRecorderHost(loggedIn.ID);
  // Must precede the next test: an entry already holding this very handle would otherwise look
  // like a lost race, and its live login would be closed.
  if (entry && entry->LoginID == loggedIn.LoginID) return true;
  if (!entry || entry->LoginID != -1) {
    GiveBackRecorderLogin(loggedIn);
    return false;
  }
  // Only what the login brought is copied, so other fields changed in the entry meanwhile survive.
  entry->LoginID = loggedIn.LoginID;
  entry->iAllDChan = loggedIn.iAllDChan;
  entry->ChannelList = loggedIn.ChannelList;
  return true;
}

// If the copy logged in as 7 but the entry already holds 9, login 7 is given back and the entry
// with 9 is returned.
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
  // The job owns a small record with what CloseRecorderLogin needs. The caller's record keeps its
  // handle, which must not be used afterwards.
  LogoutQueue().Post([copy]() mutable { CloseRecorderLogin(copy); });
}

RecorderLoginInTransit::~RecorderLoginInTransit() {
  if (!m_handed) GiveBackRecorderLogin(m_host);
}

bool RecorderLoginInTransit::HandOver() {
  if (m_handed) return false;
  // Set before adopting, because AdoptRecorderLogin gives a rejected login back itself; the
  // destructor would otherwise do so a second time.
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
  // The replaced entry's login is no longer the map's once it holds the new one; a playback or a
  // download still running over it keeps it open until it ends.
  if (it->second.LoginID != host.LoginID && it->second.LoginID != -1) {
    // Copied because the entry is overwritten below, while the callback may run later.
    const OtherVideoServer old = it->second;
    RetireRecorderLogin(old.iBrand, old.LoginID, [old] { GiveBackRecorderLogin(old); });
  }
  it->second = host;
}

// The handle becomes -1 after a logout, so a second call does nothing. For a Dahua host that
// happens even when Logout is not bound.
void CloseRecorderLogin(OtherVideoServer& host) {
  if (host.LoginID == -1) return;
  if (host.iBrand == kHikvisionBrand) {
    NET_DVR_Logout(host.LoginID);
  } else if (host.iBrand == kDahuaBrand) {
    if (const CLIENT_Logout_Fn logout = DahuaSdk().Logout) logout(host.LoginID);
  } else {
    return;
  }
  host.LoginID = -1;
}

bool RebootRecorder(const OtherVideoServer& host) {
  if (host.LoginID == -1) return false;
  if (host.iBrand == kHikvisionBrand) return NET_DVR_RebootDVR(host.LoginID) != FALSE;
  if (host.iBrand != kDahuaBrand) return false;
  const CLIENT_RebootDev_Fn reboot = DahuaSdk().Reboot;
  return reboot && reboot(host.LoginID) != FALSE;
}
