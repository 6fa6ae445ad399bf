#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "CommonTools/CurlRequest.h"
#include "CommonTools/HttpHelper.h"
#include "CommonTools/Redact.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "testing/support/TempDir.h"

using CommonTools::GetHttpHelper;
using fakeplatform::Failure;
using fakeplatform::Reply;
using fakeplatform::Request;
using fakeplatform::Server;

namespace {

const std::string kChinese = "{\"Name\":\"第一食堂\",\"Msg\":\"摄像头已添加\"}";

std::string BigBody() {
  std::string body;
  while (body.size() < 300000) body += kChinese;
  return body;
}

// Serves one connection on a loopback port with a fixed answer, then closes it (a FIN, not a
// reset): for replies whose end is the end of the connection.
class OneShotServer {
 public:
  explicit OneShotServer(std::string answer) : answer_(std::move(answer)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listen_, 1);
    socklen_t len = sizeof(addr);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      while (::recv(fd, buf, sizeof(buf), 0) > 0) {
      }
      ::close(fd);
    });
  }
  ~OneShotServer() {
    thread_.join();
    ::close(listen_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/x"; }

 private:
  std::string answer_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("GET", "/api/ok", [](const Request&) { return Reply::Json("{\"a\":1}"); });
    server_.Route("GET", "/api/minus", [](const Request&) { return Reply::Text("-1"); });
    server_.Route("GET", "/api/minus10", [](const Request&) { return Reply::Text("-10"); });
    server_.Route("GET", "/api/spaced", [](const Request&) { return Reply::Text(" -1"); });
    server_.Route("GET", "/api/error", [](const Request&) { return Reply::Text("server error page", 500); });
    server_.Route("GET", "/api/chinese", [](const Request&) {
      Reply r = Reply::Json(kChinese);
      r.chunked = true;
      return r;
    });
    server_.Route("GET", "/api/big", [](const Request&) { return Reply::Json(BigBody()); });
    server_.Route("POST", "/api/Log/Add", [](const Request& r) { return Reply::Text(r.body.empty() ? "0" : "1"); });
    server_.Route("GET", "/UserMgr/Login/Api/Login.ashx", [](const Request&) {
      return Reply::Json("{\"error\":\"0\",\"data\":{\"result\":true}}");
    });
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override { GetHttpHelper().SetTimeoutMs(CommonTools::tunables::kHttpRequestTimeoutMs); }

  std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }
  int Get(const std::string& path, std::string& reply) { return GetHttpHelper().HttpGet(Url(path), reply); }

  Server server_;
};

}  // namespace

TEST_F(Transport, ResultCodesFollowTheReply) {
  struct Case {
    std::string path;
    int code;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"api/ok", 0, "{\"a\":1}"},
      {"api/minus", -1, "-1"},
      {"api/minus10", 0, "-10"},
      {"api/spaced", 0, " -1"},
      {"api/error", 5, "status: 500"},        // an error page is no answer
      {"api/chinese", 0, kChinese},           // chunked, characters split across chunks
      {"api/big", 0, BigBody()},              // many reads
      {"api/none", 5, "status: 404"},
  };
  for (const Case& c : cases) {
    std::string reply;
    EXPECT_EQ(Get(c.path, reply), c.code) << c.path;
    EXPECT_EQ(reply, c.reply) << c.path;
  }
}

TEST_F(Transport, ScriptedPlatformFailures) {
  struct Case {
    Failure failure;
    int code;
    std::string replyStart;
  };
  const std::vector<Case> cases = {
      {Failure::kMinusOne, -1, "-1"},
      {Failure::kNonJson, 0, "<html>"},
      {Failure::kChunked, 0, "{\"a\":1}"},
      {Failure::kClose, 4, "read: "},
      {Failure::kResetMidReply, 4, "read: "},
  };
  for (const Case& c : cases) {
    server_.Fail("GET", "/api/ok", c.failure, 1);
    std::string reply;
    EXPECT_EQ(Get("api/ok", reply), c.code) << static_cast<int>(c.failure);
    EXPECT_EQ(reply.rfind(c.replyStart, 0), 0u) << static_cast<int>(c.failure) << ": " << reply;
  }
}

