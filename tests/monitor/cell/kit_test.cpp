// Cells playing streams through the stream player kit, against the test stream server: a cell
// plays (pixels in its window), switches in place (also to an RTSP address whose password
// needs encoding), stops and tells its wall; a stream that never shows a picture ends, after
// the watchdog, in the failed display and a failure report; the back-end's snapshots and the
// kit player it gives back.
#include <gtest/gtest.h>

#include <chrono>

#include "CommonTools/Text.h"
#include "live/player/LiveMessages.h"
#include "platform/display/video.h"
#include "platform/win32/message.h"
#include "testing/videowindow/VideoWindow.h"
#include "tests/monitor/cell/CellFixture.h"

namespace celltest {
namespace {

using display::test::AdvanceClock;
// Only a bound for what never comes: a loaded machine can take well over the default ten
// seconds to start a peer and decode its first picture.
bool PumpUntil(const std::function<bool()>& done) { return display::test::PumpUntil(done, 60000); }
using mediapeer::kQuadsA;
using mediapeer::kQuadsB;

TEST_F(LiveCellTest, AStreamPlaysSwitchesInPlaceAndStops) {
  CSmartPlayerWndEx* cell = Cell(0);
  EXPECT_EQ(StatusText(cell), L"该窗口已关闭");
  const PlayerUrl a = StreamRecord("501", kRtmpLow, Rtmp("live/a"));
  ASSERT_TRUE(cell->Play(a));
  EXPECT_EQ(StatusText(cell), L"测试摄像头501加载中");
  EXPECT_TRUE(Loading(cell));
  EXPECT_TRUE(cell->IsPlaying());
  EXPECT_FALSE(cell->Play(StreamRecord("502", kRtmpLow, Rtmp("live/b"))));  // a playing cell keeps its camera
  ASSERT_TRUE(AwaitPicture(cell, kQuadsA));
  ASSERT_TRUE(PumpUntil([&] { return !Loading(cell); }));
  EXPECT_EQ(StatusText(cell), L"");
  AdvanceClock(10000);  // the first picture ended the watchdog
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(cell->IsPlaying());

  // The switch takes the record's RTSP sub stream; the server asks for the account.
  const PlayerUrl b = StreamRecord("502", kRtspSub, BuiltRtsp(3, 2));
  ASSERT_TRUE(cell->SwitchUrl(b, true));
  ASSERT_TRUE(AwaitReports(1));
  EXPECT_EQ(reports[0].message, WM_PLAYER_STOPPED);
  EXPECT_EQ(reports[0].cameraId, "501");
  ASSERT_TRUE(AwaitPicture(cell, kQuadsB));
  EXPECT_EQ(cell->GetPlayerUrl().url[kCameraId], "502");

  cell->Stop(true);
  ASSERT_TRUE(AwaitReports(2));
  EXPECT_EQ(reports[1].message, WM_PLAYER_STOPPED);
  EXPECT_EQ(reports[1].cameraId, "502");
  EXPECT_EQ(StatusText(cell), L"该窗口已关闭");
  EXPECT_FALSE(cell->IsPlaying());
  EXPECT_EQ(cell->GetCurrentAddress(), "");
  auto surface = display::FindVideoSurface(cell->GetHWND());
  EXPECT_TRUE(!surface || !surface->Latest());  // the window shows its own painting again

  cell->Stop(true);  // not playing: nothing
  ASSERT_TRUE(cell->Play(a));
  ASSERT_TRUE(AwaitPicture(cell, kQuadsA));
  cell->Stop(false);
  display::test::PumpUntilIdle();
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_FALSE(cell->IsPlaying());
}

TEST_F(LiveCellTest, AStreamWithoutPictureFailsWhenTheWatchdogEnds) {
  struct Case {
    const char* cameraId;
    int index;
    std::string address;
    bool started;
  } cases[] = {
      {"601", kRtmpLow, "rtmp://127.0.0.1:" + std::to_string(mediapeer::FreePort()) + "/live/gone", true},
      {"602", kRtspSub, server->Rtsp("live/av1", "admin:wrong@"), true},
      {"603", kRtmpLow, "", false},  // a record without the address
  };
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.cameraId);
    reports.clear();
    CSmartPlayerWndEx* cell = Cell(i);
    EXPECT_EQ(cell->Play(StreamRecord(c.cameraId, c.index, c.address)), c.started);
    const std::wstring name = L"测试摄像头" + CommonTools::StringToCString(c.cameraId);
    EXPECT_EQ(StatusText(cell), name + L"加载中");
    AdvanceClock(2999);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(Loading(cell));
    AdvanceClock(1);
    ASSERT_TRUE(AwaitReports(1));
    EXPECT_EQ(reports[0].message, WM_PLAYER_LOADFAILED);
    EXPECT_EQ(reports[0].cameraId, c.cameraId);
    EXPECT_EQ(StatusText(cell), name + L"加载失败");
    EXPECT_FALSE(Loading(cell));
    EXPECT_FALSE(cell->IsPlaying());
    EXPECT_TRUE(cell->IsFailed());
  }
}

