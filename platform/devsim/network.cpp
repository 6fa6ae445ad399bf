/*
 * Plays the network that the simulated devices are on: it keeps the devices, their open sessions,
 * the listeners and a log of calls behind one mutex. Load or Reset installs the devices, Login
 * opens a session on one of them, and Use runs a caller's function on the device behind a session.
 * Faults, drops and reboots end sessions inside the lock, and Notify reports them to the listeners
 * after it is released. Methods ending in Locked expect the caller to hold the mutex already.
 */
#include "platform/devsim/network.h"

#include <algorithm>
#include <cstdlib>

#include "platform/devsim/devicefile.h"

namespace devsim {

const char* StatusName(Status s) {
  switch (s) {
    case Status::kOk: return "ok";
    case Status::kUnreachable: return "unreachable";
    case Status::kWrongPassword: return "wrong password";
    case Status::kTooManyLogins: return "too many logins";
    case Status::kNotLoggedIn: return "not logged in";
    case Status::kNoChannel: return "no such channel";
    case Status::kNoSuchFile: return "no such file";
    case Status::kUnsupported: return "unsupported";
    case Status::kBadValue: return "bad value";
  }
  return "?";
}

Network& Network::Get() {
  // Never destroyed: SDK threads may still ask while the process ends.
  static Network* network = [] {
    Network* n = new Network();
    // The variable is read once, at the first call of Get. A file that fails to load does not stop
    // the program; the reason can be read through LoadError.
    const char* path = std::getenv("SENTRELLA_DEVSIM");
    if (path && *path) {
      std::string error;
      if (!n->Load(path, &error)) n->loadError_ = error;
    }
    return n;
  }();
  return *network;
}

bool Network::Load(const std::string& path, std::string* error) {
  std::vector<Device> devices;
  std::string why;
  // The file is read into a local list without holding the lock. On failure the present devices
  // and sessions stay as they are, and only the load error changes.
  if (!ReadDeviceFile(path, &devices, &why)) {
    if (error) *error = why;
    std::lock_guard<std::mutex> lock(mu_);
    loadError_ = why;
    return false;
  }
  Reset(std::move(devices));
  return true;
}

// Boot and call counts are matched to devices by index, and a session stores such an index too, so
// all of them must change together with the list. Session numbers are not restarted: an id from
// before the reset finds no session instead of meeting a new one. Listeners stay subscribed but
// are not told of the sessions cleared here.
void Network::Reset(std::vector<Device> devices) {
  std::lock_guard<std::mutex> lock(mu_);
  devices_ = std::move(devices);
  boots_.assign(devices_.size(), 0);
  calls_.assign(devices_.size(), 0);
  sessions_.clear();
  loadError_.clear();
}

std::string Network::LoadError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return loadError_;
}

// The pointer goes into devices_ and holds only while the lock is kept, because Reset replaces the
// list. If two devices share address and port, the first one answers.
Device* Network::FindLocked(const std::string& address, int port) {
  for (Device& d : devices_) {
    if (d.address == address && d.port == port) return &d;
  }
  return nullptr;
}

const Device* Network::FindLocked(const std::string& address, int port) const {
  for (const Device& d : devices_) {
    if (d.address == address && d.port == port) return &d;
  }
  return nullptr;
}

// Hands out a copy, so the caller can read it without the lock. A null out just asks whether the
// device exists.
bool Network::Find(const std::string& address, int port, Device* out) const {
  std::lock_guard<std::mutex> lock(mu_);
  const Device* d = FindLocked(address, port);
  if (!d) return false;
  if (out) *out = *d;
  return true;
}

std::vector<Device> Network::Devices() const {
  std::lock_guard<std::mutex> lock(mu_);
  return devices_;
}

// Removes the device's sessions and returns their ids, collected by the predicate as it picks
// them. The caller passes them to Notify once it has released the lock.
std::vector<SessionId> Network::EndSessionsLocked(size_t device) {
  std::vector<SessionId> ended;
  auto it = std::remove_if(sessions_.begin(), sessions_.end(), [&](const Session& s) {
    if (s.device != device) return false;
    ended.push_back(s.id);
    return true;
  });
  sessions_.erase(it, sessions_.end());
  return ended;
}

