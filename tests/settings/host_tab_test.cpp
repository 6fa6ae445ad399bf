// The recording-host tab of the settings page.
#include <gtest/gtest.h>

#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using Names = std::vector<std::wstring>;

TEST_F(SettingsPageTest, AddingARecordingHostWaitsForRecordedVideoThenOpensTheHostDialog) {
  Page();
  // The tab's own controls come with its list; the add button's route is the page's.
  auto* add = new DuiLib::CButtonUI;
  add->SetName(L"Btn_AddServerHost");
  static_cast<DuiLib::CContainerUI*>(Ui().GetRoot())->Add(add);
  bool bothPanels = false;
  Script script(mainWindow);
  script.Answer().On(L"添加海康服务器", [&bothPanels](HWND, DuiLib::CPaintManagerUI& pm) {
    bothPanels = pm.FindControl(L"otherbrandvideoServer") != nullptr && pm.FindControl(L"TesmarvideoServer") != nullptr;
    Click(pm, L"Btn_HaiKangServerCancel");
  });
  script.Start();
  ReplayPage().PlaybackCameras.insert("101");
  Click(add);
  ReplayPage().PlaybackCameras.clear();
  Click(add);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (Names{L"请先停止所有录像后再添加！"}));
  EXPECT_TRUE(bothPanels);
}

}  // namespace
}  // namespace settingstest
