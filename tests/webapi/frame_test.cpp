// The shared frame of the platform client: request texts, reply numbers, the list parser
// with its logs, and the redaction of passwords in logged replies.
#include <gtest/gtest.h>

#include "tests/webapi/LogCapture.h"
#include "webapi/ApiFrame.h"

using namespace webapi;

TEST(ApiFrame, QueryJoinsKeysInOrderAndEncodesEachKindOfValue) {
  std::string q = Query("http://h/m10/api/x")
                      .Int("a", -5)
                      .Raw("b", "x&y")
                      .Encoded("c", "A B&C=D/中")
                      .Escaped("d", "1.2.3.4|5,6:7 a&b=c\r\n中")
                      .str();
  EXPECT_EQ(q,
            "http://h/m10/api/x?a=-5&b=x&y&c=A%20B%26C%3DD%2F中"
            "&d=1.2.3.4|5,6:7%20a%26b%3Dc%0D%0A%E4%B8%AD");
  // Ordinary ids, tokens and dotted addresses go out byte for byte.
  EXPECT_EQ(EscapeQueryValue("abc-DEF_12.3~"), "abc-DEF_12.3~");
  EXPECT_EQ(EscapeQueryValue(std::string("a\0b", 3)), "a%00b");
}

TEST(ApiFrame, CompactJsonSortsKeysKeepsChineseAndEndsWithLineFeed) {
  Json::Value v(Json::objectValue);
  v["strUserName"] = "张三";
  v["strIP"] = "10.0.0.1";
  v["iMark"] = 4;
  v["strEvent"] = "a\"b";
  EXPECT_EQ(WriteCompactJson(v), "{\"iMark\":4,\"strEvent\":\"a\\\"b\",\"strIP\":\"10.0.0.1\",\"strUserName\":\"张三\"}\n");
}

TEST(ApiFrame, ReplyNumberReadsLikeAtoi) {
  struct Case {
    const char* reply;
    int number;
  } cases[] = {{"17", 17},       {" 12abc", 12},   {"\n\t-3x", -3},     {"+8", 8},  {"abc", 0},
               {"", 0},          {"- 1", 0},       {"{\"a\":1}", 0},    {"-1", -1}, {"99999999999", 2147483647},
               {"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(ReplyNumber(c.reply), c.number) << c.reply;
}

TEST(ApiFrame, RedactionLeavesOutPasswordValuesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"([{"ID":"1","Pwd":"s3cret","Name":"a"}])", R"([{"ID":"1","Pwd":,"Name":"a"}])"},
      {R"({"CameraInfo":{"AccessPwd" : "x\"y","AccessAccount":"admin"}})",
       R"({"CameraInfo":{"AccessPwd" :,"AccessAccount":"admin"}})"},
      {R"({"Pwd":12345})", R"({"Pwd":})"},
      {R"({"Pwd":{"deep":"s3cret"},"k":1})", R"({"Pwd":,"k":1})"},
      {R"({"P\u0077d":"s3cret"})", R"({"P\u0077d":})"},  // an escaped key is still the key
      {R"({"name":"Pwd","PwdHint":"kept","strPwd":"kept"})", R"({"name":"Pwd","PwdHint":"kept","strPwd":"kept"})"},
      {R"({"Pwd": /*c*/ "s3cret"})", R"({"Pwd":})"},
      // Bytes after the JSON value (the reader stops there) keep no secret either.
      {R"([{"n":"x"}] {"a":"b"Pwd":"s3cret"})", R"([{"n":"x"}] {"a":"b"Pwd":})"},
      {R"({"FtpUrl":"ftp://h/a$u$p"})", R"({"FtpUrl":})"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactPasswords(c.in), c.out) << c.in;
}

TEST(ApiFrame, ListParserCountsElementsAndLogsFaultsUnderItsTags) {
  LogCapture logs;
  auto run = [&](const std::string& reply, std::vector<int>* got, std::size_t* count) {
    return ParseJsonList(
        reply, ParserTags("NotJsonTag", "FaultTag"), ParserLog::kQueued,
        [&](const Json::Value& e) { got->push_back(ReadInt(e, "n")); }, count);
  };
  std::vector<int> got;
  std::size_t count = 99;
  EXPECT_EQ(run("[]", &got, &count), ParseResult::kOk);
  EXPECT_EQ(run("{}", &got, &count), ParseResult::kOk);
  EXPECT_EQ(run("null", &got, &count), ParseResult::kOk);
  EXPECT_EQ(run("\"text\"", &got, &count), ParseResult::kOk);
  EXPECT_EQ(run("42", &got, &count), ParseResult::kOk);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(logs.lines().empty()) << "empty and bare roots log nothing";

  // Integers, truncated doubles, booleans, nulls and missing members.
  EXPECT_EQ(run(R"([{"n":1},{"n":2.9},{"n":true},{"n":null},{}])", &got, &count), ParseResult::kOk);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 0, 0}));
  EXPECT_EQ(count, 5u);

  got.clear();
  EXPECT_EQ(run(R"([{"n":1},{"n":"2","Pwd":"hidden"},{"n":3}])", &got, &count), ParseResult::kException);
  EXPECT_EQ(got, (std::vector<int>{1})) << "records before the fault stay";
  ASSERT_EQ(logs.queued().size(), 1u);
  const LoggedLine line = logs.lines()[0];
  EXPECT_EQ(line.level, 2);
  EXPECT_EQ(line.text.rfind("[FaultTag]解析异常，异常信息为：", 0), 0u) << line.text;
  EXPECT_NE(line.text.find("\njson数据为：[{\"n\":1},{\"n\":\"2\",\"Pwd\":},{\"n\":3}]"), std::string::npos) << line.text;
  EXPECT_EQ(line.text.find("hidden"), std::string::npos);

  logs.clear();
  got.clear();
  EXPECT_EQ(run(R"({"a":{"n":1}})", &got, &count), ParseResult::kException) << "an object with members is no list";
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(logs.queued().size(), 1u);

  logs.clear();
  EXPECT_EQ(run("[5]", &got, &count), ParseResult::kException) << "an element that is no object";
  EXPECT_EQ(run(R"([{"n":[1]}])", &got, &count), ParseResult::kException);
  EXPECT_EQ(run(R"([{"n":4294967296}])", &got, &count), ParseResult::kException) << "out of int range";
  EXPECT_EQ(logs.queued().size(), 3u);

  logs.clear();
  EXPECT_EQ(run("connect: Connection refused", &got, &count), ParseResult::kNotJson);
  ASSERT_EQ(logs.queued().size(), 1u);
  EXPECT_EQ(logs.queued()[0].rfind("[NotJsonTag]出错，错误信息为：", 0), 0u);
  EXPECT_GT(logs.queued()[0].size(), std::string("[NotJsonTag]出错，错误信息为：").size()) << "the reader's text follows";

  // The reply counts up to its first NUL.
  got.clear();
  EXPECT_EQ(run(std::string("[{\"n\":7}]\0garbage", 17), &got, &count), ParseResult::kOk);
  EXPECT_EQ(got, (std::vector<int>{7}));
}

