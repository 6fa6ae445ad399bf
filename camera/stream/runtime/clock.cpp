#include "camera/stream/runtime/clock.h"

#include <time.h>

#include <atomic>
#include <map>

namespace pellium {
namespace {

struct Clock {
  std::atomic<bool> manual{false};
  std::atomic<uint32_t> now{0};
  std::mutex listeners_mutex;  // held while listeners run, so none is called after it left
  std::map<int, std::pair<void (*)(void*), void*>> listeners;
  int next_id = 1;
};

Clock& TheClock() {
  static Clock* c = new Clock;  // lives for the process: threads may read it at exit
  return *c;
}

void Changed() {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> lock(c.listeners_mutex);
  for (auto& l : c.listeners) l.second.first(l.second.second);
}

}  // namespace

uint32_t avm_real_tick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t avm_tick() {
  Clock& c = TheClock();
  return c.manual.load(std::memory_order_acquire) ? c.now.load(std::memory_order_acquire) : avm_real_tick();
}

void avm_clock_use_manual(uint32_t start) {
  Clock& c = TheClock();
  c.now.store(start);
  c.manual.store(true);
  Changed();
}

void avm_clock_advance(uint32_t ms) {
  TheClock().now.fetch_add(ms);
  Changed();
}

void avm_clock_use_real() {
  TheClock().manual.store(false);
  Changed();
}

bool avm_clock_is_manual() { return TheClock().manual.load(std::memory_order_acquire); }

int avm_clock_listen(void (*fn)(void* user), void* user) {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> lock(c.listeners_mutex);
  int id = c.next_id++;
  c.listeners[id] = {fn, user};
  return id;
}

void avm_clock_unlisten(int id) {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> lock(c.listeners_mutex);
  c.listeners.erase(id);
}

avm_clock_waiter::avm_clock_waiter() {
  listener_ = avm_clock_listen([](void* self) { static_cast<avm_clock_waiter*>(self)->notify(); }, this);
}

avm_clock_waiter::~avm_clock_waiter() { avm_clock_unlisten(listener_); }

void avm_clock_waiter::notify() {
  // Under the lock: a woken waiter cannot go on (and free this) before the notify is done.
  std::lock_guard<std::mutex> lock(mutex);
  cv.notify_all();
}

}  // namespace pellium
