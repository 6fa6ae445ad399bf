/*
 * Tests downloading recordings from a simulated recorder to local files, by file name and by time
 * span. One short video is encoded for the whole suite and serves as the content of two adjoining
 * recordings, so results can be compared with it byte by byte. A transfer is opened, started,
 * polled for its position and then stopped, and the tests check each of these stages, the errors
 * for bad requests and what happens when the connection drops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"
#include "tests/platform/sdk/hik/hik_fixture.h"

namespace {

using namespace hiktest;

// Four seconds of MPEG-TS video, made with the ffmpeg tool.
bool MakeRecordingMedia(const std::string& path) {
  // The path stands inside single quotes in a shell command, so it must not contain one itself.
  // The tool's messages go to a log beside the video, which SetUp shows when encoding failed.
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 "
      "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -f mpegts '" + path + "' >'" + path + ".log' 2>&1";
  return std::system(cmd.c_str()) == 0;
}

class DownloadTest : public HikTest {
 protected:
  // Runs once, because encoding is slow. The outcome is only stored here; SetUp asserts it, so
  // each test reports the failure with the log.
  static void SetUpTestSuite() {
    media_dir_ = new testing_support::TempDir();
    media_ = media_dir_->file("rec.ts");
    made_ = MakeRecordingMedia(media_);
  }
  static void TearDownTestSuite() { delete media_dir_; }
  void SetUp() override {
    ASSERT_TRUE(made_) << testing_support::ReadFile(media_ + ".log");
    HikTest::SetUp();
  }
  std::vector<devsim::Device> Devices() override {
    devsim::Device d = Recorder();
    // Gives two recordings of ten seconds that meet at 08:00:10. Both use the same media, which
    // plays for only four seconds, so positions in time map to a share of the bytes and not to the
    // video's own clock.
    for (const char* at : {"2024-03-04 08:00:00", "2024-03-04 08:00:10"}) {
      devsim::Recording r;
      r.channel = 33;
      r.file = std::string("ch33_") + at;
      r.start = At(at);
      r.end = devsim::FromSeconds(devsim::ToSeconds(r.start) + 10);
      r.media = media_;
      d.recordings.push_back(r);
    }
    return {d};
  }

  // Runs a transfer to its end and gives every position seen.
  std::vector<int> Run(LONG handle) {
    std::vector<int> seen;
    EXPECT_TRUE(NET_DVR_PlayBackControl(handle, NET_DVR_PLAYSTART, 0, nullptr)) << NET_DVR_GetLastError();
    EXPECT_TRUE(mediapeer::WaitFor(
        [&] {
          const int pos = NET_DVR_GetDownloadPos(handle);
          // Keeps a position only when it differs from the last one, so the list has no equal
          // neighbours. A negative position also ends the wait, so a broken transfer does not run
          // to the time limit.
          if (seen.empty() || seen.back() != pos) seen.push_back(pos);
          return pos == 100 || pos < 0;
        },
        10000));
    return seen;
  }

  testing_support::TempDir dir_;
  static testing_support::TempDir* media_dir_;
  static std::string media_;
  static bool made_;
};
testing_support::TempDir* DownloadTest::media_dir_ = nullptr;
std::string DownloadTest::media_;
bool DownloadTest::made_ = false;

TEST_F(DownloadTest, ByNameWritesTheRecordingWithAGrowingPosition) {
  const std::string local = dir_.file("out.mp4");
  const LONG handle = NET_DVR_GetFileByName(login_, "ch33_2024-03-04 08:00:00", local.c_str());
  ASSERT_GE(handle, 0) << NET_DVR_GetLastError();
  EXPECT_EQ(NET_DVR_GetDownloadPos(handle), 0);  // not started
  const std::vector<int> seen = Run(handle);
  // Three different values need at least one between the start and 100, which shows that the
  // position moves during the transfer and does not simply jump to the end.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.back(), 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_EQ(testing_support::ReadFile(local), testing_support::ReadFile(media_));
  EXPECT_FALSE(NET_DVR_PlayBackControl(handle, NET_DVR_PLAYSTART, 0, nullptr));  // started once
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ORDER_ERROR);
  EXPECT_TRUE(NET_DVR_StopGetFile(handle));
  // Stopping gives the handle up, so asking for its position now fails with an invalid handle,
  // even though the transfer had reached 100.
  EXPECT_EQ(NET_DVR_GetDownloadPos(handle), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_INVALID_HANDLE);

  EXPECT_EQ(NET_DVR_GetFileByName(login_, "no-such-file", local.c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_RECORD_NOFIND);
  EXPECT_EQ(NET_DVR_GetFileByName(login_, "ch33_2024-03-04 08:00:00", dir_.file("missing/out.mp4").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_CREATEFILE_ERROR);
}

TEST_F(DownloadTest, ByTimeWritesThePartsOfTheRecordingsInTheTime) {
  // 08:00:05 to 08:00:15: the second half of the first recording and the first half of the second.
  NET_DVR_TIME from{2024, 3, 4, 8, 0, 5}, to{2024, 3, 4, 8, 0, 15};
  const std::string local = dir_.file("time.mp4");
  const LONG handle = NET_DVR_GetFileByTime(login_, 33, &from, &to, local.c_str());
  ASSERT_GE(handle, 0) << NET_DVR_GetLastError();
  EXPECT_EQ(Run(handle).back(), 100);
  const std::string whole = testing_support::ReadFile(media_);
  const std::string part = testing_support::ReadFile(local);
  // Cut at transport packets: from the packet holding the middle of the first, to the packet
  // that ends past the middle of the second.
  const size_t from1 = whole.size() / 2 / 188 * 188;
  const size_t to2 = std::min(whole.size(), (whole.size() / 2 + 187) / 188 * 188);
  ASSERT_EQ(part.size(), whole.size() - from1 + to2);
  EXPECT_EQ(part.substr(0, whole.size() - from1), whole.substr(from1));
  EXPECT_EQ(part.substr(whole.size() - from1), whole.substr(0, to2));

  NET_DVR_TIME empty{2024, 3, 5, 8, 0, 0}, emptyEnd{2024, 3, 5, 9, 0, 0};
  EXPECT_EQ(NET_DVR_GetFileByTime(login_, 33, &empty, &emptyEnd, local.c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_RECORD_NOFIND);
  EXPECT_EQ(NET_DVR_GetFileByTime(login_, 99, &from, &to, local.c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_CHANNEL_ERROR);
  EXPECT_EQ(NET_DVR_GetFileByTime(login_, 33, &to, &from, local.c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);
}

TEST_F(DownloadTest, ADroppedConnectionBreaksTheTransferOff) {
  struct Seen {
    std::vector<std::pair<DWORD, LONG>> messages;
    std::mutex mu;
  } seen;
  ASSERT_TRUE(NET_DVR_SetExceptionCallBack_V30(
      0, nullptr,
      [](DWORD type, LONG, LONG handle, void* user) {
        auto* s = static_cast<Seen*>(user);
        // The message may arrive on another thread while the test is reading the list, so both
        // sides take the lock.
        std::lock_guard<std::mutex> lock(s->mu);
        s->messages.emplace_back(type, handle);
      },
      &seen));
  const LONG handle = NET_DVR_GetFileByName(login_, "ch33_2024-03-04 08:00:10", dir_.file("cut.mp4").c_str());
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(NET_DVR_PlayBackControl(handle, NET_DVR_PLAYSTART, 0, nullptr));
  ASSERT_TRUE(devsim::Network::Get().Drop(kRecorder, kPort));
  // The handle itself is still known, so the error names the network and not an invalid handle as
  // it does after a stop.
  EXPECT_EQ(NET_DVR_GetDownloadPos(handle), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NETWORK_EXCEPTION);
  // The message can come later than the failed position, so it is awaited for up to five seconds
  // and matched by type and handle.
  ASSERT_TRUE(mediapeer::WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(seen.mu);
        for (const auto& m : seen.messages) {
          if (m.first == EXCEPTION_PLAYBACK && m.second == handle) return true;
        }
        return false;
      },
      5000));
  // A transfer that broke off still has to be stopped by the caller, and stopping it succeeds.
  EXPECT_TRUE(NET_DVR_StopGetFile(handle));
}

}  // namespace
