#include "camera/stream/runtime/timer.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/tunables.h"

namespace pellium {
namespace {

struct Entry {
  bool active = false;
  int period = 0;
  bool one_shot = false;
  int remaining = 0;
  void* user = nullptr;
  avm_timer_cb cb = nullptr;
};

struct Table {
  std::mutex mutex;
  int used = 0;
  Entry entries[tun::kTimerEntries];
  std::thread thread;
  std::atomic<bool> run{false};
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

void Pass(Table& t) {
  std::unique_lock<std::mutex> lock(t.mutex);
  for (int i = 0; i < t.used; ++i) {
    Entry& e = t.entries[i];
    if (!e.active) continue;
    e.remaining -= tun::kTimerPassMs;
    if (e.remaining > 0) continue;
    e.remaining = e.period;
    avm_timer_cb cb = e.cb;
    void* user = e.user;
    if (e.one_shot) e.active = false;
    // Callbacks may add and delete timers, so the table is free while one runs.
    lock.unlock();
    if (cb != nullptr) cb(i, user);
    lock.lock();
  }
}

void ThreadMain() {
  Table& t = TimerTable();
  while (t.run.load()) {
    uint32_t start = avm_tick();
    Pass(t);
    int took = static_cast<int>(avm_since(start));
    int rest = tun::kTimerPassMs - took;
    if (rest < 1) rest = 1;
    if (rest > tun::kTimerPassMs) rest = tun::kTimerPassMs;
    avm_sleep_ms(rest);
  }
}

}  // namespace

int avm_timer_add(int one_shot, int period_ms, avm_timer_cb cb, void* user) {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (int i = 0; i < tun::kTimerEntries; ++i) {
    Entry& e = t.entries[i];
    if (e.active) continue;
    e.period = period_ms;
    e.one_shot = one_shot != 0;
    e.remaining = period_ms;
    e.user = user;
    e.cb = cb;
    e.active = true;
    if (t.used < i + 1) t.used = i + 1;
    return i + 1;
  }
  return -1;
}

int avm_timer_reset(int id, int ms) {
  if (id < 1 || id > tun::kTimerEntries) return -1;
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Entry& e = t.entries[id - 1];
  if (e.active) e.remaining = ms;
  return 0;
}

int avm_timer_delete(int id) {
  if (id < 1 || id > tun::kTimerEntries) return -1;
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.entries[id - 1] = Entry{};
  RecomputeUsed(t);
  return 0;
}

int avm_timer_cancel(int id, avm_timer_cb cb, void* user) {
  if (id < 1 || id > tun::kTimerEntries) return -1;
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.mutex);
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
  t.run.store(true);
  t.thread = std::thread(ThreadMain);
}

void avm_timer_stop() {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> life(t.life);
  if (!t.thread.joinable()) return;
  t.run.store(false);
  t.thread.join();
  avm_timer_clear();
}

void avm_timer_clear() {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (auto& e : t.entries) e = Entry{};
  t.used = 0;
}

int avm_timer_used() {
  Table& t = TimerTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.used;
}

bool avm_timer_running() { return TimerTable().run.load(); }

}  // namespace pellium
