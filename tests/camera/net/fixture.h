// A camera of the family on a loopback port serving a clip of four coloured quarters, and a
// record of what a Quorvane stream hands its callbacks.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "camera/net/quorvane.h"
#include "testing/fakecamera/FakeCamera.h"
#include "testing/support/TempDir.h"

namespace quorvane_test {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "Pa55-secret";

// `seconds` of 320 x 240 H.264 at 25 pictures a second with a key frame every second
// (timestamps from 0, 40 ms apart); with `audio`, G.711 mu-law sound as stream 0 ahead of
// the video (stream 1), one 40 ms frame with every picture.
fakecamera::Media QuadsMedia(testing_support::TempDir& dir, int seconds, bool audio_first = false);

struct Seen {
  int32_t stream, media, kind, size;
  uint32_t ts;
  std::chrono::steady_clock::time_point at;
};

// What a stream's data and decoded-picture callbacks were given.
class CallbackLog {
 public:
  void Register(long h);
  std::vector<Seen> Frames();
  std::vector<Seen> Pictures();
  // Waits (up to 10 s) until the frames satisfy the condition.
  bool WaitFrames(const std::function<bool(const std::vector<Seen>&)>& done);

 private:
  static void OnData(long h, const avmc_avframe* f, void* user);
  static void OnPicture(void* channel, int stream, unsigned int ts, const unsigned char*, const unsigned char*,
                        const unsigned char*, int, int, int, int, void* user);
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Seen> frames_, pictures_;
};

// The lines ffprobe prints for the file with these options (its exit code in *status).
std::vector<std::string> Probe(const std::string& path, const std::string& options, int* status);

class QuorvaneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  int OpenLive(long* h, const char* name = "live");

  testing_support::TempDir dir_;
  fakecamera::FakeCamera cam_;
  // Outlives the streams a test leaves to the clean-up.
  CallbackLog log_;
};

}  // namespace quorvane_test
