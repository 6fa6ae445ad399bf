#include <gtest/gtest.h>

#include <filesystem>

#include "CommonTools/AutoStart.h"
#include "CommonTools/Config.h"
#include "platform/win32/module.h"
#include "testing/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

class ProgramDir : public ::testing::Test {
 protected:
  void SetUp() override { win32::SetProgramDirForTesting(dir.wpath()); }
  void TearDown() override { win32::SetProgramDirForTesting(L""); }
  TempDir dir;
};

}  // namespace

TEST_F(ProgramDir, ConfigLivesBesideTheProgram) {
  EXPECT_EQ(CommonTools::GetModuleDir(), dir.wpath());
  EXPECT_EQ(CommonTools::ReadConfigValue(L"LoginInfo", L"TZBaseAddr"), L"");
  EXPECT_FALSE(std::filesystem::exists(dir.file("Config.ini")));

  ASSERT_TRUE(CommonTools::WriteConfigValue(L"LoginInfo", L"TZBaseAddr", L"http://10.0.0.5:8080/"));
  EXPECT_EQ(ReadFile(dir.file("Config.ini")), "[LoginInfo]\r\nTZBaseAddr=http://10.0.0.5:8080/\r\n");
  EXPECT_EQ(CommonTools::ReadConfigValue(L"LoginInfo", L"TZBaseAddr"), L"http://10.0.0.5:8080/");
  EXPECT_EQ(CommonTools::ReadConfigValue(L"LoginInfo", L"Other"), L"");
}

TEST_F(ProgramDir, LongValuesReadBackCutTo260) {
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", std::wstring(300, L'p')));
  EXPECT_EQ(CommonTools::ReadConfigValue(L"SystemSetting", L"PictureSavePath"), std::wstring(260, L'p'));
}

TEST(AutoStart, SetTwiceThenDelete) {
  TempDir dir;
  ScopedEnv env("XDG_CONFIG_HOME", dir.path());
  EXPECT_TRUE(CommonTools::TZ_SeRegValue(L"/opt/sentrella/sentrella"));
  EXPECT_FALSE(CommonTools::TZ_SeRegValue(L"/opt/sentrella/sentrella")) << "same path: nothing written";
  EXPECT_TRUE(CommonTools::TZ_SeRegValue(L"/usr/bin/sentrella")) << "another path replaces it";
  EXPECT_TRUE(std::filesystem::exists(dir.file("autostart/Sentrella.desktop")));
  EXPECT_TRUE(DeleteAutoStartValue());
  EXPECT_TRUE(DeleteAutoStartValue()) << "a missing value is no failure";
  EXPECT_FALSE(std::filesystem::exists(dir.file("autostart/Sentrella.desktop")));
}

TEST(AutoStart, RunKeyThatCannotBeOpened) {
  TempDir dir;
  testing_support::WriteFile(dir.file("file"), "x");
  ScopedEnv env("XDG_CONFIG_HOME", dir.file("file"));
  EXPECT_FALSE(CommonTools::TZ_SeRegValue(L"/opt/sentrella/sentrella"));
  EXPECT_FALSE(DeleteAutoStartValue());
}
