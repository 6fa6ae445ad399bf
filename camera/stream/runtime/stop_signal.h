// A stop request that a worker waits on: the thread that ends the worker calls request(),
// and every wait of the worker (on a condition, a time of the library clock, or a poll
// set holding fd()) ends at once. A worker never sleeps to look at a flag again later.
#pragma once

#include <atomic>
#include <cstdint>

#include "camera/stream/runtime/clock.h"

namespace pellium {

class avm_stop_signal {
 public:
  avm_stop_signal() = default;
  ~avm_stop_signal();
  avm_stop_signal(const avm_stop_signal&) = delete;
  avm_stop_signal& operator=(const avm_stop_signal&) = delete;

  void request();
  // Takes the request back (a worker that is started again).
  void reset();
  bool requested() const { return stop_.load(std::memory_order_acquire); }

  // Waits until the library clock reaches `tick`; true when stopped first.
  bool wait_until(uint32_t tick);
  // Waits ms of the library clock; true when stopped first.
  bool wait_ms(int ms) { return wait_until(avm_tick() + static_cast<uint32_t>(ms > 0 ? ms : 0)); }
  // Waits ms of real time (media pacing); true when stopped first.
  bool wait_real_ms(int ms);
  // Waits until pred() holds after a notify(), or the stop; true when stopped.
  template <typename Pred>
  bool wait_for_change(Pred pred) {
    std::unique_lock<std::mutex> lock(waiter_.mutex);
    waiter_.cv.wait(lock, [&] { return requested() || pred(); });
    return requested();
  }
  // Waits until pred() holds (after a notify()), the stop, or ms of the library clock
  // pass; returns pred().
  template <typename Pred>
  bool wait_for(int ms, Pred pred) {
    std::unique_lock<std::mutex> lock(waiter_.mutex);
    waiter_.wait_for(lock, static_cast<uint32_t>(ms > 0 ? ms : 0), [&] { return requested() || pred(); });
    return pred();
  }
  // Waits until pred() holds after a notify(), whatever the stop.
  template <typename Pred>
  void await(Pred pred) {
    std::unique_lock<std::mutex> lock(waiter_.mutex);
    waiter_.cv.wait(lock, pred);
  }
  // Wakes the waits above after a change their predicate looks at.
  void notify() { waiter_.notify(); }
  // Makes the change under the waits' lock and wakes them (see avm_clock_waiter::change).
  template <typename Change>
  void change(Change c) {
    waiter_.change(c);
  }

  // A descriptor that turns readable once a stop is requested, for poll sets (made on
  // first use; -1 when none could be made).
  int fd();

 private:
  std::atomic<bool> stop_{false};
  avm_clock_waiter waiter_;
  std::atomic<int> fd_{-1};
};

}  // namespace pellium
