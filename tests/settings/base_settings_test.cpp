// The base-settings tab: the "Config.ini" keys with their defaults, what the controls show and
// write, the folder chooser, and autostart through the registry with its desktop entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommonTools/AutoStart.h"
#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "platform/win32/choosers.h"
#include "platform/win32/module.h"
#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using testing_support::ReadFile;
using testing_support::WriteFile;

std::wstring Config(const wchar_t* section, const wchar_t* key) { return CommonTools::ReadConfigValue(section, key); }

class BaseSettingsTest : public SettingsPageTest {
 protected:
  bool Checked(const wchar_t* name) {
    auto* option = dynamic_cast<COptionUI*>(Ui().FindControl(name));
    return option && option->IsSelected();
  }
  int Split() { return static_cast<CComboUI*>(Ui().FindControl(L"combo_splitScreen"))->GetCurSel(); }
  std::string AutostartEntry() const { return ConfigHome() + "/autostart/Sentrella.desktop"; }
  std::wstring Pictures() const { return CommonTools::StringToWString(HomeDir() + "/Pictures"); }
  std::wstring Downloads() const { return CommonTools::StringToWString(HomeDir() + "/Downloads"); }
  void WriteConfig(const std::string& text) { WriteFile(ProgramDir() + "/Config.ini", text); }
};

TEST_F(BaseSettingsTest, FirstVisitShowsAndWritesTheDefaults) {
  Page();  // the first load shows the base settings
  EXPECT_EQ(Split(), 2);
  // Empty folder keys get the user's pictures and downloads folders, made though they were missing.
  EXPECT_EQ(Text(L"edit_savePath"), Pictures());
  EXPECT_EQ(Ui().FindControl(L"edit_replaySavePath")->GetToolTip().str(), Downloads());
  EXPECT_TRUE(std::filesystem::is_directory(HomeDir() + "/Pictures"));
  EXPECT_TRUE(std::filesystem::is_directory(HomeDir() + "/Downloads"));
  EXPECT_FALSE(Checked(L"cb_autoStart"));
  EXPECT_FALSE(Checked(L"cb_ReLoading"));
  for (const wchar_t* on : {L"cb_SecondStream", L"cb_CloseSound", L"cb_PrivacyAgreement"}) {
    EXPECT_TRUE(Checked(on)) << CommonTools::WStringToString(on);
  }
  const std::pair<const wchar_t*, std::wstring> written[] = {
      {L"StreamType", L"2"}, {L"CamPlaySound", L"0"}, {L"FullScreenPlayMode", L"0"}, {L"CamPlayDecoderType", L"1"}};
  for (const auto& w : written) EXPECT_EQ(Config(L"LoginInfo", w.first), w.second);
  EXPECT_EQ(Config(L"SystemSetting", L"PictureSavePath"), Pictures());
  EXPECT_EQ(Config(L"SystemSetting", L"ReplaySavePath"), Downloads());
  // The combo comes without a selection: showing the last item chooses it.
  EXPECT_EQ(Config(L"SystemSetting", L"SplitScreen"), L"3");
  EXPECT_EQ(Config(L"SystemSetting", L"AutoStart"), L"");
}

TEST_F(BaseSettingsTest, StoredValuesAreShownAsTheyStand) {
  struct Case {
    const char* split;
    const char* sound;
    int shown;              // the combo's selection
    const wchar_t* stored;  // "SplitScreen" after the visit
    const wchar_t* option;  // the sound option shown
  };
  const Case cases[] = {
      {"0", "yes", -1, L"0", L"cb_CloseSound"},
      {"5", "1", 2, L"3", L"cb_OpenSound"},
      {"1", "0", 0, L"1", L"cb_CloseSound"},
  };
  for (const Case& c : cases) {
    WriteConfig(std::string("[SystemSetting]\nSplitScreen=") + c.split + "\n[LoginInfo]\nCamPlaySound=" + c.sound +
                "\n");
    ReopenPage();
    EXPECT_EQ(Split(), c.shown) << c.split;
    EXPECT_EQ(Config(L"SystemSetting", L"SplitScreen"), c.stored) << c.split;
    EXPECT_TRUE(Checked(c.option)) << c.sound;
  }
}