TEST(TransportEndOfReply, ConnectionCloseEndsABodyWithoutLength) {
  std::string reply;
  {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n第一食堂 until the end");
    EXPECT_EQ(GetHttpHelper().HttpGet(server.Url(), reply), 0);
    EXPECT_EQ(reply, "第一食堂 until the end");
  }
  {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
    EXPECT_EQ(GetHttpHelper().HttpGet(server.Url(), reply), 4) << "a body shorter than announced";
    EXPECT_EQ(reply.rfind("read: ", 0), 0u) << reply;
  }
  {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Le");
    EXPECT_EQ(GetHttpHelper().HttpGet(server.Url(), reply), 4) << "a head cut short";
    EXPECT_EQ(reply.rfind("read: ", 0), 0u) << reply;
  }
  {
    OneShotServer server("SSH-2.0-OpenSSH_9.2\r\n\r\n");
    EXPECT_EQ(GetHttpHelper().HttpGet(server.Url(), reply), 4) << "not HTTP at all";
    EXPECT_EQ(reply.rfind("read: ", 0), 0u) << reply;
  }
}

// Every transport refuses a reply past the cap, however it is framed and however the bytes
// arrive: here the head and the body go out in one write, so the first read holds both.
TEST(TransportReplyCap, LongerRepliesFailOnEveryPath) {
  constexpr std::size_t kCap = 64 * 1024;
  CommonTools::SetMaxReplyBytesForTesting(kCap);
  testing_support::TempDir photo;
  testing_support::WriteFile(photo.file("p.jpg"), "\xFF\xD8 a photo");
  auto chunked = [](const std::string& body) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 4096) {
      const std::string part = body.substr(at, 4096);
      char size[16];
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  struct Case {
    const char* what;
    std::size_t size;
    int framing;  // 0 Content-Length, 1 chunked, 2 until the connection closes
    bool taken;
  } cases[] = {
      {"length past the cap", kCap + 1, 0, false},  {"chunked past the cap", kCap + 1, 1, false},
      {"until close past the cap", kCap + 1, 2, false}, {"length far past the cap", 16 * kCap, 0, false},
      {"exactly the cap", kCap, 0, true},           {"exactly the cap, chunked", kCap, 1, true},
  };
  for (const Case& c : cases) {
    const std::string body(c.size, 'x');
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    if (c.framing == 0) answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (c.framing == 1) answer += "Transfer-Encoding: chunked\r\n\r\n" + chunked(body);
    if (c.framing == 2) answer += "Connection: close\r\n\r\n" + body;
    {
      OneShotServer server(answer);
      std::string reply;
      const int code = GetHttpHelper().HttpGet(server.Url(), reply);
      EXPECT_EQ(code, c.taken ? 0 : 4) << c.what;
      EXPECT_EQ(c.taken ? reply.size() : reply.rfind("read: ", 0), c.taken ? c.size : 0u)
          << c.what << ": " << reply.substr(0, 80);
    }
    {
      OneShotServer server(answer);
      const CommonTools::CurlResult result = CommonTools::CurlRequest(server.Url()).Perform(4000);
      EXPECT_EQ(result.ok, c.taken) << c.what;
      EXPECT_EQ(result.text.size(), c.taken ? c.size : 0u) << c.what;
    }
    {
      OneShotServer server(answer);
      std::string reply = "kept:";
      EXPECT_EQ(CommonTools::UploadImage(server.Url(), photo.file("p.jpg"), reply), c.taken ? 0 : -1) << c.what;
      EXPECT_EQ(reply.size(), 5 + (c.taken ? c.size : 0u)) << c.what;
    }
  }
  CommonTools::SetMaxReplyBytesForTesting(0);
  EXPECT_EQ(CommonTools::MaxReplyBytes(), CommonTools::tunables::kHttpMaxReplyBytes);
}

