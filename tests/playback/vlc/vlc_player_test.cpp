// The libvlc wrapper with real libvlc, headless: pictures reach the window's video surface,
// sound the shared output, and player events come as messages tagged with their playback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/message.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "playback/vlc/CVlcPlayer.h"
#include "playback/vlc/VlcInstance.h"
#include "playback/vlc/VlcMessages.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "testing/mediapeer/Clips.h"
#include "testing/support/TempDir.h"
#include "testing/videowindow/VideoWindow.h"

namespace {

namespace dt = display::test;

struct Event {
  UINT message;
  WPARAM generation;
  LPARAM value;
};

// A cell-sized window that keeps the player messages it gets.
struct EventWindow {
  std::vector<Event> events;
  HWND hwnd = nullptr;

  EventWindow() {
    HWND top = dt::CreateWindowForTest(L"top", RECT{0, 0, 360, 280});
    hwnd = dt::CreateWindowForTest(L"cell", RECT{10, 10, 330, 250}, top,
                                   [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
                                     if (msg < WM_VLC_FIRST || msg > WM_VLC_LAST) return false;
                                     events.push_back({msg, w, l});
                                     *result = 0;
                                     return true;
                                   });
  }
  int Count(UINT message, uint32_t generation) const {
    int n = 0;
    for (const Event& e : events) n += e.message == message && e.generation == generation;
    return n;
  }
  int64_t LastTime(uint32_t generation) const {
    int64_t t = -1;
    for (const Event& e : events) {
      if (e.message == WM_VLC_TIMECHANGED && e.generation == generation) t = static_cast<uint32_t>(e.value);
    }
    return t;
  }
};

// Fills dir with links to the folders of libvlc's modules, without the modules' cache.
bool LinkModulesWithoutCache(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path plugins = fs::path(VLC_PLUGINS_DIR);
  int linked = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(plugins, ec)) {
    if (!e.is_directory()) continue;
    fs::create_directory_symlink(e.path(), fs::path(dir) / e.path().filename(), ec);
    if (ec) return false;
    ++linked;
  }
  return linked > 0;
}

class VlcPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clipDir_ = new testing_support::TempDir();
    mediapeer::Clip clip;
    clip.format = "mp4";
    clip.seconds = 4;
    clipPath_ = clipDir_->file("clip.mp4");
    clipOk_ = mediapeer::MakeClip(clip, clipPath_);
    mediapeer::Clip longer;
    longer.format = "mp4";
    longer.seconds = 12;
    longer.audio = false;
    longPath_ = clipDir_->file("long.mp4");
    clipOk_ = clipOk_ && mediapeer::MakeClip(longer, longPath_);
  }
  static void TearDownTestSuite() {
    delete clipDir_;
    clipDir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(clipOk_) << "ffmpeg could not make the test clip";
    const std::string bytes = testing_support::ReadFile(clipPath_);
    server_.Route("GET", "/vod/clip.mp4", [bytes](const fakeplatform::Request& r) {
      return fakeplatform::ByteRangeReply(r, bytes, "video/mp4");
    });
    ASSERT_TRUE(server_.Start());
  }

  // Plays the clip from the named source into the window.
  void Play(CVlcPlayer& player, const std::string& source, HWND window) {
    if (source == "http") {
      player.PlayLocation(server_.BaseUrl() + "vod/clip.mp4", window);
    } else {
      player.PlayPath(clipPath_);
    }
  }

  dt::Session session_;
  fakeplatform::Server server_;
  static testing_support::TempDir* clipDir_;
  static std::string clipPath_;
  static std::string longPath_;
  static bool clipOk_;
};

testing_support::TempDir* VlcPlayerTest::clipDir_ = nullptr;
std::string VlcPlayerTest::clipPath_;
std::string VlcPlayerTest::longPath_;
bool VlcPlayerTest::clipOk_ = false;

