// The monitor-group player: a group's pages in its own cells, refusals while a page loads, and
// a group change while the strip's worker still loads a page, which must delete nothing the
// worker uses (this test also runs under the address sanitizer).
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "CommonTools/Text.h"
#include "monitor/group/MonitorGroupPlayerWnd.h"
#include "live/player/LiveMessages.h"
#include "testing/uiscript/UiScript.h"
#include "tests/monitor/patrol/PatrolFixture.h"

namespace patroltest {
namespace {

using display::test::AdvanceClock;
using display::test::PumpUntil;
using display::test::PumpUntilIdle;

class GroupTest : public PatrolTest {
 protected:
  void TearDown() override {
    player.reset();
    PatrolTest::TearDown();
  }
  CMonitorGroupPlayerWnd* MakePlayer() {
    player = std::make_unique<CMonitorGroupPlayerWnd>(0, 0, 1600, 900);
    EXPECT_NE(player->Create(main, L"哨望屏组计划", WS_POPUP | WS_VISIBLE, 0), nullptr);
    return player.get();
  }
  testing::AssertionResult AwaitGroupPage(const std::wstring& page) {
    return AwaitPage(
        player->Strip(), [](void* p) { return static_cast<CMonitorGroupPlayerWnd*>(p)->Loading(); }, player.get(),
        page);
  }
  static void ChooseGroup(CMonitorGroupPlayerWnd* p, int index) {
    static_cast<DuiLib::CComboUI*>(p->m_PaintManager.FindControl(L"Comb_MonitorGroup"))->SelectItem(index, false);
  }
  std::unique_ptr<CMonitorGroupPlayerWnd> player;
};

TEST_F(GroupTest, AGroupPlaysItsFirstPageAndPagesOnlyByHand) {
  const MonitorPlan first = AddPlan(93, 3, 0, 2, {"101", "105", "106", "201", "105"});
  const MonitorPlan second = AddPlan(94, 3, 0, 1, {"106"});
  CMonitorGroupPlayerWnd* p = MakePlayer();
  p->SetGroup({first, second}, first);
  ASSERT_TRUE(AwaitGroupPage(L"1"));
  EXPECT_EQ(p->Split(), 2);
  EXPECT_EQ(CameraIn(p->GetShownCell(0)), "101");
  EXPECT_EQ(CameraIn(p->GetShownCell(3)), "201");
  EXPECT_EQ(p->GetShownCell(4), nullptr);
  EXPECT_TRUE(AwaitPicture(p->GetShownCell(3), "201"));
  // No paging timer in a group: it stays on page 1.
  AdvanceClock(60000);
  PumpUntilIdle();
  EXPECT_EQ(p->Strip()->LoadedPage(), L"1");
  // The second page by hand.
  static_cast<DuiLib::COptionUI*>(p->Strip()->Thumbnails()->GetItemAt(1))->Selected(true);
  ASSERT_TRUE(AwaitGroupPage(L"2"));
  EXPECT_EQ(CameraIn(p->GetShownCell(0)), "105");
  EXPECT_FALSE(p->GetShownCell(1)->IsPlaying());
}

// The strip reads its group's cameras on its worker: opening the player and changing the group
// never hold the windows on a slow platform, and the strip's pages are those of the group.
TEST_F(GroupTest, TheStripReadsItsGroupOffTheWindowsThread) {
  const MonitorPlan first = AddPlan(93, 3, 0, 2, {"101", "105", "106", "201", "105"});
  const MonitorPlan second = AddPlan(94, 3, 0, 1, {"106"});
  CMonitorGroupPlayerWnd* p = MakePlayer();
  const struct {
    const char* road;
    std::function<void()> act;
    std::map<int, std::vector<std::string>> pages;
    std::string firstCamera;
  } roads[] = {
      {"opening", [&] { p->SetGroup({first, second}, first); }, {{1, {"101", "105", "106", "201"}}, {2, {"105"}}},
       "101"},
      {"changing", [&] { ChooseGroup(p, 1); }, {{1, {"106"}}}, "106"},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    SlowPlatform("/m10/api/PlanCam/Get");
    EXPECT_EQ(uiscript::StallsWhile(road.act), 0u);
    ASSERT_TRUE(AwaitGroupPage(L"1"));
    platform().ClearFailures();
    EXPECT_EQ(p->Strip()->Pages(), road.pages);
    EXPECT_EQ(p->Strip()->Thumbnails()->GetCount(), static_cast<int>(road.pages.size()));
    EXPECT_EQ(CameraIn(p->GetShownCell(0)), road.firstCamera);
  }
  EXPECT_EQ(p->Split(), 1);
}

// While the group's cameras are still being read the player counts as loading and does not
// close; a group without cameras still warns once they come, and the player is free again.
TEST_F(GroupTest, ThePlayerWaitsForTheGroupsCamerasBeforeClosing) {
  const MonitorPlan first = AddPlan(93, 3, 0, 1, {"101"});
  const MonitorPlan empty = AddPlan(95, 3, 0, 1, {});
  platform().Fail("GET", "/m10/api/PlanCam/Get", fakeplatform::Failure::kHeld);
  CMonitorGroupPlayerWnd* p = MakePlayer();
  p->SetGroup({empty, first}, empty);
  ASSERT_TRUE(platform().AwaitHeld(1));
  PumpUntilIdle();
  EXPECT_TRUE(p->Loading());
  EXPECT_EQ(p->Strip()->Thumbnails()->GetCount(), 0);
  p->m_PaintManager.SendNotify(p->m_PaintManager.FindControl(L"Btn_Close"), DUI_MSGTYPE_CLICK);
  PumpUntilIdle();
  EXPECT_TRUE(::IsWindow(p->GetHWND()));
  uiscript::Script script(main);
  script.Answer();
  script.Start();
  platform().ClearFailures();
  platform().ReleaseHeld();
  ASSERT_TRUE(PumpUntil([&] { return script.Finished(); }));
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"当前计划未添加摄像头，请先添加摄像头!"});
  PumpUntilIdle();
  EXPECT_FALSE(p->Loading());
  ChooseGroup(p, 1);
  ASSERT_TRUE(AwaitGroupPage(L"1"));
  EXPECT_EQ(CameraIn(p->GetShownCell(0)), "101");
}

