// Live view, playback by time and downloads of the Dahua stand-in with real media: clips of
// coloured quarters made by the ffmpeg tool, shown in windows of the headless display, and
// written to files.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/devsim/network.h"
#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/win32/library.h"
#include "testing/mediapeer/Clips.h"
#include "testing/support/TempDir.h"
#include "tests/platform/media/player_fixture.h"
#include "tests/platform/sdk/dahua/dahua_fixture.h"

namespace {

using dahuatest::At;
using dahuatest::kAddress;
using dahuatest::kPort;
using devsim::Network;

// What the position and progress callbacks saw, with their threads.
struct Reports {
  // Guards reports and dataBytes: callbacks write them on SDK threads while the test reads them.
  std::mutex mu;
  std::condition_variable cv;
  // The plain position callback knows neither file nor index and leaves them as an empty name and
  // -1.
  struct Report {
    LLONG handle;
    DWORD total;
    DWORD done;
    int index;
    std::string file;
    std::thread::id thread;
  };
  std::vector<Report> reports;
  int64_t dataBytes = 0;

  // Looks at the newest report only, so DH_PLAY_END counts while nothing follows it. Gives false
  // after 20 seconds, also when no report came at all.
  bool WaitForEnd() {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20),
                       [&] { return !reports.empty() && reports.back().done == DH_PLAY_END; });
  }
  template <typename Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return pred(reports); });
  }
  // The thread is taken here and not from the caller's value, because Add runs on the thread the
  // SDK chose for the callback.
  void Add(Report r) {
    std::lock_guard<std::mutex> lock(mu);
    r.thread = std::this_thread::get_id();
    reports.push_back(r);
    cv.notify_all();
  }
};

// The user value is the address of a Reports, which has to outlive every callback of the handle it
// was given with.
void OnPosition(LLONG handle, DWORD total, DWORD done, LDWORD user) {
  reinterpret_cast<Reports*>(user)->Add({handle, total, done, -1, "", {}});
}

void OnTimePosition(LLONG handle, DWORD total, DWORD done, int index, NET_RECORDFILE_INFO file, LDWORD user) {
  reinterpret_cast<Reports*>(user)->Add({handle, total, done, index, file.filename, {}});
}

// Adds up only the data of type 0; other types are accepted but not counted.
int OnData(LLONG, DWORD type, BYTE*, DWORD size, LDWORD user) {
  auto* r = reinterpret_cast<Reports*>(user);
  std::lock_guard<std::mutex> lock(r->mu);
  if (type == 0) r->dataBytes += size;
  return 1;
}

// The count is not set back between tests. A second test that drops a device would have to wait
// for it to grow, not for it to be above zero.
std::mutex g_lostMu;
std::condition_variable g_lostCv;
int g_lost = 0;
void OnDisconnect(LLONG, char*, LONG, LDWORD) {
  std::lock_guard<std::mutex> lock(g_lostMu);
  ++g_lost;
  g_lostCv.notify_all();
}

