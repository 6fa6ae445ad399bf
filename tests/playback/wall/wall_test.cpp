// The replay wall: its cells by split, pausing libvlc playbacks of hidden cells, one audible
// recorder playback, stops by key, the downloads it queues, and its picture with the three roads.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "CommonTools/Config.h"
#include "live/player/LiveMessages.h"
#include "platform/devsim/network.h"
#include "platform/display/video.h"
#include "platform/media/image_file.h"
#include "downloads/DownloadMessages.h"
#include "downloads/RecordKeys.h"
#include "playback/player/ReplayMessages.h"
#include "playback/wall/CHoldReplayPlayerWnd.h"
#include "testing/uiscript/UiScript.h"
#include "tests/playback/player/ReplayFixture.h"

namespace replaytest {
namespace {

namespace dt = display::test;
using namespace DuiLib;

// The download list as the wall sees it: a window that keeps what is queued, and the tasks it
// already has.
class FakeList : public DownloadListLink {
 public:
  // The window procedure captures this object, so the object has to outlive its window. The test
  // factory passes the wall's window as the owner.
  explicit FakeList(HWND owner) {
    hwnd_ = dt::CreateWindowForTest(L"下载列表", RECT{0, 0, 300, 400}, owner,
                                    [this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
                                      // Returning false declines the message, so only queue
                                      // requests are kept here.
                                      if (msg != WM_DOWNLOAD_ADDTASK) return false;
                                      // The message carries a heap-allocated record that belongs
                                      // to whoever receives it. The unique_ptr frees it when the
                                      // handler returns, so what is kept below are copies.
                                      std::unique_ptr<ResourceInfo> record(reinterpret_cast<ResourceInfo*>(lParam));
                                      queued.push_back(*record);
                                      // Remembering the key makes HasTask answer true from now on,
                                      // which is how a second request for the same recording is
                                      // recognised as a duplicate.
                                      tasks.insert(TaskKey(*record));
                                      *result = 0;
                                      return true;
                                    },
                                    WS_POPUP);
  }
  HWND ListWindow() const override { return hwnd_; }
  bool HasTask(const ResourceInfo& record) const override { return tasks.count(TaskKey(record)) != 0; }
  void Toggle() override { ++toggles; }

  // These are static because the factory gives the list object away and the tests hold no pointer
  // to it. They outlive each wall, so SetUp has to empty them before every test.
  static inline std::vector<ResourceInfo> queued;
  static inline std::set<std::string> tasks;
  static inline int toggles = 0;

 private:
  HWND hwnd_ = nullptr;
};

// Gives each test a fake download list and a stored split of 3. A test makes its wall itself
// through MakeWall, after SetUp has put both in place.
class WallTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    FakeList::queued.clear();
    FakeList::tasks.clear();
    FakeList::toggles = 0;
    // Must be in place before a wall is made, and is taken back in TearDown so that later tests do
    // not get this fake.
    SetDownloadListFactory([](HWND wall) { return std::make_unique<FakeList>(wall); });
    // The stored split is what a new wall starts with: 3 means three by three, so nine cells are
    // shown.
    ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"SplitScreen", L"3"));
  }
  void TearDown() override {
    // The window goes first, while the wall object that handles its messages still exists; only
    // then is the object freed. The check covers a test that made no wall or whose window is
    // already gone.
    if (wall && ::IsWindow(wall->GetHWND())) ::DestroyWindow(wall->GetHWND());
    wall.reset();
    SetDownloadListFactory(nullptr);
    ReplayTest::TearDown();
  }
  CHoldReplayPlayerWnd* MakeWall() {
    wall = std::make_unique<CHoldReplayPlayerWnd>();
    wall->m_rcPlacement = RECT{20, 20, 1500, 880};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_NE(wall->Create(main, L"监控分屏窗口", UI_WNDSTYLE_CHILD, 0, wall->m_rcPlacement), nullptr);
    wall->m_hPage = wallWnd;  // the stand-in page keeps the stop reports
    dt::PumpUntilIdle();
    return wall.get();
  }
  // Chooses n by n cells through the wall's own option control, then drains the queue so the new
  // layout is done on return. A failed ASSERT leaves only this helper, not the calling test.
  void Split(int n) {
    auto* option = static_cast<COptionUI*>(wall->m_PaintManager.FindControl((L"op_" + std::to_wstring(n)).c_str()));
    ASSERT_NE(option, nullptr);
    option->Selected(true);
    dt::PumpUntilIdle();
  }
  std::unique_ptr<CHoldReplayPlayerWnd> wall;
};

