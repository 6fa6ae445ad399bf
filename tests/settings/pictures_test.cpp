// Pictures of the camera tab and the camera dialog as a user sees them, written to "shots/"
// beside the test; each must show the program's look, not an empty window.
#include <gtest/gtest.h>

#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using uiscript::Picture;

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

}  // namespace
}  // namespace settingstest