TEST_F(Transport, AddressesThatAreNotHttpGiveCode1WithoutTheirQuery) {
  std::string reply;
  EXPECT_EQ(GetHttpHelper().HttpGet("127.0.0.1/api/Camera/Get?token=secret", reply), 1);
  EXPECT_EQ(reply, "http_error_url，url为：127.0.0.1/api/Camera/Get");
  EXPECT_EQ(GetHttpHelper().HttpRequest("ftp://admin:pw@host/x?y=1", "", CommonTools::kHttpPost, reply), 1);
  EXPECT_EQ(reply, "http_error_url，url为：ftp://host/x") << "no credentials in a failure text";
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(Transport, ConnectionFailuresAndTimeOut) {
  std::string reply;
  const std::string refused = "http://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/api/ok";
  EXPECT_EQ(GetHttpHelper().HttpGet(refused, reply), 2);
  EXPECT_EQ(reply.rfind("connect: ", 0), 0u) << reply;

  EXPECT_EQ(GetHttpHelper().HttpGet("http://127.0.0.1:no-such-port/api/ok", reply), 4);
  EXPECT_EQ(reply.rfind("resolve: ", 0), 0u) << reply;

  // A peer that accepts and never answers costs the caller the time-out, then code 4.
  GetHttpHelper().SetTimeoutMs(300);
  server_.Fail("GET", "/api/ok", Failure::kSlow, 1, std::chrono::seconds(30));
  EXPECT_EQ(Get("api/ok", reply), 4);
  EXPECT_EQ(reply.rfind("read: ", 0), 0u) << reply;
  EXPECT_NE(reply.find("timeout"), std::string::npos) << reply;
}

TEST_F(Transport, RequestsCarryTheWholeAddressAndPlainHeaders) {
  std::string reply;
  ASSERT_EQ(Get("/UserMgr/Login/Api/Login.ashx?token=T1&method=TokenCheck&params=M10&at=12:30", reply), 0);
  ASSERT_EQ(reply, "{\"error\":\"0\",\"data\":{\"result\":true}}") << "the \"//\" path reaches its route";
  Request get = *server_.LastRequest();
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.target, Url("/UserMgr/Login/Api/Login.ashx?token=T1&method=TokenCheck&params=M10&at=12:30"));
  EXPECT_EQ(get.Param("at"), "12:30");
  EXPECT_EQ(get.Header("Host"), "127.0.0.1");
  EXPECT_EQ(get.Header("User-Agent"), "Boost.Beast/144");
  EXPECT_FALSE(get.HasHeader("Accept-Encoding"));
  EXPECT_EQ(get.body, "");

  const std::string body = "{\"strEvent\":\"退出哨望\",\"strUserName\":\"张老师\"}\n";
  ASSERT_EQ(GetHttpHelper().HttpRequest(Url("api/Log/Add"), body, CommonTools::kHttpPost, reply), 0);
  EXPECT_EQ(reply, "1");
  Request post = *server_.LastRequest();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.body, body);
  EXPECT_EQ(post.Header("Content-Length"), std::to_string(body.size())) << "UTF-8 bytes";
  EXPECT_EQ(post.Header("Content-Type"), "application/json");
  EXPECT_FALSE(post.HasHeader("Accept-Encoding")) << "replies are never decompressed";

  EXPECT_EQ(GetHttpHelper().HttpRequest(Url("api/ok"), "", 3, reply), 0);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(server_.RequestCount(), 2u) << "an unknown verb sends nothing";
}

TEST_F(Transport, ManyThreadsAtOnce) {
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        std::string reply;
        if (Get("api/chinese", reply) == 0 && reply == kChinese) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 20);
}

TEST(TransportAddress, SchemesAndPorts) {
  struct Case {
    std::string address;
    bool valid, tls;
    std::string host, port;
  };
  const std::vector<Case> cases = {
      {"http://10.0.0.5/api/x", true, false, "10.0.0.5", "80"},
      {"http://10.0.0.5/api/x?t=12:30", true, false, "10.0.0.5", "80"},
      {"http://school.example:8080/", true, false, "school.example", "8080"},
      {"https://school.example/api", true, true, "school.example", "443"},
      {"https://school.example:8443", true, true, "school.example", "8443"},
      {"school.example/api", false, false, "", ""},
  };
  for (const Case& c : cases) {
    const CommonTools::HttpAddress a = CommonTools::SplitHttpAddress(c.address);
    EXPECT_EQ(a.valid, c.valid) << c.address;
    EXPECT_EQ(a.tls, c.tls) << c.address;
    EXPECT_EQ(a.host, c.host) << c.address;
    EXPECT_EQ(a.port, c.port) << c.address;
  }
}

