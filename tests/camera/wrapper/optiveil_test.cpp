// Optiveil as its callers see it: its decorated exports, and each call against a camera.
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>

#include "camera/wrapper/optiveil.h"
#include "platform/display/test_api.h"
#include "testing/fakecamera/FakeCamera.h"
#include "testing/videowindow/VideoWindow.h"
#include "tests/camera/net/fixture.h"

namespace {

using quorvane_test::kPassword;
using quorvane_test::kUser;

// Checks the library from outside: first the symbols it exports, then its calls against a fake
// camera. The export test compares the demangled names as a whole set, so an extra export fails
// just as a missing one does. The later tests run between OptiveilInit and OptiveilUninit. A login
// yields the handle that showing video and taking a snapshot need, while a rotation takes address
// and account itself and needs no login.
TEST(OptiveilExports, TheFunctionsAndTheClassUnderTheirDecoratedNames) {
  std::set<std::string> defined;
  FILE* nm = popen("nm -D --defined-only -C '" OPTIVEIL_SO "'", "r");
  ASSERT_NE(nm, nullptr);
  char line[512];
  while (fgets(line, sizeof line, nm) != nullptr) {
    std::string l(line);
    while (!l.empty() && l.back() == '\n') l.pop_back();
    // Demangled names contain spaces, so the cut is made after the second space only: "0010 T
    // OptiveilShowVideo(long, HWND__*)" keeps everything from the O on. Constructor variants that
    // demangle alike merge in the set.
    defined.insert(l.substr(l.find(' ', l.find(' ') + 1) + 1));  // after the address and the type
  }
  // Checked before the comparison, so a failed nm is reported as such and not as missing exports.
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(defined,
            (std::set<std::string>{
                "OptiveilInit()", "OptiveilUninit()",
                "OptiveilLogin(long*, char const*, unsigned short, int, char const*, char const*, char const*, "
                "char const*, int)",
                "OptiveilShowVideo(long, HWND__*)", "OptiveilCapJpeg(long, int, int, char const*)",
                "OptiveilRotation(char const*, unsigned short, char const*, char const*, char const*, int, int, char "
                "const*, unsigned char, int, void*)",
                "COptiveil::COptiveil()", "COptiveil::operator=(COptiveil const&)",
                "COptiveil::operator=(COptiveil&&)"}));
  COptiveil a, b;
  EXPECT_EQ(&(a = b), &a);
  EXPECT_EQ(&(a = std::move(b)), &a);
}

class OptiveilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OptiveilInit());
    cam_.SetAccount(kUser, kPassword);
  }
  void TearDown() override { EXPECT_EQ(OptiveilUninit(), 0); }
  // Pulls the movement commands out of the camera's request log, skipping requests without one.
  // The searched key with its quotes and colon is 12 characters long, so the value starts at at +
  // 12 and runs to the next quote. The log is never cleared here, so results add up over a test.
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& r : cam_.Requests()) {
      const size_t at = r.body.find("\"szPtzCmd\":\"");
      if (at != std::string::npos) out.push_back(r.body.substr(at + 12, r.body.find('"', at + 12) - at - 12));
    }
    return out;
  }
  int Rotate(const char* command, uint16_t port) {
    return OptiveilRotation("127.0.0.1", port, kUser, kPassword, nullptr, 500, 0, command, 40, 0, nullptr);
  }

  testing_support::TempDir dir_;
  fakecamera::FakeCamera cam_;
};

TEST_F(OptiveilTest, RotationTurnsLeftAndRightByOneStep) {
  EXPECT_EQ(Rotate("right_start", cam_.port()), 0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"right_start", "right_stop"}));
  EXPECT_EQ(Rotate("left_start", cam_.port()), 0);
  EXPECT_EQ(Rotate("up_start", cam_.port()), 0);
  // Left and right are each followed by their stop, but up sends its start alone.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"right_start", "right_stop", "left_start", "left_stop", "up_start"}));
  // The camera is destroyed at the end of the inner scope, which leaves a port where it no longer
  // listens.
  uint16_t gone_port;
  { fakecamera::FakeCamera gone; gone_port = gone.port(); }
  EXPECT_EQ(Rotate("right_start", gone_port), 0) << "an unreachable camera is not told";
}

TEST_F(OptiveilTest, LoginShowsTheFirstVideoStream) {
  // Audio comes first, so the video has to be found by its kind and not taken from index 0.
  cam_.SetLive("live", quorvane_test::QuadsMedia(dir_, 2, /*audio_first=*/true));
  long h = 0;
  ASSERT_EQ(OptiveilLogin(&h, "127.0.0.1", cam_.port(), 0, kUser, kPassword, nullptr, "live", 3000), 0);
  HWND win = videowindow::VideoWindow(320, 240);
  EXPECT_EQ(OptiveilShowVideo(h, win), 0);
  std::string seen;
  EXPECT_TRUE(display::test::PumpUntil([&] { return videowindow::ShowsQuads(win, mediapeer::kQuadsA, &seen); }))
      << seen;
  const std::string jpeg = dir_.file("snap.jpg");
  EXPECT_EQ(OptiveilCapJpeg(h, 1, 80, jpeg.c_str()), 0);
  // A JPEG file begins with the bytes FF D8.
  EXPECT_EQ(testing_support::ReadFile(jpeg).substr(0, 2), "\xff\xd8");
  EXPECT_NE(OptiveilLogin(&h, "127.0.0.1", cam_.port(), 0, kUser, "wrong", nullptr, "live", 3000), 0);
}

TEST_F(OptiveilTest, ShowingAStreamWithoutVideoOnlyStartsIt) {
  fakecamera::Media sound;
  sound.tracks.push_back({2, 3, 0, 0, 0, 8000, 1, 64000});
  // 50 frames spaced 40 ms apart fill the 2000 ms duration; the last is stamped 1960.
  for (uint32_t i = 0; i < 50; ++i) sound.frames.push_back({0, 2, 3, i * 40, std::string(320, '\xff')});
  sound.duration_ms = 2000;
  cam_.SetLive("sound", sound);
  long h = 0;
  ASSERT_EQ(OptiveilLogin(&h, "127.0.0.1", cam_.port(), 0, kUser, kPassword, nullptr, "sound", 3000), 0);
  EXPECT_EQ(OptiveilShowVideo(h, videowindow::VideoWindow(160, 120)), 0);
  EXPECT_TRUE(cam_.WaitFor([&] { return cam_.Count(5) == 1; }, 5000)) << "the stream was started";
  EXPECT_EQ(OptiveilCapJpeg(h, 0, 80, dir_.file("none.jpg").c_str()), -1) << "no window, no channel";
}

}  // namespace