void Network::Notify(const std::vector<SessionId>& ended, Loss loss) {
  if (ended.empty()) return;
  std::vector<std::function<void(SessionId, Loss)>> listeners;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The listeners are copied so that they run without the lock and may call back into the
    // network, which would otherwise deadlock. A notification already under way therefore still
    // reaches a listener that unsubscribes meanwhile.
    for (const auto& l : listeners_) listeners.push_back(l.second);
  }
  for (SessionId id : ended) {
    for (const auto& l : listeners) l(id, loss);
  }
}

bool Network::SetFaults(const std::string& address, int port, const Faults& faults) {
  std::vector<SessionId> ended;
  {
    std::lock_guard<std::mutex> lock(mu_);
    Device* d = FindLocked(address, port);
    if (!d) return false;
    const size_t index = static_cast<size_t>(d - devices_.data());
    // Sessions end only when the device goes from up to down. Use does not look at this flag, so
    // ending the sessions here is what stops further calls.
    if (faults.down && !d->faults.down) ended = EndSessionsLocked(index);
    d->faults = faults;
    calls_[index] = 0;  // call-counted faults count from now
  }
  Notify(ended, Loss::kDown);
  return true;
}

// Ends the sessions but leaves the device's faults alone, so a device that is up accepts a new
// login at once.
bool Network::Drop(const std::string& address, int port) {
  std::vector<SessionId> ended;
  {
    std::lock_guard<std::mutex> lock(mu_);
    Device* d = FindLocked(address, port);
    if (!d) return false;
    ended = EndSessionsLocked(static_cast<size_t>(d - devices_.data()));
  }
  Notify(ended, Loss::kDropped);
  return true;
}

bool Network::Reboot(const std::string& address, int port) {
  std::vector<SessionId> ended;
  {
    std::lock_guard<std::mutex> lock(mu_);
    Device* d = FindLocked(address, port);
    if (!d) return false;
    const size_t index = static_cast<size_t>(d - devices_.data());
    ended = EndSessionsLocked(index);
    // Counted under the same lock that ends the sessions, so nobody can see the sessions gone with
    // the old boot count.
    ++boots_[index];
  }
  Notify(ended, Loss::kRebooted);
  return true;
}

int Network::SessionCount(const std::string& address, int port) const {
  std::lock_guard<std::mutex> lock(mu_);
  const Device* d = FindLocked(address, port);
  if (!d) return 0;
  const size_t index = static_cast<size_t>(d - devices_.data());
  return static_cast<int>(
      std::count_if(sessions_.begin(), sessions_.end(), [&](const Session& s) { return s.device == index; }));
}

int Network::BootCount(const std::string& address, int port) const {
  std::lock_guard<std::mutex> lock(mu_);
  const Device* d = FindLocked(address, port);
  // An unknown device gives 0, the same as one that has not rebooted since the last Reset.
  return d ? boots_[static_cast<size_t>(d - devices_.data())] : 0;
}

int Network::Subscribe(std::function<void(SessionId, Loss)> listener) {
  std::lock_guard<std::mutex> lock(mu_);
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Network::Unsubscribe(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [id](const std::pair<int, std::function<void(SessionId, Loss)>>& l) {
                                    return l.first == id;
                                  }),
                   listeners_.end());
}

Status Network::Login(const std::string& brand, const std::string& address, int port, const std::string& user,
                      const std::string& password, LoginInfo* info, int* answerDelayMs) {
  std::lock_guard<std::mutex> lock(mu_);
  if (answerDelayMs) *answerDelayMs = 0;
  Device* d = FindLocked(address, port);
  // A wrong brand looks like an absent device. This check comes before the delay is set, so an
  // unreachable device reports a delay of 0, while a refused password is answered as slowly as a
  // success.
  if (!d || d->brand != brand || d->faults.down) return Status::kUnreachable;
  // The delay is only reported, not waited for here, as sleeping would hold the lock against every
  // other device.
  if (answerDelayMs) *answerDelayMs = std::max(0, d->faults.slowMs);
  if (d->faults.wrongPassword) return Status::kWrongPassword;
  const bool known = std::any_of(d->accounts.begin(), d->accounts.end(), [&](const Account& a) {
    return a.user == user && a.password == password;
  });
  if (!known) return Status::kWrongPassword;
  const size_t index = static_cast<size_t>(d - devices_.data());
  const long open =
      std::count_if(sessions_.begin(), sessions_.end(), [&](const Session& s) { return s.device == index; });
  // With maxLogins at 32, the login that finds 32 open sessions is refused. It comes after the
  // password check, so a wrong password is reported even when the device is full.
  if (open >= d->maxLogins) return Status::kTooManyLogins;
  const SessionId id = nextSession_++;
  sessions_.push_back({id, index});
  if (info) {
    info->session = id;
    info->serial = d->serial;
    info->model = d->model;
    info->kind = d->kind;
    info->analogChannels = d->analogChannels;
    info->analogStart = d->analogStart;
    info->ipChannelStart = d->ipChannelStart;
    info->ipChannelSlots = d->ipChannelSlots;
    info->diskCount = static_cast<int>(d->disks.size());
  }
  return Status::kOk;
}