TEST_F(WallTest, NineCellsAndTheFirstFreeOneAmongThoseShown) {
  MakeWall();
  ASSERT_EQ(wall->ReplayCells().size(), 9u);
  EXPECT_EQ(wall->Split(), 3);
  Split(2);
  // The flag alone marks a cell as busy, so no playback is needed. Split 2 shows 2 x 2 = 4 cells,
  // indexes 0 to 3, and all of them are taken here.
  for (int i = 0; i < 4; ++i) wall->ReplayCells()[static_cast<size_t>(i)]->IsPlaying = true;
  EXPECT_EQ(wall->FirstFreeReplayCell(), nullptr);  // cells 5 to 9 are idle but not shown
  wall->ReplayCells()[2]->IsPlaying = false;
  EXPECT_EQ(wall->FirstFreeReplayCell(), wall->ReplayCells()[2]);
  // The flags were set by hand with no playback behind them, so they are put back before the wall
  // is destroyed.
  for (CReplayPlayer* cell : wall->ReplayCells()) cell->IsPlaying = false;
}

// A cell's control layer shows only its strip: its window region is the strip while the strip
// shows and nothing once it hid, so the picture under the layer stays in sight on a desktop that
// composes no see-through windows, and the pointer over the picture reaches the cell.
TEST_F(WallTest, AControlLayerShowsOnlyItsStrip) {
  MakeWall();
  CReplayPlayer* cell = wall->ReplayCells()[2];
  ASSERT_TRUE(cell->HaiKang_Play(HikRecord(), HikFile()));
  ASSERT_TRUE(AwaitStart(cell));
  HWND layer = cell->GetBar()->GetHWND();
  CControlUI* strip = cell->GetBar()->PaintManager().FindControl(L"vtc_bottom");
  // GetWindowRgn copies into a region the caller supplies, hence the empty one made first and
  // deleted afterwards. A window without a region yields RGN_ERROR and leaves the box at -1, while
  // an empty region gives a box of zeros.
  auto regionBox = [layer] {
    RECT box{-1, -1, -1, -1};
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    if (::GetWindowRgn(layer, region) != RGN_ERROR) ::GetRgnBox(region, &box);
    ::DeleteObject(region);
    return box;
  };
  auto client = [layer] {
    RECT rc{};
    ::GetClientRect(layer, &rc);
    return rc;
  };
  dt::PumpUntilIdle();
  ASSERT_TRUE(strip->IsVisible());
  RECT box = regionBox(), rc = client();
  // The strip lies along the bottom edge: in a client area 280 high, a strip of 40 would start at
  // 240. The client rectangle starts at zero, so its right and bottom are also its width and
  // height.
  EXPECT_EQ(box.top, rc.bottom - strip->GetFixedHeight());
  EXPECT_EQ(box.bottom, rc.bottom);
  EXPECT_EQ(box.right - box.left, rc.right);
  // Moves the test clock far enough for the strip's hide timer to run out, without really waiting.
  dt::AdvanceClock(10000);
  ASSERT_FALSE(strip->IsVisible());
  box = regionBox();
  EXPECT_TRUE(box.right <= box.left || box.bottom <= box.top);
  // Another split sizes the cell anew: the strip follows the new size.
  Split(2);
  // The strip was hidden above, so it has to be brought back before its region can be measured
  // against the new client size.
  cell->GetBar()->ShowWithControls();
  box = regionBox();
  rc = client();
  EXPECT_EQ(box.top, rc.bottom - strip->GetFixedHeight());
  EXPECT_EQ(box.right - box.left, rc.right);
  cell->HaiKang_Stop();
}

