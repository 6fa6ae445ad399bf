/*
 * Holds the state the SDK's calls share: the logins, the program's disconnect callback, the last
 * error of each thread and one thread that runs queued tasks. Start brings up that thread and then
 * listens for lost sessions; Stop takes things down in the reverse direction and joins the thread
 * last. Calls reach a device through UseDevice, which finds the login, runs a function on the
 * device and turns its status into an error code. Watchers registered by other code hear when a
 * login ends or the SDK is cleaned up, and are called without the state's lock.
 */
#include "platform/sdk/dahua/sdk_state.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace dhsdk {

namespace {

// One per thread, so a program reads the error on the thread that made the failing call.
thread_local DWORD t_lastError = NET_NOERROR;

// Runs tasks in due order on one thread. Stopped from its own thread (a callback that cleans
// the SDK up), it lets that thread run out instead of joining it.
class Dispatcher {
 public:
  void Start() {
    std::lock_guard<std::mutex> lock(mu_);
    if (running_) return;
    running_ = true;
    // Each start gets its own number. A thread left to run out after Stop sees a different one and
    // leaves, even if a new thread is already running.
    const uint64_t generation = ++generation_;
    thread_ = std::thread([this, generation] { Run(generation); });
    threadId_ = thread_.get_id();
  }

  void Stop() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!running_) return;
      running_ = false;
      ++generation_;
      // Tasks still waiting are dropped without being run.
      tasks_.clear();
      // Moved out so the join below happens without mu_, which Run needs to lock once more before
      // it can leave.
      thread.swap(thread_);
      threadId_ = std::thread::id();
    }
    cv_.notify_all();
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }

  TaskId At(std::chrono::steady_clock::time_point due, std::function<void()> task) {
    TaskId id = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Not running means the task is dropped. Real ids start at 1, so 0 can stand for no task.
      if (!running_) return 0;
      id = nextId_++;
      // Tasks with equal due times keep the order in which they were added, as a multimap inserts
      // equal keys behind each other.
      tasks_.emplace(due, Entry{id, std::move(task)});
    }
    // The new task may be due before the one the thread is waiting for, so the thread must look
    // again.
    cv_.notify_all();
    return id;
  }

  // Removes a task that has not started. One already running is neither stopped nor waited for, so
  // a caller that needs it finished must see to that itself, as Halt does with callbackMu.
  void Cancel(TaskId id) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
      if (it->second.id == id) {
        tasks_.erase(it);
        return;
      }
    }
  }

  bool OnThread() {
    std::lock_guard<std::mutex> lock(mu_);
    return running_ && threadId_ == std::this_thread::get_id();
  }

 private:
  struct Entry {
    TaskId id;
    std::function<void()> task;
  };

  void Run(uint64_t generation) {
    std::unique_lock<std::mutex> lock(mu_);
    while (generation_ == generation) {
      if (tasks_.empty()) {
        // A wake-up proves nothing by itself: the loop checks the generation and the queue again
        // each time.
        cv_.wait(lock);
        continue;
      }
      auto first = tasks_.begin();
      if (first->first > std::chrono::steady_clock::now()) {
        // A copy: the wait reads its deadline again after each wake-up, and a Cancel on
        // another thread may erase the task meanwhile.
        const std::chrono::steady_clock::time_point deadline = first->first;
        cv_.wait_until(lock, deadline);
        continue;
      }
      // Taken out of the queue before the lock is released, so the task runs once and may itself
      // post, cancel or stop the dispatcher without a deadlock.
      std::function<void()> task = std::move(first->second.task);
      tasks_.erase(first);
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<std::chrono::steady_clock::time_point, Entry> tasks_;
  std::thread thread_;
  std::thread::id threadId_;
  bool running_ = false;
  uint64_t generation_ = 0;
  TaskId nextId_ = 1;
};

// mu guards everything here except dispatcher, which has its own lock.
struct Sdk {
  std::mutex mu;
  bool initialised = false;
  fDisConnect disconnect = nullptr;
  LDWORD user = 0;
  DWORD initCount = 0;
  int listener = 0;
  std::map<LLONG, Login> logins;
  // Logins and plays draw from the same counter, so a play's handle never equals a login's;
  // starting at 1 leaves 0 for failure.
  LLONG nextHandle = 1;
  int plays = 0;
  int downloads = 0;
  std::vector<LoginWatcher> watchers;
  Dispatcher dispatcher;
};

Sdk& S() {
  static Sdk* sdk = new Sdk();  // never destroyed: SDK threads may still ask while the process ends
  return *sdk;
}

// A copy, so the watchers run without S().mu; they call functions such as CountPlays that lock it.
std::vector<LoginWatcher> Watchers() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().watchers;
}