// The wall opens "SplitScreen" 1, 2 and 3 as 1, 4 and 9 cells (values stored by earlier versions
// keep their meaning): each item says the wall its stored value opens.
TEST_F(BaseSettingsTest, EachSplitItemNamesTheWallItsValueOpens) {
  const std::pair<const wchar_t*, const wchar_t*> items[] = {{L"1", L"一分屏"}, {L"2", L"四分屏"}, {L"3", L"九分屏"}};
  Page();
  auto* combo = static_cast<CComboUI*>(Ui().FindControl(L"combo_splitScreen"));
  ASSERT_EQ(combo->GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    combo->SelectItem(i);
    EXPECT_EQ(Config(L"SystemSetting", L"SplitScreen"), items[i].first);
    EXPECT_EQ(std::wstring(combo->GetItemAt(i)->GetText().GetData()), items[i].second);
  }
}

TEST_F(BaseSettingsTest, ChoicesAreWrittenAtOnceAndSurviveARestart) {
  Page();
  Press(Ui().FindControl(L"cb_MainStream"));
  Press(Ui().FindControl(L"cb_OpenSound"));
  Press(Ui().FindControl(L"cb_ReLoading"));
  Press(Ui().FindControl(L"cb_RTSPAgreement"));
  static_cast<CComboUI*>(Ui().FindControl(L"combo_splitScreen"))->SelectItem(0);
  EXPECT_EQ(Session().PlaySound, 1);
  EXPECT_EQ(Session().FullScreenPlay, 1);

  const std::string pictures = HomeDir() + "/抓图";
  std::vector<win32::ChooserRequest> asked;
  win32::SetChooserHandler([&](const win32::ChooserRequest& r) {
    asked.push_back(r);
    return win32::ChooserAnswer{true, {CommonTools::StringToWString(pictures)}};
  });
  Click(Ui(), L"btn_takeSavePath");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, win32::ChooserRequest::Kind::Folder);
  EXPECT_EQ(asked[0].title, L"从下面选文件夹目录:");

  ReopenPage();
  EXPECT_TRUE(Checked(L"cb_MainStream"));
  EXPECT_TRUE(Checked(L"cb_OpenSound"));
  EXPECT_TRUE(Checked(L"cb_ReLoading"));
  EXPECT_TRUE(Checked(L"cb_RTSPAgreement"));
  EXPECT_EQ(Split(), 0);
  EXPECT_EQ(Text(L"edit_savePath"), CommonTools::StringToWString(pictures));
  EXPECT_EQ(Text(L"edit_replaySavePath"), Downloads());
  const std::pair<const wchar_t*, std::wstring> written[] = {
      {L"StreamType", L"1"}, {L"CamPlaySound", L"1"}, {L"FullScreenPlayMode", L"1"}, {L"CamPlayDecoderType", L"2"}};
  for (const auto& w : written) EXPECT_EQ(Config(L"LoginInfo", w.first), w.second);

  // Back again; a cancelled or empty folder choice writes nothing.
  Press(Ui().FindControl(L"cb_CloseSound"));
  Press(Ui().FindControl(L"cb_ReLoading"));
  Press(Ui().FindControl(L"cb_PrivacyAgreement"));
  EXPECT_EQ(Session().PlaySound, 0);
  EXPECT_EQ(Session().FullScreenPlay, 0);
  EXPECT_EQ(Config(L"LoginInfo", L"CamPlayDecoderType"), L"1");
  win32::SetChooserHandler([](const win32::ChooserRequest&) { return win32::ChooserAnswer{}; });
  Click(Ui(), L"btn_replaySavePath");
  win32::SetChooserHandler([](const win32::ChooserRequest&) { return win32::ChooserAnswer{true, {L""}}; });
  Script script(mainWindow);
  script.Answer();
  script.Start();
  Click(Ui(), L"btn_replaySavePath");
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"所选路径错误，请重新选择"});
  EXPECT_EQ(Config(L"SystemSetting", L"ReplaySavePath"), Downloads());
}