TEST_F(WallTest, HidingCellsPausesOnlyLibvlcPlaybacksAndShowingResumesThem) {
  MakeWall();
  CReplayPlayer* own = wall->ReplayCells()[1];
  CReplayPlayer* hik = wall->ReplayCells()[2];
  ASSERT_TRUE(own->vlc_Play(OwnRecord(), "own"));
  ASSERT_TRUE(hik->HaiKang_Play(HikRecord(), HikFile()));
  ASSERT_TRUE(AwaitStart(hik));
  // Waits until the playback really advances, so that hiding the cell has something running to
  // pause.
  ASSERT_TRUE(dt::PumpUntil([&] { return own->VlcPlayer->Time() > 200; }));
  Split(1);
  EXPECT_FALSE(::IsWindowVisible(own->GetHWND()));
  // PauseToggle is 0 while paused and 1 while playing. It has changed by the time Split returns,
  // whereas libvlc carries out the pause on its own threads, so its state is polled below.
  EXPECT_EQ(own->VlcPlayer->PauseToggle, 0);
  // The recorder playback is hidden by the same split but goes on.
  EXPECT_TRUE(hik->IsPlaying);
  ASSERT_TRUE(dt::PumpUntil([&] { return !libvlc_media_player_is_playing(own->VlcPlayer->MediaPlayer); }));
  Split(3);
  EXPECT_TRUE(::IsWindowVisible(own->GetHWND()));
  EXPECT_EQ(own->VlcPlayer->PauseToggle, 1);
  ASSERT_TRUE(dt::PumpUntil([&] { return libvlc_media_player_is_playing(own->VlcPlayer->MediaPlayer) != 0; }));
}

TEST_F(WallTest, AVolumeChangeSilencesOtherHikvisionPlaybacksOnly) {
  MakeWall();
  CReplayPlayer* first = wall->ReplayCells()[0];
  CReplayPlayer* second = wall->ReplayCells()[1];
  CReplayPlayer* dahua = wall->ReplayCells()[2];
  CReplayPlayer* sender = wall->ReplayCells()[3];
  for (CReplayPlayer* cell : {first, second, sender}) ASSERT_TRUE(cell->HaiKang_Play(HikRecord(), HikFile()));
  for (CReplayPlayer* cell : {first, second, sender}) ASSERT_TRUE(AwaitStart(cell));
  ASSERT_TRUE(dahua->DaHua_Play(DahuaRecord(), DahuaFile()));
  ASSERT_TRUE(AwaitStart(dahua));
  first->HaiKang_SetVolume(50);
  second->HaiKang_SetVolume(50);
  // Only the flag is set, which is enough to see whether the sender's volume change touches this
  // cell.
  dahua->SoundOn = true;
  ASSERT_TRUE(first->SoundOn && second->SoundOn);
  // Drops the calls made while starting the playbacks and setting volumes, so the loop at the end
  // sees only what the slider caused.
  devsim::Network::Get().ClearCalls();
  auto* slider = static_cast<CSliderUI*>(sender->GetBar()->PaintManager().FindControl(L"sli_audio"));
  slider->SetValue(60);
  // The notification is sent by hand, as a user's drag would cause it, so the bar's own handler
  // runs.
  sender->GetBar()->PaintManager().SendNotify(slider, DUI_MSGTYPE_VALUECHANGED);
  dt::PumpUntilIdle();
  EXPECT_FALSE(first->SoundOn);
  EXPECT_FALSE(second->SoundOn);
  EXPECT_TRUE(first->GetBar()->IsMuted());
  EXPECT_TRUE(sender->SoundOn);
  EXPECT_FALSE(sender->GetBar()->IsMuted());
  EXPECT_TRUE(dahua->SoundOn);
  for (const std::string& call : TakeSdkCalls("NET_DVR_PlayBackControl")) {
    // The space after the number keeps handle=1 from also matching handle=12.
    EXPECT_EQ(call.find("handle=" + std::to_string(dahua->PlayHandle) + " "), std::string::npos) << call;
  }
}