// A session the device ended: the login is marked lost; on the SDK's thread the plays and
// downloads of the login end and the program's disconnect callback is told.
void SessionLost(devsim::SessionId session, devsim::Loss) {
  LLONG handle = 0;
  Login login;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    for (auto& entry : S().logins) {
      // The lost flag lets a login be reported once, even if its session is announced again. The
      // login stays in the table until the program logs out.
      if (entry.second.session == session && !entry.second.lost) {
        entry.second.lost = true;
        handle = entry.first;
        login = entry.second;
      }
    }
  }
  if (!handle) return;
  Post([handle, login] {
    // Plays are halted before the program is told, so its disconnect callback finds them already
    // quiet.
    for (const LoginWatcher& w : Watchers()) {
      if (w.loginEnded) w.loginEnded(handle);
    }
    fDisConnect callback = nullptr;
    LDWORD user = 0;
    {
      std::lock_guard<std::mutex> lock(S().mu);
      // The SDK may have been cleaned up between the post and this task.
      if (!S().initialised) return;
      callback = S().disconnect;
      user = S().user;
    }
    if (!callback) return;
    // The callback takes a writable char*, so it gets a local copy, valid during the call.
    std::string address = login.address;
    callback(handle, &address[0], login.port, user);
  });
}

}  // namespace

BOOL Ok() {
  t_lastError = NET_NOERROR;
  return TRUE;
}

BOOL Fail(DWORD code) {
  t_lastError = code;
  return FALSE;
}

void SetError(DWORD code) { t_lastError = code; }
DWORD Error() { return t_lastError; }

// Clears the thread's error at the start of a call, so what the destructor finds there was set
// during this call.
Trace::Trace(const char* function) {
  call_.sdk = "dahua";
  call_.function = function;
  t_lastError = NET_NOERROR;
}

// Runs after the return expression, so it sees the code that the final Ok or Fail left and records
// the call with it.
Trace::~Trace() {
  call_.ok = t_lastError == NET_NOERROR;
  call_.error = t_lastError;
  devsim::Network::Get().Record(std::move(call_));
}

bool Ready() {
  std::lock_guard<std::mutex> lock(S().mu);
  if (!S().initialised) return Fail(NET_NO_INIT);
  return true;
}

void Post(std::function<void()> task) { S().dispatcher.At(std::chrono::steady_clock::now(), std::move(task)); }

TaskId PostAt(std::chrono::steady_clock::time_point due, std::function<void()> task) {
  return S().dispatcher.At(due, std::move(task));
}

void Cancel(TaskId id) { S().dispatcher.Cancel(id); }
bool OnSdkThread() { return S().dispatcher.OnThread(); }

LLONG NewHandle() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().nextHandle++;
}

LLONG AddLogin(const Login& login) {
  std::lock_guard<std::mutex> lock(S().mu);
  const LLONG handle = S().nextHandle++;
  S().logins[handle] = login;
  return handle;
}

bool FindLogin(LLONG handle, Login* out) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().logins.find(handle);
  if (it == S().logins.end()) return false;
  if (out) *out = it->second;
  return true;
}

bool RemoveLogin(LLONG handle, Login* out) {
  {
    std::lock_guard<std::mutex> lock(S().mu);
    auto it = S().logins.find(handle);
    if (it == S().logins.end()) return false;
    if (out) *out = it->second;
    S().logins.erase(it);
  }
  // Told after the login has left the table, on the calling thread, so its plays are halted by the
  // time this returns.
  for (const LoginWatcher& w : Watchers()) {
    if (w.loginEnded) w.loginEnded(handle);
  }
  return true;
}

DWORD ErrorOf(devsim::Status status) {
  switch (status) {
    case devsim::Status::kOk: return NET_NOERROR;
    case devsim::Status::kUnreachable: return NET_NETWORK_ERROR;
    case devsim::Status::kWrongPassword: return NET_LOGIN_ERROR_PASSWORD;
    case devsim::Status::kTooManyLogins: return NET_LOGIN_ERROR_MAXCONNECT;
    case devsim::Status::kNotLoggedIn: return NET_NETWORK_ERROR;
    case devsim::Status::kNoChannel: return NET_ILLEGAL_PARAM;
    case devsim::Status::kNoSuchFile: return NET_NO_RECORD_FOUND;
    case devsim::Status::kUnsupported: return NET_UNSUPPORTED;
    case devsim::Status::kBadValue: return NET_ERROR_SETCFG;
  }
  // Reached by a status outside the cases above.
  return NET_SYSTEM_ERROR;
}

bool UseDevice(LLONG login, int waitMs, const std::function<devsim::Status(devsim::Device&)>& fn, Trace* trace) {
  Login l;
  if (!FindLogin(login, &l)) return Fail(NET_INVALID_HANDLE);
  if (trace) trace->Device(l.key);
  int delayMs = 0;
  // fn runs before the delay is waited out, so a call that then times out has still had its effect
  // on the device.
  const devsim::Status status = devsim::Network::Get().Use(l.session, fn, &delayMs);
  if (delayMs > 0) {
    // The answer takes the device's time; past the caller's wait it is not waited for.
    const int waited = waitMs > 0 ? std::min(delayMs, waitMs) : delayMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(waited));
    if (waitMs > 0 && delayMs > waitMs) return Fail(NET_NETWORK_ERROR);
  }
  if (status != devsim::Status::kOk) return Fail(ErrorOf(status));
  return true;
}