TEST_F(BaseSettingsTest, AutostartWritesAndRemovesTheDesktopEntry) {
  Page();
  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);

  Press(Ui().FindControl(L"cb_autoStart"));
  EXPECT_TRUE(Checked(L"cb_autoStart"));
  EXPECT_EQ(Config(L"SystemSetting", L"AutoStart"), L"1");
  EXPECT_EQ(CommonTools::AutoStartValue(), program);
  EXPECT_NE(ReadFile(AutostartEntry()).find("Exec="), std::string::npos);

  Press(Ui().FindControl(L"cb_autoStart"));
  EXPECT_FALSE(Checked(L"cb_autoStart"));
  EXPECT_EQ(Config(L"SystemSetting", L"AutoStart"), L"0");
  EXPECT_EQ(CommonTools::AutoStartValue(), L"");
  EXPECT_FALSE(std::filesystem::exists(AutostartEntry()));

  // The Run value already starts the program (the file was replaced): autostart is on, and the
  // file and the box say so.
  ASSERT_TRUE(CommonTools::TZ_SeRegValue(program));
  WriteConfig("[SystemSetting]\nAutoStart=0\n");
  ReopenPage();
  EXPECT_FALSE(Checked(L"cb_autoStart"));
  Press(Ui().FindControl(L"cb_autoStart"));
  EXPECT_TRUE(Checked(L"cb_autoStart"));
  EXPECT_EQ(Config(L"SystemSetting", L"AutoStart"), L"1");
  EXPECT_TRUE(std::filesystem::exists(AutostartEntry()));
}

TEST_F(BaseSettingsTest, AutostartThatCannotBeStoredLeavesFileAndBoxAsTheyWere) {
  Page();
  // No registry can be kept: the user's configuration folder is a file.
  std::filesystem::remove_all(ConfigHome());
  WriteFile(ConfigHome(), "not a folder");
  Press(Ui().FindControl(L"cb_autoStart"));
  EXPECT_FALSE(Checked(L"cb_autoStart"));
  EXPECT_EQ(Config(L"SystemSetting", L"AutoStart"), L"");
}

// The desktop entry is what starts the program: a switch whose entry cannot be written or
// removed did not happen, and the box, "Config.ini" and the Run value say so.
TEST_F(BaseSettingsTest, AutostartWhoseDesktopEntryCannotChangeStaysAsItWas) {
  Page();
  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  // On: the entries' folder is a file.
  const std::string folder = ConfigHome() + "/autostart";
  WriteFile(folder, "not a folder");
  Press(Ui().FindControl(L"cb_autoStart"));
  EXPECT_FALSE(Checked(L"cb_autoStart"));
  EXPECT_EQ(Config(L"SystemSetting", L"AutoStart"), L"");
  EXPECT_EQ(CommonTools::AutoStartValue(), L"");

  // Off: the entry is a folder with something in it.
  std::filesystem::remove(folder);
  Press(Ui().FindControl(L"cb_autoStart"));
  ASSERT_TRUE(Checked(L"cb_autoStart"));
  std::filesystem::remove(AutostartEntry());
  WriteFile(AutostartEntry() + "/kept", "");
  Press(Ui().FindControl(L"cb_autoStart"));
  EXPECT_TRUE(Checked(L"cb_autoStart"));
  EXPECT_EQ(Config(L"SystemSetting", L"AutoStart"), L"1");
  EXPECT_EQ(CommonTools::AutoStartValue(), program);
}

}  // namespace
}  // namespace settingstest