// The clips are made once for the suite, because running ffmpeg is slow, while the device, the SDK
// and the login are set up anew for each test. Handles and stops in one test therefore do not
// reach the next.
class DahuaMedia : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    mediapeer::Clip c;
    c.audio = false;
    c.seconds = 1;
    c.width = 160;
    c.height = 120;
    ASSERT_TRUE(mediapeer::MakeClip(c, dir_->file("a.ts")));
    // The second clip differs from the first only in its colours, so the colours in a window tell
    // which file is playing.
    c.quads = mediapeer::kQuadsB;
    ASSERT_TRUE(mediapeer::MakeClip(c, dir_->file("b.ts")));
  }
  static void TearDownTestSuite() { delete dir_; }

  // The network gets its device before the SDK starts and logs in, since the login needs something
  // to reach. The device numbers its channels from 1, while the SDK calls count from 0: channel 0
  // in a call is number 1 here.
  void SetUp() override {
    devsim::Device d;
    d.brand = "dahua";
    d.address = kAddress;
    d.port = kPort;
    d.accounts = {{"admin", "Dh@2024"}};
    // Four slots for three channels: the last slot has no camera behind it, which the live test
    // uses.
    d.ipChannelSlots = 4;
    devsim::Channel live;
    live.number = 1;
    live.ip = true;
    live.video = dir_->file("a.ts");
    // A copy of the working channel that lacks only its picture; the offline one below lacks only
    // its connection. Each can thus fail for one reason.
    devsim::Channel dark = live;
    dark.number = 2;
    dark.video.clear();
    devsim::Channel offline = live;
    offline.number = 3;
    offline.online = false;
    d.channels = {live, dark, offline};
    // The two recordings meet at 10:00:02 without a gap, and each has its own clip, so playback
    // across the border changes the colours.
    d.recordings.push_back({1, "10.00.00-10.00.02.dav", At("2024-05-06 10:00:00"), At("2024-05-06 10:00:02"), 0,
                            dir_->file("a.ts"), "schedule", false});
    d.recordings.push_back({1, "10.00.02-10.00.04.dav", At("2024-05-06 10:00:02"), At("2024-05-06 10:00:04"), 0,
                            dir_->file("b.ts"), "motion", false});
    Network::Get().Reset({d});
    ASSERT_TRUE(CLIENT_Init(&OnDisconnect, 0));
    login_ = dahuatest::Login(kAddress, kPort, "admin", "Dh@2024");
    ASSERT_GT(login_, 0) << std::hex << CLIENT_GetLastError();
  }
  // Runs even when an assertion ended the test early, so handles left open do not outlive it. The
  // display session is a member and is destroyed only after this.
  void TearDown() override { CLIENT_Cleanup(); }

  HWND Cell() { return mediatest::VideoWindow(320, 240); }

  // Pumps messages while it waits, for up to 15 seconds, as the picture comes from other threads
  // at its own pace.
  static bool Shows(HWND cell, const mediapeer::Quads& q) {
    return display::test::PumpUntil([&] { return mediatest::ShowsQuads(cell, q); }, 15000);
  }

  // Looks only in a library that is already in the process, which holds here because the tests
  // also call its functions directly. The caller must choose the function type that belongs to the
  // ordinal; nothing checks it.
  template <typename Fn>
  static Fn Bound(int ordinal) {
    return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(L"libdhnetsdk.so"), MAKEINTRESOURCEA(ordinal)));
  }

  display::test::Session session_;
  LLONG login_ = 0;
  static testing_support::TempDir* dir_;
};

testing_support::TempDir* DahuaMedia::dir_ = nullptr;

