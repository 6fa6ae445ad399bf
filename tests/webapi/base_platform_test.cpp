// The base platform's services against the fake platform.
#include "CommonTools/Hash.h"
#include <json/json.h>

#include "tests/webapi/PlatformFixture.h"
#include "webapi/BasePlatform.h"

using BasePlatform = PlatformTest;

TEST_F(BasePlatform, DiscoveryOfEverySubSystemInsideAndOutsideTheSchool) {
  const std::pair<const char*, const char*> systems[] = {{"M10", "m10/"}, {"D63", "d63/"}, {"E00", "e00/"}, {"E54", "e54/"},
                                                         {"850", "dc/"},  {"E01", "e01/"}, {"M20", "m20/"}};
  for (const auto& s : systems) {
    EXPECT_EQ(GetSubSystemInfo(s.first), base + s.second) << s.first;
    EXPECT_EQ(GetSubSystemServerInfo(s.first), base + s.second) << s.first << " decoded";
  }
  auto inner = Sent("GET", "/Base/WS/Service_Basic.asmx/WS_G_GetSubSystemInnerServerInfo");
  ASSERT_EQ(inner.size(), 7u);
  EXPECT_EQ(inner[0].rawQuery, "secCode=" + CommonTools::ReversedMd5Hex("M10") + "&sysID=M10&subjectID=");
  auto outer = Sent("GET", "/Base/WS/Service_Basic.asmx/WS_G_GetSubSystemServerInfo");
  EXPECT_EQ(outer[0].rawQuery, "sysID=M10");

  Session().OutsideSchool = true;
  server.ClearJournal();
  EXPECT_EQ(GetSubSystemInfo("E54"), base + "e54/");
  EXPECT_EQ(SentLines(), (std::vector<std::string>{"GET /Base/WS/Service_Basic.asmx/WS_G_GetSubSystemServerInfo"}));
  EXPECT_EQ(server.LastRequest()->rawQuery, "sysID=E54&subjectID=") << "no access code from outside";

  Session().OutsideSchool = false;
  EXPECT_EQ(GetSubSystemInfo("X99"), "") << "an unknown sub-system";
  EXPECT_EQ(GetSubSystemInnerInfo("M10&sysID=E54"), "") << "an id cannot add keys; its code does not match";
  EXPECT_TRUE(logs->lines().empty());

  Session().BaseAddr = "http://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/";
  EXPECT_EQ(GetSubSystemInfo("M10"), "");
  ASSERT_EQ(logs->queued().size(), 1u);
  EXPECT_EQ(logs->queued()[0].rfind("[GetSubSystemInfo]出错，错误信息为：connect", 0), 0u);
}

TEST_F(BasePlatform, TokenCheckSendsTheTokenOfEitherSignIn) {
  // Interactive sign-in: the session's own token is empty; the login back-end's is checked.
  EXPECT_TRUE(GetUsersAuthority());
  auto sent = Sent("GET", "/UserMgr/Login/Api/Login.ashx");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawQuery, "token=tk-admin01-7f3a9c&method=TokenCheck&params=M10");
  EXPECT_NE(sent[0].target.find(base.substr(0, base.size() - 1) + "//UserMgr/"), std::string::npos)
      << "the path keeps its two slashes";

  // A command-line sign-in's token wins.
  Session().Token = "tk-canteen01-5b2e81";
  EXPECT_TRUE(GetUsersAuthority());
  EXPECT_EQ(server.LastRequest()->Param("token"), "tk-canteen01-5b2e81");

  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->users[1].token.clear();  // signed out elsewhere
  }
  EXPECT_FALSE(GetUsersAuthority());
  Session().Token.clear();
  CurrentToken.clear();
  server.ClearJournal();
  EXPECT_TRUE(GetUsersAuthority()) << "nobody signed in: nothing to check";
  EXPECT_EQ(server.RequestCount(), 0u);

  CurrentToken = "tk-admin01-7f3a9c";
  server.Fail("GET", "/UserMgr/Login/Api/Login.ashx", fakeplatform::Failure::kNonJson, 1);
  EXPECT_TRUE(GetUsersAuthority());
  server.Fail("GET", "/UserMgr/Login/Api/Login.ashx", fakeplatform::Failure::kClose, 1);
  EXPECT_TRUE(GetUsersAuthority());
  EXPECT_TRUE(logs->all().find("tk-admin01") == std::string::npos) << "no token in a log line";
}