// Runs first in its process: its players find no libvlc instance yet. A page of recorded video
// makes a player per cell as it opens; libvlc finds no cache of its modules (a first start
// after an update), so it loads each of them to make an instance.
TEST_F(VlcPlayerTest, APageOfPlayersNeverWaitsForLibvlcAndTheirPlaysStartOnceItIsReady) {
  ASSERT_FALSE(vlc::InstanceSettled()) << "an earlier test made the process's libvlc instance";
  testing_support::TempDir modules;
  ASSERT_TRUE(LinkModulesWithoutCache(modules.path()));
  ::setenv("VLC_PLUGIN_PATH", modules.path().c_str(), 1);
  // Making an instance this way takes some 250 ms; nothing else here comes near 100 ms.
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(100);
  win32::ResetStalls();
  EventWindow cells[4];
  std::unique_ptr<CVlcPlayer> players[4];
  uint32_t replaced = 0, playback = 0;
  dt::PumpUntilIdle();  // measured from this visit to the queue on
  ASSERT_TRUE(win32::PostTask(cells[0].hwnd, [&] {
    for (int i = 0; i < 4; ++i) players[i] = std::make_unique<CVlcPlayer>(cells[i].hwnd);
    players[0]->PlayLocation(server_.BaseUrl() + "vod/clip.mp4", cells[0].hwnd);
    replaced = players[0]->Generation();
    players[0]->PlayPath(clipPath_);  // replaces the play that has not started yet
    playback = players[0]->Generation();
  }));
  ASSERT_TRUE(dt::PumpUntil([&] { return cells[0].Count(WM_VLC_PLAYING, playback) == 1; }));
  EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  EXPECT_NE(replaced, playback);
  EXPECT_NE(players[0]->Instance, nullptr);
  std::string seen;
  EXPECT_TRUE(dt::PumpUntil([&] { return videowindow::ShowsQuads(cells[0].hwnd, mediapeer::kQuadsA, &seen); }))
      << seen;
  // A play asked for once the instance is there starts at once.
  players[1]->PlayPath(clipPath_);
  EXPECT_NE(players[1]->MediaPlayer, nullptr);
  for (auto& p : players) p.reset();
  dt::PumpUntilIdle();
  EXPECT_EQ(cells[0].Count(WM_VLC_PLAYING, replaced), 0);
  EXPECT_TRUE(server_.Requests("GET", "/vod/clip.mp4").empty());
}

TEST_F(VlcPlayerTest, PlaysOverHttpAndFromAFileSeeksAndEndsOnce) {
  for (const std::string source : {"http", "file"}) {
    SCOPED_TRACE(source);
    EventWindow cell;
    CVlcPlayer player(cell.hwnd);
    Play(player, source, cell.hwnd);
    const uint32_t playback = player.Generation();
    ASSERT_TRUE(dt::PumpUntil([&] { return cell.Count(WM_VLC_PLAYING, playback) == 1; }));
    std::string seen;
    ASSERT_TRUE(dt::PumpUntil([&] { return videowindow::ShowsQuads(cell.hwnd, mediapeer::kQuadsA, &seen); }))
        << seen;
    EXPECT_NEAR(static_cast<double>(player.Length()), 4000.0, 200.0);

    // A seek forward moves the reported time past the point sought.
    player.SetTime(2500);
    ASSERT_TRUE(dt::PumpUntil([&] { return cell.LastTime(playback) >= 2500; }));

    ASSERT_TRUE(dt::PumpUntil([&] { return cell.Count(WM_VLC_ENDREACHED, playback) >= 1; }));
    player.Stop();
    dt::PumpUntilIdle();
    EXPECT_EQ(cell.Count(WM_VLC_ENDREACHED, playback), 1);
    EXPECT_EQ(cell.Count(WM_VLC_ERROR, playback), 0);
    if (source == "http") {
      EXPECT_GE(server_.Requests("GET", "/vod/clip.mp4").size(), 1u);
    }
  }
  // A request with a range was answered with that part: the seek went over HTTP.
  bool ranged = false;
  for (const auto& r : server_.Requests("GET", "/vod/clip.mp4")) ranged |= r.HasHeader("Range");
  EXPECT_TRUE(ranged);
}

TEST_F(VlcPlayerTest, AnExplicitStopReportsNothingAsTheCurrentPlayback) {
  EventWindow cell;
  CVlcPlayer player(cell.hwnd);
  player.PlayPath(clipPath_);
  const uint32_t first = player.Generation();
  ASSERT_TRUE(dt::PumpUntil([&] { return cell.Count(WM_VLC_PLAYING, first) == 1; }));
  player.Stop();
  dt::PumpUntilIdle();
  // libvlc reports its stop at once; the message names a playback that is no longer current.
  EXPECT_NE(player.Generation(), first);
  EXPECT_EQ(cell.Count(WM_VLC_STOPPED, player.Generation()), 0);
  EXPECT_EQ(player.PauseToggle, 1);
  auto surface = display::FindVideoSurface(cell.hwnd);
  EXPECT_TRUE(!surface || !surface->Latest());

  // The same player plays again, under a new playback.
  player.PlayPath(clipPath_);
  const uint32_t second = player.Generation();
  EXPECT_NE(second, first);
  ASSERT_TRUE(dt::PumpUntil([&] { return cell.Count(WM_VLC_PLAYING, second) == 1; }));
}

