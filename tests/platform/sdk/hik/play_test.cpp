/*
 * Plays live views and recordings of the simulated devices and checks what reaches the window, the
 * data callback and the exception callback. Short clips are made once for the suite, each showing
 * quads A or B, and Devices() gives them to the devices as live video and as two recordings that
 * follow each other. The quads seen in a window therefore tell which clip is being drawn.
 * Pictures, data and messages arrive in their own time, so the tests wait for them with a time
 * limit. A handle comes from a play call, is steered or watched, and is given back by its stop
 * call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/video.h"
#include "platform/sdk/hik/PlayM4.h"
#include "platform/win32/window.h"
#include "testing/mediapeer/Clips.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"
#include "testing/videowindow/VideoWindow.h"
#include "tests/platform/sdk/hik/hik_fixture.h"

namespace {

using namespace hiktest;
using videowindow::ShowsQuads;

// Exception messages, waited for without sleeping.
struct Messages {
  // Guards seen, which the SDK's callback fills while the test reads it.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<DWORD, LONG>> seen;  // type, handle
  static void Callback(DWORD type, LONG, LONG handle, void* user) {
    auto* self = static_cast<Messages*>(user);
    std::lock_guard<std::mutex> lock(self->mu);
    self->seen.emplace_back(type, handle);
    self->cv.notify_all();
  }
  // The list is searched before the first wait and nothing is taken out of it, so a message that
  // came before the call counts too. A second wait for the same type and handle returns at once.
  // Gives false after ten seconds.
  bool Await(DWORD type, LONG handle) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& m : seen) {
        if (m.first == type && m.second == handle) return true;
      }
      return false;
    });
  }
};

class PlayTest : public HikTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    mediapeer::Clip live;
    live.seconds = 1;
    live.quads = mediapeer::kQuadsA;
    mediapeer::Clip recorded;
    recorded.seconds = 4;
    recorded.quads = mediapeer::kQuadsB;
    // The chain stops at the first clip that cannot be made and leaves made_ false, which SetUp
    // then reports for each test.
    made_ = mediapeer::MakeClip(live, dir_->file("live.ts")) && mediapeer::MakeClip(recorded, dir_->file("b.ts")) &&
            mediapeer::MakeClip([&] {
              // The same four seconds as b.ts with the other quads, so the two recordings differ
              // in their picture and not in their length.
              mediapeer::Clip a = recorded;
              a.quads = mediapeer::kQuadsA;
              return a;
            }(), dir_->file("a.ts"));
  }
  static void TearDownTestSuite() { delete dir_; }
  // The clips are checked first because HikTest::SetUp calls Devices(), which hands out their
  // paths. The callback is set after it, once the SDK has been started.
  void SetUp() override {
    ASSERT_TRUE(made_) << "the ffmpeg tool could not make the clips";
    HikTest::SetUp();
    ASSERT_TRUE(NET_DVR_SetExceptionCallBack_V30(0, nullptr, &Messages::Callback, &messages_));
  }
  // The base class shuts the SDK down first, so the players are gone before the windows they draw
  // into are destroyed.
  void TearDown() override {
    HikTest::TearDown();
    for (HWND top : tops_) DestroyWindow(top);
  }
  // A video window whose top-level window goes at the end of the test, after the players.
  HWND VideoWindow(int width, int height) {
    HWND video = videowindow::VideoWindow(width, height);
    tops_.push_back(GetParent(video));
    return video;
  }
  std::vector<devsim::Device> Devices() override {
    devsim::Device d = Recorder();
    // channels[0] is channel 33, the first number in Recorder().
    d.channels[0].video = dir_->file("live.ts");
    devsim::Recording first;
    first.channel = 33;
    first.file = "ch33_080000";
    first.start = At("2024-03-04 08:00:00");
    first.end = At("2024-03-04 08:00:04");
    first.media = dir_->file("b.ts");
    devsim::Recording second = first;
    second.file = "ch33_080004";
    // The second recording begins at the very second the first one ends, so a playback from
    // 08:00:02 to 08:00:06 crosses from one to the other without a gap.
    second.start = first.end;
    second.end = At("2024-03-04 08:00:08");
    second.media = dir_->file("a.ts");
    d.recordings = {first, second};
    devsim::Device camera = Camera();
    camera.channels[0].video = dir_->file("live.ts");
    return {d, camera};
  }

  DWORD Control(LONG handle, DWORD code, DWORD in = 0) {
    // A value no test expects: a command that succeeds without writing its answer cannot pass for
    // position 0 or time 0.
    DWORD out = 0xdeadbeef;
    EXPECT_TRUE(NET_DVR_PlayBackControl(handle, code, in, &out)) << code << " " << NET_DVR_GetLastError();
    return out;
  }
  // Polls for up to ten seconds, since the picture comes some time after the play call. On failure
  // it reports what the last look at the window found.
  bool Shows(HWND w, const mediapeer::Quads& q) {
    std::string seen;
    const bool ok = mediapeer::WaitFor([&] { return ShowsQuads(w, q, &seen); }, 10000);
    if (!ok) ADD_FAILURE() << "the window shows " << seen;
    return ok;
  }

  std::vector<HWND> tops_;
  // Static because the clips are made once and shared by the tests of the suite.
  static testing_support::TempDir* dir_;
  static bool made_;
  Messages messages_;
};
testing_support::TempDir* PlayTest::dir_ = nullptr;
bool PlayTest::made_ = false;

NET_DVR_PREVIEWINFO Preview(LONG channel, HWND window, BOOL blocked) {
  // The fields not set here stay zero.
  NET_DVR_PREVIEWINFO p{};
  p.lChannel = channel;
  p.hPlayWnd = window;
  p.bBlocked = blocked;
  return p;
}

TEST_F(PlayTest, LiveViewDrawsTheChannelIntoTheWindowAndCapturesIt) {
  HWND window = VideoWindow(160, 120);
  NET_DVR_PREVIEWINFO preview = Preview(33, window, TRUE);
  const LONG play = NET_DVR_RealPlay_V40(login_, &preview, nullptr, nullptr);
  ASSERT_GE(play, 0) << NET_DVR_GetLastError();
  EXPECT_TRUE(Shows(window, mediapeer::kQuadsA));

  const int port = NET_DVR_GetRealPlayerIndex(play);
  ASSERT_GE(port, 0);
  EXPECT_TRUE(PlayM4_RenderPrivateData(port, PLAYM4_RENDER_ADD_POS, FALSE));
  // A port number that belongs to no player is refused, so the success above is not given to just
  // any number.
  EXPECT_FALSE(PlayM4_RenderPrivateData(port + 1000, PLAYM4_RENDER_ADD_POS, FALSE));
  EXPECT_TRUE(NET_DVR_Volume(play, 50));
  EXPECT_TRUE(NET_DVR_Volume(play, 0));

  testing_support::TempDir out;
  // The picture format follows the file name: .png gives a PNG file and .bmp a bitmap, as the
  // first bytes of each show.
  ASSERT_TRUE(NET_DVR_CapturePicture(play, out.file("shot.png").c_str())) << NET_DVR_GetLastError();
  // The first byte of a PNG file is not a letter, so the comparison starts at the second.
  EXPECT_EQ(testing_support::ReadFile(out.file("shot.png")).substr(1, 3), "PNG");
  ASSERT_TRUE(NET_DVR_CapturePicture(play, out.file("shot.bmp").c_str()));
  EXPECT_EQ(testing_support::ReadFile(out.file("shot.bmp")).substr(0, 2), "BM");

  ASSERT_TRUE(NET_DVR_StopRealPlay(play));
  // Either the window has no surface left or the surface holds no frame. Both mean that the
  // player's last picture is gone.
  auto surface = display::FindVideoSurface(window);
  EXPECT_TRUE(!surface || !surface->Latest());  // the window shows its own painting again
  EXPECT_FALSE(NET_DVR_StopRealPlay(play));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_INVALID_HANDLE);
  // The player port ends with its live view, so the number that worked above is now refused.
  EXPECT_FALSE(PlayM4_RenderPrivateData(port, PLAYM4_RENDER_ADD_POS, FALSE));

  // Channel 99 is not on the recorder and gives a channel error. Channel 34 is there but cannot be
  // reached, and gives a connection error instead.
  preview = Preview(99, window, TRUE);
  EXPECT_EQ(NET_DVR_RealPlay_V40(login_, &preview, nullptr, nullptr), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_CHANNEL_ERROR);
  preview = Preview(34, window, TRUE);  // offline
  EXPECT_EQ(NET_DVR_RealPlay_V40(login_, &preview, nullptr, nullptr), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NETWORK_FAIL_CONNECT);
}

TEST_F(PlayTest, LiveDataIsTheStreamsHeadThenItsBytesOverAndOver) {
  // This second login overwrites the recorder's data in info_, and the start channel below is read
  // from the camera's. The clean-up in TearDown releases the login.
  const LONG camera = NET_DVR_Login_V30(kCamera, kPort, "admin", "cam", &info_);
  ASSERT_GE(camera, 0);
  EXPECT_EQ(info_.byStartChan, 1);
  struct Data {
    std::mutex mu;
    std::vector<DWORD> types;
    std::string bytes;
  } data;
  NET_DVR_PREVIEWINFO preview = Preview(info_.byStartChan, nullptr, FALSE);  // data only, not blocked
  const LONG play = NET_DVR_RealPlay_V40(
      camera, &preview,
      [](LONG, DWORD type, BYTE* buffer, DWORD size, void* user) {
        // The lambda captures nothing, as it must to be passed as a plain function pointer, so its
        // data comes in through the user pointer.
        auto* d = static_cast<Data*>(user);
        std::lock_guard<std::mutex> lock(d->mu);
        d->types.push_back(type);
        d->bytes.append(reinterpret_cast<const char*>(buffer), size);
      },
      &data);
  ASSERT_GE(play, 0) << NET_DVR_GetLastError();
  const std::string file = testing_support::ReadFile(dir_->file("live.ts"));
  // The one-second clip plays again and again: more bytes arrive than it holds.
  ASSERT_TRUE(mediapeer::WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(data.mu);
        // The 1000 bytes beyond the file are what the comparison with the second pass needs below.
        return data.bytes.size() > file.size() + 1000;
      },
      10000));
  // The callback writes into data, which lives in this function, so the view has to be stopped
  // before the test returns.
  EXPECT_TRUE(NET_DVR_StopRealPlay(play));  // the callback is not called any more
  std::lock_guard<std::mutex> lock(data.mu);
  EXPECT_EQ(data.types.front(), NET_DVR_SYSHEAD);
  // The head is sent once, and its bytes are collected together with the rest. They are thus the
  // first bytes of the file, and the second pass brings them again as ordinary data.
  EXPECT_EQ(std::count(data.types.begin(), data.types.end(), NET_DVR_SYSHEAD), 1);
  EXPECT_TRUE(data.bytes.compare(0, file.size(), file) == 0) << "the first pass is not the file";
  EXPECT_TRUE(data.bytes.compare(file.size(), 1000, file, 0, 1000) == 0) << "the second pass is not the file";
}

TEST_F(PlayTest, ALiveViewFollowsItsConnectionDownAndUp) {
  // Set before the connection is dropped, with a short interval so that the test does not wait
  // long for the reconnection.
  ASSERT_TRUE(NET_DVR_SetReconnect(20, TRUE));
  HWND window = VideoWindow(160, 120);
  NET_DVR_PREVIEWINFO preview = Preview(33, window, TRUE);
  const LONG play = NET_DVR_RealPlay_V40(login_, &preview, nullptr, nullptr);
  ASSERT_GE(play, 0);
  ASSERT_TRUE(Shows(window, mediapeer::kQuadsA));

  ASSERT_TRUE(devsim::Network::Get().Drop(kRecorder, kPort));
  // The loss of the login's connection belongs to no play handle, so its message carries -1. The
  // messages about the view carry the view's own handle.
  ASSERT_TRUE(messages_.Await(EXCEPTION_EXCHANGE, -1));
  ASSERT_TRUE(messages_.Await(EXCEPTION_PREVIEW, play));
  ASSERT_TRUE(messages_.Await(PREVIEW_RECONNECTSUCCESS, play));
  // The handle from before the drop goes on serving the same window, with no new play call.
  EXPECT_TRUE(Shows(window, mediapeer::kQuadsA));
  EXPECT_TRUE(NET_DVR_StopRealPlay(play));
}

TEST_F(PlayTest, PlaybackByNameIsControlledAndEnds) {
  HWND window = VideoWindow(160, 120);
  const LONG play = NET_DVR_PlayBackByName(login_, "ch33_080000", window);
  ASSERT_GE(play, 0) << NET_DVR_GetLastError();
  EXPECT_EQ(Control(play, NET_DVR_GETTOTALTIME), 4u);  // known before the start
  EXPECT_EQ(Control(play, NET_DVR_PLAYGETPOS), 0u);
  // A playback that has been opened but not started cannot be paused. The call is made directly
  // because Control expects success.
  EXPECT_FALSE(NET_DVR_PlayBackControl(play, NET_DVR_PLAYPAUSE, 0, nullptr));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ORDER_ERROR);
  EXPECT_GE(NET_DVR_GetPlayBackPlayerIndex(play), 0);

  ASSERT_TRUE(NET_DVR_PlayBackControl_V40(play, NET_DVR_PLAYSTART, nullptr, 0, nullptr, nullptr));
  EXPECT_TRUE(Shows(window, mediapeer::kQuadsB));
  Control(play, NET_DVR_PLAYSTARTAUDIO);
  Control(play, NET_DVR_PLAYAUDIOVOLUME, 32750);
  Control(play, NET_DVR_PLAYFAST);
  Control(play, NET_DVR_PLAYSLOW);
  Control(play, NET_DVR_PLAYNORMAL);
  // The playback stays paused until PLAYRESTART below, which holds the position still for the
  // checks in between.
  Control(play, NET_DVR_PLAYPAUSE);
  testing_support::TempDir out;
  ASSERT_TRUE(NET_DVR_PlayBackCaptureFile(play, out.file("still.bmp").c_str())) << NET_DVR_GetLastError();
  EXPECT_EQ(testing_support::ReadFile(out.file("still.bmp")).substr(0, 2), "BM");
  EXPECT_TRUE(NET_DVR_RefreshPlay(play));

  // Positions are percentages: 50 of the four seconds is second 2. Being paused, the playback
  // still reports exactly 50 after the wait for its time.
  Control(play, NET_DVR_PLAYSETPOS, 50);
  EXPECT_TRUE(mediapeer::WaitFor([&] { return Control(play, NET_DVR_PLAYGETTIME) == 2; }, 5000));
  EXPECT_EQ(Control(play, NET_DVR_PLAYGETPOS), 50u);
  Control(play, NET_DVR_PLAYRESTART);
  // Faster play brings the end sooner, where the position is 100 and the time equals the total of
  // 4.
  Control(play, NET_DVR_PLAYFAST);
  EXPECT_TRUE(mediapeer::WaitFor([&] { return Control(play, NET_DVR_PLAYGETPOS) == 100; }, 10000));
  EXPECT_EQ(Control(play, NET_DVR_PLAYGETTIME), 4u);
  // Positions run from 0 to 100, so 101 is refused.
  EXPECT_FALSE(NET_DVR_PlayBackControl(play, NET_DVR_PLAYSETPOS, 101, nullptr));

  EXPECT_TRUE(NET_DVR_StopPlayBack(play));
  EXPECT_FALSE(NET_DVR_PlayBackControl(play, NET_DVR_PLAYGETPOS, 0, nullptr));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_INVALID_HANDLE);
  // A name the recorder does not have fails at the opening, and no handle is given.
  EXPECT_EQ(NET_DVR_PlayBackByName(login_, "no-such-file", window), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_RECORD_NOFIND);
}

TEST_F(PlayTest, PlaybackByTimeRunsThroughTheRecordingsInTheTime) {
  HWND window = VideoWindow(160, 120);
  // 08:00:02 to 08:00:06: the second half of the first recording, the first half of the second.
  NET_DVR_TIME from{2024, 3, 4, 8, 0, 2}, to{2024, 3, 4, 8, 0, 6};
  const LONG play = NET_DVR_PlayBackByTime(login_, 33, &from, &to, window);
  ASSERT_GE(play, 0) << NET_DVR_GetLastError();
  // Two seconds from each recording. The total is the length of the time asked for, not the eight
  // seconds both recordings hold together.
  EXPECT_EQ(Control(play, NET_DVR_GETTOTALTIME), 4u);
  Control(play, NET_DVR_PLAYSTART);
  EXPECT_TRUE(Shows(window, mediapeer::kQuadsB));
  Control(play, NET_DVR_PLAYFAST);  // four times as fast, through both parts
  Control(play, NET_DVR_PLAYFAST);
  // Time counts from the start of the requested range: 2 stands for 08:00:04, where the second
  // recording begins and the window changes from quads B to quads A.
  EXPECT_TRUE(mediapeer::WaitFor([&] { return Control(play, NET_DVR_PLAYGETTIME) >= 2; }, 10000));
  EXPECT_TRUE(Shows(window, mediapeer::kQuadsA));  // the second recording
  EXPECT_TRUE(mediapeer::WaitFor([&] { return Control(play, NET_DVR_PLAYGETPOS) == 100; }, 10000));

  // Placed back into the first recording, an ended playback plays from there.
  Control(play, NET_DVR_PLAYSETPOS, 25);
  // The playback runs again at once, so the position may already have passed 25. What can be
  // relied on is that it is below the end.
  EXPECT_LT(Control(play, NET_DVR_PLAYGETPOS), 100u);
  EXPECT_TRUE(Shows(window, mediapeer::kQuadsB));
  EXPECT_TRUE(NET_DVR_StopPlayBack(play));

  // No recording touches the hour from 09:00 to 10:00, so the playback fails when it is opened and
  // not when it is started.
  NET_DVR_TIME late{2024, 3, 4, 9, 0, 0}, later{2024, 3, 4, 10, 0, 0};
  EXPECT_EQ(NET_DVR_PlayBackByTime(login_, 33, &late, &later, window), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_RECORD_NOFIND);
}

TEST_F(PlayTest, APlaybackBreaksOffWithItsConnection) {
  HWND window = VideoWindow(160, 120);
  const LONG play = NET_DVR_PlayBackByName(login_, "ch33_080004", window);
  ASSERT_GE(play, 0);
  Control(play, NET_DVR_PLAYSTART);
  ASSERT_TRUE(Shows(window, mediapeer::kQuadsA));
  ASSERT_TRUE(devsim::Network::Get().Drop(kRecorder, kPort));
  ASSERT_TRUE(messages_.Await(EXCEPTION_PLAYBACK, play));
  DWORD out = 0;
  // The handle outlives its connection: the error names the network and not an invalid handle, and
  // StopPlayBack still has to release it.
  EXPECT_FALSE(NET_DVR_PlayBackControl(play, NET_DVR_PLAYGETTIME, 0, &out));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NETWORK_EXCEPTION);
  EXPECT_TRUE(NET_DVR_StopPlayBack(play));
}

}  // namespace
