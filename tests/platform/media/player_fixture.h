// What the player tests share: a recorder of a player's events, a window with a video surface,
// and the colours of the clip's quarters in the window's picture.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "platform/media/player.h"
#include "testing/mediapeer/Clips.h"
#include "testing/videowindow/VideoWindow.h"

namespace mediatest {

// Records what a player reports; waits on it without sleeping.
class Recorder {
 public:
  media::PlayerEvents Events();
  // Waits until pred() (called under the lock) holds; false after ms of real time.
  bool Wait(const std::function<bool()>& pred, int ms = 15000);
  bool WaitPosition(int64_t ms, int timeoutMs = 15000) {
    return Wait([&] { return !pictures.empty() && pictures.back() >= ms; }, timeoutMs);
  }

  struct Seen {
    int firsts = 0, width = 0, height = 0, ended = 0;
    std::vector<media::PlayerError> errors;
    std::vector<int64_t> pictures;  // positions of the pictures shown
  };
  // A copy of what was recorded, taken under the lock (the player's thread adds to it).
  Seen Now() {
    std::lock_guard<std::mutex> lock(mu);
    return Seen{firsts, width, height, ended, errors, pictures};
  }

  std::mutex mu;
  std::condition_variable cv;
  int firsts = 0, width = 0, height = 0, ended = 0;
  std::vector<media::PlayerError> errors;
  std::vector<int64_t> pictures;  // positions of the pictures shown
};

using videowindow::ShowsQuads;
using videowindow::VideoWindow;

}  // namespace mediatest