TEST(TransportTls, CertificateAndHostNameAreChecked) {
  Server good(Server::Options{0, true, "127.0.0.1", ""});
  Server otherName(Server::Options{0, true, "platform.example", ""});
  for (Server* s : {&good, &otherName}) {
    s->Route("GET", "/api/ok", [](const Request&) { return Reply::Json("{\"tls\":true}"); });
    ASSERT_TRUE(s->Start());
  }
  std::string reply;
  CommonTools::SetExtraTrustedCertificatesForTesting("");
  EXPECT_EQ(GetHttpHelper().HttpGet(good.BaseUrl() + "api/ok", reply), 4) << "nobody vouches for the certificate";
  EXPECT_EQ(reply.rfind("handshake: ", 0), 0u) << reply;
  EXPECT_FALSE(CommonTools::CurlRequest(good.BaseUrl() + "api/ok").Perform(2000).ok);

  CommonTools::SetExtraTrustedCertificatesForTesting(good.CertificatePem() + otherName.CertificatePem());
  EXPECT_EQ(GetHttpHelper().HttpGet(good.BaseUrl() + "api/ok", reply), 0);
  EXPECT_EQ(reply, "{\"tls\":true}");
  EXPECT_EQ(good.LastRequest()->target, good.BaseUrl() + "api/ok");
  const CommonTools::CurlResult curl = CommonTools::CurlRequest(good.BaseUrl() + "api/ok").Perform(2000);
  EXPECT_TRUE(curl.ok);
  EXPECT_EQ(curl.text, "{\"tls\":true}");

  EXPECT_EQ(GetHttpHelper().HttpGet(otherName.BaseUrl() + "api/ok", reply), 4)
      << "a trusted certificate for another host";
  EXPECT_EQ(reply.rfind("handshake: ", 0), 0u) << reply;
  EXPECT_FALSE(CommonTools::CurlRequest(otherName.BaseUrl() + "api/ok").Perform(2000).ok);
  EXPECT_EQ(otherName.RequestCount(), 0u);
  CommonTools::SetExtraTrustedCertificatesForTesting("");
}

TEST(UrlEncode, EscapesItsEightBytesOnly) {
  EXPECT_EQ(CommonTools::UrlEncode(" #%&+/=?"), "%20%23%25%26%2B%2F%3D%3F");
  EXPECT_EQ(CommonTools::UrlEncode("a b"), "a%20b");
  EXPECT_EQ(CommonTools::UrlEncode(CommonTools::UrlEncode("a b")), "a%2520b") << "a second pass escapes the escape";
  EXPECT_EQ(CommonTools::UrlEncode("Cam-01:第一食堂|x,y"), "Cam-01:第一食堂|x,y");
}

TEST(RedactUrl, RemovesCredentialsAndSecretParameters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://10.0.0.5/api/Camera/Get?Module=4", "http://10.0.0.5/api/Camera/Get?Module=4"},
      {"rtsp://admin:p%40ss@192.168.1.64:554/h264/ch1/main/av_stream", "rtsp://192.168.1.64:554/h264/ch1/main/av_stream"},
      {"rtsp://admin:a/b@c@192.168.1.64:554/live", "rtsp://192.168.1.64:554/live"},
      {"http://h//UserMgr/Login/Api/Login.ashx?token=T1&method=TokenCheck&params=M10",
       "http://h//UserMgr/Login/Api/Login.ashx?method=TokenCheck"},
      {"http://h/BaseApi/x?appid=M10&access_token=abc", "http://h/BaseApi/x?appid=M10"},
      {"http://h/api/Camera/Add?camName=a&account=admin&pwd=12345&PassWord=x&secCode=9f&Token=t",
       "http://h/api/Camera/Add?camName=a&account=admin"},
      {"http://h/x?token=only#frag", "http://h/x#frag"},
      {"plain text with user@example", "plain text with user@example"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CommonTools::RedactUrl(in), out) << in;
}

