#include <gtest/gtest.h>

#include <filesystem>

#include "CommonTools/Text.h"
#include "app/core/MainFrameLogic.h"
#include "ui/windows/Desktop.h"
#include "hosts/RecorderHosts.h"
#include "platform/display/test_api.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/shell.h"
#include "tests/app/AppFixture.h"
#include "webapi/BasePlatform.h"
#include "webapi/HostRecords.h"

namespace {

using apptest::Session;

FILETIME Ft(int64_t v) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(v & 0xffffffff);
  t.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return t;
}

app::CpuSample Sample(int64_t idle, int64_t kernel, int64_t user) { return {Ft(idle), Ft(kernel), Ft(user)}; }

TEST(ProcessorLoad, FromTwoSamples) {
  const app::CpuSample start = Sample(1000, 3000, 2000);
  struct Case {
    app::CpuSample next;
    int load;
  } cases[] = {
      {Sample(1500, 3500, 2000), 0},                     // only idle time passed
      {Sample(1000, 3400, 2600), 100},                   // no idle time at all
      {Sample(1250, 3500, 2500), 75},                    // (500 + 500 - 250) / 1000
      {Sample(1000 + (1ll << 33), 3000 + (1ll << 34), 2000), 50},  // 64-bit differences
      {Sample(1000, 3000, 2000), 42},                    // nothing passed: the last value stands
  };
  for (const Case& c : cases) EXPECT_EQ(app::ProcessorLoad(start, c.next, 42), c.load);
}

TEST(MainFrameLogic, ClockText) {
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 1;
  t.wDay = 5;
  t.wHour = 9;
  t.wMinute = 3;
  t.wSecond = 7;
  EXPECT_EQ(app::FormatChinese(t), L"2024年01月05日 09:03:07");
}

TEST(MainFrameLogic, PagesOpenedInTheBrowser) {
  EXPECT_EQ(app::HelpPageUrl(1, "http://h/m10//", "tk"), L"http://h/m10/Help/Sentracure.html?tz_tk=tk");
  EXPECT_EQ(app::HelpPageUrl(4, "http://h/m10/", "tk"), L"http://h/m10/Help/Sentrameal.html?tz_tk=tk");
  EXPECT_EQ(app::HelpPageUrl(2, "http://h/m10/", "tk"), L"");
  EXPECT_EQ(app::PersonalPageUrl(0, "http://h/", "tk", "IC1"), L"http://h/html/personalMgr/index.html?tz_tk=tk&tz_ic=IC1");
  EXPECT_EQ(app::PersonalPageUrl(3, "http://h/", "tk", "IC1"), L"http://h//UserMgr/UserInfoMgr/Personal.aspx?tz_tk=tk");
  EXPECT_EQ(app::ForgotPasswordUrl("http://h/"), L"http://h/UserMgr/Login/GetPwdBack/CheckUserID.aspx");

  std::vector<std::vector<std::string>> started;
  win32::SetProcessRunnerForTesting([&](const std::vector<std::string>& argv, const std::string&) {
    started.push_back(argv);
    return true;
  });
  // Only web pages leave the program; a stored address can never start a file or a program.
  EXPECT_TRUE(app::OpenWebPage(L"https://h/page?a=1"));
  EXPECT_FALSE(app::OpenWebPage(L"/usr/bin/xterm"));
  EXPECT_FALSE(app::OpenWebPage(L"file:///etc/passwd"));
  EXPECT_FALSE(app::OpenWebPage(L"javascript:alert(1)"));
  EXPECT_FALSE(app::OpenWebPage(L"http://h/\nx"));
  win32::SetProcessRunnerForTesting(nullptr);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].back(), "https://h/page?a=1");
}

TEST(MainFrameLogic, FileNamesFromOutsideStayInTheirFolder) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "c:x", "a\nb"}) {
    EXPECT_EQ(app::PlainFileName(bad), "") << bad;
  }
  EXPECT_EQ(app::PlainFileName("IC1001.png"), "IC1001.png");
  EXPECT_EQ(app::PlainFileName("张三.png"), "张三.png");
  EXPECT_EQ(app::IdentityIconPath("../../etc/x"), L"");
}

