#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "app/core/LoginBackend.h"
#include "testing/fakeplatform/LoginService.h"
#include "tests/app/AppFixture.h"
#include "tests/webapi/LogCapture.h"

namespace {

using apptest::Session;

TEST(LoginBackend, UnregisteredClassAndEmptyToken) {
  apptest::World world;
  testing_support::ScopedEnv noClasses("XDG_CONFIG_HOME", world.dir.path() + "/empty-config");
  apptest::OnUiThread([&] {
    LoginBackend& b = LoginBackend::Instance();
    EXPECT_EQ(b.InitComLogin(), LoginBackend::kComNotRegistered);
    EXPECT_EQ(b.ComLogin(L"admin01", L"Demo@2024"), "");
    tagUSER_INFO user;
    EXPECT_FALSE(b.ComCheckToken(apptest::kAdminToken, &user));
    EXPECT_FALSE(b.ComOnlineUserCheck());
  });
}

TEST(LoginBackend, UnreachableServiceIsNotInitialised) {
  apptest::World world;
  Session().BaseAddr = "http://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/";
  apptest::OnUiThread([&] { EXPECT_EQ(LoginBackend::Instance().InitComLogin(), LoginBackend::kComNotInitialised); });
}

TEST(LoginBackend, TokenCheckFillsTheRecordAndTheCopies) {
  apptest::World world;
  Session().BaseAddr = world.Base();
  apptest::OnUiThread([&] {
    LoginBackend& b = LoginBackend::Instance();
    ASSERT_EQ(b.InitComLogin(), LoginBackend::kComReady);
    tagUSER_INFO user;
    ASSERT_TRUE(b.ComCheckToken(apptest::kAdminToken, &user));
    EXPECT_EQ(user.UserID, "admin01");
    EXPECT_EQ(user.UserName, "张校长");
    EXPECT_EQ(user.UserType, 0);
    EXPECT_EQ(user.Token, apptest::kAdminToken);
    EXPECT_EQ(CurrentUserID.get(), "admin01");
    EXPECT_EQ(CurrentToken.get(), apptest::kAdminToken);
  });
}

TEST(LoginBackend, EmptyTokenAsksNothing) {
  apptest::World world;
  Session().BaseAddr = world.Base();
  apptest::OnUiThread([&] {
    ASSERT_EQ(LoginBackend::Instance().InitComLogin(), LoginBackend::kComReady);
    const size_t before = world.server.RequestCount();
    tagUSER_INFO user;
    EXPECT_FALSE(LoginBackend::Instance().ComCheckToken("", &user));
    EXPECT_EQ(world.server.RequestCount(), before);
  });
}

TEST(LoginBackend, PluginSignsInAndFillsTheCopies) {
  apptest::World world;
  // The plug-in's login class reads the exam build's layout of the user information.
  fakeplatform::Server examLogin;
  auto service = std::make_shared<fakeplatform::LoginService>(world.school);
  service->SetLayout(fakeplatform::LoginService::Layout::kExam);
  fakeplatform::RegisterLoginRoutes(examLogin, service);
  ASSERT_TRUE(examLogin.Start());
  LogCapture logs;
  apptest::OnUiThread([&] {
    LoginBackend& b = LoginBackend::Instance();
    EXPECT_EQ(b.EduLogin(L"admin01", L"Demo@2024"), "");  // not loaded: silent
    ASSERT_TRUE(b.LoadEduPlugin(CommonTools::StringToWString(apptest::Libraries::Get().File("libgatewell.so")),
                                examLogin.BaseUrl()));
    const std::string answer = b.EduLogin(L"canteen01", L"Demo@2024");
    ASSERT_EQ(answer.substr(0, 2), "1|");
    tagUSER_INFO user;
    ASSERT_TRUE(b.EduCheckToken(answer.substr(2), &user));
    EXPECT_EQ(user.UserName, "刘主任");
    EXPECT_EQ(CurrentUserName.get(), "刘主任");
    EXPECT_EQ(CurrentToken.get(), answer.substr(2));
    b.EduLogout();
    EXPECT_EQ(world.TokenOf(apptest::kCanteen), "");
    b.FreeEduPlugin();
    EXPECT_FALSE(b.HasEduPlugin());
    EXPECT_EQ(logs.all().find(answer.substr(2)), std::string::npos);
    EXPECT_NE(logs.all().find("教育局端返回用户信息:"), std::string::npos);
  });
}

TEST(LoginBackend, PluginUserJson) {
  LogCapture logs;
  tagUSER_INFO user;
  ASSERT_TRUE(EDU_ParseJsonData_UserInfo(
      "{\"UserID\":\"u1\",\"UserName\":\"王\",\"UserType\":1,\"Token\":\"tk\"}", &user));
  EXPECT_EQ(user.UserID, "u1");
  EXPECT_EQ(user.UserType, 1);
  EXPECT_EQ(user.PhotoPath, "");
  EXPECT_EQ(user.Token, "tk");

  EXPECT_FALSE(EDU_ParseJsonData_UserInfo("abc", &user));
  ASSERT_EQ(logs.queued().size(), 1u);
  EXPECT_EQ(logs.queued()[0].rfind("[EDU_ParseJsonData_UserInfo]出错，参数为：，错误信息为：", 0), 0u);

  // A member of the wrong kind stops the reading; what was read before it stays.
  tagUSER_INFO partial;
  EXPECT_FALSE(EDU_ParseJsonData_UserInfo("{\"UserID\":\"u2\",\"UserName\":{},\"UserType\":1}", &partial));
  EXPECT_EQ(partial.UserID, "u2");
  EXPECT_FALSE(EDU_ParseJsonData_UserInfo("{\"UserID\":\"u3\",\"UserName\":\"n\",\"UserType\":\"1\"}", &partial));
  EXPECT_EQ(partial.UserName, "n");

  // Nesting past the reader's bound is a text that does not parse, not an exception.
  logs.clear();
  EXPECT_FALSE(EDU_ParseJsonData_UserInfo(std::string(1000, '[').c_str(), &user));
  ASSERT_EQ(logs.queued().size(), 1u);
  EXPECT_EQ(logs.queued()[0].rfind("[EDU_ParseJsonData_UserInfo]出错，参数为：，错误信息为：", 0), 0u);
  EXPECT_EQ(UserJsonForLog(std::string(1000, '{')), "(不可读的用户信息)");

  EXPECT_EQ(UserJsonForLog("{\"Token\":\"secret\",\"UserID\":\"u1\"}"), "{\"UserID\":\"u1\"}");
  EXPECT_EQ(UserJsonForLog("secret"), "(不可读的用户信息)");
}

}  // namespace