// Returns a value so that a namespace-scope constant can register a watcher through its
// initialiser.
bool Watch(const LoginWatcher& watcher) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().watchers.push_back(watcher);
  return true;
}

void CountPlays(int delta) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().plays += delta;
}

void CountDownloads(int delta) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().downloads += delta;
}

int ChannelCount(const devsim::Device& d) {
  int count = d.analogChannels + d.ipChannelSlots;
  // Channel numbers start at 1, so the highest one is also a count: 16 analog channels and 8 slots
  // give 24, but a channel numbered 30 makes it 30.
  for (const devsim::Channel& c : d.channels) count = std::max(count, c.number);
  return count;
}

devsim::Channel* ChannelAt(devsim::Device& d, int index) {
  if (index < 0) return nullptr;
  for (devsim::Channel& c : d.channels) {
    if (c.number == index + 1) return &c;
  }
  return nullptr;
}

bool ToDateTime(const NET_TIME& t, devsim::DateTime* out) {
  devsim::DateTime d;
  // Limited before the cast, because a huge DWORD would turn negative as an int. The limits are
  // themselves out of range for a month, day or time, so Valid still refuses them.
  d.year = static_cast<int>(std::min<DWORD>(t.dwYear, 100000));
  d.month = static_cast<int>(std::min<DWORD>(t.dwMonth, 100));
  d.day = static_cast<int>(std::min<DWORD>(t.dwDay, 100));
  d.hour = static_cast<int>(std::min<DWORD>(t.dwHour, 100));
  d.minute = static_cast<int>(std::min<DWORD>(t.dwMinute, 100));
  d.second = static_cast<int>(std::min<DWORD>(t.dwSecond, 100));
  if (!devsim::Valid(d)) return false;
  *out = d;
  return true;
}

NET_TIME ToNetTime(const devsim::DateTime& t) {
  NET_TIME n;
  n.dwYear = static_cast<DWORD>(t.year);
  n.dwMonth = static_cast<DWORD>(t.month);
  n.dwDay = static_cast<DWORD>(t.day);
  n.dwHour = static_cast<DWORD>(t.hour);
  n.dwMinute = static_cast<DWORD>(t.minute);
  n.dwSecond = static_cast<DWORD>(t.second);
  return n;
}

void CopyText(char* field, size_t n, const std::string& text) {
  if (n == 0) return;
  // One byte is kept for the terminating zero: "camera" in a field of 5 becomes "came". The rest
  // of the field is zeroed.
  const size_t len = std::min(text.size(), n - 1);
  std::memcpy(field, text.data(), len);
  std::memset(field + len, 0, n - len);
}

// A field filled to its last byte has no terminating zero, so the length is bounded by n.
std::string FieldText(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }

void Start(fDisConnect callback, LDWORD user) {
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (!S().initialised) {
      S().initialised = true;
      ++S().initCount;
      started = true;
    }
    // A repeated start replaces the callback and its user value, but neither counts as a new start
    // nor launches anything.
    S().disconnect = callback;
    S().user = user;
  }
  if (!started) return;
  // Before the subscription, since SessionLost posts to this thread and a post to a stopped
  // dispatcher is dropped.
  S().dispatcher.Start();
  const int listener = devsim::Network::Get().Subscribe(&SessionLost);
  std::lock_guard<std::mutex> lock(S().mu);
  S().listener = listener;
}

bool Stop() {
  int listener = 0;
  std::map<LLONG, Login> logins;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (!S().initialised) return false;
    // Cleared first, so calls that begin from now on fail in Ready while the rest is taken down.
    S().initialised = false;
    S().disconnect = nullptr;
    S().user = 0;
    listener = S().listener;
    S().listener = 0;
    logins.swap(S().logins);
  }
  devsim::Network::Get().Unsubscribe(listener);
  for (const LoginWatcher& w : Watchers()) {
    if (w.cleanup) w.cleanup();
  }
  for (const auto& entry : logins) devsim::Network::Get().Logout(entry.second.session);
  // Last, after the watchers have halted their plays. When a callback on the SDK's own thread
  // started the cleanup, this detaches the thread instead of joining it.
  S().dispatcher.Stop();
  return true;
}

void State(DH_STANDIN_STATE* state) {
  std::lock_guard<std::mutex> lock(S().mu);
  state->initialised = S().initialised ? TRUE : FALSE;
  state->disconnect = S().disconnect;
  state->user = S().user;
  state->initCount = S().initCount;
  state->logins = static_cast<DWORD>(S().logins.size());
  state->plays = static_cast<DWORD>(S().plays);
  state->downloads = static_cast<DWORD>(S().downloads);
}

}  // namespace dhsdk