// A picture report of a play that was stopped reaches the cell only after its next play began
// (the kit's thread posted it just before the stop): it must not end that play's watchdog, or a
// dead camera would never show its failure.
TEST_F(LiveCellTest, APictureReportOfTheStoppedPlayLeavesTheNextPlaysWatchdog) {
  CSmartPlayerWndEx* cell = Cell(0);
  ASSERT_TRUE(cell->Play(StreamRecord("501", kRtmpLow, Rtmp("live/a"))));
  // The report is taken from the queue before the cell sees it, and held back.
  MSG held{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!::PeekMessageW(&held, cell->GetHWND(), WM_PLAYER_VIDEOSIZE, WM_PLAYER_VIDEOSIZE, PM_REMOVE)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no picture report";
    win32::WaitMessageFor(50);
  }
  cell->Stop(false);
  const std::string gone = "rtmp://127.0.0.1:" + std::to_string(mediapeer::FreePort()) + "/live/gone";
  ASSERT_TRUE(cell->Play(StreamRecord("601", kRtmpLow, gone)));
  ::PostMessageW(cell->GetHWND(), held.message, held.wParam, held.lParam);
  display::test::PumpUntilIdle();
  EXPECT_TRUE(Loading(cell));
  AdvanceClock(3000);
  ASSERT_TRUE(AwaitReports(1));
  EXPECT_EQ(reports[0].message, WM_PLAYER_LOADFAILED);
  EXPECT_EQ(reports[0].cameraId, "601");
  EXPECT_EQ(StatusText(cell), L"测试摄像头601加载失败");
}

