// The XMLHTTP stand-in against a local server: what goes out, what comes back, and every way
// a request can fail without hanging.
#include <gtest/gtest.h>

#include "platform/sdk/xmlhttp/xmlhttp.h"
#include "testing/fakeplatform/FakePlatform.h"

namespace {

using fakeplatform::Failure;
using fakeplatform::Reply;
using fakeplatform::Request;
using xmlhttp::XmlHttpRequest;

class XmlHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("GET", "/text", [](const Request&) { return Reply::Text("登录成功", 200); });
    server_.Route("GET", "/gbk", [](const Request&) {
      Reply r = Reply::Text("\xB5\xC7\xC2\xBC", 200);  // "登录" in GBK
      r.contentType = "text/plain; charset=GBK";
      return r;
    });
    server_.Route("GET", "/missing", [](const Request&) { return Reply::Text("no such page", 404); });
    server_.Route("GET", "/big", [](const Request&) { return Reply::Text(std::string(5u << 20, 'x')); });
    ASSERT_TRUE(server_.Start());
  }
  std::wstring Url(const std::string& path) {
    std::string u = server_.BaseUrl() + path;
    return std::wstring(u.begin(), u.end());
  }
  fakeplatform::Server server_;
};

TEST_F(XmlHttp, GetSendsItsHeaderAndReadsStatusAndText) {
  XmlHttpRequest r;
  ASSERT_EQ(r.open(L"Get", Url("text?rnd=3")), S_OK);
  ASSERT_EQ(r.setRequestHeader(L"Content-Type", L"text/plain;charset=utf-8"), S_OK);
  ASSERT_EQ(r.send(), S_OK);
  EXPECT_EQ(r.readyState(), xmlhttp::kCompleted);
  EXPECT_EQ(r.status(), 200);
  EXPECT_EQ(r.responseText(), L"登录成功");
  auto sent = server_.LastRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->method, "GET");
  EXPECT_EQ(sent->rawQuery, "rnd=3");
  EXPECT_EQ(sent->Header("Content-Type"), "text/plain;charset=utf-8");
  EXPECT_TRUE(sent->body.empty());

  ASSERT_EQ(r.open(L"GET", Url("gbk")), S_OK);  // the object can be reused
  ASSERT_EQ(r.send(), S_OK);
  EXPECT_EQ(r.responseText(), L"登录");

  ASSERT_EQ(r.open(L"GET", Url("missing")), S_OK);
  ASSERT_EQ(r.send(), S_OK);
  EXPECT_EQ(r.status(), 404);
}

TEST_F(XmlHttp, FailuresAreReportedAndBounded) {
  const std::wstring refused =
      L"http://127.0.0.1:" + std::to_wstring(fakeplatform::UnusedLoopbackPort()) + L"/UserMgr/Login/Api/Login.ashx";
  // The stalled peer answers only when the test lets it, so its request ends by its own
  // time-out whatever the machine's load; the other cases keep the default time-outs, so
  // a slow machine cannot turn their failure into a time-out.
  server_.Fail("GET", "/stall", Failure::kHeld);
  server_.Fail("GET", "/reset", Failure::kResetMidReply);
  server_.Fail("GET", "/closed", Failure::kClose);
  struct Case {
    const char* what;
    std::wstring url;
    long timeoutsMs;  // connect, send and receive; 0: the defaults
    HRESULT expected;
  } cases[] = {
      {"refused", refused, 0, xmlhttp::kErrorCannotConnect},
      {"stalled peer", Url("stall"), 300, xmlhttp::kErrorTimeout},
      {"reset mid-reply", Url("reset"), 0, E_FAIL},
      {"closed without reply", Url("closed"), 0, E_FAIL},
      {"body beyond the limit", Url("big"), 0, xmlhttp::kErrorResponseTooLarge},
  };
  for (const Case& c : cases) {
    XmlHttpRequest r;
    ASSERT_EQ(r.open(L"GET", c.url), S_OK) << c.what;
    r.setTimeouts(0, c.timeoutsMs, c.timeoutsMs, c.timeoutsMs);
    EXPECT_EQ(r.send(), c.expected) << c.what;
    EXPECT_EQ(r.readyState(), xmlhttp::kOpen) << c.what;
    EXPECT_EQ(r.status(), 0) << c.what;
  }
  server_.ReleaseHeld();
}

TEST(XmlHttpArguments, OpenAndHeadersRefuseWhatCannotBeSent) {
  XmlHttpRequest r;
  EXPECT_EQ(r.send(), E_UNEXPECTED);
  EXPECT_EQ(r.setRequestHeader(L"A", L"b"), E_UNEXPECTED);
  EXPECT_EQ(r.open(L"GET", L"ftp://host/x"), E_INVALIDARG);
  EXPECT_EQ(r.open(L"GET", L"http://"), E_INVALIDARG);
  EXPECT_EQ(r.open(L"GET", L"http://h/a b"), E_INVALIDARG);
  EXPECT_EQ(r.open(L"DELETE", L"http://h/"), E_INVALIDARG);
  EXPECT_EQ(r.open(L"GET", L"http://h/", true), E_NOTIMPL);
  ASSERT_EQ(r.open(L"get", L"HTTP://h/"), S_OK);
  EXPECT_EQ(r.setRequestHeader(L"X-A", L"1\r\nX-Injected: 1"), E_INVALIDARG);
  EXPECT_EQ(r.setRequestHeader(L"X:A", L"1"), E_INVALIDARG);
}

}  // namespace
