/*
 * Keeps the table of logins and runs the one background thread that delivers exception callbacks
 * and restores connections. When devsim reports a lost session, the login is marked, the callback
 * message is queued, the owners of handles are told and the thread is woken; once the retry time
 * has come it logs in again and tells the owners. A call on a device turns its login into a
 * session, runs a function on the device, waits out the answer time and leaves the outcome in the
 * calling thread's last error, from which Trace takes the log entry.
 */
#include "platform/sdk/hik/sdk_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace hiksdk {

namespace {

using Clock = std::chrono::steady_clock;

// Takes lost connections up again when they are due; returns when to look next.
Clock::time_point ReconnectDue() {
  State& s = S();
  struct Attempt {
    LONG id;
    std::string address, user, password;
    int port;
  };
  // Due logins are copied out so that the login attempts, which may be slow, run without the lock.
  // A result of time_point::max means no retry is planned, and Run then waits without a time
  // limit.
  std::vector<Attempt> due;
  Clock::time_point next = Clock::time_point::max();
  const Clock::time_point now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.reconnect) return next;
    for (auto& entry : s.logins) {
      const Login& l = entry.second;
      if (!l.linkLost || l.gone) continue;
      if (l.nextTry <= now) {
        due.push_back({entry.first, l.address, l.user, l.password, l.port});
      } else {
        next = std::min(next, l.nextTry);
      }
    }
  }
  std::vector<LONG> resumed;
  for (const Attempt& a : due) {
    devsim::LoginInfo info;
    int delay = 0;
    const devsim::Status status =
        devsim::Network::Get().Login("hikvision", a.address, a.port, a.user, a.password, &info, &delay);
    std::lock_guard<std::mutex> lock(s.mu);
    // The login is looked up again because it may have been removed or marked gone during the
    // attempt; the iterator from the first pass could not be kept across the unlocked stretch.
    auto it = s.logins.find(a.id);
    const bool wanted = it != s.logins.end() && it->second.linkLost && !it->second.gone;
    if (status == devsim::Status::kOk && wanted) {
      it->second.session = info.session;
      it->second.info = info;
      it->second.linkLost = false;
      resumed.push_back(a.id);
    } else {
      if (status == devsim::Status::kOk) devsim::Network::Get().Logout(info.session);
      if (wanted) {
        // The pause counts from the end of the failed attempt, so a slow attempt does not shorten
        // it.
        it->second.nextTry = Clock::now() + std::chrono::milliseconds(s.reconnectMs);
        next = std::min(next, it->second.nextTry);
      }
    }
  }
  for (LONG id : resumed) {
    // This runs on the worker, so the queued callback cannot run before ReconnectDue returns; the
    // owners have resumed their handles by the time the program hears of it.
    PostException(RESUME_EXCHANGE, id, -1);
    LoginResumed(id);
  }
  return next;
}

// A session of ours ended without a logout.
void OnSessionLost(devsim::SessionId session, devsim::Loss loss) {
  State& s = S();
  LONG id = -1;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    for (auto& entry : s.logins) {
      Login& l = entry.second;
      // A login already marked still carries its old session number, so it is passed over and the
      // loss is not handled twice.
      if (l.session != session || l.linkLost || l.gone) continue;
      id = entry.first;
      // After a restart the login is final: ReconnectDue passes over gone logins, and calls with
      // it get NET_DVR_USERNOTEXIST. Other losses set the first retry time.
      if (loss == devsim::Loss::kRebooted) {
        l.gone = true;
      } else {
        l.linkLost = true;
        l.nextTry = Clock::now() + std::chrono::milliseconds(s.reconnectMs);
      }
      break;
    }
  }
  if (id < 0) return;
  // Queued before the owners are told, so the program hears of the login first and of its single
  // playbacks after it.
  PostException(EXCEPTION_EXCHANGE, id, -1);
  LoginLost(id, true);
  // The worker may be waiting without a time limit and would not notice the new retry time by
  // itself.
  S().worker.Wake();
}

std::vector<HandleOwner>& Owners() {
  // Made on first use, since the owners register from initialisers of other source files, whose
  // order is not fixed. The list has no lock, so registration has to be over before other threads
  // walk it.
  static std::vector<HandleOwner>* owners = new std::vector<HandleOwner>();
  return *owners;
}

}  // namespace