// A switched stream gets its own five checks: a stream that stops delivering during the third
// check period of the second switch is caught, however many checks the first switch used.
TEST_F(LiveCellTest, EverySwitchIsWatchedForItsOwnFiveChecks) {
  testing_support::TempDir tmp;
  // Sound-only HTTP-FLV sources: bytes come, no picture ends the switch's watchdog early.
  // On a free port; ffmpeg ends when another process took the port meanwhile, and starts
  // again on a fresh one. Null when none came up.
  auto source = [&](uint16_t* port, const char* log) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      *port = mediapeer::FreePort();
      auto child = std::make_unique<mediapeer::Child>(
          std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=44100", "-c:a", "aac", "-f", "flv", "-listen", "1",
                                   "http://127.0.0.1:" + std::to_string(*port) + "/s.flv"},
          tmp.file(log));
      if (child->WaitUntil([&] { return mediapeer::ListeningQuietly(*port); })) return child;
    }
    return std::unique_ptr<mediapeer::Child>();
  };
  auto speed = [](CSmartPlayerWndEx* cell) {
    int bytes = 0;
    return cell->GetPlayer()->DownloadSpeed(&bytes) ? bytes : 0;
  };
  CSmartPlayerWndEx* cell = Cell(0);
  ASSERT_TRUE(cell->Play(StreamRecord("701", kRtmpLow, Rtmp("live/a"))));
  ASSERT_TRUE(AwaitPicture(cell, kQuadsA));

  uint16_t first = 0;
  auto one = source(&first, "one.log");
  ASSERT_NE(one, nullptr) << testing_support::ReadFile(tmp.file("one.log"));
  ASSERT_TRUE(cell->SwitchCamera(StreamRecord("702", kRtmpLow, "http://127.0.0.1:" + std::to_string(first) + "/s.flv")));
  ASSERT_TRUE(PumpUntil([&] { return speed(cell) > 0; }));
  for (int tick = 0; tick < 3; ++tick) AdvanceClock(1000);
  display::test::PumpUntilIdle();
  EXPECT_TRUE(reports.empty());

  uint16_t second = 0;
  auto two = source(&second, "two.log");
  ASSERT_NE(two, nullptr) << testing_support::ReadFile(tmp.file("two.log"));
  ASSERT_TRUE(cell->SwitchCamera(StreamRecord("702", kRtmpLow, "http://127.0.0.1:" + std::to_string(second) + "/s.flv")));
  ASSERT_TRUE(PumpUntil([&] { return speed(cell) > 0; }));
  for (int tick = 0; tick < 2; ++tick) AdvanceClock(1000);
  display::test::PumpUntilIdle();
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(cell->IsPlaying());

  two->Stop();  // the source goes away
  ASSERT_TRUE(PumpUntil([&] { return speed(cell) == 0; }));
  AdvanceClock(1000);
  ASSERT_TRUE(AwaitReports(1));
  EXPECT_EQ(reports[0].message, WM_PLAYER_LOADFAILED);
  EXPECT_EQ(reports[0].cameraId, "701");  // a camera switch keeps the cell's record
  EXPECT_EQ(StatusText(cell), L"测试摄像头701加载失败");
}

TEST_F(LiveCellTest, SnapshotsOfAStreamAndTheKitPlayerGivenBack) {
  HWND window = Cell(0)->GetHWND();
  NT_SmartPlayerSDKAPI kit{};
  ASSERT_EQ(GetSmartPlayerSDKAPI(&kit), NT_ERC_OK);
  NT_HANDLE handle = nullptr;
  testing_support::TempDir pictures;
  {
    CSmartPlayer player(window);
    handle = player.KitHandle();
    ASSERT_NE(handle, nullptr);
    std::string path;
    EXPECT_FALSE(player.Snapshot(pictures.wpath().c_str(), &path));  // no picture yet
    ASSERT_TRUE(player.Play(Rtmp("live/b")));
    ASSERT_TRUE(PumpUntil([&] { return videowindow::ShowsQuads(window, kQuadsB); }));
    for (const std::wstring& folder : {pictures.wpath(), pictures.wpath() + L"/"}) {
      // The kit takes the picture's size a moment after it drew it.
      ASSERT_TRUE(PumpUntil([&] { return player.Snapshot(folder.c_str(), &path); }));
      EXPECT_EQ(path.rfind(pictures.path() + "/", 0), 0u) << path;
      EXPECT_EQ(path.find('/', pictures.path().size() + 1), std::string::npos) << path;
      EXPECT_EQ(path.substr(path.size() - 4), ".png");
      EXPECT_EQ(testing_support::ReadFile(path).substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
    EXPECT_FALSE(player.Snapshot(nullptr, &path));
  }
  NT_INT32 speed = 0;
  EXPECT_EQ(kit.NT_SP_GetDownloadSpeed(handle, &speed), NT_ERC_SP_INVALID_HANDLE);
  auto surface = display::FindVideoSurface(window);
  EXPECT_TRUE(!surface || !surface->Latest());
}

}  // namespace
}  // namespace celltest
