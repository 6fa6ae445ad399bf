// A pace clock for channel tests that moves only when the test moves it: a channel's waits
// block until the test advances the clock past their end, and the test sees each wait begin.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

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
    auto it = waits_.insert(waits_.end(), Pending{until, false});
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

  // The end of the next wait that ends after now and was not told before, once there is one
  // (a test failure after 20 s).
  uint32_t NextWaitEnd() {
    std::unique_lock<std::mutex> lock(mu_);
    Pending* next = nullptr;
    auto found = [&] {
      for (Pending& w : waits_) {
        if (!w.told && static_cast<int32_t>(w.end - now_) > 0) return next = &w, true;
      }
      return false;
    };
    if (!changed_.wait_for(lock, std::chrono::seconds(20), found)) {
      ADD_FAILURE() << "no wait began on the clock";
      return now_;
    }
    next->told = true;
    return next->end;
  }

  // Whether a wait ending at `end` is still in progress.
  bool InProgress(uint32_t end) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const Pending& w : waits_)
      if (w.end == end) return true;
    return false;
  }

  // Moves the clock to the end of the earliest wait that ends after now; false when no wait
  // is in progress.
  bool AdvancePending() {
    std::lock_guard<std::mutex> lock(mu_);
    for (const Pending& w : waits_) {
      if (static_cast<int32_t>(w.end - now_) > 0) {
        now_ = w.end;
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
  struct Pending {
    uint32_t end;
    bool told;
  };
  std::list<Pending> waits_;
};

}  // namespace vidrosa_test