bool RegisterOwner(const HandleOwner& owner) {
  Owners().push_back(owner);
  // Returns a value only so that a namespace constant can be initialised with the call.
  return true;
}

void LoginLost(LONG login, bool notify) {
  for (const HandleOwner& o : Owners()) {
    if (o.lost) o.lost(login, notify);
  }
}

void LoginResumed(LONG login) {
  for (const HandleOwner& o : Owners()) {
    if (o.resumed) o.resumed(login);
  }
}

void CloseAllHandles() {
  for (const HandleOwner& o : Owners()) {
    if (o.closeAll) o.closeAll();
  }
}

bool ControlHandle(LONG handle, DWORD code, const void* in, DWORD inLen, void* out, DWORD* outLen, BOOL* result) {
  for (const HandleOwner& o : Owners()) {
    if (o.control && o.control(handle, code, in, inLen, out, outLen, result)) return true;
  }
  return false;
}

State& S() {
  // Never destroyed: SDK threads and devsim callbacks may still run while the process ends.
  static State* state = new State();
  return *state;
}

DWORD& LastError() {
  thread_local DWORD error = NET_DVR_NOERROR;
  return error;
}

bool Ready() {
  std::lock_guard<std::mutex> lock(S().mu);
  if (!S().initialised) {
    Fail(NET_DVR_NOINIT);
    return false;
  }
  return true;
}

Trace::~Trace() {
  // The error is read as the function leaves, so each path must have set it with Ok or Fail;
  // otherwise the outcome of an earlier call on this thread would be recorded.
  const DWORD error = LastError();
  devsim::Network::Get().Record({"hik", function_, device, detail, error == NET_DVR_NOERROR, error});
}

void Worker::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  // A second start changes nothing. The new thread's first step needs mu_, which is held here, so
  // id_ is set before a task can ask OnWorker.
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  id_ = thread_.get_id();
}

void Worker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!thread_.joinable()) return;
    stop_ = true;
  }
  cv_.notify_all();
  // Joined without mu_, because Run needs it to finish the queue. Must not be called on the worker
  // itself, as a thread cannot join itself.
  thread_.join();
  std::lock_guard<std::mutex> lock(mu_);
  thread_ = std::thread();
  id_ = std::thread::id();
  // Removes what was posted after the thread had left its loop but before it was joined, so that a
  // later Start does not run it.
  tasks_.clear();
}

void Worker::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Without a running thread the task is dropped, not kept for later.
    if (!thread_.joinable()) return;
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

void Worker::Wake() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Kept as a flag, so a wake that comes while a task or a login attempt is running takes effect
    // at the next wait.
    woken_ = true;
  }
  cv_.notify_all();
}

void Worker::Run() {
  Clock::time_point next = Clock::time_point::max();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mu_);
      auto ready = [this] { return stop_ || woken_ || !tasks_.empty(); };
      if (next == Clock::time_point::max()) {
        cv_.wait(lock, ready);
      } else {
        cv_.wait_until(lock, next, ready);
      }
      // Tasks come before the stop flag, which is why Stop lets the queue run out. Reconnection is
      // looked at only when the queue is empty, after a wake or when the retry time is reached.
      if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
      } else if (stop_) {
        return;
      } else {
        woken_ = false;
      }
    }
    if (task) {
      task();
      continue;
    }
    next = ReconnectDue();
  }
}

int VolumePercent(DWORD volume) {
  if (volume == 0) return 0;
  // Whole division turns low volumes into 0, so they are raised to 1: volume 1 gives 1, 0x8000
  // gives 50, and 0xffff or more gives 100.
  return static_cast<int>(std::max<DWORD>(1, std::min<DWORD>(volume, 0xffff) * 100 / 0xffff));
}

LONG NewPlaybackHandle() {
  static std::atomic<LONG> next{0};
  return next++;
}

void PostException(DWORD type, LONG login, LONG handle) {
  S().worker.Post([type, login, handle] {
    fExceptionCallBack cb;
    void* user;
    {
      // Read at delivery, so a callback replaced after the message was queued gets it. The lock is
      // let go before the call, as the program may call the SDK from its callback.
      std::lock_guard<std::mutex> lock(S().mu);
      cb = S().exceptionCb;
      user = S().exceptionUser;
    }
    if (cb) cb(type, login, handle, user);
  });
}