TEST_F(VlcPlayerTest, TwiceTheRateAdvancesTwiceAsFastAsAPlayerBesideIt) {
  EventWindow normalCell, fastCell;
  CVlcPlayer normal(normalCell.hwnd), fast(fastCell.hwnd);
  normal.PlayPath(longPath_);
  fast.PlayPath(longPath_);
  ASSERT_TRUE(dt::PumpUntil([&] {
    return normalCell.Count(WM_VLC_PLAYING, normal.Generation()) && fastCell.Count(WM_VLC_PLAYING, fast.Generation());
  }));
  fast.SetRate(2.0f);
  EXPECT_FLOAT_EQ(fast.Rate, 2.0f);
  // Measured once the new rate has settled, over a few seconds of the faster one.
  const int64_t settle = fast.Time();
  ASSERT_TRUE(dt::PumpUntil([&] { return fast.Time() - settle >= 1000; }));
  const int64_t normalStart = normal.Time(), fastStart = fast.Time();
  ASSERT_TRUE(dt::PumpUntil([&] { return fast.Time() - fastStart >= 4000; }, 20000));
  const double normalGain = static_cast<double>(normal.Time() - normalStart);
  const double fastGain = static_cast<double>(fast.Time() - fastStart);
  EXPECT_GT(fastGain, 1.4 * normalGain) << "1x " << normalGain << " ms, 2x " << fastGain << " ms";
  EXPECT_LT(fastGain, 3.0 * normalGain) << "1x " << normalGain << " ms, 2x " << fastGain << " ms";
}

TEST_F(VlcPlayerTest, VolumeZeroSilencesTheSoundTheOutputTakes) {
  EventWindow cell;
  CVlcPlayer player(cell.hwnd);
  player.SetVolume(100);
  player.PlayPath(clipPath_);
  ASSERT_TRUE(dt::PumpUntil([&] { return player.AudibleFrames() > 4800; }));
  player.SetVolume(0);
  EXPECT_EQ(player.Volume, 0);
  const uint64_t audible = player.AudibleFrames(), played = player.PlayedFrames();
  ASSERT_TRUE(dt::PumpUntil([&] { return player.PlayedFrames() > played + 24000; }));
  // At most the period being mixed while the volume changed was still heard.
  EXPECT_LE(player.AudibleFrames(), audible + 4800);
  player.SetVolume(30);
  const uint64_t again = player.AudibleFrames();
  ASSERT_TRUE(dt::PumpUntil([&] { return player.AudibleFrames() > again + 4800; }));
}

TEST_F(VlcPlayerTest, SnapshotNamesTheFileByTheTimeWithOneSeparator) {
  EventWindow cell;
  CVlcPlayer player(cell.hwnd);
  EXPECT_FALSE(player.Snapshot(L"/nowhere"));  // nothing played yet
  player.PlayPath(clipPath_);
  ASSERT_TRUE(dt::PumpUntil([&] { return player.PictureCount() > 0; }));
  testing_support::TempDir dir;
  const std::string folder = dir.file("图片");
  std::filesystem::create_directories(folder);
  for (const std::wstring& given : {dir.wpath() + L"/图片", dir.wpath() + L"/图片/"}) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
    ASSERT_TRUE(player.Snapshot(given));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
      EXPECT_GT(std::filesystem::file_size(e.path()), 100u);
    }
    ASSERT_EQ(names.size(), 1u);
    // YYYYMMDD-HHMMSS.png; a name given out before within the same second gets "(2)".
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{8}-\d{6}(\(\d+\))?\.png)"))) << names[0];
  }
}

TEST_F(VlcPlayerTest, AWindowThatIsGoneGetsTheFailureBoxAndNoPlayback) {
  EventWindow cell;
  CVlcPlayer player(cell.hwnd);
  HWND gone = dt::CreateWindowForTest(L"gone", RECT{0, 0, 10, 10});
  ::DestroyWindow(gone);
  win32::TakeRecordedMessageBoxes();
  player.PlayLocation(server_.BaseUrl() + "vod/clip.mp4", gone);
  EXPECT_EQ(player.MediaPlayer, nullptr);
  const auto boxes = win32::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"播放失败！请重试！");
}

}  // namespace