TEST_F(BasePlatform, IdentitiesCarryTheTokenInTheHeader) {
  std::list<UserIdentity> ids = GetUsersIdentityCode("tk-admin01-7f3a9c", "admin01", "M10004");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids.front().IdentityCode, "IC1001");
  EXPECT_EQ(ids.front().IdentityName, "学校管理员");
  EXPECT_TRUE(ids.front().IsPreset);
  auto sent = Sent("GET", "/UserMgr/PowerMgr/GetIdentityTypeByUserID");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawQuery, "UserID=admin01&ModuleID=M10004");
  EXPECT_EQ(sent[0].Header("Authorization"), "X-Token=tk-admin01-7f3a9c");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/x-www-form-urlencoded");

  EXPECT_EQ(CheckUserIdentity("tk-teacher01-c4d0e2", "teacher01", "M10002"), 1);
  EXPECT_EQ(CheckUserIdentity("tk-teacher01-c4d0e2", "teacher01", "M10004"), 0);
  EXPECT_NE(logs->all().find("[获取用户权限失败，用户身份返回值为空\n"), std::string::npos);
  EXPECT_EQ(GetUsersIdentityCode("tk-guest01-000000", "guest01", "").size(), 0u);
  EXPECT_EQ(GetUsersIdentityCode("wrong", "admin01", "").size(), 0u);
  EXPECT_NE(logs->all().find("[ParseResponseIdentityCode]出错，错误码为:401"), std::string::npos);

  // A token that would add a header line is never sent.
  server.ClearJournal();
  logs->clear();
  EXPECT_TRUE(GetUsersIdentityCode("tk-admin01-7f3a9c\r\nX-Evil: 1", "admin01", "").empty());
  EXPECT_EQ(server.RequestCount(), 0u);
  ASSERT_EQ(logs->file().size(), 1u);
  EXPECT_EQ(logs->file()[0].rfind("[GetUsersIdentityCode]获取用户身份失败，请求URL:", 0), 0u);
  EXPECT_EQ(logs->all().find("tk-admin01"), std::string::npos);

  std::list<UserIdentity> byCode = GetUsersIdentityByCode("S0001", "IC1001,IC0009");
  ASSERT_EQ(byCode.size(), 2u);
  EXPECT_EQ(byCode.back().IdentityName, "食堂管理员");
  EXPECT_EQ(server.LastRequest()->Header("Authorization"), "X-Token=tk-admin01-7f3a9c") << "the signed-in token";
  EXPECT_TRUE(GetUsersIdentityByCode("S9999", "IC1001").empty());

  Session().BaseAddr = "http://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/";
  logs->clear();
  EXPECT_TRUE(GetUsersIdentityCode("tk-admin01-7f3a9c", "admin01", "").empty());
  ASSERT_EQ(logs->file().size(), 1u);
  EXPECT_EQ(logs->file()[0].rfind("[GetUsersIdentityCode]获取用户身份失败，请求URL:", 0), 0u);
}

TEST_F(BasePlatform, SchoolDataVersionAndUsageRecord) {
  SchoolInfo school = GetSchoolinfo();
  EXPECT_EQ(school.SchoolID, "S0001");
  EXPECT_EQ(school.schoolName, "示范实验学校");
  EXPECT_EQ(school.SchoolSessionType, 3);
  EXPECT_EQ(server.LastRequest()->rawQuery, "appid=M10&access_token=" + CommonTools::ReversedMd5Hex("M10"));

  EXPECT_EQ(GetZEPHVersionInfo(base + "e00/"), "5.2.0");
  EXPECT_EQ(GetZEPHVersionInfo(base + "nowhere/"), "");
  EXPECT_NE(logs->all().find("[GetZEPHVersionInfo]出错，错误信息为：status: 404"), std::string::npos)
      << "a 404 page is no answer";

  CurrentUserID = "admin01";
  EXPECT_EQ(SendLoginMegToBigDate("M10004", "2024-01-05 08:00:00", "2024-01-05 09:30:00"), 1);
  std::vector<fakeplatform::UsageRecord> records;
  {
    std::lock_guard<std::mutex> lock(this->school->mutex);
    records = this->school->usageRecords;
  }
  ASSERT_EQ(records.size(), 1u);
  Json::Value body, inner;
  ASSERT_TRUE(Json::Reader().parse(records[0].body, body));
  EXPECT_EQ(body.getMemberNames(), (std::vector<std::string>{"EventData", "EventFlag", "SysID"}));
  ASSERT_TRUE(Json::Reader().parse(body["EventData"].asString(), inner));
  ASSERT_EQ(inner["DataList"].size(), 1u);
  const Json::Value& item = inner["DataList"][0];
  EXPECT_EQ(item["UserID"].asString(), "admin01");
  EXPECT_EQ(item["VisitModule"].asString(), "M10004");
  EXPECT_EQ(item["VisitEndTime"].asString(), "2024-01-05 09:30:00");
  EXPECT_EQ(item["EventID"].asString().rfind("M37_V01_", 0), 0u);
  EXPECT_EQ(item["SysID"].asString(), "M10");

  server.Fail("POST", "/dc/api/v1/DataCol/DataDeliver", fakeplatform::Failure::kMinusOne, 1);
  logs->clear();
  EXPECT_EQ(SendLoginMegToBigDate("M10004", "a", "b"), -1);
  EXPECT_EQ(logs->queued(), (std::vector<std::string>{"[SendLoginMegToBigDate]出错，错误信息为:-1"}));
  server.Fail("POST", "/dc/api/v1/DataCol/DataDeliver", fakeplatform::Failure::kClose, 1);
  EXPECT_EQ(SendLoginMegToBigDate("M10004", "a", "b"), -1) << "a record that did not arrive is no success";
  EXPECT_EQ(logs->all().find(CommonTools::ReversedMd5Hex("M10")), std::string::npos);
}
