// Inside the SDK: its settings, logins, the SDK thread (exception callbacks and reconnection),
// the per-thread error, the call log and the way every call reaches its device.
//
// Lock order: the SDK's lock is never held while devsim is called (devsim may call back into the
// SDK when a session ends) nor while a player is started or stopped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/devsim/network.h"
#include "platform/sdk/hik/HCNetSDK.h"

namespace hiksdk {

struct Login {
  devsim::SessionId session = 0;
  std::string address;
  int port = 0;
  std::string user;
  std::string password;  // kept in memory only, to take a dropped connection up again
  devsim::LoginInfo info;
  bool linkLost = false;  // dropped or device down: reconnection is tried
  bool gone = false;      // the device restarted: this login is refused from now on
  std::chrono::steady_clock::time_point nextTry;
};

// The SDK's thread: runs posted work (exception callbacks) in order and tries lost connections
// again when they are due.
class Worker {
 public:
  void Start();
  void Stop();  // runs what is queued, then joins
  void Post(std::function<void()> task);
  void Wake();  // a reconnection time changed
  bool OnWorker() const { return std::this_thread::get_id() == id_; }

 private:
  void Run();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  bool woken_ = false;
  std::thread thread_;
  std::thread::id id_;
};

struct State {
  std::mutex mu;
  bool initialised = false;
  DWORD connectWaitMs = NET_DVR_DEFAULT_CONNECT_WAIT_MS;
  DWORD connectTries = NET_DVR_DEFAULT_CONNECT_TRIES;
  DWORD reconnectMs = NET_DVR_DEFAULT_RECONNECT_MS;
  bool reconnect = true;
  DWORD initCount = 0;
  fExceptionCallBack exceptionCb = nullptr;
  void* exceptionUser = nullptr;
  std::map<LONG, Login> logins;
  LONG nextLogin = 0;
  int listener = 0;
  Worker worker;
};

State& S();

// The calling thread's last error.
DWORD& LastError();
inline BOOL Ok() {
  LastError() = NET_DVR_NOERROR;
  return TRUE;
}
inline BOOL Fail(DWORD error) {
  LastError() = error;
  return FALSE;
}
inline LONG FailHandle(DWORD error) {
  LastError() = error;
  return -1;
}
// NET_DVR_NOINIT unless the SDK is ready (takes the lock).
bool Ready();

// Records one call in devsim's log when it goes out of scope, with its outcome taken from the
// thread's last error.
class Trace {
 public:
  explicit Trace(const char* function) : function_(function) {}
  ~Trace();
  std::string device;
  std::string detail;

 private:
  const char* function_;
};

// Runs fn on the login's device: waits the device's answer time (or gives up at the SDK's
// answer time-out), maps devsim's status to the SDK's error. The login's device key goes to
// *device when asked for. With deferredDelayMs the answer time is handed back, not waited for
// (searches answer "still searching" meanwhile).
bool OnDevice(LONG login, const std::function<devsim::Status(devsim::Device&)>& fn, std::string* device = nullptr,
              int* deferredDelayMs = nullptr);
// The device's channel of that number, null when it has none.
devsim::Channel* FindChannel(devsim::Device& d, LONG number);
// The login's session and device when the login exists and is usable (else the error is set).
bool LoginSession(LONG login, devsim::SessionId* session, std::string* device);
DWORD ErrorOf(devsim::Status status);
// Waits for a device's answer time; false (NET_DVR_NETWORK_RECV_TIMEOUT) beyond limitMs.
bool AnswerWait(int delayMs, DWORD limitMs);

// PlayCtrl's port of a player, from a live view or a playback.
LONG OpenPort();
void ClosePort(LONG port);
// The SDK's volume (0..0xffff) as a player's percentage; only 0 is silent.
int VolumePercent(DWORD volume);

// Handles of playbacks and downloads share one number space: NET_DVR_PlayBackControl takes both.
LONG NewPlaybackHandle();

// Devsim tells the SDK of sessions that end while the SDK is ready.
void ListenToDevices(bool on);

// Queues an exception callback message on the SDK thread.
void PostException(DWORD type, LONG login, LONG handle);

// The parts of the SDK that hold handles of a login (searches, downloads, playbacks, live views)
// register here from their own files, once, at start-up.
struct HandleOwner {
  // The login's connection is lost, or the login ended (notify: tell the exception callback of
  // each handle). Handles stay valid; the program stops them as usual.
  void (*lost)(LONG login, bool notify) = nullptr;
  void (*resumed)(LONG login) = nullptr;  // the connection was taken up again
  void (*closeAll)() = nullptr;           // clean-up
  // NET_DVR_PlayBackControl_V40 for the owner's handles: false when the handle is not the owner's.
  bool (*control)(LONG handle, DWORD code, const void* in, DWORD inLen, void* out, DWORD* outLen,
                  BOOL* result) = nullptr;
};
bool RegisterOwner(const HandleOwner& owner);
void LoginLost(LONG login, bool notify);
void LoginResumed(LONG login);
void CloseAllHandles();
bool ControlHandle(LONG handle, DWORD code, const void* in, DWORD inLen, void* out, DWORD* outLen, BOOL* result);

// Text into a fixed field: cut at a character boundary, terminated when there is room.
void CopyText(void* field, size_t size, const std::string& text);
std::string FieldText(const void* field, size_t size);

}  // namespace hiksdk
