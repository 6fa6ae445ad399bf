#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "CommonTools/Camera.h"
#include "CommonTools/Files.h"
#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "platform/win32/shell.h"
#include "testing/support/TempDir.h"

using testing_support::TempDir;
using testing_support::WriteFile;

TEST(Helpers, TimeTexts) {
  SYSTEMTIME t;
  t.wYear = 2024; t.wMonth = 1; t.wDay = 5; t.wHour = 9; t.wMinute = 3; t.wSecond = 7;
  EXPECT_EQ(CommonTools::FormatTime(t), "2024-01-05 09:03:07");
  EXPECT_EQ(CommonTools::FormatTimeDigits(t), "202415937");
  EXPECT_EQ(CommonTools::FormatNow().size(), 19u);
}

TEST(Helpers, BrandNames) {
  EXPECT_EQ(CommonTools::BrandName(1), L"大华");
  EXPECT_EQ(CommonTools::BrandName(2), L"海康");
  EXPECT_EQ(CommonTools::BrandName(3), L"朔光");
  EXPECT_EQ(CommonTools::BrandName(4), L"暮川");
  EXPECT_EQ(CommonTools::BrandName(5), L"华为");
  EXPECT_EQ(CommonTools::BrandName(0), L"未知");
  EXPECT_EQ(CommonTools::BrandName(6), L"未知");
}

TEST(Helpers, GridCells) {
  EXPECT_EQ(CommonTools::CalcGridCellRect(1, 1920, 1080, 2), (RECT{20, 70, 950, 563}));
  EXPECT_EQ(CommonTools::CalcGridCellRect(4, 1920, 1080, 2), (RECT{970, 577, 1900, 1070}));
  EXPECT_EQ(CommonTools::CalcGridCellRect(2, 1920, 1080, 2), (RECT{970, 70, 1900, 563}));
  EXPECT_EQ(CommonTools::CalcGridCellRect(1, 1000, 600, 1), (RECT{20, 70, 980, 590}));
  // Tight: 3x3 in 304x304 gives 100x100 cells with one-pixel gaps.
  EXPECT_EQ(CommonTools::CalcGridCellRectTight(1, 304, 304, 3), (RECT{1, 1, 101, 101}));
  EXPECT_EQ(CommonTools::CalcGridCellRectTight(9, 304, 304, 3), (RECT{203, 203, 303, 303}));
  EXPECT_EQ(CommonTools::CalcGridCellRect(1, 100, 100, 0), RECT{}) << "no wall, no division";
}

TEST(Helpers, TextConversionsAreLocaleFreeAndThreadSafe) {
  EXPECT_EQ(CommonTools::IntToCString(-42), L"-42");
  EXPECT_EQ(CommonTools::CharsToString(nullptr), "");
  EXPECT_EQ(CommonTools::CStringToString(L""), "");
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (CommonTools::StringToWString("食堂 canteen") != L"食堂 canteen") ++bad;
        if (CommonTools::WStringToString(L"膳安") != "膳安") ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(CommonTools::FromUtf8("膳安", "gbk"), "\xC9\xC5\xB0\xB2");
  EXPECT_EQ(CommonTools::ToUtf8("\xC9\xC5\xB0\xB2", "gbk"), "膳安");
}

TEST(Helpers, DeleteFolderRemovesEverythingIncludingReadOnlyAndDotFiles) {
  TempDir dir;
  const std::string root = dir.file("photos");
  WriteFile(root + "/sub/a.jpg", "a");
  WriteFile(root + "/sub/deeper/b.jpg", "b");
  WriteFile(root + "/.hidden", "h");
  WriteFile(root + "/..x", "h");
  ::chmod((root + "/sub/a.jpg").c_str(), 0444);
  ::chmod((root + "/sub/deeper").c_str(), 0555);
  ::symlink(dir.path().c_str(), (root + "/link").c_str());
  WriteFile(dir.file("outside.txt"), "must survive");

  EXPECT_EQ(CommonTools::DeleteFolder(CommonTools::StringToWString(root)), 1);
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_TRUE(std::filesystem::exists(dir.file("outside.txt"))) << "links are removed, not followed";
  EXPECT_EQ(CommonTools::DeleteFolder(CommonTools::StringToWString(root)), 0) << "nothing to list";
}

TEST(Helpers, OpenFileIfExists) {
  TempDir dir;
  std::vector<std::string> opened;
  win32::SetProcessRunnerForTesting([&](const std::vector<std::string>& argv, const std::string&) {
    opened.push_back(argv.back());
    return true;
  });
  WriteFile(dir.file("clip.mp4"), "x");
  EXPECT_TRUE(CommonTools::OpenFileIfExists(dir.wpath() + L"/clip.mp4"));
  EXPECT_TRUE(CommonTools::OpenFileIfExists(dir.wpath()));
  EXPECT_FALSE(CommonTools::OpenFileIfExists(dir.wpath() + L"/none.mp4"));
  win32::SetProcessRunnerForTesting(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{dir.path() + "/clip.mp4", dir.path()}));
}