TEST_F(DahuaMedia, LiveViewIntoAWindowShowsPixelsGoesOnPastTheFileAndCaptures) {
  HWND cell = Cell();
  auto realPlay = Bound<CLIENT_RealPlayEx_Fn>(DH_ORDINAL_REAL_PLAY);
  ASSERT_NE(realPlay, nullptr);
  const LLONG play = realPlay(login_, 0, cell, DH_RType_Realplay_1);
  ASSERT_GT(play, 0) << std::hex << CLIENT_GetLastError();
  ASSERT_TRUE(Shows(cell, mediapeer::kQuadsA));
  // The channel's file is its live picture in a loop: pictures keep coming after one second.
  auto surface = display::FindVideoSurface(cell);
  // The surface is kept past the stop below, to see that the picture is taken away from it.
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(display::test::PumpUntil([&] { return surface->PictureCount() > 40; }, 15000))
      << surface->PictureCount();

  EXPECT_TRUE(Bound<CLIENT_SetVolume_Fn>(DH_ORDINAL_SET_VOLUME)(play, 32750));
  const std::string bmp = dir_->file("live.bmp"), jpeg = dir_->file("live.jpg");
  ASSERT_TRUE(Bound<CLIENT_CapturePicture_Fn>(DH_ORDINAL_CAPTURE_PICTURE)(play, bmp.c_str()));
  // The file's first two bytes tell its format: BM for a bitmap, FF D8 for a JPEG.
  EXPECT_EQ(testing_support::ReadFile(bmp).substr(0, 2), "BM");
  ASSERT_TRUE(CLIENT_CapturePictureEx(play, jpeg.c_str(), NET_CAPTURE_JPEG));
  EXPECT_EQ(testing_support::ReadFile(jpeg).substr(0, 2), "\xFF\xD8");
  // The path is good and the view is running, so the unknown format 7 is the reason to refuse.
  EXPECT_FALSE(CLIENT_CapturePictureEx(play, bmp.c_str(), 7));

  DH_STANDIN_STATE state;
  CLIENT_StandinState(&state);
  EXPECT_EQ(state.plays, 1u);
  ASSERT_TRUE(Bound<CLIENT_StopRealPlayEx_Fn>(DH_ORDINAL_STOP_REAL_PLAY)(play));
  // Stopping has to clear the window's picture before it returns; the check does not wait for it.
  EXPECT_EQ(surface->Latest(), nullptr);
  EXPECT_FALSE(CLIENT_StopRealPlayEx(play));
  EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
  EXPECT_FALSE(CLIENT_CapturePicture(play, bmp.c_str()));

  // A channel without a picture, an offline one and a slot without a camera play nothing.
  for (int channel : {1, 2, 3}) {
    // These are numbers 2, 3 and 4 on the device. All lie within its slots, so the error is about
    // opening the channel and not about the argument.
    EXPECT_EQ(realPlay(login_, channel, cell, DH_RType_Realplay), 0) << channel;
    EXPECT_EQ(CLIENT_GetLastError(), NET_OPEN_CHANNEL_ERROR) << channel;
  }
  // With four slots the last index is 3, so 4 is the first one outside and counts as a bad
  // argument.
  EXPECT_EQ(realPlay(login_, 4, cell, DH_RType_Realplay), 0);
  EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

// Start and end of a playback over two recordings, then what its handle still allows once the end
// was reported.
TEST_F(DahuaMedia, PlaybackByTimeShowsEachRecordingAndReportsToTheEndOnAnSdkThread) {
  HWND cell = Cell();
  Reports reports;
  NET_IN_PLAY_BACK_BY_TIME_INFO in{};
  in.stStartTime = {2024, 5, 6, 9, 59, 0};  // before the first recording: playback starts at it
  in.stStopTime = {2024, 5, 6, 10, 0, 4};
  in.hWnd = cell;
  in.cbDownLoadPos = &OnPosition;
  in.dwPosUser = reinterpret_cast<LDWORD>(&reports);
  in.fDownLoadDataCallBack = &OnData;
  in.dwDataUser = reinterpret_cast<LDWORD>(&reports);
  in.nWaittime = 5000;
  NET_OUT_PLAY_BACK_BY_TIME_INFO out{};
  auto playBack = Bound<CLIENT_PlayBackByTimeEx2_Fn>(DH_ORDINAL_PLAYBACK_BY_TIME_EX2);
  ASSERT_NE(playBack, nullptr);
  const LLONG play = playBack(login_, 0, &in, &out);
  ASSERT_GT(play, 0) << std::hex << CLIENT_GetLastError();
  // The order matters: the first clip is shown only until the second recording starts, so waiting
  // for the second one first would miss it.
  ASSERT_TRUE(Shows(cell, mediapeer::kQuadsA));
  ASSERT_TRUE(Shows(cell, mediapeer::kQuadsB));  // the second recording, from 10:00:02
  ASSERT_TRUE(reports.WaitForEnd());
  {
    // The lock is held for this block only. The seek further down starts playback again, and its
    // callbacks need the same mutex.
    std::lock_guard<std::mutex> lock(reports.mu);
    ASSERT_GE(reports.reports.size(), 3u);
    DWORD last = 0;
    for (const Reports::Report& r : reports.reports) {
      EXPECT_EQ(r.handle, play);
      // The total counts from where playback really starts: 10:00:00 to 10:00:04 is 4 seconds, not
      // the 64 from the time asked for.
      EXPECT_EQ(r.total, 4u);
      EXPECT_NE(r.thread, std::this_thread::get_id());
      // DH_PLAY_END is a mark and not a position, so it stays out of the check that positions
      // never go back.
      if (r.done == DH_PLAY_END) continue;
      EXPECT_GE(r.done, last);
      last = r.done;
    }
    EXPECT_GT(reports.dataBytes, 0);
  }
  // After the end the handle is still the program's to seek (it plays again) and to stop.
  EXPECT_TRUE(Bound<CLIENT_SeekPlayBack_Fn>(DH_ORDINAL_SEEK_PLAYBACK)(play, 3, 0xFFFFFFFFu));
  // Offsets run from the first recording too: 3 lies inside the 4 seconds, while 4 is already
  // their end.
  EXPECT_FALSE(CLIENT_SeekPlayBack(play, 4, 0xFFFFFFFFu));
  // Offset 0 is in range, so it is the last argument, 100 in place of 0xFFFFFFFF, that is refused.
  EXPECT_FALSE(CLIENT_SeekPlayBack(play, 0, 100));
  EXPECT_TRUE(Bound<CLIENT_PlayBackControl_Fn>(DH_ORDINAL_STOP_PLAYBACK)(play));
  EXPECT_FALSE(CLIENT_StopPlayBack(play));

  // Nothing recorded in the time: no playback.
  NET_TIME from = {2024, 5, 7, 10, 0, 0}, to = {2024, 5, 7, 11, 0, 0};
  EXPECT_EQ(Bound<CLIENT_PlayBackByTimeEx_Fn>(DH_ORDINAL_PLAYBACK_BY_TIME)(login_, 0, &from, &to, cell, nullptr, 0,
                                                                           nullptr, 0),
            0);
  EXPECT_EQ(CLIENT_GetLastError(), NET_NO_RECORD_FOUND);
}

TEST_F(DahuaMedia, PlaybackSpeedsPauseAndSeekStayInTheirBounds) {
  HWND cell = Cell();
  NET_TIME from = {2024, 5, 6, 10, 0, 0}, to = {2024, 5, 6, 10, 0, 4};
  // Runs without any callback: the test watches only results and error codes.
  const LLONG play = CLIENT_PlayBackByTimeEx(login_, 0, &from, &to, cell, nullptr, 0, nullptr, 0);
  ASSERT_GT(play, 0);
  auto pause = Bound<CLIENT_PausePlayBack_Fn>(DH_ORDINAL_PAUSE_PLAYBACK);
  auto fast = Bound<CLIENT_PlayBackControl_Fn>(DH_ORDINAL_FAST_PLAYBACK);
  auto slow = Bound<CLIENT_PlayBackControl_Fn>(DH_ORDINAL_SLOW_PLAYBACK);
  auto normal = Bound<CLIENT_PlayBackControl_Fn>(DH_ORDINAL_NORMAL_PLAYBACK);
  ASSERT_TRUE(pause && fast && slow && normal);
  EXPECT_TRUE(pause(play, TRUE));
  EXPECT_TRUE(pause(play, FALSE));
  // Four steps double the speed up to 16; the fifth would be 32 and is refused.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(fast(play)) << i;  // 2, 4, 8, 16
  EXPECT_FALSE(fast(play));
  EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
  // Back to single speed first, so that the slow steps count from 1. From 16, four of them would
  // only lead back to 1 and never reach the lower limit.
  EXPECT_TRUE(normal(play));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(slow(play)) << i;  // 1/2 .. 1/16
  EXPECT_FALSE(slow(play));
  EXPECT_TRUE(normal(play));
  // A live handle is not a playback.
  const LLONG live = CLIENT_RealPlayEx(login_, 0, cell, DH_RType_Realplay);
  ASSERT_GT(live, 0);
  EXPECT_FALSE(fast(live));
  EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
  // The refusal must leave the live view running, since it is stopped with its own call at the
  // end.
  EXPECT_FALSE(CLIENT_StopPlayBack(live));

  // A dropped device ends both: they stay the program's to stop, but play no more.
  ASSERT_TRUE(Network::Get().Drop(kAddress, kPort));
  {
    // The loss is reported through the callback, so the test waits for it before looking at the
    // handles. The condition also holds when the callback came before the wait began.
    std::unique_lock<std::mutex> lock(g_lostMu);
    ASSERT_TRUE(g_lostCv.wait_for(lock, std::chrono::seconds(10), [] { return g_lost > 0; }));
  }
  // A network error and not an invalid handle: the playback is still known, only its device is
  // gone.
  EXPECT_FALSE(pause(play, TRUE));
  EXPECT_EQ(CLIENT_GetLastError(), NET_NETWORK_ERROR);
  auto surface = display::FindVideoSurface(cell);
  // Either the window has no surface any more or the surface has no picture; both mean nothing is
  // shown.
  EXPECT_TRUE(!surface || !surface->Latest());
  EXPECT_TRUE(CLIENT_StopPlayBack(play));
  EXPECT_TRUE(CLIENT_StopRealPlayEx(live));
}

TEST_F(DahuaMedia, ADownloadsProgressCallbackReachesTheTotal) {
  // A recording found by the search, written whole.
  NET_TIME from = {2024, 5, 6, 0, 0, 0}, to = {2024, 5, 6, 23, 59, 59};
  std::vector<NET_RECORDFILE_INFO> files(10);
  int count = 0;
  // The room is given in bytes, not in entries: ten times the size of one. The number found comes
  // back in count.
  ASSERT_TRUE(CLIENT_QueryRecordFile(login_, 0, DH_RECORD_ALL, &from, &to, nullptr, files.data(),
                                     static_cast<int>(files.size() * sizeof files[0]), &count, 5000, FALSE));
  ASSERT_EQ(count, 2);
  Reports reports;
  std::string path = dir_->file("whole.dav");
  auto byFile = Bound<CLIENT_DownloadByRecordFile_Fn>(DH_ORDINAL_DOWNLOAD_BY_FILE);
  ASSERT_NE(byFile, nullptr);
  // The call takes a writable char pointer, which is why path is a string that is not const and is
  // passed by its first character.
  LLONG handle = byFile(login_, &files[0], &path[0], &OnPosition, reinterpret_cast<LDWORD>(&reports));
  ASSERT_GT(handle, 0) << std::hex << CLIENT_GetLastError();
  ASSERT_TRUE(reports.WaitForEnd());
  const std::string media = testing_support::ReadFile(dir_->file("a.ts"));
  {
    std::lock_guard<std::mutex> lock(reports.mu);
    ASSERT_GE(reports.reports.size(), 2u);
    // The last report is the end mark, so the final progress is in the one before it. The check
    // for two reports above keeps this index valid.
    const Reports::Report& last = reports.reports[reports.reports.size() - 2];
    // Progress counts in kilobytes, rounded up: 1025 bytes give 2048 / 1024 = 2, while 1024 bytes
    // give 1.
    const DWORD kb = static_cast<DWORD>((media.size() + 1023) / 1024);
    EXPECT_EQ(last.total, kb);
    EXPECT_EQ(last.done, kb);
    for (const Reports::Report& r : reports.reports) EXPECT_NE(r.thread, std::this_thread::get_id());
  }
  // A download by file is the device's clip byte for byte, with nothing converted or added.
  EXPECT_EQ(testing_support::ReadFile(path), media);
  // A finished download keeps its handle until it is stopped; the second stop then finds nothing.
  EXPECT_TRUE(Bound<CLIENT_StopDownload_Fn>(DH_ORDINAL_STOP_DOWNLOAD)(handle));
  EXPECT_FALSE(CLIENT_StopDownload(handle));

  // By time: the parts of both recordings in 10:00:01 to 10:00:03, each reported with its file.
  Reports timed;
  path = dir_->file("time.dav");
  NET_TIME start = {2024, 5, 6, 10, 0, 1}, end = {2024, 5, 6, 10, 0, 3};
  auto byTime = Bound<CLIENT_DownloadByTime_Fn>(DH_ORDINAL_DOWNLOAD_BY_TIME);
  ASSERT_NE(byTime, nullptr);
  // Has its own Reports, so the first and last entries checked below belong to this download
  // alone.
  handle = byTime(login_, 0, DH_RECORD_ALL, &start, &end, &path[0], &OnTimePosition, reinterpret_cast<LDWORD>(&timed));
  ASSERT_GT(handle, 0) << std::hex << CLIENT_GetLastError();
  ASSERT_TRUE(timed.WaitForEnd());
  const std::string written = testing_support::ReadFile(path);
  EXPECT_GT(written.size(), 0u);
  // The range cuts a second off each recording, so the result must be smaller than both clips
  // together.
  EXPECT_LT(written.size(), media.size() + testing_support::ReadFile(dir_->file("b.ts")).size());
  // MPEG transport stream packets are 188 bytes long, so a remainder would mean a packet was cut
  // in the middle.
  EXPECT_EQ(written.size() % 188, 0u);
  {
    std::lock_guard<std::mutex> lock(timed.mu);
    EXPECT_EQ(timed.reports.front().file, "10.00.00-10.00.02.dav");
    EXPECT_EQ(timed.reports.back().file, "10.00.02-10.00.04.dav");
    // Files are counted from 0, so 1 is the second recording. The end mark carries file and index
    // as well.
    EXPECT_EQ(timed.reports.back().index, 1);
    const Reports::Report& last = timed.reports[timed.reports.size() - 2];
    EXPECT_EQ(last.done, last.total);
  }
  CLIENT_StopDownload(handle);

  // A folder that is not there: nothing is started.
  path = dir_->file("missing/whole.dav");
  // The user value may be 0 only because no download starts: OnPosition would use it as the
  // address of a Reports.
  EXPECT_EQ(byFile(login_, &files[0], &path[0], &OnPosition, 0), 0);
  EXPECT_EQ(CLIENT_GetLastError(), NET_SYSTEM_ERROR);
  NET_RECORDFILE_INFO unknown = files[0];
  std::strcpy(unknown.filename, "nothing.dav");
  path = dir_->file("nothing.dav");
  // Everything but the name is copied from a real recording, and the target folder exists, so only
  // the name can be the reason.
  EXPECT_EQ(byFile(login_, &unknown, &path[0], &OnPosition, 0), 0);
  EXPECT_EQ(CLIENT_GetLastError(), NET_NO_RECORD_FOUND);
}

}  // namespace
