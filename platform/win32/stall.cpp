// The stall detector: stretches between visits to the message queue, per thread.
#include "platform/win32/stall.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/win32/text.h"
#include "platform/win32/ui_internal.h"

namespace win32 {

namespace {

constexpr int64_t kUnread = -1;
std::atomic<int64_t> g_limit{kUnread};

int64_t Limit() {
  int64_t v = g_limit.load(std::memory_order_relaxed);
  if (v != kUnread) return v;
  int64_t fromEnv = 0;
  if (const char* s = std::getenv("SENTRELLA_STALL_MS")) fromEnv = std::max<long long>(0, std::atoll(s));
  g_limit.compare_exchange_strong(v, fromEnv);
  return g_limit.load();
}

struct Frame {
  HWND hwnd = nullptr;
  UINT message = 0;
};

// One thread's measurement. The owner thread moves it; the watchdog reads it.
struct ThreadStall {
  pthread_t thread{};
  std::mutex mu;
  std::vector<Frame> frames;  // messages being handled, innermost last
  Frame blame;                // the innermost message handled during the current stretch
  int64_t start = -1;         // -1: the thread is at its queue (or waiting there)
  uint64_t stretch = 0;
  uint64_t reported = 0;      // the stretch already counted
  bool alive = true;
};

std::mutex g_mu;  // the list of threads, the count and the last stall
std::vector<std::shared_ptr<ThreadStall>>& Threads() {
  static auto* v = new std::vector<std::shared_ptr<ThreadStall>>;
  return *v;
}
uint64_t g_count = 0;
StallInfo g_last;

struct Holder {
  std::shared_ptr<ThreadStall> state;
  ~Holder() {
    if (!state) return;
    std::lock_guard<std::mutex> lock(state->mu);
    state->alive = false;
    state->start = -1;
  }
};
thread_local Holder t_stall;

// The stack of the stalled thread, taken by itself in a signal handler.
const int kStackSignal = SIGRTMIN + 5;
constexpr int kMaxFrames = 48;
void* g_stack[kMaxFrames];
std::atomic<int> g_stackDepth{-1};

void OnStackSignal(int) {
  int saved = errno;
  g_stackDepth.store(::backtrace(g_stack, kMaxFrames));
  errno = saved;
}

std::string Describe(HWND hwnd) {
  if (!hwnd) return "no window";
  std::lock_guard<std::mutex> lock(ui::UiState().mu);
  ui::Window* w = ui::FindLocked(hwnd);
  if (!w) return "a window already destroyed";
  std::string cls = w->cls ? WideToUtf8(w->cls->name) : std::string();
  return "window class \"" + cls + "\" title \"" + WideToUtf8(w->title) + "\"";
}

std::string MessageName(UINT message) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "message 0x%X", message);
  if (message == ui::kTaskMessage) return "a task run on the thread";
  return message ? buf : "no message";
}

// Counts a stall once per stretch. Returns false when it was counted already.
bool Count(ThreadStall& s, int64_t ms, StallInfo* info) {
  if (s.reported == s.stretch) return false;
  s.reported = s.stretch;
  info->ms = ms;
  info->message = s.blame.message;
  return true;
}

void Publish(const StallInfo& info, bool newStall) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (newStall) ++g_count;
  g_last = info;
}

void Watch() {
  for (;;) {
    int64_t limit = Limit();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<int64_t>(limit / 5, 10, 100)));
    if (limit <= 0) continue;
    std::vector<std::shared_ptr<ThreadStall>> threads;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      threads = Threads();
    }
    for (auto& s : threads) {
      StallInfo info;
      HWND hwnd = nullptr;
      pthread_t thread;
      {
        std::lock_guard<std::mutex> lock(s->mu);
        if (!s->alive || s->start < 0) continue;
        int64_t ms = NowMs() - s->start;
        if (ms <= limit || !Count(*s, ms, &info)) continue;
        hwnd = s->blame.hwnd;
        thread = s->thread;
      }
      info.window = Describe(hwnd);
      Publish(info, true);
      std::fprintf(stderr, "sentrella: UI thread stalled: no message taken for more than %lld ms, handling %s for %s\n",
                   static_cast<long long>(limit), MessageName(info.message).c_str(), info.window.c_str());
      g_stackDepth.store(-1);
      if (pthread_kill(thread, kStackSignal) == 0) {
        for (int i = 0; i < 50 && g_stackDepth.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        int n = g_stackDepth.load();
        if (n > 0) {
          std::fprintf(stderr, "sentrella: stack of the stalled thread:\n");
          std::fflush(stderr);
          ::backtrace_symbols_fd(g_stack, n, 2);
        }
      }
      std::fflush(stderr);
    }
  }
}