TEST(ApiFrame, FaultyReplyIsLoggedAsABoundedExcerpt) {
  LogCapture logs;
  std::string big = "[{\"n\":\"";
  while (big.size() < (1u << 20)) big += "第一食堂";
  big += "\"}]";
  EXPECT_EQ(ParseJsonList(big, ParserTags("Tag"), ParserLog::kQueued, [](const Json::Value& e) { ReadInt(e, "n"); }),
            ParseResult::kException);
  ASSERT_EQ(logs.queued().size(), 1u);
  const std::string line = logs.queued()[0];
  EXPECT_EQ(line.rfind("[Tag]解析异常，异常信息为：", 0), 0u);
  EXPECT_LE(line.size(), 4200u);
  const std::string tail = " bytes left out)";
  ASSERT_GT(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  // Cut between characters: what is kept is still whole UTF-8.
  const std::size_t kept = line.rfind("...(");
  ASSERT_NE(kept, std::string::npos);
  EXPECT_NE(std::string("第一食堂").find(line.substr(kept - 3, 3)), std::string::npos) << line.substr(kept - 8);
}

TEST(ApiFrame, TextReadersConvertLikeTheLibrary) {
  Json::Value v;
  Json::Reader().parse(R"({"i":12,"t":true,"f":false,"d":1.5,"s":"x","n":null,"a":[1],"o":{"k":"v"}})", v);
  const Json::Value& c = v;
  EXPECT_EQ(ReadText(c, "i"), "12");
  EXPECT_EQ(ReadText(c, "t"), "true");
  EXPECT_EQ(ReadText(c, "f"), "false");
  EXPECT_EQ(ReadText(c, "n"), "");
  EXPECT_EQ(ReadText(c, "missing"), "");
  EXPECT_EQ(FindText(c, "s"), "x");
  EXPECT_EQ(FindText(c, "missing"), "");
  EXPECT_THROW(ReadText(c, "a"), Json::Exception);
  EXPECT_THROW(ReadText(c, "o"), Json::Exception);
  EXPECT_THROW(FindText(c["s"], "k"), Json::Exception) << "look-up inside a text";
  EXPECT_EQ(FindText(c["n"], "k"), "") << "look-up inside null";
}

TEST(ApiFrame, JudgingRules) {
  LogCapture logs;
  EXPECT_TRUE(ReadRuleOk(0, "[]", "[T]出错，错误信息为："));
  EXPECT_FALSE(ReadRuleOk(-1, "-1", "[T]出错，错误信息为："));
  EXPECT_FALSE(ReadRuleOk(2, "connect: refused", "[T]出错，错误信息为："));
  EXPECT_EQ(ChangeRuleResult(0, "17", "[C]出错，错误信息为:"), 17);
  EXPECT_EQ(ChangeRuleResult(0, " 12abc", "[C]出错，错误信息为:"), 12);
  EXPECT_EQ(ChangeRuleResult(-1, "-1", "[C]出错，错误信息为:"), -1);
  // An unreachable platform is no success.
  EXPECT_EQ(ChangeRuleResult(2, "connect: refused", "[C]出错，错误信息为:"), -1);
  EXPECT_EQ(logs.queued(), (std::vector<std::string>{"[T]出错，错误信息为：-1", "[T]出错，错误信息为：connect: refused",
                                                      "[C]出错，错误信息为:-1", "[C]出错，错误信息为:connect: refused"}));
}
