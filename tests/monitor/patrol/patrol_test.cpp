// Patrols of the live wall on the virtual clock: pages slide every stay time in order and wrap,
// pause and resume; a camera that fails does not stop the patrol; full screen during a page
// load neither hangs the program nor skips a page; the plan chooser.
#include <gtest/gtest.h>

#include <algorithm>

#include "CommonTools/Text.h"
#include "ui/windows/SmallWindows.h"
#include "live/patrol/AutoMonitorDlg.h"
#include "live/player/LiveMessages.h"
#include "platform/win32/window.h"
#include "testing/uiscript/UiScript.h"
#include "tests/monitor/patrol/PatrolFixture.h"

namespace patroltest {
namespace {

using display::test::AdvanceClock;
using display::test::PumpUntil;
using display::test::PumpUntilIdle;

TEST_F(PatrolTest, PagesSlideEveryStayTimeInOrderWrapPauseAndResume) {
  const MonitorPlan plan = AddPlan(90, 1, 10, 1, {"101", "105", "106"});
  MakeWall();
  StartPatrol(plan);
  CMonitorAutoSpliteWnd* strip = wall->PatrolStrip();
  EXPECT_EQ(wall->Split(), 1);
  EXPECT_EQ(strip->Thumbnails()->GetCount(), 3);
  ASSERT_TRUE(AwaitWallPage(L"1"));
  EXPECT_EQ(CameraIn(wall->CellAt(0)), "101");
  EXPECT_EQ(wall->CellAt(0)->GetCameraName(), L"一食堂后厨");
  EXPECT_EQ(wall->m_PaintManager.FindControl(L"lb_current_plan_name")->GetText().str(), L"测试计划90");
  // The plan is read once for the whole patrol.
  EXPECT_EQ(Sent("GET", "/m10/api/PlanCam/Get").size(), 1u);

  const struct {
    const wchar_t* page;
    const char* camera;
  } slides[] = {{L"2", "105"}, {L"3", "106"}, {L"1", "101"}, {L"2", "105"}};
  for (const auto& slide : slides) {
    AdvanceClock(10000);
    ASSERT_TRUE(AwaitWallPage(slide.page));
    EXPECT_EQ(CameraIn(wall->CellAt(0)), slide.camera) << "page " << CommonTools::WStringToString(slide.page);
    EXPECT_EQ(strip->m_PaintManager.FindControl(L"curpage_count")->GetText().str(), std::wstring(slide.page) + L"/3");
  }
  EXPECT_EQ(Sent("GET", "/m10/api/PlanCam/Get").size(), 1u);

  // The play button pauses: no page changes however long; it resumes the paging.
  wall->m_PaintManager.SendNotify(wall->m_PaintManager.FindControl(L"btn_play_pause"), DUI_MSGTYPE_CLICK);
  PumpUntilIdle();
  EXPECT_TRUE(strip->Paused());
  AdvanceClock(60000);
  PumpUntilIdle();
  EXPECT_EQ(strip->LoadedPage(), L"2");
  static_cast<DuiLib::COptionUI*>(wall->m_PaintManager.FindControl(L"btn_play_pause"))->Selected(true);
  wall->m_PaintManager.SendNotify(wall->m_PaintManager.FindControl(L"btn_play_pause"), DUI_MSGTYPE_CLICK);
  PumpUntilIdle();
  EXPECT_FALSE(strip->Paused());
  AdvanceClock(10000);
  ASSERT_TRUE(AwaitWallPage(L"3"));
  EXPECT_EQ(CameraIn(wall->CellAt(0)), "106");
}

TEST_F(PatrolTest, ACameraThatFailsDoesNotStopThePatrol) {
  const MonitorPlan plan = AddPlan(91, 1, 10, 1, {"101", "999", "105"});
  MakeWall();
  StartPatrol(plan);
  ASSERT_TRUE(AwaitWallPage(L"1"));
  AdvanceClock(10000);
  ASSERT_TRUE(AwaitWallPage(L"2"));
  // The camera the platform does not know loads nothing: the cell's watchdog reports it.
  AdvanceClock(5000);
  ASSERT_TRUE(PumpUntil([&] { return !HeardOf(WM_PLAYER_LOADFAILED).empty(); }));
  EXPECT_TRUE(wall->CellAt(0)->IsFailed());
  // The cell names the camera it could not play, and the log says why it had no address.
  EXPECT_EQ(StatusText(wall->CellAt(0)), L"不存在的摄像头加载失败");
  EXPECT_NE(logs->all().find("摄像头不存在的摄像头(ID:999)没有播放地址：平台的摄像头列表中没有这个摄像头"),
            std::string::npos);
  AdvanceClock(5000);
  ASSERT_TRUE(AwaitWallPage(L"3"));
  EXPECT_EQ(CameraIn(wall->CellAt(0)), "105");
  EXPECT_TRUE(wall->CellAt(0)->IsPlaying());
  EXPECT_TRUE(AwaitPicture(wall->CellAt(0), "105"));
}

TEST_F(PatrolTest, FullScreenDuringAPageLoadNeitherHangsNorSkipsAPage) {
  SetConfig(L"LoginInfo", L"CamPlayDecoderType", L"1");
  UseDevices();
  const MonitorPlan plan = AddPlan(92, 1, 10, 1, {"103", "101"});
  MakeWall();
  StartPatrol(plan);
  CMonitorAutoSpliteWnd* strip = wall->PatrolStrip();
  ASSERT_TRUE(AwaitWallPage(L"1"));
  CSmartPlayerWndEx* cell = wall->CellAt(0);
  EXPECT_EQ(CameraIn(cell), "103");
  EXPECT_TRUE(cell->GetPlayerUrl().IsDevice);

  // The next page's camera list is held at the platform: its load is under way.
  platform().Fail("GET", "/m10/api/Camera/GetallCam", fakeplatform::Failure::kHeld);
  AdvanceClock(10000);
  ASSERT_TRUE(PumpUntil([&] { return platform().HeldCount() == 1 && wall->PatrolLoading(); }));
  EXPECT_EQ(strip->LoadedPage(), L"2");

  // The vendor cell shows full screen meanwhile and is left again: the strip loads its page
  // anew behind the load under way, while the user-interface thread keeps going.
  uiscript::Script script(main);
  script.On(L"全屏播放", [](HWND dialog, DuiLib::CPaintManagerUI&) { ::PostMessageW(dialog, WM_CHAR, VK_ESCAPE, 0); });
  script.Start();
  ::PostMessageW(strip->GetHWND(), WM_PATROL_FULLSCREEN, reinterpret_cast<WPARAM>(cell), 1);
  ASSERT_TRUE(PumpUntil([&] { return script.Finished() && !::FindWindowW(nullptr, L"全屏播放"); }, 30000));
  EXPECT_EQ(platform().HeldCount(), 1u);
  platform().ClearFailures();
  platform().ReleaseHeld();
  ASSERT_TRUE(AwaitWallPage(L"2"));
  EXPECT_EQ(CameraIn(wall->CellAt(0)), "101");
  EXPECT_EQ(Sent("GET", "/m10/api/Camera/GetallCam").size(), 3u);  // page 1, page 2, its reload
  // The paging goes on from there: page 1 next, none skipped.
  AdvanceClock(10000);
  ASSERT_TRUE(AwaitWallPage(L"1"));
  EXPECT_EQ(CameraIn(wall->CellAt(0)), "103");
}

TEST_F(PatrolTest, TheChooserOffersThePlansOfTheWallsKindAndStartsTheChosenOne) {
  MakeWall();
  DuiLib::CControlUI* box = wall->m_PaintManager.FindControl(L"ckb-AutoSpliteScreen");
  ASSERT_NE(box, nullptr);
  // Cancelled: the box stays unticked, nothing changes.
  {
    uiscript::Script script(main);
    script.On(L"选择巡视计划", [](HWND, DuiLib::CPaintManagerUI& pm) { uiscript::Click(pm, L"Btn_Cancel"); });
    script.Start();
    ClickBox(box);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(static_cast<DuiLib::CCheckBoxUI*>(box)->IsSelected());
    EXPECT_FALSE(wall->PatrolActive());
  }
  // Saving without a ticked plan asks for one; ticking "食堂巡查" starts its patrol.
  std::vector<std::wstring> offered;
  {
    uiscript::Script script(main);
    script.On(L"选择巡视计划",
              [&](HWND, DuiLib::CPaintManagerUI& pm) {
                auto* list = static_cast<DuiLib::CContainerUI*>(pm.FindControl(L"vtc_PlanList"));
                for (int i = 0; i < list->GetCount(); ++i) {
                  offered.push_back(static_cast<DuiLib::CContainerUI*>(list->GetItemAt(i))->GetItemAt(0)->GetText().str());
                }
                uiscript::Click(pm, L"Btn_Save");
              })
        .Answer(true)
        .On(L"选择巡视计划", [](HWND, DuiLib::CPaintManagerUI& pm) {
          static_cast<DuiLib::COptionUI*>(pm.FindControl(L"1"))->Selected(true);
          uiscript::Click(pm, L"Btn_Save");
        });
    script.Start();
    ClickBox(box);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"未选择任何计划！"});
  }
  // Plans only, no monitor group.
  EXPECT_NE(std::find(offered.begin(), offered.end(), L"食堂巡查"), offered.end());
  EXPECT_EQ(std::find(offered.begin(), offered.end(), L"教室巡视组"), offered.end());
  EXPECT_TRUE(static_cast<DuiLib::CCheckBoxUI*>(box)->IsSelected());
  EXPECT_TRUE(wall->PatrolActive());
  EXPECT_EQ(box->GetText().str(), L"退出分屏监视");
  ASSERT_TRUE(AwaitWallPage(L"1"));
  EXPECT_EQ(wall->Split(), 2);
  EXPECT_EQ(CameraIn(wall->CellAt(0)), "101");
  EXPECT_EQ(CameraIn(wall->CellAt(2)), "201");
  EXPECT_TRUE(wall->m_PaintManager.FindControl(L"btn_play_pause")->IsVisible());