TEST_F(Transport, CurlRequestSendsMethodHeadersAndBody) {
  server_.Route("POST", "/UserMgr/PowerMgr/GetIdentityTypeByUserID",
                [](const Request&) { return Reply::Json("{\"StatusCode\":200,\"Msg\":\"身份\"}"); });
  CommonTools::CurlRequest request(Url("UserMgr/PowerMgr/GetIdentityTypeByUserID?UserID=u1&ModuleID=M10002"));
  request.SetMethod("post");
  EXPECT_EQ(request.method(), "POST");
  request.AddHeader("Content-Type", "application/x-www-form-urlencoded");
  request.AddHeader("Authorization", "X-Token=first");
  request.AddHeader("Authorization", "X-Token=second");
  request.SetBody("a=1");
  const CommonTools::CurlResult result = request.Perform(4000);
  ASSERT_TRUE(result.ok) << request.errorText();
  EXPECT_EQ(result.text, "{\"StatusCode\":200,\"Msg\":\"身份\"}");
  const Request seen = *server_.LastRequest();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.Param("ModuleID"), "M10002");
  EXPECT_EQ(seen.Header("Authorization"), "X-Token=first") << "the first value given is kept";
  EXPECT_EQ(seen.body, "a=1");
  std::vector<std::string> order;
  for (const auto& [name, value] : seen.headers) {
    if (name == "Authorization" || name == "Content-Type") order.push_back(name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Authorization", "Content-Type"})) << "ordered by name";

  // Any status is a reply; a failed transfer is not.
  const CommonTools::CurlResult missing = CommonTools::CurlRequest(Url("api/none")).Perform(4000);
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.text, "no route for GET /api/none");
  const std::string refused = "http://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/";
  EXPECT_FALSE(CommonTools::CurlRequest(refused).Perform(4000).ok);
  server_.Fail("GET", "/api/ok", Failure::kSlow, 1, std::chrono::seconds(30));
  const CommonTools::CurlResult late = CommonTools::CurlRequest(Url("api/ok")).Perform(200);
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.text, "");
}

TEST_F(Transport, UploadImageSendsTheTwoParts) {
  server_.Route("POST", "/api/upload/image", [](const Request&) {
    return Reply::Json("{\"data\":{\"filePath\":\"upload/a.jpg\",\"fileName\":\"a.jpg\"}}");
  });
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("照片.jpg"), std::string("\xFF\xD8JPEG\0bytes", 12));
  std::string reply = "kept:";
  EXPECT_EQ(CommonTools::UploadImage(Url("api/upload/image"), dir.file("照片.jpg"), reply), 0);
  EXPECT_EQ(reply, "kept:{\"data\":{\"filePath\":\"upload/a.jpg\",\"fileName\":\"a.jpg\"}}");
  const Request seen = *server_.LastRequest();
  EXPECT_EQ(seen.Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  const std::size_t path = seen.body.find("Content-Disposition: form-data; name=\"path\"\r\n\r\ndevice_cover\r\n");
  const std::size_t file = seen.body.find("Content-Disposition: form-data; name=\"file\"; filename=\"hello.jpg\"");
  ASSERT_NE(path, std::string::npos) << seen.body;
  ASSERT_NE(file, std::string::npos) << seen.body;
  EXPECT_LT(path, file);
  EXPECT_NE(seen.body.find(std::string("\xFF\xD8JPEG\0bytes", 12), file), std::string::npos);

  std::string none;
  EXPECT_EQ(CommonTools::UploadImage(Url("api/upload/image"), dir.file("missing.jpg"), none), -1);
  const std::string refused = "http://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/x";
  EXPECT_EQ(CommonTools::UploadImage(refused, dir.file("照片.jpg"), none), -1);
}