TEST_F(GroupTest, ClosingAndChangingWaitForTheLoadUnderWay) {
  const MonitorPlan first = AddPlan(93, 3, 0, 1, {"101"});
  const MonitorPlan second = AddPlan(94, 3, 0, 1, {"106"});
  platform().Fail("GET", "/m10/api/Camera/GetallCam", fakeplatform::Failure::kHeld);
  CMonitorGroupPlayerWnd* p = MakePlayer();
  p->SetGroup({first, second}, first);
  ASSERT_TRUE(PumpUntil([&] { return platform().HeldCount() == 1 && p->Loading(); }));
  p->m_PaintManager.SendNotify(p->m_PaintManager.FindControl(L"Btn_Close"), DUI_MSGTYPE_CLICK);
  ChooseGroup(p, 1);
  PumpUntilIdle();
  EXPECT_TRUE(::IsWindow(p->GetHWND()));
  EXPECT_EQ(p->CurrentGroup().ID, 93);
  platform().ClearFailures();
  platform().ReleaseHeld();
  ASSERT_TRUE(AwaitGroupPage(L"1"));
  EXPECT_EQ(CameraIn(p->GetShownCell(0)), "101");
}

TEST_F(GroupTest, AGroupChangeWhileTheWorkerLoadsDeletesNothingUnderIt) {
  const MonitorPlan first = AddPlan(93, 3, 0, 1, {"101", "105"});
  const MonitorPlan second = AddPlan(94, 3, 0, 1, {"106"});
  CMonitorGroupPlayerWnd* p = MakePlayer();
  p->SetGroup({first, second}, first);
  ASSERT_TRUE(AwaitGroupPage(L"1"));
  platform().Fail("GET", "/m10/api/Camera/GetallCam", fakeplatform::Failure::kHeld);
  CMonitorAutoSpliteWnd* old = p->Strip();
  // Page 2 chosen by hand goes to the strip's worker; once the worker waits for the camera list,
  // before its first step reaches the player, the second group is chosen. The wait handles no
  // message, so that step stays queued; a group change before the worker took the page would
  // drop the page unloaded.
  static_cast<DuiLib::COptionUI*>(old->Thumbnails()->GetItemAt(1))->Selected(true);
  ASSERT_TRUE(platform().AwaitHeld(1));
  ChooseGroup(p, 1);
  EXPECT_NE(p->Strip(), old);
  EXPECT_EQ(p->RetiredStrips(), 1u);
  // Both workers wait for the camera list; the replaced strip stays until its worker is done.
  ASSERT_TRUE(PumpUntil([&] { return platform().HeldCount() == 2; }));
  AdvanceClock(1200);
  PumpUntilIdle();
  EXPECT_EQ(p->RetiredStrips(), 1u);
  platform().ClearFailures();
  platform().ReleaseHeld();
  ASSERT_TRUE(AwaitGroupPage(L"1"));
  EXPECT_EQ(CameraIn(p->GetShownCell(0)), "106");
  EXPECT_TRUE(PumpUntil([&] {
    AdvanceClock(1200);
    return p->RetiredStrips() == 0;
  }));
  EXPECT_TRUE(AwaitPicture(p->GetShownCell(0), "106"));
}

