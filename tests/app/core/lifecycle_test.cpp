#include <gtest/gtest.h>

#include "app/core/Lifecycle.h"
#include "platform/display/test_api.h"
#include "platform/win32/instance.h"
#include "platform/win32/window.h"
#include "tests/app/AppFixture.h"
#include "tests/webapi/LogCapture.h"

namespace {

using apptest::Session;

TEST(Lifecycle, FlagsCountWhenPresentAndNotExactlyZero) {
  EXPECT_EQ(app::FlagOf(L""), 0);
  EXPECT_EQ(app::FlagOf(L"0"), 0);
  EXPECT_EQ(app::FlagOf(L"1"), 1);
  EXPECT_EQ(app::FlagOf(L"00"), 1);
  EXPECT_EQ(app::FlagOf(L" 0"), 1);
}

TEST(Lifecycle, SecondStartRestoresTheRunningMainWindow) {
  apptest::World world;
  app::SetInstanceFolderForTesting(world.dir.path());
  display::test::Session display;
  HWND main = display::test::CreateWindowForTest(app::kMainWindowTitle, RECT{100, 100, 500, 400});
  ShowWindow(main, SW_MINIMIZE);
  ASSERT_FALSE(app::IsAlreadyRunning());
  EXPECT_FALSE(app::IsAlreadyRunning());  // the running instance asking again stays first

  win32::SingleInstance second("sentrella", world.dir.path());
  EXPECT_EQ(second.Acquire([] {}), win32::SingleInstance::Result::AlreadyRunning);
  ASSERT_TRUE(display::test::PumpUntil([&] { return !IsIconic(main); }));
  RECT work{}, rect{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(main, &rect);
  EXPECT_EQ(rect.left, work.left);
  EXPECT_EQ(rect.top, work.top);
  EXPECT_EQ(rect.right, work.right);
  EXPECT_EQ(rect.bottom, work.bottom);

  // After a logout the instance lets go, and the program started anew becomes the first.
  app::ReleaseInstance();
  win32::SingleInstance next("sentrella", world.dir.path());
  EXPECT_EQ(next.Acquire([] {}), win32::SingleInstance::Result::First);
  app::SetInstanceFolderForTesting("");
}

TEST(Lifecycle, StartValues) {
  apptest::World world;
  testing_support::WriteFile(world.ProgramFile("Config.ini"),
                             "[LoginInfo]\nbIsOutSideSchool=00\nCamPlaySound=0\nFullScreenPlayMode=1\n"
                             "[ZEPH_Sentrella]\nLoginMode=4\n");
  Session().StartModule = 1;
  app::RecordStartValues();
  app::ReadPlayOptions();
  EXPECT_TRUE(Session().OutsideSchool);
  EXPECT_EQ(Session().StartModule, 4);
  EXPECT_EQ(Session().LoginMode, 4);
  EXPECT_EQ(Session().PlaySound, 0);
  EXPECT_EQ(Session().FullScreenPlay, 1);
  EXPECT_NE(testing_support::ReadFile(world.ProgramFile("Config.ini")).find("SoftUpdateTime=2022-02-28"),
            std::string::npos);
}

TEST(Lifecycle, SignedInUserIsLoggedWithoutTheToken) {
  apptest::World world;
  LogCapture logs;
  Session().BaseAddr = world.Base();
  Session().IdentityCode = "IC1001";
  tagUSER_INFO user;
  user.UserID = "admin01";
  user.UserName = "张校长";
  user.Token = "tk-secret-1";
  app::LogSignedInUser(user);
  const std::string all = logs.all();
  EXPECT_NE(all.find("[用户名:]\n张校长"), std::string::npos);
  EXPECT_NE(all.find("[用户ID:]\nadmin01"), std::string::npos);
  EXPECT_EQ(all.find("tk-secret-1"), std::string::npos);
}

TEST(Lifecycle, EndReportsReachThePlatform) {
  apptest::World world;
  Session().BaseAddr = world.Base();
  Session().ServerAddr = world.Base() + "m10/";
  Session().StartModule = 1;
  CurrentUserName = "张校长";
  CurrentUserID = "admin01";
  app::SendEndReports("2024-09-02 08:00:00");
  const auto logs = world.server.Requests("POST", "/m10/api/Log/Add");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].body.find("退出哨望"), std::string::npos);
  EXPECT_NE(logs[0].body.find("张校长"), std::string::npos);
  std::lock_guard<std::mutex> lock(world.school->mutex);
  ASSERT_EQ(world.school->usageRecords.size(), 1u);
  EXPECT_NE(world.school->usageRecords[0].eventData.find("M10002"), std::string::npos);
  EXPECT_NE(world.school->usageRecords[0].eventData.find("2024-09-02 08:00:00"), std::string::npos);
}

}  // namespace
