// The monitoring page plays a camera from a camera list read on a worker: a slow platform
// never holds the page, neither when a camera is clicked in the tree nor when the cameras play
// again after the vendor full screen; the cell shows the camera loading meanwhile, and a list
// that comes back after the cell was stopped or given another camera is dropped.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "live/address/PlayerAddresses.h"
#include "live/player/LiveMessages.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "testing/support/Timing.h"
#include "testing/uiscript/UiScript.h"
#include "tests/monitor/page/WallFixture.h"

namespace walltest {
namespace {

using display::test::PumpUntil;
using display::test::PumpUntilIdle;
using namespace DuiLib;

constexpr const char* kCameraList = "/m10/api/Camera/GetallCam";

class SlowReadsTest : public WallTest {
 protected:
  CLoadingMonitorCameraWnd* Page() {
    SetConfig(L"SystemSetting", L"SplitScreen", L"2");
    CLoadingMonitorCameraWnd* p = MakePage();
    p->ReloadMonitorGroups();
    PumpUntilIdle();
    return p;
  }
  CCheckBoxUI* Box(CLoadingMonitorCameraWnd* p, const std::string& id) {
    const std::wstring name = L"cam_" + CommonTools::StringToWString(id);
    return static_cast<CCheckBoxUI*>(p->m_PaintManager.FindControl(name.c_str()));
  }
  // What the loading cell of a camera clicked in the tree shows.
  std::wstring Loading(CLoadingMonitorCameraWnd* p, const std::string& id) {
    return std::wstring(Box(p, id)->GetText().str()) + L"加载中";
  }
};

TEST_F(SlowReadsTest, CamerasClickedInTheTreeNeverHoldThePageOnASlowPlatform) {
  CLoadingMonitorCameraWnd* p = Page();
  CHoldMonitorPlayerWnd* w = p->Holder();
  ASSERT_NE(w, nullptr);
  SlowPlatform(kCameraList);
  const std::vector<std::string> ids = {"101", "105"};
  EXPECT_EQ(uiscript::StallsWhile([&] {
              for (size_t i = 0; i < ids.size(); ++i) {
                ClickBox(Box(p, ids[i]));
                // Before the list comes the cell shows the camera loading under its name.
                EXPECT_EQ(StatusText(w->Cells()[i]), Loading(p, ids[i]));
              }
            }),
            0u);
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(w->Cells()[i]->GetPlayerUrl().url[kCameraId], ids[i]);
    EXPECT_TRUE(AwaitPicture(w->Cells()[i], ids[i]));
    EXPECT_TRUE(Box(p, ids[i])->IsSelected());
  }
  EXPECT_EQ(p->PlayingCameras, (std::set<std::string>{"101", "105"}));
}

TEST_F(SlowReadsTest, AListThatComesAfterTheCellWasStoppedOrGivenAnotherCameraIsDropped) {
  CLoadingMonitorCameraWnd* p = Page();
  CHoldMonitorPlayerWnd* w = p->Holder();
  CSmartPlayerWndEx* cell = w->Cells()[0];
  PlatformTest::server.Fail("GET", kCameraList, fakeplatform::Failure::kHeld);
  ClickBox(Box(p, "106"));
  ASSERT_TRUE(PlatformTest::server.AwaitHeld(1));
  // Its own box again: the loading cell closes and the page hears of it.
  ClickBox(Box(p, "106"));
  ASSERT_TRUE(PumpUntil([&] { return p->PlayingCameras.empty(); }));
  EXPECT_EQ(StatusText(cell), L"该窗口已关闭");
  EXPECT_FALSE(Box(p, "106")->IsSelected());
  // The freed cell takes another camera while the first list is still out.
  ClickBox(Box(p, "101"));
  ASSERT_EQ(p->Holder()->GetPlayingMap().at("101").Cell, cell);
  PlatformTest::server.ReleaseHeld();
  // The second list is asked for once the first one was handed over.
  ASSERT_TRUE(PlatformTest::server.AwaitHeld(1));
  PumpUntilIdle();
  EXPECT_TRUE(cell->AwaitingRecord());
  EXPECT_TRUE(cell->GetCurrentAddress().empty());
  EXPECT_EQ(cell->GetPlayerUrl().url[kCameraId], "101");
  EXPECT_EQ(StatusText(cell), Loading(p, "101"));
  PlatformTest::server.ClearFailures();
  PlatformTest::server.ReleaseHeld();
  EXPECT_TRUE(AwaitPicture(cell, "101"));
  EXPECT_EQ(p->PlayingCameras, (std::set<std::string>{"101"}));

  // A list that comes after its stop finds the cell closed and leaves it so.
  PlatformTest::server.Fail("GET", kCameraList, fakeplatform::Failure::kHeld);
  ClickBox(Box(p, "105"));
  CSmartPlayerWndEx* second = w->Cells()[1];
  ASSERT_TRUE(PlatformTest::server.AwaitHeld(1));
  ClickBox(Box(p, "105"));
  ASSERT_TRUE(PumpUntil([&] { return p->PlayingCameras.count("105") == 0; }));
  PlatformTest::server.ClearFailures();
  PlatformTest::server.ReleaseHeld();
  // The reads run one after another: once a later one is answered, the first one was too.
  bool later = false;
  ReadCameraListFor(main, [&](const std::list<AreaCameras>&) { later = true; });
  ASSERT_TRUE(PumpUntil([&] { return later; }));
  EXPECT_FALSE(second->IsPlaying());
  EXPECT_TRUE(second->GetCurrentAddress().empty());
  EXPECT_EQ(StatusText(second), L"该窗口已关闭");
  EXPECT_EQ(p->PlayingCameras, (std::set<std::string>{"101"}));
}

// The vendor full screen closed the cells and the page plays the cameras again, one a step.
TEST_F(SlowReadsTest, CamerasPlayedAgainAfterTheFullScreenNeverHoldThePageOnASlowPlatform) {
  CLoadingMonitorCameraWnd* p = Page();
  CHoldMonitorPlayerWnd* w = p->Holder();
  const std::vector<std::string> ids = {"101", "105"};
  for (const std::string& id : ids) ClickBox(Box(p, id));
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_TRUE(AwaitPicture(w->Cells()[i], ids[i]));
  const PlayingMap kept = w->GetPlayingMap();
  w->CloseAllCells();
  ASSERT_TRUE(PumpUntil([&] { return p->PlayingCameras.empty(); }));
  w->SetPlayingMap(kept);

  SlowPlatform(kCameraList);
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  PumpUntilIdle();
  ::PostMessageW(p->GetHWND(), WM_RESTORE_PLAYING, 0, 0);
  const bool played = PumpUntil([&] {
    return p->PlayingCameras.size() == ids.size() && !w->Cells()[0]->AwaitingRecord() &&
           !w->Cells()[1]->AwaitingRecord() && !w->Cells()[0]->GetCurrentAddress().empty() &&
           !w->Cells()[1]->GetCurrentAddress().empty();
  });
  const uint64_t stalls = win32::StallCount();
  win32::SetStallLimitMs(0);
  ASSERT_TRUE(played);
  if (testing_support::kTimedBuild) EXPECT_EQ(stalls, 0u) << win32::LastStall().ms << " ms";
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_TRUE(AwaitPicture(w->Cells()[i], ids[i]));
  }
}

}  // namespace
}  // namespace walltest