TEST_F(GroupTest, AGroupWithoutCamerasLeavesThePlayerFreeToChangeOrClose) {
  const MonitorPlan first = AddPlan(93, 3, 0, 1, {"106"});
  const MonitorPlan empty = AddPlan(95, 3, 0, 1, {});
  CMonitorGroupPlayerWnd* p = MakePlayer();
  p->SetGroup({first, empty}, first);
  ASSERT_TRUE(AwaitGroupPage(L"1"));
  uiscript::Script script(main);
  script.Answer();
  script.Start();
  ChooseGroup(p, 1);
  ASSERT_TRUE(PumpUntil([&] { return script.Finished(); }));
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"当前计划未添加摄像头，请先添加摄像头!"});
  PumpUntilIdle();
  EXPECT_FALSE(p->Loading());
  // Another group is taken, and the player closes.
  ChooseGroup(p, 0);
  ASSERT_TRUE(AwaitGroupPage(L"1"));
  EXPECT_EQ(p->CurrentGroup().ID, 93);
  p->m_PaintManager.SendNotify(p->m_PaintManager.FindControl(L"Btn_Close"), DUI_MSGTYPE_CLICK);
  PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(p->GetHWND()));
}

// A camera of the platform's stream servers goes full screen in its own cell: the strip's
// full-screen player (for vendor cameras) stays shut, on the way in and out. Each step runs on
// the player's window, so a full-screen player opened by mistake (modal over the player)
// holds the next step.
TEST_F(GroupTest, AStreamCellsOwnFullScreenOpensNoVendorPlayer) {
  const MonitorPlan group = AddPlan(93, 3, 0, 1, {"101"});
  CMonitorGroupPlayerWnd* p = MakePlayer();
  p->SetGroup({group}, group);
  ASSERT_TRUE(AwaitGroupPage(L"1"));
  CSmartPlayerWndEx* cell = p->GetShownCell(0);
  ASSERT_TRUE(AwaitPicture(cell, "101"));
  ASSERT_FALSE(cell->GetPlayerUrl().IsDevice);
  bool entered = false, left = false;
  uiscript::Script script(main);
  script
      .On(L"哨望屏组计划",
          [&](HWND, DuiLib::CPaintManagerUI&) {
            cell->OnLButtonDown();  // the press of the double click; its rectangle text is freed
            cell->_FullScreen();
          })
      .On(L"哨望屏组计划",
          [&](HWND, DuiLib::CPaintManagerUI&) {
            entered = cell->IsFullScreen();
            cell->_ExitFullScreen();
          })
      .On(L"哨望屏组计划", [&](HWND, DuiLib::CPaintManagerUI&) { left = !cell->IsFullScreen(); });
  script.Start();
  EXPECT_TRUE(PumpUntil([&] { return script.Finished(); }, 120000));
  PumpUntilIdle();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(left);
  EXPECT_EQ(::FindWindowW(nullptr, L"全屏播放"), nullptr);
}

}  // namespace
}  // namespace patroltest
