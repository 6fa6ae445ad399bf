#include "platform/media/clock.h"

#include <algorithm>
#include <chrono>

namespace media {

namespace {

class MonotonicClock : public Clock {
 public:
  int64_t NowUs() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

bool Clock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t untilUs,
                      const std::function<bool()>& pred) const {
  if (Manual()) {
    cv.wait(lock, [&] { return pred() || NowUs() >= untilUs; });
    return pred();
  }
  auto deadline = std::chrono::steady_clock::time_point(std::chrono::microseconds(untilUs));
  return cv.wait_until(lock, deadline, pred);
}

std::shared_ptr<Clock> SystemClock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<MonotonicClock>();
  return clock;
}

int64_t ManualClock::NowUs() const { return now_.load(); }

void ManualClock::Attach(std::mutex* mu, std::condition_variable* cv) {
  std::lock_guard<std::mutex> lock(mu_);
  waiters_.push_back({mu, cv});
}

void ManualClock::Detach(std::condition_variable* cv) {
  std::lock_guard<std::mutex> lock(mu_);
  waiters_.erase(std::remove_if(waiters_.begin(), waiters_.end(), [cv](const Waiter& w) { return w.cv == cv; }),
                 waiters_.end());
}

void ManualClock::Advance(int64_t us) {
  // The registry lock is held while waking so a waiter cannot detach (and go away) meanwhile;
  // waiters never take it while holding their own mutex. Taking each waiter's mutex before
  // the notification makes sure a waiter that read the old time is already asleep on its cv.
  std::lock_guard<std::mutex> lock(mu_);
  now_ += std::max<int64_t>(us, 0);
  for (const Waiter& w : waiters_) {
    { std::lock_guard<std::mutex> wl(*w.mu); }
    w.cv->notify_all();
  }
}

}  // namespace media
