// The library's clock and the waits that follow it.
//
// avm_tick() is a 32-bit millisecond tick (compare ticks by unsigned difference). It reads
// the monotonic clock unless a test has put a manual clock in its place, which moves only
// when the test advances it. Everything the library schedules by time follows this clock:
// the timer service, the server's periodic pass, request deadlines and back-offs, pushes'
// retries and the reconnect waits of client streams. Budgets that bound a wait on a peer's
// bytes keep to real time (avm_real_tick), since a peer does not follow a test's clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pellium {

uint32_t avm_tick();
inline uint32_t avm_since(uint32_t start) { return avm_tick() - start; }
// True once the tick has reached `deadline` (within half the tick's range).
inline bool avm_reached(uint32_t deadline) { return static_cast<int32_t>(avm_tick() - deadline) >= 0; }

// How long something has been under way (a message or a request whose bytes are still
// coming). Whether it runs is kept apart from the tick it began at: every tick is a valid
// start, and the time since is never ahead of the clock.
class avm_under_way {
 public:
  // Starts the count unless it already runs.
  void begin() {
    if (running_) return;
    running_ = true;
    began_ = avm_tick();
  }
  void end() { running_ = false; }
  bool running() const { return running_; }
  // True while it runs and has done so for longer than ms.
  bool longer_than(uint32_t ms) const { return running_ && avm_since(began_) > ms; }

 private:
  bool running_ = false;
  uint32_t began_ = 0;
};

// The monotonic clock in ms, whatever clock the library follows.
uint32_t avm_real_tick();
inline uint32_t avm_real_since(uint32_t start) { return avm_real_tick() - start; }

// Tests: a manual clock that starts at `start` and moves only with avm_clock_advance;
// avm_clock_use_real goes back to the monotonic clock. Every waiter is woken on each
// change, so that it measures its deadline again.
void avm_clock_use_manual(uint32_t start);
void avm_clock_advance(uint32_t ms);
void avm_clock_use_real();
bool avm_clock_is_manual();

// Something woken after every change of the clock (the server thread's poll, say).
// Listeners are called on the advancing thread and must not block.
int avm_clock_listen(void (*fn)(void* user), void* user);
void avm_clock_unlisten(int id);

// A condition variable whose timed waits end at a tick of the library clock. It is woken
// when the clock changes, so a wait on a manual clock ends as soon as the test has moved
// the clock past its deadline. Never advance the clock while holding `mutex`.
class avm_clock_waiter {
 public:
  avm_clock_waiter();
  ~avm_clock_waiter();
  avm_clock_waiter(const avm_clock_waiter&) = delete;
  avm_clock_waiter& operator=(const avm_clock_waiter&) = delete;

  // Wakes every wait (take `mutex` around the change that the waits look for, or call
  // this after it).
  void notify();
  // Makes the change under the lock and wakes every wait before letting go of it: a
  // waiter that then frees this object cannot do so while the notify still runs.
  template <typename Change>
  void change(Change c) {
    std::lock_guard<std::mutex> lock(mutex);
    c();
    cv.notify_all();
  }
  // Waits until pred() holds or the clock reaches deadline; returns pred(). `lock` holds mutex.
  template <typename Pred>
  bool wait_until(std::unique_lock<std::mutex>& lock, uint32_t deadline, Pred pred) {
    for (;;) {
      if (pred()) return true;
      int32_t left = static_cast<int32_t>(deadline - avm_tick());
      if (left <= 0) return pred();
      if (avm_clock_is_manual()) {
        cv.wait(lock);
      } else {
        cv.wait_for(lock, std::chrono::milliseconds(left));
      }
    }
  }
  template <typename Pred>
  bool wait_for(std::unique_lock<std::mutex>& lock, uint32_t ms, Pred pred) {
    return wait_until(lock, avm_tick() + ms, pred);
  }
  template <typename Pred>
  void wait(std::unique_lock<std::mutex>& lock, Pred pred) {
    cv.wait(lock, pred);
  }

  std::mutex mutex;
  std::condition_variable cv;

 private:
  int listener_ = -1;
};

}  // namespace pellium
