// Pictures of the settings page's tabs and dialogs as a user sees them, written to "shots/"
// beside the test; each must show the program's look, not an empty window.
#include <gtest/gtest.h>

#include "plans/MonitorPlanUI.h"
#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using uiscript::Picture;

// Pumps until every card of the tile shows its pages (its plan's cameras were read).
bool AwaitCards(CPaintManagerUI& ui, const wchar_t* tile) {
  auto* t = static_cast<CTileLayoutUI*>(ui.FindControl(tile));
  return t && display::test::PumpUntil([t] {
           for (int i = 0; i < t->GetCount(); ++i) {
             auto* card = static_cast<CCounterUI*>(t->GetItemAt(i)->GetInterface(L"Counter"));
             if (card && !card->CamerasRead()) return false;
           }
           return true;
         });
}

TEST_F(SettingsPageTest, PicturesOfTheCameraTabAndTheCameraDialog) {
  pageRect = RECT{0, 0, 1600, 900};  // the page alone, at a common size
  ::MoveWindow(mainWindow, 0, 0, 1600, 900, TRUE);
  Page();
  ShowCameraTab();
  Picture(mainWindow, "camera_tab.png", 20);

  Script script(mainWindow);
  script.On(kCameraDialog, [](HWND window, CPaintManagerUI& pm) {
    Picture(window, "camera_dialog.png", 20);
    Click(pm, L"btn_Cancel");
  });
  script.Start();
  Click(InRow(L"一食堂售卖口", L"btn_CameraEditor"));
  EXPECT_TRUE(script.Finished());
}

TEST_F(SettingsPageTest, PicturesOfTheBaseSettingsThePlansAndTheCanteenStaff) {
  pageRect = RECT{0, 0, 1600, 900};
  ::MoveWindow(mainWindow, 0, 0, 1600, 900, TRUE);
  testing_support::WriteFile(ProgramDir() + "/Config.ini",
                             "[SystemSetting]\nPictureSavePath=/home/巡查员/图片/抓图\n"
                             "ReplaySavePath=/home/巡查员/视频/录像下载\n[LoginInfo]\nCamPlaySound=1\n");
  Page();
  Picture(mainWindow, "base_settings.png", 30);
  ShowTab(L"op_MonitorPlanManager");
  EXPECT_TRUE(AwaitCards(Ui(), L"tile-MonitorPlan"));
  Picture(mainWindow, "monitor_plans.png", 20);
  ShowTab(L"op_CanteenEmployee");
  Picture(mainWindow, "canteen_staff.png", 20);

  Script script(mainWindow);
  script.On(L"编辑员工", [](HWND window, CPaintManagerUI& pm) {
    Picture(window, "employee_dialog.png", 20);
    Click(pm, L"btn_Cancel");
  });
  script.Start();
  CanteenServerAddr.clear();  // the dialog of a school without the canteen platform
  CButtonUI editor;
  editor.SetName(L"btn_EmployeeEditor");
  editor.SetUserData(L"3002");
  Ui().SendNotify(&editor, DUI_MSGTYPE_CLICK);
  EXPECT_TRUE(script.Finished());
}

}  // namespace
}  // namespace settingstest
