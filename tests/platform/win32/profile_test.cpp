#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/win32/profile.h"
#include "platform/win32/text.h"
#include "testing/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::wstring Get(const std::wstring& file, const wchar_t* section, const wchar_t* key, DWORD size = 261) {
  std::vector<wchar_t> buf(size);
  DWORD n = GetPrivateProfileStringW(section, key, L"", buf.data(), size, file.c_str());
  return std::wstring(buf.data(), n);
}

}  // namespace

TEST(Profile, MissingFileReadsEmptyAndIsNotCreated) {
  TempDir dir;
  const std::wstring file = dir.wpath() + L"/Config.ini";
  EXPECT_EQ(Get(file, L"LoginInfo", L"TZBaseAddr"), L"");
  EXPECT_FALSE(std::filesystem::exists(dir.file("Config.ini")));
}

TEST(Profile, WritesReplaceOneKeyAndKeepTheRest) {
  TempDir dir;
  const std::string path = dir.file("Config.ini");
  WriteFile(path, "; kept comment\r\n[LoginInfo]\r\nTZBaseAddr = http://a/\r\nStreamType=1\r\n\r\n[Other]\r\nx=1\r\n");
  const std::wstring file = win32::Utf8ToWide(path);

  ASSERT_TRUE(WritePrivateProfileStringW(L"logininfo", L"TZBASEADDR", L"http://b/", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"LoginInfo", L"Secret_ID", L"用户", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"New", L"k", L"v", file.c_str()));

  EXPECT_EQ(Get(file, L"LoginInfo", L"TZBaseAddr"), L"http://b/");
  EXPECT_EQ(Get(file, L"LOGININFO", L"streamtype"), L"1");
  EXPECT_EQ(Get(file, L"LoginInfo", L"Secret_ID"), L"用户");
  EXPECT_EQ(Get(file, L"Other", L"x"), L"1");
  EXPECT_EQ(Get(file, L"New", L"k"), L"v");
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("; kept comment"), std::string::npos);
  // The new key lands inside its section, before the next one.
  EXPECT_LT(text.find("Secret_ID"), text.find("[Other]"));
  EXPECT_NE(text.find("用户"), std::string::npos) << "UTF-8 on disk";
}

TEST(Profile, FirstWriteCreatesFileWithOneSection) {
  TempDir dir;
  const std::wstring file = dir.wpath() + L"/Config.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(L"SystemSetting", L"SplitScreen", L"4", file.c_str()));
  EXPECT_EQ(ReadFile(dir.file("Config.ini")), "[SystemSetting]\r\nSplitScreen=4\r\n");
}

TEST(Profile, DeletesKeysAndSections) {
  TempDir dir;
  const std::wstring file = dir.wpath() + L"/a.ini";
  WritePrivateProfileStringW(L"S", L"a", L"1", file.c_str());
  WritePrivateProfileStringW(L"S", L"b", L"2", file.c_str());
  WritePrivateProfileStringW(L"T", L"c", L"3", file.c_str());
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"a", nullptr, file.c_str()));
  EXPECT_EQ(Get(file, L"S", L"a"), L"");
  EXPECT_EQ(Get(file, L"S", L"b"), L"2");
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", nullptr, nullptr, file.c_str()));
  EXPECT_EQ(Get(file, L"S", L"b"), L"");
  EXPECT_EQ(Get(file, L"T", L"c"), L"3");
}

TEST(Profile, ValuesAreCutToTheBuffer) {
  TempDir dir;
  const std::wstring file = dir.wpath() + L"/a.ini";
  WritePrivateProfileStringW(L"S", L"k", std::wstring(300, L'x').c_str(), file.c_str());
  EXPECT_EQ(Get(file, L"S", L"k", 261).size(), 260u);
  EXPECT_EQ(Get(file, L"S", L"k", 10), std::wstring(9, L'x'));
}

TEST(Profile, RejectsValuesThatWouldBreakTheFile) {
  TempDir dir;
  const std::wstring file = dir.wpath() + L"/a.ini";
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"line1\nx=evil", file.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"a=b", L"v", file.c_str()));
  EXPECT_EQ(Get(file, L"S", L"x"), L"");
}

TEST(Profile, WriteToUnwritableFolderFailsAndChangesNothing) {
  TempDir dir;
  const std::wstring file = dir.wpath() + L"/missing-folder/a.ini";
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", file.c_str()));
}

TEST(Profile, ConcurrentWritersLoseNoKey) {
  TempDir dir;
  const std::wstring file = dir.wpath() + L"/a.ini";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
        WritePrivateProfileStringW(L"S", key.c_str(), L"v", file.c_str());
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 25; ++i) {
      std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
      EXPECT_EQ(Get(file, L"S", key.c_str()), L"v") << win32::WideToUtf8(key);
    }
  }
}