// Leaves the listeners alone, since they hear only of sessions lost from the device's side. A
// second logout of the same session gets kNotLoggedIn.
Status Network::Logout(SessionId session) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const Session& s) { return s.id == session; });
  if (it == sessions_.end()) return Status::kNotLoggedIn;
  sessions_.erase(it);
  return Status::kOk;
}

bool Network::SessionAlive(SessionId session) const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::any_of(sessions_.begin(), sessions_.end(), [&](const Session& s) { return s.id == session; });
}

std::string Network::SessionDevice(SessionId session) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const Session& s : sessions_) {
    if (s.id == session) return DeviceKey(devices_[s.device].address, devices_[s.device].port);
  }
  return std::string();
}

// Runs fn with the lock held, so fn may change the device in place but must not call a method of
// the network that takes the lock. When a call-counted fault falls due, fn is not run and the
// caller gets kNotLoggedIn.
Status Network::Use(SessionId session, const std::function<Status(Device&)>& fn, int* answerDelayMs) {
  std::vector<SessionId> ended;
  Loss loss = Loss::kDropped;
  Status result = Status::kNotLoggedIn;
  if (answerDelayMs) *answerDelayMs = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const Session& s) { return s.id == session; });
    if (it == sessions_.end()) return Status::kNotLoggedIn;
    // Copied out because EndSessionsLocked erases from sessions_, which invalidates the iterator.
    const size_t index = it->device;
    Device& d = devices_[index];
    const int count = ++calls_[index];
    // The count covers all sessions of the device and includes this call: with dropAfterCalls at
    // 3, two calls run and the third drops. If a reboot is due at the same call, the drop goes
    // first and the reboot comes at the next call.
    if (d.faults.dropAfterCalls > 0 && count >= d.faults.dropAfterCalls) {
      // Makes the fault strike once; the count stays at or above the limit, so each later call
      // would drop again.
      d.faults.dropAfterCalls = 0;
      ended = EndSessionsLocked(index);
    } else if (d.faults.rebootAfterCalls > 0 && count >= d.faults.rebootAfterCalls) {
      d.faults.rebootAfterCalls = 0;
      ended = EndSessionsLocked(index);
      ++boots_[index];
      loss = Loss::kRebooted;
    } else {
      if (answerDelayMs) *answerDelayMs = std::max(0, d.faults.slowMs);
      result = fn(d);
    }
  }
  Notify(ended, loss);
  return result;
}

void Network::Record(Call call) {
  std::function<void(const Call&)> watcher;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Copied so that the watcher runs after the lock is released and may itself use the network.
    watcher = watcher_;
    if (log_.size() < kMaxCalls) {
      log_.push_back(call);
    } else {
      // Once full, the log is a ring in which logStart_ marks the oldest call. With room for 3, a
      // fourth call leaves 4, 2, 3 and logStart_ at 1, and Calls returns 2, 3, 4.
      log_[logStart_] = call;
      logStart_ = (logStart_ + 1) % kMaxCalls;
    }
  }
  if (watcher) watcher(call);
}

// There is one watcher at a time; a new one replaces it, and an empty function turns watching off.
void Network::WatchCalls(std::function<void(const Call&)> watcher) {
  std::lock_guard<std::mutex> lock(mu_);
  watcher_ = std::move(watcher);
}

std::vector<Call> Network::Calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Call> calls;
  calls.reserve(log_.size());
  for (size_t i = 0; i < log_.size(); ++i) calls.push_back(log_[(logStart_ + i) % log_.size()]);
  return calls;
}

void Network::ClearCalls() {
  std::lock_guard<std::mutex> lock(mu_);
  log_.clear();
  // Must go back with the log: Record appends while the log is growing, and Calls would list those
  // entries from the wrong place if the old start remained.
  logStart_ = 0;
}

}  // namespace devsim
