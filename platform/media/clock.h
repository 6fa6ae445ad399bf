// The clock that paces pictures and sound: the system's monotonic clock, or a manual clock that
// moves only when a test tells it to.
//
// Threads that wait for a time on a clock wait on their own condition variable. A manual clock
// cannot set a deadline on it, so such threads register the pair with the clock (ClockWaiter)
// and the clock wakes every registered pair whenever it moves.
#pragma once

#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since an arbitrary origin; never goes backwards.
  virtual int64_t NowUs() const = 0;
  // True when the clock moves only by Advance (a manual clock).
  virtual bool Manual() const { return false; }

  // For waiters of a manual clock: wakes cv (after taking mu) each time the clock moves.
  virtual void Attach(std::mutex* /*mu*/, std::condition_variable* /*cv*/) {}
  virtual void Detach(std::condition_variable* /*cv*/) {}

  // Waits on cv (lock held on entry and return) until pred() holds or the clock reaches
  // untilUs. Returns pred(). The caller has attached cv to a manual clock (ClockWaiter).
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t untilUs,
                 const std::function<bool()>& pred) const;
};

// The process's monotonic clock.
std::shared_ptr<Clock> SystemClock();

class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t startUs = 0) : now_(startUs) {}
  int64_t NowUs() const override;
  bool Manual() const override { return true; }
  void Attach(std::mutex* mu, std::condition_variable* cv) override;
  void Detach(std::condition_variable* cv) override;
  // Moves the clock forward and wakes every attached waiter.
  void Advance(int64_t us);

 private:
  struct Waiter {
    std::mutex* mu;
    std::condition_variable* cv;
  };
  std::atomic<int64_t> now_;  // read without a lock: waiters read it holding their own mutex
  std::mutex mu_;             // guards waiters_
  std::vector<Waiter> waiters_;
};

// Attaches a waiter to a clock for the waiter's life. Construct and destroy it without
// holding mu.
class ClockWaiter {
 public:
  ClockWaiter(std::shared_ptr<Clock> clock, std::mutex* mu, std::condition_variable* cv)
      : clock_(std::move(clock)), cv_(cv) {
    clock_->Attach(mu, cv);
  }
  ~ClockWaiter() { clock_->Detach(cv_); }
  ClockWaiter(const ClockWaiter&) = delete;
  ClockWaiter& operator=(const ClockWaiter&) = delete;

 private:
  std::shared_ptr<Clock> clock_;
  std::condition_variable* cv_;
};

}  // namespace media
