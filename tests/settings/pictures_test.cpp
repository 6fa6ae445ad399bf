// Pictures of the camera tab and the camera dialog as a user sees them, written to "shots/"
// beside the test; each must show the program's look, not an empty window.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;

// Saves the window and checks it carries the surface colour and some bright text.
void Picture(HWND window, const std::string& name) {
  std::filesystem::create_directories("shots");
  ASSERT_TRUE(display::test::SaveScreenshot(window, "shots/" + name));
  const display::Image image = display::test::Screenshot(window);
  int surface = 0, bright = 0;
  for (uint32_t p : image.pixels) {
    if ((p & 0xFFFFFF) == 0x0F2A2E) ++surface;
    if ((p & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && ((p >> 16) & 0xFF) > 0xE0) ++bright;
  }
  EXPECT_GT(surface, static_cast<int>(image.pixels.size()) / 20) << name;
  EXPECT_GT(bright, 200) << name;
}

TEST_F(SettingsPageTest, PicturesOfTheCameraTabAndTheCameraDialog) {
  pageRect = RECT{0, 0, 1600, 900};  // the page alone, at a common size
  ::MoveWindow(mainWindow, 0, 0, 1600, 900, TRUE);
  Page();
  ShowCameraTab();
  Picture(mainWindow, "camera_tab.png");

  Script script(mainWindow);
  script.On(kCameraDialog, [](HWND window, CPaintManagerUI& pm) {
    Picture(window, "camera_dialog.png");
    Click(pm, L"btn_Cancel");
  });
  script.Start();
  Click(InRow(L"一食堂售卖口", L"btn_CameraEditor"));
  EXPECT_TRUE(script.Finished());
}

}  // namespace
}  // namespace settingstest