TEST(MainFrameLogic, UserPhotoAndIdentity) {
  apptest::World world;
  Session().BaseAddr = world.Base();
  Session().IdentityCode = "IC1001";
  CurrentToken = apptest::kAdminToken;
  tagUSER_INFO user;
  user.UserID = "admin01";
  user.PhotoPath = world.Base() + "no-such-photo.png";
  const std::wstring photo = app::FetchUserPhoto(user);
  EXPECT_EQ(photo, CommonTools::StringToWString(world.programDir() + "/res/admin01.png"));
  EXPECT_TRUE(std::filesystem::is_directory(world.programDir() + "/res"));
  EXPECT_EQ(Session().IdentityName.get(), "学校管理员");
  // A user id that is no plain file name gets no photo file.
  user.UserID = "../admin";
  EXPECT_EQ(app::FetchUserPhoto(user), L"");
  CurrentToken.clear();
}

TEST(MainFrameLogic, CanteenPhotosRebuiltEveryStart) {
  apptest::World world;
  display::test::Session display;  // the pause after removing the old folder passes at once
  Session().ServerAddr = world.Base() + "m10/";
  Session().BaseAddr = world.Base();
  CanteenServerAddr = GetSubSystemInfo(kSysCanteen);
  ASSERT_EQ(CanteenServerAddr.get(), world.Base() + "e54/");
  const std::string folder = world.programDir() + "/MealwisePhoto";
  testing_support::WriteFile(folder + "/.stale", "x");
  testing_support::WriteFile(folder + "/old.jpg", "x");
  app::LoadCanteenPhotos();
  EXPECT_FALSE(std::filesystem::exists(folder + "/old.jpg"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/.stale"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/3001.jpg"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/3101.jpg"));
  CanteenServerAddr.clear();
}

TEST(RecorderHosts, StartUpLoadFillsTheMapAndStartsBothSdks) {
  apptest::World world;
  Session().ServerAddr = world.Base() + "m10/";
  GetRecorderHostMap().clear();
  app::PutPlatformRecordingServers();
  LoadRecorderHosts();
  int brands[4] = {0, 0, 0, 0};
  for (const auto& [id, host] : GetRecorderHostMap()) {
    ASSERT_GE(host.iBrand, 1);
    ASSERT_LE(host.iBrand, 3);
    ++brands[host.iBrand];
    EXPECT_EQ(host.ID, id);
    EXPECT_EQ(host.LoginID, -1);
  }
  EXPECT_GT(brands[1], 0);
  EXPECT_GT(brands[2], 0);
  EXPECT_GT(brands[3], 0);
  NET_DVR_STANDIN_STATE hik;
  NET_DVR_StandinState(&hik);
  EXPECT_TRUE(hik.initialised);
  EXPECT_EQ(hik.connectWaitMs, 2000u);
  EXPECT_EQ(hik.connectTries, 1u);
  EXPECT_EQ(hik.reconnectIntervalMs, 10000u);
  EXPECT_TRUE(hik.reconnect);
  DH_STANDIN_STATE dahua;
  CLIENT_StandinState(&dahua);
  EXPECT_TRUE(dahua.initialised);
  EXPECT_EQ(reinterpret_cast<void*>(dahua.disconnect), reinterpret_cast<void*>(&DisConnectFunc));

  // A second load keeps the entries that are there.
  const size_t count = GetRecorderHostMap().size();
  GetRecorderHostMap().begin()->second.LoginID = 7;
  app::PutPlatformRecordingServers();
  LoadRecorderHosts();
  EXPECT_EQ(GetRecorderHostMap().size(), count);
  EXPECT_EQ(GetRecorderHostMap().begin()->second.LoginID, 7);
  GetRecorderHostMap().clear();
}

TEST(RecorderHosts, DisconnectLineWithTheWholeLoginId) {
  testing::internal::CaptureStdout();
  DisConnectFunc(0x123456789abLL, nullptr, 37777, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Call DisConnectFunc: lLoginID[0x123456789ab]\n");
}

}  // namespace