TEST_F(WallTest, ACellInItsOwnFullScreenHidesTheWallAndTheOtherBars) {
  MakeWall();
  CReplayPlayer* full = wall->ReplayCells()[0];
  CReplayPlayer* other = wall->ReplayCells()[1];
  ASSERT_TRUE(full->HaiKang_Play(HikRecord(), HikFile()));
  ASSERT_TRUE(AwaitStart(full));
  ASSERT_TRUE(other->DaHua_Play(DahuaRecord(), DahuaFile()));
  ASSERT_TRUE(AwaitStart(other));
  dt::PumpUntilIdle();
  uiscript::Click(full->GetBar()->PaintManager(), L"btn_fullscreen");
  dt::PumpUntilIdle();
  EXPECT_TRUE(full->IsFullScreen);
  EXPECT_FALSE(::IsWindowVisible(wall->GetHWND()));
  EXPECT_FALSE(::IsWindowVisible(other->GetBar()->GetHWND()));
  // IsWindowVisible needs every parent to be visible too, so with the wall hidden this also shows
  // that the cell is no longer the wall's child.
  EXPECT_TRUE(::IsWindowVisible(full->GetHWND()));
  uiscript::Click(full->GetBar()->PaintManager(), L"btn_fullscreen");
  dt::PumpUntilIdle();
  EXPECT_FALSE(full->IsFullScreen);
  EXPECT_EQ(::GetParent(full->GetHWND()), wall->GetHWND());
  EXPECT_TRUE(::IsWindowVisible(wall->GetHWND()));
  EXPECT_TRUE(::IsWindowVisible(other->GetBar()->GetHWND()));
  // Its controls go again after three seconds.
  dt::AdvanceClock(3000);
  EXPECT_FALSE(other->GetBar()->PaintManager().FindControl(L"vtc_bottom")->IsVisible());
}

TEST_F(WallTest, StopByKeyClosesThatCellAndThePageHearsIt) {
  MakeWall();
  CReplayPlayer* hik = wall->ReplayCells()[4];
  const ResourceInfo res = HikRecord();
  ASSERT_TRUE(hik->HaiKang_Play(res, HikFile()));
  wall->StopRecording("no such key");
  EXPECT_TRUE(hik->IsPlaying);
  wall->StopRecording(TaskKey(res));
  // The stop takes effect within the call, but the page learns of it by a message, so the queue is
  // drained before that is checked.
  EXPECT_FALSE(hik->IsPlaying);
  dt::PumpUntilIdle();
  const auto stops = HeardOf(WM_PLAYER_STOPPED);
  // Exactly one report: the unknown key produced none.
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].text, TaskKey(res));
}

TEST_F(WallTest, QueuedDownloadsAreLoggedCountedAndNeverTwice) {
  MakeWall();
  ResourceInfo res = DahuaRecord();
  res.AreaName = "North";
  res.CameraName = "Gate";
  res.StartTime = "2021/03/04/08:05";
  // Ownership passes on with the posted message, so the test must not delete it. The local record
  // stays for the comparisons and the repeat.
  auto* request = new ResourceInfo(res);
  ::PostMessageW(wall->GetHWND(), WM_DOWNLOAD_ADDTASK, 0, reinterpret_cast<LPARAM>(request));
  dt::PumpUntilIdle();
  ASSERT_EQ(FakeList::queued.size(), 1u);
  EXPECT_EQ(FakeList::queued[0].DahuaKey, res.DahuaKey);
  EXPECT_EQ(wall->RunningDownloads(), 1);
  EXPECT_EQ(Text(wall->m_PaintManager.FindControl(L"btn_DownloadList")), L"1");
  // The start time is logged by its digits only: 2021/03/04/08:05 becomes 202103040805.
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{"下载录像:North-Gate时间-202103040805"});

  // The same recording again: only the note.
  ::PostMessageW(wall->GetHWND(), WM_DOWNLOAD_ADDTASK, 0, reinterpret_cast<LPARAM>(new ResourceInfo(res)));
  dt::PumpUntilIdle();
  EXPECT_EQ(FakeList::queued.size(), 1u);
  EXPECT_EQ(wall->RunningDownloads(), 1);

  // The platform's own recording is logged by its name and creation time.
  wall->AddDownloadTask(OwnRecord());
  EXPECT_EQ(LoggedEvents().back(), "下载录像:一年级一班-时间:2021-03-04 08:00:00");
  ::PostMessageW(wall->GetHWND(), WM_DOWNLOAD_FINISHED, 0, 0);
  dt::PumpUntilIdle();
  // One download was running, the second made it two, and the finished message takes it back to
  // one.
  EXPECT_EQ(wall->RunningDownloads(), 1);
  uiscript::Click(wall->m_PaintManager, L"btn_DownloadList");
  EXPECT_EQ(FakeList::toggles, 1);
}