ThreadStall* Here() {
  if (Limit() <= 0) return nullptr;
  if (!t_stall.state) {
    static std::once_flag once;
    std::call_once(once, [] {
      void* warm[2];
      ::backtrace(warm, 2);  // loads the unwinder now, not inside the signal handler
      struct sigaction sa {};
      sa.sa_handler = OnStackSignal;
      sa.sa_flags = SA_RESTART;
      sigemptyset(&sa.sa_mask);
      sigaction(kStackSignal, &sa, nullptr);
      std::thread(Watch).detach();
    });
    auto s = std::make_shared<ThreadStall>();
    s->thread = pthread_self();
    t_stall.state = s;
    std::lock_guard<std::mutex> lock(g_mu);
    auto& v = Threads();
    v.erase(std::remove_if(v.begin(), v.end(), [](const auto& t) { return !t->alive; }), v.end());
    v.push_back(s);
  }
  return t_stall.state.get();
}

// Ends the current stretch: reports it when it ran past the limit.
void EndStretch(ThreadStall& s, int64_t now) {
  StallInfo info;
  bool fresh = false;
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.start < 0) return;
    int64_t ms = now - s.start;
    s.start = -1;
    if (ms <= Limit()) return;
    hwnd = s.blame.hwnd;
    fresh = Count(s, ms, &info);
    info.ms = ms;
    info.message = s.blame.message;
  }
  info.window = Describe(hwnd);
  Publish(info, fresh);
  if (fresh) {
    std::fprintf(stderr, "sentrella: UI thread stalled: no message taken for %lld ms, handling %s for %s\n",
                 static_cast<long long>(info.ms), MessageName(info.message).c_str(), info.window.c_str());
  } else {
    std::fprintf(stderr, "sentrella: UI thread stall ended after %lld ms\n", static_cast<long long>(info.ms));
  }
  std::fflush(stderr);
}

void StartStretch(ThreadStall& s, int64_t now) {
  std::lock_guard<std::mutex> lock(s.mu);
  s.start = now;
  ++s.stretch;
  s.blame = s.frames.empty() ? Frame{} : s.frames.back();
}

}  // namespace

void SetStallLimitMs(int64_t ms) {
  g_limit.store(std::max<int64_t>(0, ms));
  // Stretches measured under the old limit (or none) start again from the next visit.
  std::lock_guard<std::mutex> lock(g_mu);
  for (auto& s : Threads()) {
    std::lock_guard<std::mutex> own(s->mu);
    s->start = -1;
  }
}
int64_t StallLimitMs() { return Limit(); }

uint64_t StallCount() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_count;
}

StallInfo LastStall() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_last;
}

void ResetStalls() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_count = 0;
  g_last = StallInfo();
}

namespace ui {

void StallAtQueue() {
  if (ThreadStall* s = Here()) {
    int64_t now = NowMs();
    EndStretch(*s, now);
    StartStretch(*s, now);
  }
}

void StallWaitBegins() {
  if (ThreadStall* s = Here()) EndStretch(*s, NowMs());
}

void StallWaitEnds() {
  if (ThreadStall* s = Here()) StartStretch(*s, NowMs());
}

StallDispatch::StallDispatch(HWND hwnd, UINT message) {
  ThreadStall* s = Here();
  if (!s) return;
  std::lock_guard<std::mutex> lock(s->mu);
  s->frames.push_back(Frame{hwnd, message});
  s->blame = s->frames.back();
  pushed_ = true;
}

StallDispatch::~StallDispatch() {
  if (!pushed_ || !t_stall.state) return;
  ThreadStall& s = *t_stall.state;
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.frames.empty()) s.frames.pop_back();
}

}  // namespace ui

}  // namespace win32
