// Readers of the base platform's replies.
#include <gtest/gtest.h>

#include <string>

#include "tests/webapi/LogCapture.h"
#include "webapi/BasePlatform.h"

TEST(BaseParsers, SubSystemReplyPositions) {
  const char* four = "<?xml version=\"1.0\"?><ArrayOfString><string>M10</string><string>监控</string>"
                     "<string>aHR0cDovLzEyNy4wLjAuMTo4MC8</string><string>http://10.0.0.1/m10/</string></ArrayOfString>";
  const char* three = "<r><a>1</a><b>2</b><c>third</c></r>";
  struct Case {
    const char* xml;
    bool thirdChild;
    const char* address;
  } cases[] = {
      {four, false, "http://10.0.0.1/m10/"},
      {four, true, "aHR0cDovLzEyNy4wLjAuMTo4MC8"},
      {three, false, ""},
      {three, true, "third"},
      {"<r><a/><b/><c/><d/></r>", false, ""},  // a fourth element without text
      {"<r><a/><b/><c/><d><x>nested</x></d></r>", false, ""},
      {"<r></r>", true, ""},
      {"<r>text only</r>", true, ""},
      {"not xml", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSubSystemReply(c.xml, c.thirdChild), c.address) << c.xml;
}

TEST(BaseParsers, TokenCheckReply) {
  LogCapture logs;
  struct Case {
    const char* reply;
    bool valid;
    bool logs;
  } cases[] = {
      {R"({"error":"0","data":{"result":true}})", true, false},
      {R"({"error":"0","data":{"result":false}})", false, false},
      {R"({"error":"0","data":{}})", false, false},
      {R"({"error":"0"})", false, false},
      {R"({"error":0,"data":{"result":1}})", true, false},
      {R"({"error":"0","data":{"result":0}})", false, false},
      {R"({"error":"0","data":{"result":null}})", false, false},
      {R"({"error":"1"})", true, true},
      {R"({"data":{"result":false}})", true, true},
      {"<html>", true, true},
      // Kinds the check does not know count as a reply it cannot read: the program goes on.
      {R"({"error":"0","data":"x"})", true, true},
      {R"({"error":"0","data":{"result":"false"}})", true, true},
      {R"({"error":{"a":1}})", true, true},
      {R"([1,2])", true, true},
  };
  for (const auto& c : cases) {
    logs.clear();
    EXPECT_EQ(ParseUsersAuthority(c.reply), c.valid) << c.reply;
    EXPECT_EQ(!logs.file().empty(), c.logs) << c.reply;
  }
  logs.clear();
  ParseUsersAuthority(R"({"error":"7"})");
  EXPECT_EQ(logs.file(), (std::vector<std::string>{"[ParseUsersAuthority]出错，错误码为:7\n"}));
  EXPECT_EQ(logs.lines()[0].level, 3);
}

TEST(BaseParsers, IdentityReplies) {
  LogCapture logs;
  std::list<UserIdentity> out;
  EXPECT_EQ(ParseResponseIdentityCode(
                R"({"StatusCode":200,"Msg":"ok","Data":[{"IdentityCode":"IC1001","IdentityName":"管理员","IconUrl":"/i.png","IsPreset":1},{"IdentityCode":"IC0002","IsPreset":0}]})",
                out),
            0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.front().IdentityName, "管理员");
  EXPECT_TRUE(out.front().IsPreset);
  EXPECT_FALSE(out.back().IsPreset);
  EXPECT_TRUE(logs.lines().empty());

  struct Case {
    const char* reply;
    const char* line;
  } failures[] = {
      {R"({"StatusCode":401,"Msg":"token"})", "[ParseResponseIdentityByCode]出错，错误码为:401\n错误信息:token\n"},
      {R"({"StatusCode":200,"Msg":"ok","Data":[]})",
       "[ParseResponseIdentityByCode]出错,请求数据返回为空，错误码为:200\n错误信息:ok\n"},
      {R"({"StatusCode":200,"Msg":"ok"})", "[ParseResponseIdentityByCode]出错,请求数据返回为空，错误码为:200\n错误信息:ok\n"},
      {"oops", nullptr},
      {R"({"StatusCode":200,"Data":{"a":1}})", nullptr},
      {R"({"StatusCode":200,"Data":[{"IdentityCode":"A"},{"IdentityCode":["B"]}]})", nullptr},
  };
  for (const auto& f : failures) {
    logs.clear();
    std::list<UserIdentity> none;
    EXPECT_EQ(ParseResponseIdentityByCode(f.reply, none), -1) << f.reply;
    EXPECT_TRUE(none.empty()) << "nothing of a bad reply is kept: " << f.reply;
    ASSERT_EQ(logs.file().size(), 1u) << f.reply;
    if (f.line) {
      EXPECT_EQ(logs.file()[0], f.line);
    }
    EXPECT_EQ(logs.file()[0].rfind("[ParseResponseIdentityByCode]", 0), 0u);
  }
}

TEST(BaseParsers, SchoolInfoLastItemWins) {
  LogCapture logs;
  SchoolInfo school;
  ParseSchoolInfo(R"({"StatusCode":200,"Data":[{"SchoolID":"S1","schoolName":"一中"},{"SchoolID":"S2","schoolName":"二中","schoolCode":"002","SchoolState":1,"SchoolLevel":2,"SchoolSessionType":3}]})",
                  school);
  EXPECT_EQ(school.SchoolID, "S2");
  EXPECT_EQ(school.schoolName, "二中");
  EXPECT_EQ(school.SchoolSessionType, 3);
  EXPECT_TRUE(logs.lines().empty());

  SchoolInfo refused;
  ParseSchoolInfo(R"({"StatusCode":500,"Data":[{"SchoolID":"S1"}]})", refused);
  EXPECT_EQ(refused.SchoolID, "");
  ASSERT_EQ(logs.file().size(), 1u);
  EXPECT_EQ(logs.file()[0].rfind("从基础平台获取学校信息失败!请求URL=", 0), 0u);
  EXPECT_NE(logs.file()[0].find("access_token=\n"), std::string::npos) << "the access code is left out";

  logs.clear();
  SchoolInfo partial;
  ParseSchoolInfo(R"({"StatusCode":200,"Data":[{"SchoolID":"S1","SchoolState":"x"}]})", partial);
  EXPECT_EQ(partial.SchoolID, "S1");
  ASSERT_EQ(logs.queued().size(), 1u);
  EXPECT_EQ(logs.queued()[0].rfind("[ParseSchoolInfo]解析异常，异常信息为：", 0), 0u);

  logs.clear();
  SchoolInfo none;
  ParseSchoolInfo("<", none);
  ASSERT_EQ(logs.queued().size(), 1u);
  EXPECT_EQ(logs.queued()[0].rfind("[ParseZEPHVersionString]出错，错误信息为：", 0), 0u);
}

TEST(BaseParsers, VersionText) {
  LogCapture logs;
  EXPECT_EQ(ParseZEPHVersionString(R"({"Version":"3.2.1"})"), "3.2.1");
  EXPECT_EQ(ParseZEPHVersionString(R"({"Version":7})"), "7");
  EXPECT_EQ(ParseZEPHVersionString(R"({"Version":[1]})"), "");
  EXPECT_EQ(ParseZEPHVersionString("x"), "");
  ASSERT_EQ(logs.queued().size(), 2u);
  EXPECT_EQ(logs.queued()[0].rfind("[ParseZEPHVersionString]解析异常，异常信息为：", 0), 0u);
  EXPECT_EQ(logs.queued()[1].rfind("[ParseZEPHVersionString]出错，错误信息为：", 0), 0u);
}

// A hostile platform nests far deeper than any reply does: every reader reports such a text
// as one it cannot read, under its own tag, and the program goes on.
TEST(BaseParsers, DeepNestingIsAReplyThatDoesNotParse) {
  auto repeat = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::vector<std::string> replies = {std::string(1000, '['), std::string(200000, '['),
                                            repeat("{\"error\":", 1000) + "\"0\"" + std::string(1000, '}'),
                                            repeat("[", 65) + repeat("]", 65)};
  for (const std::string& reply : replies) {
    const std::string what = reply.substr(0, 16) + "... (" + std::to_string(reply.size()) + ")";
    LogCapture logs;
    EXPECT_TRUE(ParseUsersAuthority(reply)) << what;
    std::list<UserIdentity> ids;
    EXPECT_EQ(ParseResponseIdentityCode(reply, ids), -1) << what;
    SchoolInfo school;
    ParseSchoolInfo(reply, school);
    EXPECT_EQ(school.SchoolID, "") << what;
    EXPECT_EQ(ParseZEPHVersionString(reply), "") << what;
    const std::vector<std::string> file = logs.file(), queued = logs.queued();
    ASSERT_EQ(file.size(), 2u) << what;
    EXPECT_EQ(file[0].rfind("[ParseUsersAuthority]出错，错误信息为:", 0), 0u) << file[0];
    EXPECT_EQ(file[1].rfind("[ParseResponseIdentityCode]出错，错误信息为:", 0), 0u) << file[1];
    ASSERT_EQ(queued.size(), 2u) << what;
    EXPECT_EQ(queued[0].rfind("[ParseZEPHVersionString]出错，错误信息为：", 0), 0u) << queued[0];
  }
  // Nesting a real reply might have still reads.
  EXPECT_FALSE(ParseUsersAuthority(R"({"error":"0","data":{"result":false,"x":)" + repeat("[", 50) +
                                   repeat("]", 50) + "}}"));

  // The discovery reply's XML reader bounds its nesting as well.
  EXPECT_EQ(ParseSubSystemReply("<r><a/><b/><c/><d>" + repeat("<x>", 100000) + "</d></r>", false), "");
  EXPECT_EQ(ParseSubSystemReply(repeat("<x>", 100000), true), "");
}