// Composes the screen as a desktop shows it: the main window, then the pop-ups over it.
display::Image Screen(const std::vector<HWND>& tops) {
  display::Image screen = dt::Screenshot(tops.front());
  for (size_t i = 1; i < tops.size(); ++i) {
    if (!::IsWindowVisible(tops[i])) continue;
    RECT rc{};
    ::GetWindowRect(tops[i], &rc);
    const display::Image over = dt::Screenshot(tops[i]);
    for (int y = 0; y < over.height; ++y) {
      for (int x = 0; x < over.width; ++x) {
        // Screen coordinates serve directly as positions in the base picture, so the first window
        // is taken to stand at the screen's origin. Parts of a pop-up beyond that picture are
        // skipped.
        const int sx = rc.left + x, sy = rc.top + y;
        if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
        const uint32_t src = over.pixels[static_cast<size_t>(y) * over.width + x];
        const uint32_t a = src >> 24;
        uint32_t& dst = screen.pixels[static_cast<size_t>(sy) * screen.width + sx];
        uint32_t out = 0xFF000000;
        for (int shift : {0, 8, 16}) {
          const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
          // The source colour already includes its alpha, so only the destination is scaled. With
          // alpha 128, source 64 and destination 200 the result is 64 + 200 * 127 / 255 = 163. The
          // mask keeps a sum above 255 out of the next channel.
          out |= ((s + d * (255 - a) / 255) & 0xFF) << shift;  // premultiplied source over
        }
        dst = out;
      }
    }
  }
  return screen;
}

TEST_F(WallTest, PictureOfThreeRoadsPlayingWithTheControlBar) {
  MakeWall();
  Split(2);
  CReplayPlayer* own = wall->ReplayCells()[0];
  CReplayPlayer* hik = wall->ReplayCells()[1];
  CReplayPlayer* dahua = wall->ReplayCells()[2];
  ASSERT_TRUE(own->vlc_Play(OwnRecord(), "一年级一班 数学"));
  ASSERT_TRUE(hik->HaiKang_Play(HikRecord(), HikFile()));
  ASSERT_TRUE(AwaitStart(hik));
  ASSERT_TRUE(dahua->DaHua_Play(DahuaRecord(), DahuaFile()));
  ASSERT_TRUE(AwaitStart(dahua));
  ASSERT_TRUE(AwaitPicture(own, kOwnQuads));
  ASSERT_TRUE(AwaitPicture(hik, kHikQuads));
  ASSERT_TRUE(AwaitPicture(dahua, kDahuaQuads));
  // The recorders' played time is read every half second; libvlc reports its own.
  ASSERT_TRUE(dt::PumpUntil([&] {
    // Each poll moves the test clock on by another half second, so the recorders' timers keep
    // firing until all three labels have reached one second.
    dt::AdvanceClock(500);
    return own->GetBar()->BeginTimeLabel->GetText().str() >= L"00:01" && hik->GetBar()->BeginTimeLabel->GetText().str() >= L"00:01" &&
           dahua->GetBar()->BeginTimeLabel->GetText().str() >= L"00:01";
  }));
  wall->SetCpuAndTime(L"12", L"2021-03-04 08:00:02 星期四");
  // The clock steps above may have let the control strips hide, so they are shown again just
  // before the picture is taken.
  for (CReplayPlayer* cell : {own, hik, dahua}) cell->GetBar()->ShowWithControls();
  dt::PumpUntilIdle();
  std::vector<HWND> tops{main};
  for (CReplayPlayer* cell : {own, hik, dahua}) tops.push_back(cell->GetBar()->GetHWND());
  const display::Image screen = Screen(tops);
  std::filesystem::create_directories(SHOTS_FOLDER);
  std::vector<uint8_t> rgb(static_cast<size_t>(screen.width) * screen.height * 3);
  for (size_t i = 0; i < screen.pixels.size(); ++i) {
    // Pixels hold alpha, red, green and blue from the top byte down. The alpha is dropped, so
    // 0xFF102030 is stored as the bytes 16, 32, 48.
    rgb[i * 3] = static_cast<uint8_t>(screen.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(screen.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(screen.pixels[i]);
  }
  ASSERT_TRUE(media::SaveRgbImage(rgb.data(), screen.width, screen.height, screen.width * 3,
                                  std::string(SHOTS_FOLDER) + "/replay_wall.png"));
}

}  // namespace
}  // namespace replaytest
