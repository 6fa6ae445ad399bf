// A pace clock for channel tests that moves only when the test moves it: a channel's waits
// block until the test advances the clock past their end, and the test sees each wait begin.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "camera/playback/channel/pace_clock.h"

namespace vidrosa_test {

class ManualClock : public vidrosa::PaceClock {
 public:
  uint32_t Now() override {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
  }

  void Wait(int ms, const std::function<bool()>& done) override {
    std::unique_lock<std::mutex> lock(mu_);
    const uint32_t until = now_ + static_cast<uint32_t>(ms);
    auto it = waits_.insert(until);
    changed_.notify_all();
    while (static_cast<int32_t>(now_ - until) < 0) {
      lock.unlock();
      const bool over = done && done();
      lock.lock();
      if (over) break;
      // `done` may turn true without the clock moving: asked again every millisecond.
      changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
    waits_.erase(it);
    changed_.notify_all();
  }

  // The end of the earliest wait in progress that ends after now, once there is one (a test
  // failure after 20 s).
  uint32_t NextWaitEnd() {
    std::unique_lock<std::mutex> lock(mu_);
    uint32_t end = now_;
    auto pending = [&] {
      for (uint32_t w : waits_) {
        if (static_cast<int32_t>(w - now_) > 0) return end = w, true;
      }
      return false;
    };
    if (!changed_.wait_for(lock, std::chrono::seconds(20), pending)) ADD_FAILURE() << "no wait began on the clock";
    return end;
  }

  // Moves the clock to the end of the earliest wait that ends after now; false when no wait
  // is in progress.
  bool AdvancePending() {
    std::lock_guard<std::mutex> lock(mu_);
    for (uint32_t w : waits_) {
      if (static_cast<int32_t>(w - now_) > 0) {
        now_ = w;
        changed_.notify_all();
        return true;
      }
    }
    return false;
  }

  void AdvanceTo(uint32_t t) {
    std::lock_guard<std::mutex> lock(mu_);
    if (static_cast<int32_t>(t - now_) > 0) now_ = t;
    changed_.notify_all();
  }
  void Advance(uint32_t ms) { AdvanceTo(Now() + ms); }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  uint32_t now_ = 1000;
  std::multiset<uint32_t> waits_;
};

}  // namespace vidrosa_test
