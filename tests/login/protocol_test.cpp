// The login service's protocol: encodings, the password transform, request addresses, reply
// reading, the adapter choice and the HTTP GET.
#include <gtest/gtest.h>

#include "CommonTools/Hash.h"
#include "login/protocol/Encoding.h"
#include "login/protocol/HostInfo.h"
#include "login/protocol/Http.h"
#include "login/protocol/Password.h"
#include "login/protocol/Replies.h"
#include "login/protocol/Requests.h"
#include "testing/fakeplatform/FakePlatform.h"

namespace login {
namespace {

TEST(Encoding, ComponentEncodingAndDecoding) {
  struct Case {
    std::wstring plain, encoded;
  } cases[] = {
      {L"", L""},
      {L"Az09-_.!~*'()", L"Az09-_.!~*'()"},
      {L"a|b%c&d\"e\\f g", L"a%7Cb%25c%26d%22e%5Cf%20g"},
      {L"学号", L"%E5%AD%A6%E5%8F%B7"},
      {L"+/=?#", L"%2B%2F%3D%3F%23"},
      {L"\U0001F600", L"%F0%9F%98%80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeUriComponent(c.plain), c.encoded);
    std::wstring back;
    ASSERT_TRUE(DecodeUriComponent(c.encoded, &back)) << c.encoded;
    EXPECT_EQ(back, c.plain);
  }
  std::wstring out = L"untouched";
  ASSERT_TRUE(DecodeUriComponent(L"%e5%ad%a6+x", &out));  // either case; "+" is no space
  EXPECT_EQ(out, L"学+x");
  const wchar_t* broken[] = {L"%", L"%4", L"%G0", L"%E5%AD", L"%E5x%AD%A6", L"%80", L"%C0%80",
                             L"%ED%A0%80", L"%F4%90%80%80", L"%FF"};
  for (const wchar_t* b : broken) {
    out = L"untouched";
    EXPECT_FALSE(DecodeUriComponent(b, &out)) << b;
    EXPECT_EQ(out, L"untouched");
  }
}

TEST(Password, ReversedMd5OfTheGbkBytes) {
  EXPECT_EQ(HashPassword(L"abc"), L"27f71e82d7f3696d0bf42dc389051009");
  // GBK bytes of "密码" are C3 DC C2 EB; their UTF-8 bytes would hash differently.
  std::string expected = CommonTools::ReversedMd5Hex("\xC3\xDC\xC2\xEB");
  EXPECT_EQ(HashPassword(L"密码"), std::wstring(expected.begin(), expected.end()));
  EXPECT_NE(HashPassword(L" abc"), HashPassword(L"abc"));  // hashed as typed, not trimmed
  EXPECT_EQ(HashPassword(L"   "), L"");
  EXPECT_EQ(HashPassword(L""), L"");
  EXPECT_EQ(HashPassword(L"pw\U0001F600"), L"");  // GBK has no such character
}

TEST(Requests, ValuesAreEncodedAndOnlyFixedPartsStandRaw) {
  const std::wstring base = L"http://10.0.0.1:8080/";
  LoginFields f{L"a|b&c", L"27f71e82d7f3696d0bf42dc389051009", L"M10", L"10.0.0.9", L"00-1A-2B-3C-4D-5E", L""};
  EXPECT_EQ(LoginRequest(base, f),
            L"http://10.0.0.1:8080/UserMgr/Login/Api/Login.ashx?method=Login&DataType=string&params="
            L"a%7Cb%26c|27f71e82d7f3696d0bf42dc389051009|M10|2|10.0.0.9|00-1A-2B-3C-4D-5E|");
  const std::wstring service = base + L"UserMgr/Login/Api/Login.ashx?method=";
  EXPECT_EQ(TokenCheckRequest(base, L"M10", L"t&1"), service + L"TokenCheck&DataType=string&params=M10&token=t%261");
  EXPECT_EQ(LogoutRequest(base, L"M10", L"t1"), service + L"Logout&DataType=string&params=M10&token=t1");
  EXPECT_EQ(GetUserInfoRequest(base, L"M10", L"t1"), service + L"GetUserInfo&DataType=string&params=M10&Token=t1");
  EXPECT_EQ(GetTokenByMacRequest(base, L"00-1A"), service + L"GetTokenByMac&DataType=string&params=00-1A");
  EXPECT_EQ(WithRandom(ProbeRequest(base), 7), base + L"UserMgr/Login/Api/Login.ashx?rnd=7");
  EXPECT_EQ(WithRandom(GetTokenByMacRequest(base, L"x"), 0), GetTokenByMacRequest(base, L"x") + L"&rnd=0");
}

TEST(Replies, LoginReplies) {
  struct Case {
    const wchar_t* reply;
    const wchar_t* result;
  } cases[] = {
      {L"", L"0|网络异常！"},
      {L"{\"s\":1},{}", L"0|服务器异常！"},
      {L"{\"s\":0}", L"0|服务器异常！"},  // one record: its status is its last character
      {L"{\"S\":0},{1|TK-AbC9}", L"1|tk-abc9"},
      {L"{\"s\":0},{3|%E5%AF%86%E7%A0%81%E9%94%99%E8%AF%AF}", L"3|密码错误"},
      {L"{\"s\":0},{}", L"0|登录返回数据不完整"},
      {L"{\"s\":0},{2|%E5%AF}", L"0|登录返回信息无法解码"},
      {L"{\"s\":0},{1}", L"1|"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLoginReply(c.reply).ResultText(), c.result) << c.reply;

  EXPECT_TRUE(ReadConfirmation(L"{\"Result\":TRUE}"));
  EXPECT_TRUE(ReadConfirmation(L"untrue"));  // four letters anywhere
  EXPECT_FALSE(ReadConfirmation(L"{\"result\":false}"));
  EXPECT_FALSE(ReadConfirmation(L""));

  EXPECT_EQ(ReadTokenByMac(L"{\"s\":0},{TK-%41}"), L"tk-%41");  // taken as it stands
  EXPECT_EQ(ReadTokenByMac(L"{\"s\":1},{tk}"), L"");
  EXPECT_EQ(ReadTokenByMac(L""), L"");
}

std::wstring InfoReply(const std::vector<std::wstring>& fields) {
  std::wstring data;
  for (size_t i = 0; i < fields.size(); ++i) data += (i ? L"," : L"") + fields[i];
  return L"{\"s\":0},{" + data + L"}";
}

std::vector<std::wstring> CampusFields(size_t n) {
  std::vector<std::wstring> f = {L"T001",       L"%E5%BC%A0%E4%B8%89", L"M",     L"G1",   L"%E9%AB%98%E4%B8%80",
                                 L"C1",         L"Class%41",           L"1",     L"110210", L"http%3A%2F%2Fp%2F1.png",
                                 L"2024-05-01", L"10.0.0.3",           L"zs",    L"Sig",  L"S01",
                                 L"2024-01-01", L"1%2F2",              L"Maths", L"info", L"School",
                                 L"GG",         L"junior"};
  f.resize(n, L"x");
  return f;
}

TEST(Replies, UserInformationLayouts) {
  UserInfo u;
  std::wstring why;
  ASSERT_EQ(ReadUserInfo(InfoReply(CampusFields(22)), UserInfoLayout::kCampus, &u, &why), UserInfoStatus::kRead) << why;
  EXPECT_EQ(u.userId, L"t001");  // ASCII letters come back lower-cased
  EXPECT_EQ(u.userName, L"张三");
  EXPECT_EQ(u.groupName, L"classA");  // escaped letters keep their case
  EXPECT_EQ(u.userType, 1);
  EXPECT_EQ(u.userClass, 110210);
  EXPECT_EQ(u.photoPath, L"http://p/1.png");
  EXPECT_EQ(u.subjectIds, L"1/2");
  EXPECT_EQ(u.schoolName, L"school");
  ASSERT_TRUE(u.studyLevel);
  EXPECT_EQ(*u.studyLevel, L"JUNIOR");  // the one field made upper-case

  UserInfo v;
  ASSERT_EQ(ReadUserInfo(InfoReply(CampusFields(19)), UserInfoLayout::kCampus, &v, &why), UserInfoStatus::kRead);
  EXPECT_EQ(v.schoolName, L"");
  EXPECT_EQ(v.globalGrade, L"");
  EXPECT_FALSE(v.studyLevel);

  UserInfo e;
  std::vector<std::wstring> exam = {L"E1", L"%E6%9D%8E", L"4", L"p", L"t", L"ip", L"W1", L"%E8%80%83%E5%8A%A1", L"139"};
  ASSERT_EQ(ReadUserInfo(InfoReply(exam), UserInfoLayout::kExam, &e, &why), UserInfoStatus::kRead);
  EXPECT_EQ(e.userType, 4);
  EXPECT_EQ(e.workPlaceName, L"考务");
  EXPECT_EQ(e.contact, L"139");

  auto withField = [](std::vector<std::wstring> f, size_t i, std::wstring v) {
    f[i] = std::move(v);
    return f;
  };
  struct Bad {
    const char* what;
    std::wstring reply;
    UserInfoLayout layout;
    UserInfoStatus status;
  } bad[] = {
      {"empty", L"", UserInfoLayout::kCampus, UserInfoStatus::kRefused},
      {"status 1", L"{\"s\":1},{" + InfoReply(CampusFields(22)).substr(9), UserInfoLayout::kCampus,
       UserInfoStatus::kRefused},
      {"18 campus fields", InfoReply(CampusFields(18)), UserInfoLayout::kCampus, UserInfoStatus::kMalformed},
      {"8 exam fields", InfoReply(std::vector<std::wstring>(exam.begin(), exam.end() - 1)), UserInfoLayout::kExam,
       UserInfoStatus::kMalformed},
      {"undecodable field", InfoReply(withField(CampusFields(19), 4, L"%E9%AB")), UserInfoLayout::kCampus,
       UserInfoStatus::kMalformed},
      {"type beyond 16 bits", InfoReply(withField(CampusFields(19), 7, L"40000")), UserInfoLayout::kCampus,
       UserInfoStatus::kMalformed},
      {"class not a number", InfoReply(withField(CampusFields(19), 8, L"1x")), UserInfoLayout::kCampus,
       UserInfoStatus::kMalformed},
      {"exam type empty", InfoReply(withField(exam, 2, L"")), UserInfoLayout::kExam, UserInfoStatus::kMalformed},
  };
  for (const Bad& b : bad) {
    UserInfo untouched;
    untouched.userId = L"keep";
    why.clear();
    EXPECT_EQ(ReadUserInfo(b.reply, b.layout, &untouched, &why), b.status) << b.what;
    EXPECT_EQ(untouched.userId, L"keep") << b.what;
    EXPECT_FALSE(why.empty()) << b.what;
  }
}

TEST(HostInfo, AdapterChoice) {
  const AdapterAddress zero(6, 0), real = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, other = {0xAB, 0xCD};
  EXPECT_EQ(SelectAdapterAddress({zero, real, other}), L"00-1A-2B-3C-4D-5E");
  EXPECT_EQ(SelectAdapterAddress({{}, other}), L"AB-CD");
  EXPECT_EQ(SelectAdapterAddress({real, zero}), L"00-1A-2B-3C-4D-5E");
  EXPECT_EQ(SelectAdapterAddress({other, zero}), L"AB-CD");
  EXPECT_EQ(SelectAdapterAddress({zero, zero}), L"00-00-00-00-00-00");  // the last one visited
  EXPECT_EQ(SelectAdapterAddress({}), L"");
  EXPECT_EQ(AdapterAddressText(AdapterAddress(10, 0xFF)), L"FF-FF-FF-FF-FF-FF-FF-FF");  // at most 8 bytes
  EXPECT_TRUE(IsNoAdapterAddress(L"00-00-00-00-00-00"));
  EXPECT_TRUE(IsNoAdapterAddress(L""));
  EXPECT_FALSE(IsNoAdapterAddress(L"00-1A-2B-3C-4D-5E"));
}

TEST(Http, StatusOtherThan200IsNoAnswerAndEveryRequestGetsItsRandomParameter) {
  fakeplatform::Server server;
  server.Route("GET", "/UserMgr/Login/Api/Login.ashx", [](const fakeplatform::Request& r) {
    if (r.Param("method") == "Fail") return fakeplatform::Reply::Text("oops", 500);
    if (r.Param("method") == "Gone") return fakeplatform::Reply::Text("gone", 404);
    return fakeplatform::Reply::Text("{\"s\":0},{ok}");
  });
  ASSERT_TRUE(server.Start());
  const std::string b = server.BaseUrl();
  const std::wstring base(b.begin(), b.end());

  EXPECT_TRUE(ProbeServer(ProbeRequest(base)));
  EXPECT_EQ(HttpGetText(GetTokenByMacRequest(base, L"00-1A")), L"{\"s\":0},{ok}");
  EXPECT_EQ(HttpGetText(base + L"UserMgr/Login/Api/Login.ashx?method=Fail"), L"");
  EXPECT_EQ(HttpGetText(base + L"UserMgr/Login/Api/Login.ashx?method=Gone"), L"");
  EXPECT_FALSE(ProbeServer(base + L"UserMgr/Login/Api/Login.ashx?method=Gone"));
  EXPECT_EQ(HttpGetText(L""), L"");
  EXPECT_FALSE(ProbeServer(L""));
  const std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(fakeplatform::UnusedLoopbackPort()) + L"/";
  EXPECT_EQ(HttpGetText(refused + L"UserMgr/Login/Api/Login.ashx?method=Login"), L"");
  EXPECT_FALSE(ProbeServer(ProbeRequest(refused)));

  const std::vector<fakeplatform::Request> sent = server.Journal();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].rawQuery.substr(0, 4), "rnd=");
  EXPECT_EQ(sent[1].rawQuery.substr(0, sent[1].rawQuery.size() - 1),
            "method=GetTokenByMac&DataType=string&params=00-1A&rnd=");
  for (const auto& r : sent) {
    EXPECT_EQ(r.Header("Content-Type"), "text/plain;charset=utf-8");
    const std::string rnd = r.Param("rnd");
    ASSERT_EQ(rnd.size(), 1u);
    EXPECT_TRUE(rnd[0] >= '0' && rnd[0] <= '9');
  }
}

}  // namespace
}  // namespace login
