#include <gtest/gtest.h>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "app/core/LoginBackend.h"
#include "app/core/SignIn.h"
#include "tests/app/AppFixture.h"
#include "tests/app/core/ScriptedUi.h"
#include "tests/webapi/LogCapture.h"

namespace {

using apptest::Session;

std::string Config(const wchar_t* section, const wchar_t* key) {
  return CommonTools::WStringToString(CommonTools::ReadConfigValue(section, key));
}

// Tokens the identity checks sent, in order.
std::vector<std::string> IdentityTokens(const fakeplatform::Server& server) {
  std::vector<std::string> tokens;
  for (const auto& r : server.Requests("GET", "/UserMgr/PowerMgr/GetIdentityTypeByUserID")) {
    tokens.push_back(r.Header("Authorization"));
  }
  return tokens;
}

TEST(SignIn, CommandLineTokenSignsInAndStoresTheAddresses) {
  apptest::World world;
  LogCapture logs;
  apptest::ScriptedUi ui;
  apptest::OnUiThread([&] {
    tagUSER_INFO user;
    ASSERT_TRUE(app::Login(user, world.CommandLine(apptest::kAdminToken, "4_2"), ui));
    EXPECT_EQ(user.UserName, "张校长");
    EXPECT_EQ(user.Token, apptest::kAdminToken);
  });
  EXPECT_EQ(ui.loginWindows, 0);
  global_singleton& s = Session();
  EXPECT_EQ(s.BaseAddr.get(), world.Base());
  EXPECT_EQ(s.ServerAddr.get(), world.Base() + "m10/");
  EXPECT_EQ(s.LiveServerAddr.get(), world.Base() + "d63/");
  EXPECT_EQ(s.Token.get(), apptest::kAdminToken);
  EXPECT_EQ(s.IdentityCode.get(), "IC1001");
  EXPECT_EQ(s.StartModule, 4);
  EXPECT_EQ(CurrentUserName.get(), "张校长");
  EXPECT_EQ(Config(L"ZEPH_Sentrella", L"CSModule"), "4_2");
  EXPECT_EQ(Config(L"ZEPH_Sentrella", L"Click"), "2");
  EXPECT_EQ(Config(L"LoginInfo", L"TZBaseAddr"), world.Base());
  EXPECT_EQ(Config(L"LoginInfo", L"ServerAddr"), world.Base() + "m10/");
  // The administrator (type 0) is not asked for an identity on this road.
  EXPECT_TRUE(IdentityTokens(world.server).empty());
  EXPECT_EQ(logs.all().find(apptest::kAdminToken), std::string::npos);
  EXPECT_NE(logs.all().find("输入指令:\"Sentrella://$"), std::string::npos);
}

TEST(SignIn, CampusModuleChecksTheIdentityAndRecordsNothing) {
  apptest::World world;
  apptest::ScriptedUi ui;
  apptest::OnUiThread([&] {
    tagUSER_INFO user;
    EXPECT_TRUE(app::Login(user, world.CommandLine(apptest::kTeacherToken, "1"), ui));
  });
  EXPECT_EQ(Session().StartModule, 1);
  ASSERT_EQ(world.server.Requests("GET", "/UserMgr/PowerMgr/GetIdentityTypeByUserID").size(), 1u);
  EXPECT_EQ(world.server.Requests("GET", "/UserMgr/PowerMgr/GetIdentityTypeByUserID")[0].Param("ModuleID"), "M10002");
  EXPECT_EQ(Config(L"ZEPH_Sentrella", L"CSModule"), "1");

  // Module 2 writes neither key and asks for no identity.
  apptest::World other;
  apptest::OnUiThread([&] {
    tagUSER_INFO user;
    EXPECT_TRUE(app::Login(user, other.CommandLine(apptest::kTeacherToken, "2"), ui));
  });
  EXPECT_EQ(Session().StartModule, 2);
  EXPECT_EQ(Config(L"ZEPH_Sentrella", L"CSModule"), "");
  EXPECT_TRUE(IdentityTokens(other.server).empty());
}

TEST(SignIn, RefusedTokenFallsBackToTheLoginWindowAndIsNeverSentAgain) {
  apptest::World world;
  LogCapture logs;
  apptest::ScriptedUi ui;
  ui.SignInWith(L"canteen01", L"Demo@2024");
  apptest::OnUiThread([&] {
    tagUSER_INFO user;
    ASSERT_TRUE(app::Login(user, world.CommandLine("tk-refused-000000", "4"), ui));
    EXPECT_EQ(user.UserName, "刘主任");
  });
  EXPECT_EQ(ui.loginWindows, 1);
  const std::string token = world.TokenOf(apptest::kCanteen);
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(Session().Token.get(), token);
  EXPECT_EQ(logs.all().find("tk-refused-000000"), std::string::npos);
  EXPECT_NE(logs.all().find("命令行传参调用，通过TOKEN获取用户信息失败，重新弹出登录框..."), std::string::npos);
  for (const auto& r : world.server.Journal()) {
    if (r.path == "/UserMgr/Login/Api/Login.ashx" && r.Param("method") == "GetUserInfo") continue;
    EXPECT_EQ(r.target.find("tk-refused"), std::string::npos) << r.target;
    EXPECT_EQ(r.Header("Authorization").find("tk-refused"), std::string::npos);
  }
}

TEST(SignIn, RefusedTokenAndClosedLoginWindowEndsTheStart) {
  apptest::World world;
  apptest::ScriptedUi ui;  // the window is closed without a login
  apptest::OnUiThread([&] {
    tagUSER_INFO user;
    EXPECT_FALSE(app::Login(user, world.CommandLine("tk-refused-000000"), ui));
  });
  EXPECT_EQ(ui.loginWindows, 1);
  EXPECT_TRUE(Session().Token.empty());
}

TEST(SignIn, MalformedCommandLinesEndTheStart) {
  apptest::World world;
  LogCapture logs;
  apptest::ScriptedUi ui;
  apptest::OnUiThread([&] {
    tagUSER_INFO user;
    EXPECT_FALSE(app::Login(user, L"\"Sentrella://secret", ui));
    EXPECT_FALSE(app::Login(user, L"\"Sentrella://secret$host", ui));
  });
  EXPECT_EQ(world.server.RequestCount(), 0u);
  const std::string all = logs.all();
  EXPECT_NE(all.find("CommandLine参数错误，参数为：host"), std::string::npos);
  EXPECT_EQ(all.find("secret"), std::string::npos);
}

TEST(SignIn, MissingLoginClassIsReported) {
  apptest::World world;
  apptest::ScriptedUi ui;
  testing_support::ScopedEnv noClasses("XDG_CONFIG_HOME", world.dir.path() + "/empty-config");
  apptest::OnUiThread([&] {
    tagUSER_INFO user;
    EXPECT_FALSE(app::Login(user, world.CommandLine(apptest::kAdminToken), ui));
  });
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], L"命令行传参调用，登录框初始化失败，请联系管理员！");
  EXPECT_FALSE(Session().ComLoginReady);
}

