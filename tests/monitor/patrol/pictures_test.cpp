// Pictures of a patrol and of the full-screen vendor player, written to "shots/" beside the
// test: two pages of a 2 x 2 patrol ten seconds apart on the virtual clock, a Hikvision camera
// full screen with the camera-switch strip, and the PTZ panel over a 朔光 camera full screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "live/cell/CellWindows.h"
#include "live/patrol/FullScreenPlayDlg.h"
#include "live/patrol/SwitchCameraWnd.h"
#include "live/ptz/PanTiltCameraWnd.h"
#include "live/windows/TopWindow.h"
#include "testing/fakecamera/FakeCamera.h"
#include "testing/videowindow/VideoWindow.h"
#include "testing/uiscript/UiScript.h"
#include "tests/monitor/patrol/PatrolFixture.h"

namespace patroltest {
namespace {

// The wall over the screen with its cells' name bars and the strip.
std::vector<HWND> PatrolScreen(CHoldMonitorPlayerWnd* wall) {
  std::vector<HWND> windows = {wall->GetHWND()};
  for (int i = 0; i < 4; ++i) windows.push_back(wall->CellAt(i)->GetOverlay()->GetHWND());
  windows.push_back(wall->PatrolStrip()->GetHWND());
  return windows;
}

TEST_F(PatrolTest, PictureOfTwoPatrolPagesTenSecondsApart) {
  AddPlan(95, 1, 10, 2, {"101", "105", "106", "201", "201", "106", "105", "101"});
  MakeWall();
  DuiLib::CControlUI* box = wall->m_PaintManager.FindControl(L"ckb-AutoSpliteScreen");
  uiscript::Script script(main);
  script.On(L"选择巡视计划", [](HWND, DuiLib::CPaintManagerUI& pm) {
    static_cast<DuiLib::COptionUI*>(pm.FindControl(L"95"))->Selected(true);
    uiscript::Click(pm, L"Btn_Save");
  });
  script.Start();
  ClickBox(box);
  ASSERT_TRUE(wall->PatrolActive());
  display::test::AdvanceClock(200);  // the patrol layout
  std::filesystem::create_directories("shots");
  const char* pages[2][4] = {{"101", "105", "106", "201"}, {"201", "106", "105", "101"}};
  for (int page = 0; page < 2; ++page) {
    if (page == 1) display::test::AdvanceClock(10000);
    ASSERT_TRUE(AwaitWallPage(page == 0 ? L"1" : L"2"));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(CameraIn(wall->CellAt(i)), pages[page][i]);
      ASSERT_TRUE(AwaitPicture(wall->CellAt(i), pages[page][i])) << pages[page][i];
    }
    // The pointer moves over the wall's bar: the strip shows.
    display::test::MoveMouse(wall->GetHWND(), POINT{400 + page * 10, 30});
    display::test::PumpUntilIdle();
    ASSERT_TRUE(::IsWindowVisible(wall->PatrolStrip()->GetHWND()));
    EXPECT_TRUE(SaveScreenOf(PatrolScreen(wall.get()), "shots/patrol_page" + std::to_string(page + 1) + ".png"));
  }
}

TEST_F(PatrolTest, PictureOfTheVendorPlayerWithItsSwitchStrip) {
  SetConfig(L"LoginInfo", L"CamPlayDecoderType", L"1");
  UseDevices();
  CFullScreenPlayDlg dialog(RecordOf("103"), main);
  ASSERT_NE(dialog.Create(main, L"全屏播放", 0, 0), nullptr);
  dialog.ShowWindow(true, false);  // as its modal run shows it
  dialog.CreateSwitchStrip({"101", "103", "104", "105", "106", "202", "203"});
  ASSERT_TRUE(display::test::PumpUntil([&] { return !dialog.SwitchStrip()->Reading(); }));
  ASSERT_TRUE(display::test::PumpUntil([&] { return dialog.PlayHandle() >= 0; }));  // started on a worker
  ASSERT_TRUE(display::test::PumpUntil(
      [&] { return videowindow::ShowsQuads(dialog.GetHWND(), walltest::QuadsOf("101")); }, 60000));
  std::filesystem::create_directories("shots");
  EXPECT_TRUE(SaveScreenOf({dialog.GetHWND(), dialog.NameBar()->GetHWND(), dialog.SwitchStrip()->GetHWND()},
                           "shots/vendor_full_screen.png"));
  dialog.LeaveFullScreen();
}

TEST_F(PatrolTest, PictureOfThePtzPanelOverAPlayingOwnBrandCamera) {
  // 一食堂后厨 (朔光) answers PTZ requests as the fake camera on this machine; its pictures come
  // from the school's stream server, full screen too (it has no high-definition stream).
  fakecamera::FakeCamera camera;
  camera.SetAccount("admin", "Ptz@Demo:1");
  camera.SetLive("live/av0", fakecamera::EncodeFixture(1, 10, 160, 120, false));
  CKqPtzCamera::SetPortForTesting(camera.port());
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    fakeplatform::SchoolCamera* c = school->Camera(101);
    c->ip = "127.0.0.1";
    c->account = "admin";
    c->pwd = "Ptz@Demo:1";
    c->streamServers = {2};
  }
  SetConfig(L"LoginInfo", L"CamPlayDecoderType", L"2");
  MakeWall();
  CSmartPlayerWndEx* cell = wall->CellAt(0);
  ASSERT_TRUE(cell->Play(RecordOf("101")));
  ASSERT_TRUE(AwaitPicture(cell, "101"));
  // The picture shows before the cell hears that its stream plays; until then a double click
  // is not taken.
  ASSERT_TRUE(display::test::PumpUntil([&] {
    auto* loading = cell->m_PaintManager.FindControl(L"gif_loading");
    return loading && !loading->IsVisible();
  }));
  display::test::DoubleClick(cell->GetHWND(), display::test::CenterOf(cell->GetHWND()));
  display::test::AdvanceClock(400);
  ASSERT_TRUE(display::test::PumpUntil([&] { return cell->IsFullScreen() && wall->PtzPanel() && wall->PtzPanel()->LoginAnswered(); }));
  CPanTiltCameraWnd* panel = wall->PtzPanel();
  EXPECT_TRUE(panel->LoggedIn());
  ASSERT_TRUE(::IsWindowVisible(panel->GetHWND()));
  ASSERT_TRUE(AwaitPicture(cell, "101"));
  std::filesystem::create_directories("shots");
  EXPECT_TRUE(SaveScreenOf({cell->GetHWND(), cell->GetTopWindow()->GetHWND(), panel->GetHWND()}, "shots/ptz_panel.png"));
  CKqPtzCamera::SetPortForTesting(0);
}

}  // namespace
}  // namespace patroltest