// Called by life cycle code: listening to devsim while the SDK is ready.
void ListenToDevices(bool on) {
  State& s = S();
  if (on) {
    const int id = devsim::Network::Get().Subscribe(&OnSessionLost);
    std::lock_guard<std::mutex> lock(s.mu);
    s.listener = id;
  } else {
    int id;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      // Taken and cleared in one step, so that a repeated switch-off finds 0 and unsubscribes
      // nothing.
      id = s.listener;
      s.listener = 0;
    }
    if (id) devsim::Network::Get().Unsubscribe(id);
  }
}

DWORD ErrorOf(devsim::Status status) {
  switch (status) {
    case devsim::Status::kOk: return NET_DVR_NOERROR;
    case devsim::Status::kUnreachable: return NET_DVR_NETWORK_FAIL_CONNECT;
    case devsim::Status::kWrongPassword: return NET_DVR_PASSWORD_ERROR;
    case devsim::Status::kTooManyLogins: return NET_DVR_MAX_USERNUM;
    case devsim::Status::kNotLoggedIn: return NET_DVR_USERNOTEXIST;
    case devsim::Status::kNoChannel: return NET_DVR_CHANNEL_ERROR;
    case devsim::Status::kNoSuchFile: return NET_DVR_RECORD_NOFIND;
    case devsim::Status::kUnsupported: return NET_DVR_NOSUPPORT;
    case devsim::Status::kBadValue: return NET_DVR_PARAMETER_ERROR;
  }
  return NET_DVR_PARAMETER_ERROR;
}

bool AnswerWait(int delayMs, DWORD limitMs) {
  if (delayMs <= 0) return true;
  // A device that is too slow still costs the full limit, as a real time-out would: 8000 ms
  // against a limit of 5000 waits 5000 and fails.
  if (static_cast<DWORD>(delayMs) > limitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(limitMs));
    Fail(NET_DVR_NETWORK_RECV_TIMEOUT);
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  return true;
}

bool LoginSession(LONG login, devsim::SessionId* session, std::string* device) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.initialised) {
    Fail(NET_DVR_NOINIT);
    return false;
  }
  auto it = s.logins.find(login);
  if (it == s.logins.end() || it->second.gone) {
    // A refused login still names its device, so that the log entry of the failed call shows it.
    if (device && it != s.logins.end()) *device = devsim::DeviceKey(it->second.address, it->second.port);
    Fail(NET_DVR_USERNOTEXIST);
    return false;
  }
  if (device) *device = devsim::DeviceKey(it->second.address, it->second.port);
  if (it->second.linkLost) {
    Fail(NET_DVR_NETWORK_FAIL_CONNECT);
    return false;
  }
  *session = it->second.session;
  return true;
}

devsim::Channel* FindChannel(devsim::Device& d, LONG number) {
  for (devsim::Channel& c : d.channels) {
    if (c.number == number) return &c;
  }
  return nullptr;
}

bool OnDevice(LONG login, const std::function<devsim::Status(devsim::Device&)>& fn, std::string* device,
              int* deferredDelayMs) {
  devsim::SessionId session = 0;
  std::string key;
  const bool known = LoginSession(login, &session, &key);
  if (device) *device = key;
  if (!known) return false;
  int delay = 0;
  const devsim::Status status = devsim::Network::Get().Use(session, fn, &delay);
  if (status == devsim::Status::kNotLoggedIn) {
    // The connection went while asking: the loss notice has marked the login by now.
    devsim::SessionId again = 0;
    if (!LoginSession(login, &again, nullptr)) return false;
    Fail(NET_DVR_NETWORK_EXCEPTION);
    return false;
  }
  // The caller gets the delay to deal with itself. A status other than kOk still fails at once,
  // without waiting.
  if (deferredDelayMs) {
    *deferredDelayMs = delay;
  } else if (!AnswerWait(delay, NET_DVR_RECV_TIMEOUT_MS)) {
    return false;
  }
  if (status != devsim::Status::kOk) {
    Fail(ErrorOf(status));
    return false;
  }
  Ok();
  return true;
}

void CopyText(void* field, size_t size, const std::string& text) {
  char* out = static_cast<char*>(field);
  std::memset(out, 0, size);
  size_t n = std::min(size, text.size());
  // Do not split a UTF-8 character.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text.data(), n);
}

std::string FieldText(const void* field, size_t size) {
  const char* in = static_cast<const char*>(field);
  size_t n = 0;
  while (n < size && in[n]) ++n;
  return std::string(in, n);
}

}  // namespace hiksdk