TEST(SignIn, InteractiveRoadAsksForMissingAddresses) {
  apptest::World world;
  apptest::ScriptedUi ui;
  CommonTools::WriteConfigValue(L"LoginInfo", L"TZBaseAddr", CommonTools::StringToWString(world.Base()));
  EXPECT_FALSE(app::LoadBaseAddresses(ui));
  EXPECT_EQ(ui.addressWindows, 1);
  ui.address = [] { return 1; };
  EXPECT_TRUE(app::LoadBaseAddresses(ui));

  world.StoreAddresses();
  apptest::ScriptedUi stored;
  EXPECT_TRUE(app::LoadBaseAddresses(stored));
  EXPECT_EQ(stored.addressWindows, 0);
  EXPECT_EQ(Session().ServerAddr.get(), world.Base() + "m10/");
}

TEST(SignIn, InteractiveRoadKeepsTheSignedInToken) {
  apptest::World world;
  world.StoreAddresses();
  apptest::ScriptedUi ui;
  ui.SignInWith(L"admin01", L"Demo@2024");
  apptest::OnUiThread([&] {
    ASSERT_TRUE(app::LoadBaseAddresses(ui));
    tagUSER_INFO user;
    ASSERT_TRUE(app::LoginFromLocalMachine_Sch(user, ui));
  });
  const std::string token = world.TokenOf(apptest::kAdmin);
  EXPECT_EQ(Session().Token.get(), token);
  EXPECT_EQ(CurrentToken.get(), token);
  EXPECT_EQ(Session().StartModule, 4);
  EXPECT_TRUE(Session().IdentityCode.empty());
  // The identity check sent the token of this login.
  ASSERT_EQ(IdentityTokens(world.server).size(), 1u);
  EXPECT_NE(IdentityTokens(world.server)[0].find(token), std::string::npos);
}

TEST(SignIn, UserWithoutTheModuleIsSignedOutAgain) {
  apptest::World world;
  world.StoreAddresses();
  apptest::ScriptedUi ui;
  ui.SignInWith(L"teacher01", L"Demo@2024");  // a teacher of the campus module only
  apptest::OnUiThread([&] {
    ASSERT_TRUE(app::LoadBaseAddresses(ui));
    tagUSER_INFO user;
    EXPECT_FALSE(app::LoginFromLocalMachine_Sch(user, ui));
  });
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], L"您的权限不够！");
  EXPECT_EQ(world.TokenOf(apptest::kTeacher), "");  // the login service ended the login
}

}  // namespace
