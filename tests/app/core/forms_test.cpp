#include <gtest/gtest.h>

#include "CommonTools/Config.h"
#include "CommonTools/Hash.h"
#include "CommonTools/Text.h"
#include "app/core/Account.h"
#include "app/core/LoginBackend.h"
#include "app/core/LoginForm.h"
#include "app/core/PlatformAddress.h"
#include "tests/app/AppFixture.h"
#include "tests/webapi/LogCapture.h"

namespace {

using apptest::Session;

std::wstring Config(const wchar_t* section, const wchar_t* key) { return CommonTools::ReadConfigValue(section, key); }

TEST(LoginForm, AnswersSplitAtTheFirstBar) {
  struct Case {
    const char* answer;
    int code;
    const char* message;
  } cases[] = {{"1|tk-abc", 1, "tk-abc"}, {"3|密码错误|x", 3, "密码错误|x"}, {"网络异常", 0, "网络异常"},
               {"", 0, ""},             {"-1|账号为空", -1, "账号为空"}};
  for (const Case& c : cases) {
    int code = 99;
    std::string message;
    app::SplitLoginAnswer(c.answer, &code, &message);
    EXPECT_EQ(code, c.code) << c.answer;
    EXPECT_EQ(message, c.message) << c.answer;
  }
}

TEST(LoginForm, SignInOutcomes) {
  apptest::World world;
  world.StoreAddresses();
  Session().BaseAddr = world.Base();
  apptest::OnUiThread([&] {
    ASSERT_EQ(LoginBackend::Instance().InitComLogin(), LoginBackend::kComReady);
    tagUSER_INFO user;
    app::SignInOutcome wrong = app::SubmitSignIn(L"admin01", L"wrong", user, nullptr);
    EXPECT_EQ(wrong.kind, app::SignInOutcome::kRefused);
    EXPECT_FALSE(wrong.message.empty());  // the login service's own words

    // A student is refused and signed out; a teacher in the same window is then accepted.
    app::SignInOutcome student = app::SubmitSignIn(L"guest01", L"Demo@2024", user, nullptr);
    EXPECT_EQ(student.kind, app::SignInOutcome::kNoRights);
    EXPECT_EQ(world.TokenOf(apptest::kGuest), "");
    app::SignInOutcome teacher = app::SubmitSignIn(L"teacher01", L"Demo@2024", user, nullptr);
    EXPECT_EQ(teacher.kind, app::SignInOutcome::kAccepted);
    EXPECT_EQ(user.UserType, 1);
    EXPECT_EQ(user.UserName, "李老师");
  });
}

TEST(LoginForm, PluginBackendChosenButNotLoadedGivesAnEmptyMessage) {
  apptest::World world;
  Session().LoginMode = 4;
  tagUSER_INFO user;
  app::SignInOutcome outcome = app::SubmitSignIn(L"admin01", L"Demo@2024", user, nullptr);
  EXPECT_EQ(outcome.kind, app::SignInOutcome::kRefused);
  EXPECT_EQ(outcome.message, L"");
}

TEST(RememberedAccount, RoundTripKeepsThePasswordSealed) {
  apptest::World world;
  const std::wstring password = L"Pa55|word&中";
  app::SaveRememberedAccount(L"admin01", password, true);
  const std::string ini = testing_support::ReadFile(world.ProgramFile("Config.ini"));
  std::string plainBase64;
  CommonTools::Base64Encode(plainBase64, CommonTools::WStringToString(password));
  EXPECT_EQ(ini.find("Pa55"), std::string::npos);
  EXPECT_EQ(ini.find(plainBase64), std::string::npos);
  EXPECT_FALSE(Config(L"LoginInfo", L"Secret_PWD").empty());

  std::wstring id, pwd;
  ASSERT_TRUE(app::LoadRememberedAccount(&id, &pwd));
  EXPECT_EQ(id, L"admin01");
  EXPECT_EQ(pwd, password);

  // Not remembered: the next start shows the id with an empty password.
  app::SaveRememberedAccount(L"admin01", password, false);
  EXPECT_EQ(Config(L"LoginInfo", L"Secret_PWD"), L"");
  ASSERT_TRUE(app::LoadRememberedAccount(&id, &pwd));
  EXPECT_EQ(id, L"admin01");
  EXPECT_EQ(pwd, L"");
}

TEST(RememberedAccount, LongAccountsReadBackWhole) {
  apptest::World world;
  struct Case {
    size_t idLength, passwordLength;
    wchar_t letter;
  } cases[] = {{7, 1, L'a'}, {195, 162, L'b'}, {196, 163, L'c'}, {1000, 500, L'd'}, {60, 200, L'码'}};
  for (const Case& c : cases) {
    const std::wstring id(c.idLength, c.letter), password(c.passwordLength, c.letter);
    app::SaveRememberedAccount(id, password, true);
    std::wstring readId, readPassword;
    ASSERT_TRUE(app::LoadRememberedAccount(&readId, &readPassword)) << c.idLength;
    EXPECT_EQ(readId, id) << c.idLength;
    EXPECT_EQ(readPassword, password) << c.passwordLength;
  }
}

TEST(RememberedAccount, AnotherUsersPasswordDoesNotOpen) {
  apptest::World world;
  {
    testing_support::ScopedEnv otherUser("XDG_CONFIG_HOME", world.dir.path() + "/other-user");
    app::SaveRememberedAccount(L"admin01", L"Demo@2024", true);
  }
  std::wstring id, pwd;
  ASSERT_TRUE(app::LoadRememberedAccount(&id, &pwd));
  EXPECT_EQ(id, L"admin01");
  EXPECT_EQ(pwd, L"");
}

TEST(RememberedAccount, NothingStoredOrNothingOpens) {
  apptest::World world;
  LogCapture logs;
  std::wstring id = L"x", pwd = L"y";
  EXPECT_FALSE(app::LoadRememberedAccount(&id, &pwd));
  CommonTools::WriteConfigValue(L"LoginInfo", L"Secret_ID", L"@@@");
  CommonTools::WriteConfigValue(L"LoginInfo", L"Secret_PWD", L"AAAA");
  EXPECT_FALSE(app::LoadRememberedAccount(&id, &pwd));
  EXPECT_EQ(logs.queued(), (std::vector<std::string>{"读取加密的用户信息失败...", "解密读取的用户信息失败..."}));
}

TEST(PlatformAddress, TypedTextIsTrimmed) {
  EXPECT_EQ(app::TrimTypedAddress(L"  10.0.0.5:8080 \r\r"), L"10.0.0.5:8080");
  EXPECT_EQ(app::TrimTypedAddress(L" \t \r"), L"");
  EXPECT_EQ(app::TrimTypedAddress(L"host\r x"), L"host\r x");
}

TEST(PlatformAddress, ConfirmStoresBothAddressesAndTheSaveFolders) {
  apptest::World world;
  const bool unticked = false;
  EXPECT_EQ(app::ConfirmPlatformAddress(L"  \r", &unticked), app::AddressConfirm::kIgnored);
  EXPECT_EQ(world.server.RequestCount(), 0u);

  CommonTools::WriteConfigValue(L"LoginInfo", L"Examora", L"1");
  const std::wstring typed = CommonTools::StringToWString(world.Host()) + L" \r";
  ASSERT_EQ(app::ConfirmPlatformAddress(typed, &unticked), app::AddressConfirm::kStored);
  EXPECT_EQ(Session().BaseAddr.get(), world.Base());
  EXPECT_EQ(Session().ServerAddr.get(), world.Base() + "m10/");
  EXPECT_EQ(Config(L"LoginInfo", L"TZBaseAddr"), CommonTools::StringToWString(world.Base()));
  EXPECT_EQ(Config(L"LoginInfo", L"Examora"), L"1");  // an unticked box leaves it
  EXPECT_EQ(world.server.Requests("GET", "/Base/WS/Service_Basic.asmx/WS_G_GetSubSystemInnerServerInfo").size(), 1u);
  const std::wstring pictures = Config(L"SystemSetting", L"PictureSavePath");
  EXPECT_EQ(pictures.substr(pictures.rfind(L'/')), L"/Pictures");
  EXPECT_FALSE(Config(L"SystemSetting", L"ReplaySavePath").empty());
}

TEST(PlatformAddress, TickedBoxAsksFromOutsideTheSchool) {
  apptest::World world;
  const bool ticked = true;
  ASSERT_EQ(app::ConfirmPlatformAddress(CommonTools::StringToWString(world.Host()), &ticked),
            app::AddressConfirm::kStored);
  EXPECT_EQ(world.server.Requests("GET", "/Base/WS/Service_Basic.asmx/WS_G_GetSubSystemServerInfo").size(), 1u);
  EXPECT_EQ(Config(L"LoginInfo", L"Examora"), L"1");
  EXPECT_EQ(Session().ServerAddr.get(), world.Base() + "m10/");
}

TEST(PlatformAddress, NoAddressKeepsTheWindowOpen) {
  apptest::World world;
  {
    std::lock_guard<std::mutex> lock(world.school->mutex);
    world.school->subSystems.erase("M10");
  }
  const bool unticked = false;
  EXPECT_EQ(app::ConfirmPlatformAddress(CommonTools::StringToWString(world.Host()), &unticked),
            app::AddressConfirm::kNoAddress);
  EXPECT_EQ(app::ConfirmPlatformAddress(CommonTools::StringToWString(world.Host()), nullptr),
            app::AddressConfirm::kNoAddress);
  EXPECT_EQ(Config(L"LoginInfo", L"TZBaseAddr"), L"");
}

}  // namespace