  // Ending the patrol brings the split from before it back.
  ClickBox(box);
  EXPECT_FALSE(wall->PatrolActive());
  EXPECT_EQ(box->GetText().str(), L"自动分屏监视");
  PumpUntilIdle();
  EXPECT_EQ(wall->Split(), 3);
  EXPECT_FALSE(::IsWindow(wall->PatrolStrip()->GetHWND()));
}

// The chooser as a user works it: the plan of that id ticked and saved.
void ChoosePlan(uiscript::Script& script, int planId) {
  script.On(L"选择巡视计划", [planId](HWND, DuiLib::CPaintManagerUI& pm) {
    static_cast<DuiLib::COptionUI*>(pm.FindControl(std::to_wstring(planId).c_str()))->Selected(true);
    uiscript::Click(pm, L"Btn_Save");
  });
}

TEST_F(PatrolTest, APlanWithoutCamerasIsRefusedAndTheWallStaysAsItWas) {
  MakeWall();
  CSmartPlayerWndEx* cell = wall->CellAt(0);
  ASSERT_TRUE(cell->Play(RecordOf("101")));
  ASSERT_TRUE(AwaitPicture(cell, "101"));
  DuiLib::CControlUI* box = wall->m_PaintManager.FindControl(L"ckb-AutoSpliteScreen");
  uiscript::Script script(main);
  ChoosePlan(script, 3);  // "空计划"
  script.Answer(true);
  script.Start();
  ClickBox(box);
  ASSERT_TRUE(PumpUntil([&] { return script.Finished(); }));
  PumpUntilIdle();
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"当前计划未添加摄像头，请先添加摄像头!"});
  EXPECT_FALSE(wall->PatrolActive());
  EXPECT_FALSE(static_cast<DuiLib::CCheckBoxUI*>(box)->IsSelected());
  EXPECT_EQ(box->GetText().str(), L"自动分屏监视");
  EXPECT_FALSE(wall->m_PaintManager.FindControl(L"btn_play_pause")->IsVisible());
  EXPECT_TRUE(wall->m_PaintManager.FindControl(L"btn_fullscreen")->IsVisible());
  EXPECT_EQ(::GetParent(wall->GetHWND()), main);
  EXPECT_TRUE(::IsWindowVisible(main));
  EXPECT_EQ(wall->Split(), 3);
  EXPECT_TRUE(wall->PatrolStrip() == nullptr || !::IsWindow(wall->PatrolStrip()->GetHWND()));
  EXPECT_TRUE(cell->IsPlaying());
  EXPECT_EQ(CameraIn(cell), "101");
  EXPECT_TRUE(HeardOf(WM_PLAYER_STOPPED).empty());
}

