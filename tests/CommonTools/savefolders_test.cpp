// The save folders of snapshots and downloads, and the names of the files saved there.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "CommonTools/Config.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/Text.h"
#include "platform/win32/module.h"
#include "testing/support/TempDir.h"

using CommonTools::SaveFolderKind;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace fs = std::filesystem;

namespace {

class SaveFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { win32::SetProgramDirForTesting(program.wpath()); }
  void TearDown() override { win32::SetProgramDirForTesting(L""); }
  std::wstring Stored(const wchar_t* key) { return CommonTools::ReadConfigValue(L"SystemSetting", key); }
  void UserDirs(const std::string& pictures, const std::string& downloads) {
    WriteFile(home.file("config/user-dirs.dirs"),
              "XDG_PICTURES_DIR=\"" + pictures + "\"\nXDG_DOWNLOAD_DIR=\"" + downloads + "\"\n");
  }
  TempDir program, home;
  ScopedEnv homeEnv{"HOME", home.path()};
  ScopedEnv configEnv{"XDG_CONFIG_HOME", home.file("config")};
};

TEST_F(SaveFoldersTest, EmptyKeysGetTheUsersFoldersMadeWhenMissing) {
  UserDirs(home.file("图片/相机"), home.file("下载"));
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"ReplaySavePath", L"/kept/as/chosen"));
  CommonTools::FillEmptySaveFolders();
  EXPECT_EQ(Stored(L"PictureSavePath"), CommonTools::StringToWString(home.file("图片/相机")));
  EXPECT_TRUE(fs::is_directory(home.file("图片/相机")));
  // A folder the user chose stays, and no default is made for it.
  EXPECT_EQ(Stored(L"ReplaySavePath"), L"/kept/as/chosen");
  EXPECT_FALSE(fs::exists(home.file("下载")));
}

TEST_F(SaveFoldersTest, AFolderThatCannotBeMadeIsNeverStored) {
  WriteFile(home.file("a-file"), "x");
  UserDirs(home.file("a-file/图片"), home.file("下载"));
  EXPECT_EQ(CommonTools::SaveFolder(SaveFolderKind::Pictures), L"");
  EXPECT_EQ(Stored(L"PictureSavePath"), L"");
  EXPECT_EQ(CommonTools::StoreDefaultSaveFolder(SaveFolderKind::Downloads), CommonTools::StringToWString(home.file("下载")));
  // Storing the default replaces what was there only with a folder that exists.
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", home.wpath()));
  EXPECT_EQ(CommonTools::StoreDefaultSaveFolder(SaveFolderKind::Pictures), L"");
  EXPECT_EQ(Stored(L"PictureSavePath"), home.wpath());
}

TEST_F(SaveFoldersTest, ProblemsNameWhyNothingCanBeSaved) {
  WriteFile(home.file("a-file"), "x");
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"", L"未设置保存路径"},
      {home.wpath() + L"/gone", L"文件夹不存在"},
      {CommonTools::StringToWString(home.file("a-file")), L"不是文件夹"},
      {home.wpath(), L""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommonTools::SaveFolderProblem(c.first), c.second) << c.first.size();
  EXPECT_EQ(CommonTools::SaveFailureText(L"抓拍失败!", L"/p", L"文件夹不存在"), L"抓拍失败! 保存位置: /p，文件夹不存在");
}

// Names made from the same second: a file on disk and a name given out (its picture still being
// written) both move the next one on.
TEST_F(SaveFoldersTest, FreePathsNeverNameATakenFile) {
  WriteFile(home.file("20240102-030405.png"), "x");
  std::set<std::wstring> paths;
  for (int i = 0; i < 3; ++i) paths.insert(CommonTools::FreeSavePath(home.wpath(), L"20240102-030405", L".png"));
  const std::wstring base = home.wpath() + L"/20240102-030405";
  EXPECT_EQ(paths, (std::set<std::wstring>{base + L"(2).png", base + L"(3).png", base + L"(4).png"}));
}

}  // namespace
