#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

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

// What is written reads back whole, whatever its length or shape; what the file cannot hold is
// refused and leaves the stored value as it was.
TEST_F(ProgramDir, ValuesReadBackAsWritten) {
  std::vector<std::wstring> values;
  for (size_t n : {1, 259, 260, 261, 300, 4096, 100000}) values.push_back(std::wstring(n, L'p'));
  values.push_back(std::wstring(1000, L'学'));
  for (const wchar_t* v : {L" leading", L"trailing\t", L"\"quoted\"", L"\"", L"a=b;c", L"[x]", L"\"\""}) {
    values.push_back(v);
  }
  for (const std::wstring& v : values) {
    ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", v)) << v.size();
    EXPECT_EQ(CommonTools::ReadConfigValue(L"SystemSetting", L"PictureSavePath"), v) << v.substr(0, 20);
  }
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", L"kept"));
  for (const std::wstring& v : {std::wstring(L"two\nlines"), std::wstring(L"cr\rinside"), std::wstring(L"nul\0inside", 10)}) {
    EXPECT_FALSE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", v)) << v.substr(0, 3);
  }
  EXPECT_EQ(CommonTools::ReadConfigValue(L"SystemSetting", L"PictureSavePath"), L"kept");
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
