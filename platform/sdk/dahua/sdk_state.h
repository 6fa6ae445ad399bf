// The inside of the network SDK stand-in: its life cycle, the thread callbacks run on, the
// error of the calling thread, the call log, handles and logins, and the devices behind them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/devsim/network.h"
#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"
#include "platform/sdk/dahua/dhnetsdk.h"

namespace dhsdk {

// Errors of the calling thread.
BOOL Ok();
BOOL Fail(DWORD code);
void SetError(DWORD code);
DWORD Error();

// One entry of the devsim call log per SDK function: ok when the function left no error.
class Trace {
 public:
  explicit Trace(const char* function);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  void Device(const std::string& key) { call_.device = key; }
  void Detail(const std::string& detail) { call_.detail = detail; }
  const std::string& DetailText() const { return call_.detail; }

 private:
  devsim::Call call_;
};

// The life cycle behind CLIENT_Init, CLIENT_Cleanup (false when not initialised) and
// CLIENT_StandinState.
void Start(fDisConnect callback, LDWORD user);
bool Stop();
void State(DH_STANDIN_STATE* state);

// False (NET_NO_INIT) before CLIENT_Init.
bool Ready();

// The SDK's own thread: callbacks run here, in the order posted. Tasks posted while the SDK is
// not initialised are dropped.
void Post(std::function<void()> task);
using TaskId = uint64_t;
TaskId PostAt(std::chrono::steady_clock::time_point due, std::function<void()> task);
void Cancel(TaskId id);
bool OnSdkThread();

// Handles of every kind come from one counter, so a handle of one kind is never taken for
// another.
LLONG NewHandle();

// A login: the devsim session behind a login handle.
struct Login {
  devsim::SessionId session = 0;
  std::string address;
  int port = 0;
  std::string key;  // devsim::DeviceKey
  bool lost = false;  // the device ended the session (dropped, rebooted, down)
};
LLONG AddLogin(const Login& login);
bool FindLogin(LLONG handle, Login* out);
// Gives the handle back; false when it is not a login handle.
bool RemoveLogin(LLONG handle, Login* out);

// Runs fn on the login's device (see devsim::Network::Use) and turns the outcome into the
// SDK's error: an unknown handle, a session the device ended, a device slower than waitMs.
// The device's slowness is waited for here, up to waitMs.
bool UseDevice(LLONG login, int waitMs, const std::function<devsim::Status(devsim::Device&)>& fn,
               Trace* trace = nullptr);
DWORD ErrorOf(devsim::Status status);

// Parts of the SDK that hold handles bound to a login (plays, downloads) register these: told
// when a login ends (given back or lost), and when the SDK is cleaned up.
struct LoginWatcher {
  void (*loginEnded)(LLONG login) = nullptr;
  void (*cleanup)() = nullptr;
};
bool Watch(const LoginWatcher& watcher);

// Counts for CLIENT_StandinState.
void CountPlays(int delta);
void CountDownloads(int delta);

// Dahua devices number their channels from 1; the SDK counts from 0.
int ChannelCount(const devsim::Device& d);
devsim::Channel* ChannelAt(devsim::Device& d, int index);
// Week days: Dahua day 0 is Sunday; devsim stores Monday first (the configuration SDK's mapping).
inline int DeviceDay(int dahuaDay) { return DH_CFG_MondayFirstOfDay(dahuaDay); }

bool ToDateTime(const NET_TIME& t, devsim::DateTime* out);
NET_TIME ToNetTime(const devsim::DateTime& t);

// Copies text into a field of n bytes, cut so that it always ends with a zero.
void CopyText(char* field, size_t n, const std::string& text);
// The text of a field of n bytes up to its first zero.
std::string FieldText(const char* field, size_t n);

}  // namespace dhsdk
