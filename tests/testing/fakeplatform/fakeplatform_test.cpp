#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "testing/fakeplatform/FakePlatform.h"
#include "testing/support/Wait.h"

using fakeplatform::Failure;
using fakeplatform::Reply;
using fakeplatform::Request;
using fakeplatform::Server;

namespace {

struct Exchange {
  std::string received;
  bool reset = false;  // the connection ended with a reset
};

// Sends raw bytes to 127.0.0.1:port and reads until the peer closes.
Exchange Raw(std::uint16_t port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  Exchange out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n > 0) {
      out.received.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    out.reset = n < 0 && errno == ECONNRESET;
    break;
  }
  ::close(fd);
  return out;
}

std::string BodyOf(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

// Undoes chunked transfer coding; throws on malformed input.
std::string Unchunk(std::string body) {
  std::string out;
  for (;;) {
    const std::size_t eol = body.find("\r\n");
    const std::size_t size = std::stoul(body.substr(0, eol), nullptr, 16);
    if (size == 0) return out;
    out += body.substr(eol + 2, size);
    body = body.substr(eol + 2 + size + 2);
  }
}

}  // namespace

TEST(FakePlatform, JournalsAbsoluteFormTargetsWithDoubleSlashes) {
  Server server;
  server.Route("GET", "/UserMgr/Login/Api/Login.ashx",
               [](const Request& r) { return Reply::Json("{\"token\":\"" + r.Param("token") + "\"}"); });
  ASSERT_TRUE(server.Start());
  const std::string target = server.BaseUrl() +
                             "/userMGR/Login//Api/Login.ashx?token=a%2Bb+c&method=TokenCheck&name=%E4%B8%AD&flag&"
                             "x=1&x=2";
  const Exchange ex = Raw(server.port(), "GET " + target +
                                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Second: 2\r\nX-First: 1\r\n"
                                             "Content-Length: 4\r\n\r\nbody");
  EXPECT_EQ(ex.received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << ex.received;
  EXPECT_EQ(BodyOf(ex.received), "{\"token\":\"a+b+c\"}");
  ASSERT_EQ(server.RequestCount(), 1u);
  const Request r = *server.LastRequest();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, target);
  EXPECT_EQ(r.path, "/userMGR/Login/Api/Login.ashx");
  EXPECT_EQ(r.rawQuery, "token=a%2Bb+c&method=TokenCheck&name=%E4%B8%AD&flag&x=1&x=2");
  EXPECT_EQ(r.query, (std::map<std::string, std::string>{
                         {"token", "a+b+c"}, {"method", "TokenCheck"}, {"name", "中"}, {"flag", ""}, {"x", "1"}}));
  ASSERT_EQ(r.headers.size(), 4u);
  EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"X-Second", "2"})) << "kept in order";
  EXPECT_EQ(r.Header("x-first"), "1");
  EXPECT_EQ(r.body, "body");
  EXPECT_EQ(server.Requests("get", "//usermgr/login/api/login.ashx").size(), 1u);
  EXPECT_EQ(server.Requests("POST", "/UserMgr/Login/Api/Login.ashx").size(), 0u);

  Raw(server.port(), "GET /nothing/here HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(server.LastRequest()->path, "/nothing/here") << "origin-form too";
  server.ClearJournal();
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(FakePlatform, ScriptedFailuresAndReplyShapes) {
  Server server;
  server.Route("GET", "/api/a", [](const Request&) { return Reply::Json("{\"中文\":\"第一食堂\"}"); });
  server.Route("GET", "/api/b", [](const Request&) { return Reply::Xml("<r/>", 404); });
  server.Route("GET", "/api/throws", [](const Request&) -> Reply { throw std::runtime_error("bad data"); });
  ASSERT_TRUE(server.Start());
  const auto get = [&](const std::string& path) {
    return Raw(server.port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
  };

  server.Fail("GET", "/api/a", Failure::kMinusOne, 1);
  EXPECT_EQ(BodyOf(get("/api/a").received), "-1");
  EXPECT_EQ(BodyOf(get("/api/a").received), "{\"中文\":\"第一食堂\"}") << "a scripted count runs out";

  server.Fail("*", "*", Failure::kNonJson, 2);
  server.Fail("GET", "/api/a", Failure::kChunked);
  const std::string chunked = get("/api/a").received;
  EXPECT_NE(chunked.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_EQ(Unchunk(BodyOf(chunked)), "{\"中文\":\"第一食堂\"}") << "the latest script of a route wins";
  EXPECT_EQ(BodyOf(get("/api/b").received).rfind("<html>", 0), 0u) << "wildcards match any route";
  server.ClearFailures();

  const Exchange b = get("/api/b");
  EXPECT_EQ(b.received.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  EXPECT_NE(b.received.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(get("/api/throws").received.rfind("HTTP/1.1 500 ", 0), 0u);

  server.Fail("GET", "/api/a", Failure::kClose, 1);
  EXPECT_EQ(get("/api/a").received, "");
  server.Fail("GET", "/api/a", Failure::kResetMidReply, 1);
  const Exchange reset = get("/api/a");
  EXPECT_TRUE(reset.reset);
  const std::string whole = "{\"中文\":\"第一食堂\"}";
  EXPECT_NE(reset.received.find("Content-Length: " + std::to_string(whole.size()) + "\r\n"), std::string::npos)
      << reset.received;
  EXPECT_EQ(BodyOf(reset.received), whole.substr(0, whole.size() / 2));
}

TEST(FakePlatform, ByteRangesOfAServedFile) {
  const std::string body = "0123456789";
  struct Case {
    const char* range;
    int status;
    const char* part;
    const char* contentRange;
  } cases[] = {
      {"", 200, "0123456789", ""},
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=5-99", 206, "56789", "bytes 5-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=x-", 200, "0123456789", ""},
  };
  for (const Case& c : cases) {
    Request request;
    if (*c.range) request.headers.emplace_back("Range", c.range);
    const Reply reply = fakeplatform::ByteRangeReply(request, body, "video/mp4");
    EXPECT_EQ(reply.status, c.status) << c.range;
    EXPECT_EQ(reply.body, c.part) << c.range;
    std::string contentRange, acceptRanges;
    for (const auto& [name, value] : reply.headers) {
      if (name == "Content-Range") contentRange = value;
      if (name == "Accept-Ranges") acceptRanges = value;
    }
    EXPECT_EQ(contentRange, c.contentRange) << c.range;
    EXPECT_EQ(acceptRanges, "bytes") << c.range;
  }
}

TEST(FakePlatform, HeldRequestsAreAnsweredOnReleaseWhileOthersAreServed) {
  Server server;
  server.Route("GET", "/api/a", [](const Request&) { return Reply::Text("a"); });
  ASSERT_TRUE(server.Start());
  server.Fail("GET", "/api/held", Failure::kHeld, 1);
  Exchange held;
  std::thread client([&] { held = Raw(server.port(), "GET /api/held HTTP/1.1\r\nHost: x\r\n\r\n"); });
  EXPECT_TRUE(server.AwaitHeld(1));
  EXPECT_EQ(BodyOf(Raw(server.port(), "GET /api/a HTTP/1.1\r\nHost: x\r\n\r\n").received), "a");
  server.ReleaseHeld();
  client.join();
  EXPECT_EQ(held.received.rfind("HTTP/1.1 404 ", 0), 0u) << held.received;  // answered as it would have been
  EXPECT_EQ(server.HeldCount(), 0u);
}

TEST(FakePlatform, StopEndsConnectionsThatWaitForASlowReply) {
  Server server;
  ASSERT_TRUE(server.Start());
  server.Fail("GET", "*", Failure::kSlow, -1, std::chrono::minutes(5));
  Exchange seen;
  std::thread client([&] { seen = Raw(server.port(), "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"); });
  EXPECT_TRUE(server.AwaitRequests(1));
  server.Stop();
  client.join();  // hangs for five minutes if Stop left the connection open
  EXPECT_EQ(seen.received, "");
  EXPECT_THROW(Raw(server.port(), "GET / HTTP/1.1\r\n\r\n"), std::runtime_error) << "nothing listens any more";
}

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

Child Spawn(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char*> argv;
    std::string program = FAKEPLATFORM_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  return Child{pid, pipeFds[0]};
}

// Reads the program's first lines up to "base=...\n".
std::string ReadBanner(int fd) {
  std::string text;
  char c;
  while (text.find("base=") == std::string::npos || text.back() != '\n') {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0 || ::read(fd, &c, 1) != 1) break;
    text += c;
  }
  return text;
}

// Waits up to `seconds` for the child to end; its exit status, or -1 when it still runs.
int WaitExit(pid_t pid, int seconds) {
  if (const auto status = testing_support::WaitChildEnd(pid, std::chrono::seconds(seconds))) {
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace

TEST(FakePlatformProgram, PrintsItsAddressServesAndEndsWhenIdle) {
  Child child = Spawn({"--idle-exit", "1"});
  const std::string banner = ReadBanner(child.out);
  ::close(child.out);
  const std::size_t at = banner.find("port=");
  ASSERT_NE(at, std::string::npos) << banner;
  const int port = std::stoi(banner.substr(at + 5));
  EXPECT_NE(banner.find("base=http://127.0.0.1:" + std::to_string(port) + "/\n"), std::string::npos) << banner;
  const Exchange ex = Raw(static_cast<std::uint16_t>(port), "GET /api/none HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(ex.received.rfind("HTTP/1.1 404 ", 0), 0u) << ex.received;
  EXPECT_EQ(WaitExit(child.pid, 10), 0) << "idle for a second, it ends by itself";
}

TEST(FakePlatformProgram, EndsWithItsParent) {
  // Orphans come back to this process, so it can see the program end.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pidPipe[2];
  ASSERT_EQ(::pipe(pidPipe), 0);
  const pid_t middle = ::fork();
  if (middle == 0) {
    Child program = Spawn({"--idle-exit", "0"});
    ReadBanner(program.out);
    const int pid = program.pid;
    (void)!::write(pidPipe[1], &pid, sizeof(pid));
    ::_exit(0);  // the program's parent is gone
  }
  ::close(pidPipe[1]);
  int programPid = -1;
  ASSERT_EQ(::read(pidPipe[0], &programPid, sizeof(programPid)), static_cast<ssize_t>(sizeof(programPid)));
  ::close(pidPipe[0]);
  ::waitpid(middle, nullptr, 0);
  EXPECT_EQ(WaitExit(programPid, 10), 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(FakePlatformProgram, RejectsUnknownOptions) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "70000"}, std::vector<std::string>{"--login-layout", "school"}}) {
    Child child = Spawn(args);
    ::close(child.out);
    EXPECT_EQ(WaitExit(child.pid, 10), 2) << args[0] << " " << args[1];
  }
}

// The login service's user record in the layout the option picks: the campus one that Keyloft
// reads, or the exam system's that Keymere reads (through the Gatewell plug-in).
TEST(FakePlatformProgram, LoginLayoutOptionPicksTheUserRecord) {
  const struct {
    std::vector<std::string> args;
    size_t fields;
  } cases[] = {{{}, 22}, {{"--login-layout", "campus"}, 22}, {{"--login-layout", "exam"}, 9}};
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--idle-exit", "5"});
    Child child = Spawn(args);
    const std::string banner = ReadBanner(child.out);
    ::close(child.out);
    const std::size_t at = banner.find("port=");
    ASSERT_NE(at, std::string::npos) << banner;
    const Exchange ex = Raw(static_cast<std::uint16_t>(std::stoi(banner.substr(at + 5))),
                            "GET /UserMgr/Login/Api/Login.ashx?DataType=string&method=GetUserInfo&Token=tk-admin01-7f3a9c "
                            "HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid, 10), 0);
    const std::size_t record = ex.received.find("{\"s\":0},{");
    ASSERT_NE(record, std::string::npos) << ex.received;
    const std::string data = ex.received.substr(record + 9, ex.received.rfind('}') - record - 9);
    EXPECT_EQ(static_cast<size_t>(std::count(data.begin(), data.end(), ',')) + 1, c.fields) << data;
    EXPECT_EQ(data.rfind("admin01,", 0), 0u) << data;
  }
}