// Starting a patrol asks the platform for the wall's plans and then for the chosen plan's
// cameras: a slow platform leaves the wall answering, and the plan starts, or is refused with
// its message, once the answer is there.
TEST_F(PatrolTest, StartingAPatrolNeverHoldsTheWallOnASlowPlatform) {
  const struct {
    int plan;
    bool starts;
  } cases[] = {{3, false}, {1, true}};  // "空计划", "食堂巡查"
  MakeWall();
  DuiLib::CControlUI* box = wall->m_PaintManager.FindControl(L"ckb-AutoSpliteScreen");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    SlowPlatform("/m10/api/Plan/Get");
    SlowPlatform("/m10/api/PlanCam/Get");
    uiscript::Script script(main);
    ChoosePlan(script, c.plan);
    if (!c.starts) script.Answer(true);
    EXPECT_EQ(uiscript::StallsWhile([&] {
                script.Start();
                ClickBox(box);
              }),
              0u);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(wall->PatrolActive(), c.starts);
    EXPECT_EQ(box->GetText().str(), c.starts ? L"退出分屏监视" : L"自动分屏监视");
    EXPECT_EQ(script.Boxes(), c.starts ? std::vector<std::wstring>{}
                                       : std::vector<std::wstring>{L"当前计划未添加摄像头，请先添加摄像头!"});
    PlatformTest::server.ClearFailures();
    if (c.starts) {
      ASSERT_TRUE(AwaitWallPage(L"1"));
      EXPECT_EQ(CameraIn(wall->CellAt(0)), "101");
    }
  }
}

