/*
 * Turns a player's callbacks into state a test can wait on: each one changes the recorder's fields
 * under its mutex, then wakes the waiters.
 */
#include "tests/platform/media/player_fixture.h"

#include <chrono>
#include <cstdio>

namespace mediatest {

// The callbacks capture this, so the recorder must outlive every call to them.
media::PlayerEvents Recorder::Events() {
  media::PlayerEvents e;
  e.firstPicture = [this](int w, int h) {
    std::lock_guard<std::mutex> lock(mu);
    ++firsts;
    width = w;
    height = h;
    cv.notify_all();
  };
  e.failed = [this](media::PlayerError err) {
    std::lock_guard<std::mutex> lock(mu);
    errors.push_back(err);
    cv.notify_all();
  };
  e.ended = [this] {
    std::lock_guard<std::mutex> lock(mu);
    ++ended;
    cv.notify_all();
  };
  e.picture = [this](int64_t ms) {
    std::lock_guard<std::mutex> lock(mu);
    pictures.push_back(ms);
    cv.notify_all();
  };
  return e;
}

bool Recorder::Wait(const std::function<bool()>& pred, int ms) {
  std::unique_lock<std::mutex> lock(mu);
  // pred is tested before sleeping, so an earlier event still counts.
  return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

}  // namespace mediatest
