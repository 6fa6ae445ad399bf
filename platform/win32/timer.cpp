// Timers and the clock (system or virtual).
#include "platform/win32/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/message.h"
#include "platform/win32/ui_internal.h"

namespace win32::ui {

namespace {

std::atomic<bool> g_virtual{false};
std::atomic<int64_t> g_virtualNow{0};
std::atomic<DWORD> g_virtualThread{0};

std::mutex g_queuesMu;
std::vector<std::weak_ptr<ThreadQueue>>& Queues() {
  static auto* v = new std::vector<std::weak_ptr<ThreadQueue>>;
  return *v;
}

// Ids of window-less timers and of the system's own timers; apart from the ids programs pick.
std::atomic<UINT_PTR> g_nextThreadTimer{0x7F000000};

bool TimerMatches(const Timer& t, HWND filter) {
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return t.hwnd == nullptr;
  return !filter || t.hwnd == filter;
}

}  // namespace

void RegisterQueue(const std::shared_ptr<ThreadQueue>& q) {
  std::lock_guard<std::mutex> lock(g_queuesMu);
  auto& v = Queues();
  v.erase(std::remove_if(v.begin(), v.end(), [](const std::weak_ptr<ThreadQueue>& w) { return w.expired(); }),
          v.end());
  v.push_back(q);
}

void WakeAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> all;
  {
    std::lock_guard<std::mutex> lock(g_queuesMu);
    for (auto& w : Queues())
      if (auto q = w.lock()) all.push_back(q);
  }
  for (auto& q : all) q->Wake();
}

DWORD VirtualClockThread() { return g_virtualThread.load(); }

void KillWindowTimers(ThreadQueue& q, HWND hwnd) {
  auto& t = q.timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

bool TakeDueTimer(ThreadQueue& q, MSG* out, bool remove, HWND filter) {
  for (;;) {
    int64_t now = NowMs();
    auto best = q.timers.end();
    for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
      if (it->due > now) continue;
      if (!it->internal && !TimerMatches(*it, filter)) continue;
      if (best == q.timers.end() || it->due < best->due || (it->due == best->due && it->order < best->order))
        best = it;
    }
    if (best == q.timers.end()) return false;
    if (best->internal) {  // one-shot system timers run here and never show as messages
      std::function<void()> fn = std::move(best->internal);
      q.timers.erase(best);
      fn();
      continue;
    }
    *out = MSG();
    out->hwnd = best->hwnd;
    out->message = WM_TIMER;
    out->wParam = best->id;
    out->lParam = reinterpret_cast<LPARAM>(best->proc);
    out->time = static_cast<DWORD>(now);
    if (remove) {
      // Keeps the phase when on time; when late, missed periods are not made up.
      best->due = best->due + best->period > now ? best->due + best->period : now + best->period;
    }
    return true;
  }
}

int64_t WaitTimeoutMs(ThreadQueue& q) {
  if (g_virtual.load() || q.timers.empty()) return -1;
  int64_t next = q.timers.front().due;
  for (auto& t : q.timers) next = std::min(next, t.due);
  return std::max<int64_t>(0, next - NowMs());
}

UINT_PTR SetInternalTimer(ThreadQueue& q, HWND hwnd, int64_t ms, std::function<void()> fn) {
  Timer t;
  t.hwnd = hwnd;
  t.id = g_nextThreadTimer++;
  t.period = std::max<int64_t>(1, ms);
  t.due = NowMs() + t.period;
  t.order = q.timerOrder++;
  t.internal = std::move(fn);
  q.timers.push_back(std::move(t));
  q.Wake();
  return q.timers.back().id;
}

void KillInternalTimer(ThreadQueue& q, UINT_PTR id) {
  auto& t = q.timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.internal && x.id == id; }), t.end());
}

}  // namespace win32::ui

using namespace win32::ui;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (hwnd && !CheckOwner(hwnd, "SetTimer")) return 0;
  auto q = CurrentQueue();
  int64_t period = std::max<UINT>(elapseMs, USER_TIMER_MINIMUM);
  Timer* existing = nullptr;
  for (auto& t : q->timers)
    if (!t.internal && t.hwnd == hwnd && t.id == id && (hwnd || id)) existing = &t;
  if (!hwnd && !existing) id = g_nextThreadTimer++;
  Timer& t = existing ? *existing : (q->timers.emplace_back(), q->timers.back());
  t.hwnd = hwnd;
  t.id = id;
  t.period = period;
  t.due = win32::NowMs() + period;
  t.order = q->timerOrder++;
  t.proc = proc;
  q->Wake();
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (hwnd && !CheckOwner(hwnd, "KillTimer")) return FALSE;
  auto q = CurrentQueue();
  auto& t = q->timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return !x.internal && x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  return TRUE;
}

namespace win32 {

int64_t NowMs() {
  if (ui::g_virtual.load()) return ui::g_virtualNow.load();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void UseVirtualClock(bool on, int64_t startMs) {
  ui::g_virtualNow.store(startMs);
  ui::g_virtualThread.store(on ? ui::ThisThread() : 0);
  ui::g_virtual.store(on);
  WakeAllQueues();
}

bool VirtualClockInUse() { return ui::g_virtual.load(); }

void AdvanceVirtualClock(int64_t ms) {
  if (!ui::g_virtual.load() || ms <= 0) return;
  ui::g_virtualNow.fetch_add(ms);
  WakeAllQueues();
}

void SetVirtualClock(int64_t nowMs) {
  if (!ui::g_virtual.load()) return;
  int64_t cur = ui::g_virtualNow.load();
  while (nowMs > cur && !ui::g_virtualNow.compare_exchange_weak(cur, nowMs)) {
  }
  WakeAllQueues();
}

int64_t NextTimerDue() {
  auto q = CurrentQueue();
  int64_t best = -1;
  for (auto& t : q->timers)
    if (best < 0 || t.due < best) best = t.due;
  return best;
}

void ClockSleep(int64_t ms) {
  if (ms <= 0) return;
  if (ui::g_virtual.load() && ui::g_virtualThread.load() == ui::ThisThread()) {
    AdvanceVirtualClock(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace win32
