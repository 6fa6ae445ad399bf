// The simulated network of recorders and cameras: one per process, loaded from the device file
// named by SENTRELLA_DEVSIM on first use (or replaced by a test). The SDK stand-ins log in,
// read and change devices through sessions here; tests set faults, drop connections, reboot
// devices and read the call log.
//
// Thread-safe: every operation takes the network's lock for its own duration only. Callbacks of
// session losses run without the lock, on the thread that caused the loss.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devsim/model.h"

namespace devsim {

// The outcome of an operation on a device.
enum class Status {
  kOk,
  kUnreachable,    // no such device, device down, or of another brand than the SDK asking
  kWrongPassword,  // account unknown or password wrong
  kTooManyLogins,  // the device's session limit is reached
  kNotLoggedIn,    // the session is gone: logged out, dropped or the device rebooted
  kNoChannel,      // the device has no such channel
  kNoSuchFile,     // no recording by that name, or none in that time
  kUnsupported,    // the channel does not offer that
  kBadValue,       // a value the device does not take
};
const char* StatusName(Status s);

// Why a session ended without a logout.
enum class Loss { kDropped, kRebooted, kDown };

using SessionId = int64_t;

// What a session sees of its device at login.
struct LoginInfo {
  SessionId session = 0;
  std::string serial;
  std::string model;
  DeviceKind kind = DeviceKind::kRecorder;
  int analogChannels = 0;
  int analogStart = 1;
  int ipChannelStart = 0;
  int ipChannelSlots = 0;
  int diskCount = 0;
};

// One SDK call, as the stand-ins record it. Passwords never appear.
struct Call {
  std::string sdk;       // "hik", "dahua", ...
  std::string function;  // "NET_DVR_GetDVRConfig"
  std::string device;    // DeviceKey of the device addressed, empty when none
  std::string detail;    // arguments worth checking ("command=1062 channel=0")
  bool ok = false;
  uint32_t error = 0;    // the SDK's error code on failure
};

class Network {
 public:
  // The process's network. Loads SENTRELLA_DEVSIM the first time when it is set; a file that
  // cannot be read leaves the network empty and its error in LoadError().
  static Network& Get();

  // Replace every device (sessions end without loss callbacks). False with a reason for a file
  // that cannot be read or does not describe devices; the network then stays as it was.
  bool Load(const std::string& path, std::string* error);
  void Reset(std::vector<Device> devices);
  std::string LoadError() const;

  // A copy of a device, for tests and for the SDKs' read-only needs.
  bool Find(const std::string& address, int port, Device* out) const;
  std::vector<Device> Devices() const;

  // Run-time faults.
  bool SetFaults(const std::string& address, int port, const Faults& faults);
  // Cuts every connection of the device once (sessions end with Loss::kDropped).
  bool Drop(const std::string& address, int port);
  // Restarts the device: every session ends with Loss::kRebooted; the device answers again at once.
  bool Reboot(const std::string& address, int port);
  // Sessions the device holds now.
  int SessionCount(const std::string& address, int port) const;
  // Times the device was restarted since it was loaded.
  int BootCount(const std::string& address, int port) const;

  // Told of every session that ends without a logout. Returns an id for Unsubscribe.
  int Subscribe(std::function<void(SessionId, Loss)> listener);
  void Unsubscribe(int id);

  // Sessions. brand is the SDK's ("hikvision"): a device of another brand is unreachable.
  // *answerDelayMs gets the device's slowness: the SDK waits that long (or gives up).
  Status Login(const std::string& brand, const std::string& address, int port, const std::string& user,
               const std::string& password, LoginInfo* info, int* answerDelayMs);
  Status Logout(SessionId session);
  bool SessionAlive(SessionId session) const;
  std::string SessionDevice(SessionId session) const;  // DeviceKey, empty when unknown

  // Runs fn on the session's device under the lock. Counts the call against the device's drop
  // and reboot faults (a call that triggers one fails with kNotLoggedIn). fn's status is the
  // result; *answerDelayMs as for Login.
  Status Use(SessionId session, const std::function<Status(Device&)>& fn, int* answerDelayMs = nullptr);

  // The call log (bounded: the oldest calls go first).
  void Record(Call call);
  std::vector<Call> Calls() const;
  void ClearCalls();
  // Told of every call as it is recorded, without the network's lock held, on the calling
  // thread: a test can change a device between two calls of one operation. Empty to stop.
  void WatchCalls(std::function<void(const Call&)> watcher);

  static constexpr size_t kMaxCalls = 20000;

 private:
  Network() = default;
  struct Session {
    SessionId id;
    size_t device;
  };
  Device* FindLocked(const std::string& address, int port);
  const Device* FindLocked(const std::string& address, int port) const;
  // Ends the device's sessions; returns them for the loss callbacks (called without the lock).
  std::vector<SessionId> EndSessionsLocked(size_t device);
  void Notify(const std::vector<SessionId>& ended, Loss loss);

  mutable std::mutex mu_;
  std::vector<Device> devices_;
  std::vector<int> boots_;   // per device
  std::vector<int> calls_;   // per device, calls counted against the drop and reboot faults
  std::vector<Session> sessions_;
  SessionId nextSession_ = 1;
  std::string loadError_;
  std::vector<std::pair<int, std::function<void(SessionId, Loss)>>> listeners_;
  int nextListener_ = 1;
  std::vector<Call> log_;
  std::function<void(const Call&)> watcher_;
  size_t logStart_ = 0;  // ring start once the log is full
};

}  // namespace devsim