TEST_F(PatrolTest, AfterAPatrolEveryCellIsClosedAndNoneKeepsWhatThePatrolOrTheHiddenCellsHeld) {
  const MonitorPlan plan = AddPlan(93, 1, 10, 2, {"999", "105"});
  MakeWall();
  ASSERT_EQ(wall->Split(), 3);
  // A camera in a cell the patrol's smaller split hides.
  CSmartPlayerWndEx* hidden = wall->CellAt(5);
  ASSERT_TRUE(hidden->Play(RecordOf("106")));
  ASSERT_TRUE(AwaitPicture(hidden, "106"));
  DuiLib::CControlUI* box = wall->m_PaintManager.FindControl(L"ckb-AutoSpliteScreen");
  {
    uiscript::Script script(main);
    ChoosePlan(script, plan.ID);
    script.Start();
    ClickBox(box);
    ASSERT_TRUE(script.Finished());
  }
  ASSERT_TRUE(AwaitWallPage(L"1"));
  AdvanceClock(5000);
  ASSERT_TRUE(PumpUntil([&] { return wall->CellAt(0)->IsFailed(); }));
  EXPECT_EQ(StatusText(wall->CellAt(0)), L"不存在的摄像头加载失败");

  ClickBox(box);  // 退出分屏监视
  ASSERT_FALSE(wall->PatrolActive());
  PumpUntilIdle();
  ASSERT_EQ(wall->Split(), 3);
  // Every cell shows the closed display and holds no camera, through later splits too.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 9; ++i) {
      CSmartPlayerWndEx* c = wall->CellAt(i);
      EXPECT_FALSE(c->IsPlaying()) << "cell " << i << " round " << round;
      EXPECT_EQ(CameraIn(c), "") << "cell " << i << " round " << round;
      EXPECT_EQ(StatusText(c), L"该窗口已关闭") << "cell " << i << " round " << round;
    }
    SelectOption(wall->m_PaintManager, L"op_1");
    SelectOption(wall->m_PaintManager, L"op_3");
    PumpUntilIdle();
  }
}

}  // namespace
}  // namespace patroltest
