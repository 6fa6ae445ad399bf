#include "camera/stream/runtime/timer.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "camera/stream/runtime/clock.h"
#include "camera/stream/runtime/tunables.h"

namespace pellium {
namespace {

struct Entry {
  bool active = false;
  int period = 0;
  bool one_shot = false;
  uint32_t due = 0;  // tick at which it fires next
  void* user = nullptr;
  avm_timer_cb cb = nullptr;
};

struct Table {
  avm_clock_waiter clock;  // its mutex guards everything below but `life`
  int used = 0;
  Entry entries[tun::kTimerEntries];
  std::thread thread;
  bool run = false;
  uint64_t changes = 0;       // additions and resets, which may bring the next pass forward
  uint64_t passes_begun = 0;
  uint64_t passes_done = 0;
  uint64_t sync_target = 0;   // a pass of this number is wanted at once
  std::mutex life;  // serialises start and stop
};

Table& TimerTable() {
  static Table* t = new Table;  // lives for the process; callbacks may run at exit
  return *t;
}

void RecomputeUsed(Table& t) {
  int used = 0;
  for (int i = 0; i < tun::kTimerEntries; ++i) {
    if (t.entries[i].active) used = i + 1;
  }
  t.used = used;
}

// A repeating timer comes back at most once a pass.
int RepeatMs(const Entry& e) { return std::max(e.period, tun::kTimerPassMs); }

// Runs the due entries; the lock is held on entry and exit.
void Pass(Table& t, std::unique_lock<std::mutex>& lock) {
  for (int i = 0; i < t.used; ++i) {
    Entry& e = t.entries[i];
    if (!e.active || static_cast<int32_t>(avm_tick() - e.due) < 0) continue;
    avm_timer_cb cb = e.cb;
    void* user = e.user;
    if (e.one_shot) {
      e.active = false;
    } else {
      e.due = avm_tick() + static_cast<uint32_t>(RepeatMs(e));
    }
    // Callbacks may add and delete timers, so the table is free while one runs.
    lock.unlock();
    if (cb != nullptr) cb(i, user);
    lock.lock();
  }
}

// The tick of the earliest entry, or now + a long wait when none is active.
uint32_t NextDue(const Table& t) {
  uint32_t now = avm_tick();
  int32_t best = 3600 * 1000;
  for (int i = 0; i < t.used; ++i) {
    const Entry& e = t.entries[i];
    if (e.active) best = std::min(best, static_cast<int32_t>(e.due - now));
  }
  return now + static_cast<uint32_t>(std::max(best, 0));
}

void ThreadMain() {
  Table& t = TimerTable();
  std::unique_lock<std::mutex> lock(t.clock.mutex);
  while (t.run) {
    ++t.passes_begun;
    Pass(t, lock);
    ++t.passes_done;
    t.clock.cv.notify_all();
    uint64_t seen = t.changes;
    // Wakes for the next due entry, a change of the table, a sync or the stop.
    t.clock.wait_until(lock, NextDue(t),
                       [&] { return !t.run || t.changes != seen || t.passes_begun < t.sync_target; });
  }
}

// An entry became due sooner: the thread measures its wait again.
void Changed(Table& t) {
  ++t.changes;
  t.clock.cv.notify_all();
}

}  // namespace

int avm_timer_add(int one_shot, int period_ms, avm_timer_cb cb, void* user) {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.clock.mutex);
  for (int i = 0; i < tun::kTimerEntries; ++i) {
    Entry& e = t.entries[i];
    if (e.active) continue;
    e.period = period_ms;
    e.one_shot = one_shot != 0;
    e.due = avm_tick() + static_cast<uint32_t>(std::max(period_ms, 0));
    e.user = user;
    e.cb = cb;
    e.active = true;
    if (t.used < i + 1) t.used = i + 1;
    Changed(t);
    return i + 1;
  }
  return -1;
}

int avm_timer_reset(int id, int ms) {
  if (id < 1 || id > tun::kTimerEntries) return -1;
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.clock.mutex);
  Entry& e = t.entries[id - 1];
  if (e.active) e.due = avm_tick() + static_cast<uint32_t>(std::max(ms, 0));
  Changed(t);
  return 0;
}

int avm_timer_delete(int id) {
  if (id < 1 || id > tun::kTimerEntries) return -1;
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.clock.mutex);
  t.entries[id - 1] = Entry{};
  RecomputeUsed(t);
  return 0;
}

int avm_timer_cancel(int id, avm_timer_cb cb, void* user) {
  if (id < 1 || id > tun::kTimerEntries) return -1;
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.clock.mutex);
  Entry& e = t.entries[id - 1];
  if (e.cb == cb && e.user == user) {
    e = Entry{};
    RecomputeUsed(t);
  }
  return 0;
}

void avm_timer_start() {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> life(t.life);
  if (t.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(t.clock.mutex);
    t.run = true;
  }
  t.thread = std::thread(ThreadMain);
}

void avm_timer_stop() {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> life(t.life);
  if (!t.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(t.clock.mutex);
    t.run = false;
  }
  t.clock.cv.notify_all();
  t.thread.join();
  avm_timer_clear();
}

void avm_timer_clear() {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.clock.mutex);
  for (auto& e : t.entries) e = Entry{};
  t.used = 0;
}

int avm_timer_used() {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.clock.mutex);
  return t.used;
}

bool avm_timer_running() {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.clock.mutex);
  return t.run;
}

void avm_timer_sync() {
  Table& t = TimerTable();
  std::unique_lock<std::mutex> lock(t.clock.mutex);
  if (!t.run) return;
  uint64_t wanted = t.passes_begun + 1;  // a pass that begins after this call
  t.sync_target = std::max(t.sync_target, wanted);
  t.clock.cv.notify_all();
  t.clock.cv.wait(lock, [&] { return !t.run || t.passes_done >= wanted; });
}

}  // namespace pellium
