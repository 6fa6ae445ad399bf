// The stream server core against raw peers: start and stop, the dispatch of message
// types, replies and sends of the application, slow and silent peers, the session cap.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/server/core.h"
#include "tests/camera/stream/server_fixture.h"
#include "testing/support/TempDir.h"

using namespace servertest;

namespace {

constexpr int kArg = static_cast<int>(0x90000004u);

TEST(ServerStart, RefusesWhatCannotRunAndReportsAPortInUse) {
  libavms_init(0);
  pellium::avms_set_search_responder(false);
  EXPECT_EQ(libavms_start(nullptr), -1);
  avms_config none = Config(0);
  EXPECT_EQ(libavms_start(&none), -1);

  // A port another socket holds is a failed start, not a server that quietly ended.
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  socklen_t len = sizeof sa;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len);
  avms_config busy = Config(FreePort());
  busy.rtsp_port = ntohs(sa.sin_port);
  EXPECT_EQ(libavms_start(&busy), -1);
  close(holder);

  avms_config ok = Config(FreePort());
  ASSERT_EQ(libavms_start(&ok), 0);
  EXPECT_EQ(libavms_start(&ok), -1);  // one server per process
  Peer p(ok.msg_port);
  EXPECT_TRUE(p.connected());
  EXPECT_EQ(libavms_stop(), 0);
  EXPECT_EQ(libavms_stop(), 0);
  libavms_cleanup();
}

TEST(ServerDispatch, TypesOutsideTheTableGoToTheApplicationAndRefusalsClose) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  const std::string bad = "{\"nRetVal\":-1879048188, \"szMsg\":\"\"}";
  struct Case {
    const char* what;
    uint8_t type;
    std::string body;
    int generic_answer;
    bool reply;          // an error reply comes back
    bool closed;         // the session ends
    int generic_calls;
  } cases[] = {
      {"json to the application", 0, "{\"cmd\":1}", 0, false, false, 1},
      {"seek on a live session", 7, "{\"t\":5}", 0, false, false, 1},
      {"type 200", 200, "{\"x\":2}", 0, false, false, 1},
      {"application refuses", 0, "{\"cmd\":2}", 3, false, true, 1},
      {"no body", 0, "", 0, false, true, 0},
      {"live request without body", 2, "", 0, true, true, 0},
      {"live request that is not JSON", 2, "{\"streamname\":", 0, true, true, 0},
      {"start without a stream", 5, "", 0, true, true, 0},
      {"index without a recording", 4, "", 0, true, true, 0},
  };
  for (auto& c : cases) {
    ResetHooks();
    ServerHooks().generic = c.generic_answer;
    Peer p(srv.port());
    ASSERT_TRUE(p.Send(c.type, c.body)) << c.what;
    if (c.reply) {
      Msg m;
      ASSERT_TRUE(p.Recv(&m)) << c.what;
      EXPECT_EQ(m.body, bad) << c.what;
      EXPECT_EQ(m.head.code, kArg) << c.what;  // the header says it too
    }
    ASSERT_TRUE(p.Send(1)) << c.what;  // a keep-alive: answered by nothing
    EXPECT_EQ(p.Closed(c.closed ? 3000 : 300), c.closed) << c.what;
    EXPECT_EQ(ServerHooks().Count("generic"), c.generic_calls) << c.what;
  }
  ASSERT_EQ(ServerHooks().generic_bodies.size(), 0u);
}

TEST(ServerDispatch, ApplicationRepliesWithFilesAndDataAndHearsTheClose) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("reply.bin"), std::string(10000, 'r'));
  static std::string seen_attachment, seen_path;
  static std::atomic<int> closes{0};
  ServerHooks().on_generic = [&](avms_session* s, const std::string& json, const std::string& file) {
    seen_attachment = testing_support::ReadFile(file);
    seen_path = file;
    libavms_regclosehandle(s, [](avms_session*, void* u) { static_cast<std::atomic<int>*>(u)->fetch_add(1); },
                           &closes);
    EXPECT_EQ(libavms_sendmsg(s, "{\"nRetVal\":0}", dir.file("reply.bin").c_str(), 2000), 0);
    const uint8_t block[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(libavms_msg_senddata(s, "{\"seektohead\":1}", block, 5, 42, 2000), 0);
    return json == "{\"bye\":1}" ? 1 : 0;
  };
  Peer p(srv.port());
  ASSERT_TRUE(p.Send(0, "{\"cmd\":\"get\"}", 0, "attached-bytes", "u1", "p1", "d1"));
  Msg a, b;
  ASSERT_TRUE(p.Recv(&a));
  EXPECT_EQ(a.head.type, 0);
  EXPECT_EQ(a.body, "{\"nRetVal\":0}");
  EXPECT_EQ(a.attached, std::string(10000, 'r'));
  ASSERT_TRUE(p.Recv(&b));
  EXPECT_EQ(b.head.type, 42);
  EXPECT_EQ(b.body, "{\"seektohead\":1}");
  EXPECT_EQ(b.attached, std::string("\1\2\3\4\5"));
  EXPECT_EQ(seen_attachment, "attached-bytes");
  EXPECT_EQ(ServerHooks().last_user, "u1");
  EXPECT_EQ(ServerHooks().last_devid, "d1");
  EXPECT_EQ(ServerHooks().last_peer, "127.0.0.1");
  // The stored attachment is gone once the request is handled.
  EXPECT_TRUE(ServerHooks().WaitFor([] { return access(seen_path.c_str(), F_OK) != 0; }));
  EXPECT_EQ(closes.load(), 0);
  ASSERT_TRUE(p.Send(0, "{\"bye\":1}"));
  EXPECT_TRUE(p.Closed());
  EXPECT_TRUE(ServerHooks().WaitFor([] { return closes.load() == 1; }));
  // Calls on a session that is gone.
  EXPECT_EQ(libavms_msg_close(nullptr), -1);
  int not_a_session = 0;
  auto* bogus = reinterpret_cast<avms_session*>(&not_a_session);
  EXPECT_EQ(libavms_sendmsg(bogus, "{}", nullptr, 10), -1);
  EXPECT_EQ(libavms_msg_senddata(bogus, "{}", nullptr, 0, 0, 10), -1);
  EXPECT_EQ(libavms_regclosehandle(bogus, nullptr, nullptr), -1);
}

TEST(ServerSessions, ASilentPeerHoldsOnlyItsOwnSession) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  ServerHooks().on_generic = [](avms_session* s, const std::string&, const std::string&) {
    return libavms_sendmsg(s, "{\"nRetVal\":0}", nullptr, 2000);
  };
  // One peer starts a message and stops after 50 bytes of its header; another one that
  // asks meanwhile is answered at once, while the first is still connected.
  Peer stalled(srv.port());
  std::string half(50, '\0');
  half[0] = 0x02;
  half[1] = static_cast<char>(0xbb);
  half[2] = 0x01;
  half[3] = static_cast<char>(0xbb);
  ASSERT_TRUE(stalled.SendRaw(half));
  Peer quick(srv.port());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(quick.Send(0, "{\"ping\":" + std::to_string(i) + "}"));
    Msg m;
    ASSERT_TRUE(quick.Recv(&m, 1000)) << i;
  }
  EXPECT_FALSE(stalled.Closed(10));
  // The stalled message fails after its limit; the quick session stays.
  EXPECT_TRUE(stalled.Closed(pellium::tun::kMsgStallMs + 3000));
  EXPECT_FALSE(quick.Closed(10));
}

TEST(ServerSessions, APeerThatReadsNothingLosesItsSessionWithoutHoldingOthers) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  static const std::string big(1 << 20, 'x');
  static std::atomic<int> closes{0};
  ServerHooks().on_generic = [](avms_session* s, const std::string& json, const std::string&) {
    if (json == "{\"big\":1}") {
      libavms_regclosehandle(s, [](avms_session*, void*) { closes++; }, nullptr);
      // Answered from the server thread: queued, never waited for.
      for (int i = 0; i < 8; ++i) libavms_msg_senddata(s, "{}", reinterpret_cast<const uint8_t*>(big.data()),
                                                       static_cast<int>(big.size()), 0, 5000);
      return 0;
    }
    return libavms_sendmsg(s, "{\"nRetVal\":0}", nullptr, 2000);
  };
  Peer sink(srv.port());
  int small = 4096;
  setsockopt(sink.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(sink.Send(0, "{\"big\":1}"));
  Peer other(srv.port());
  ASSERT_TRUE(other.Send(0, "{\"ping\":1}"));
  Msg m;
  ASSERT_TRUE(other.Recv(&m, 1000));
  EXPECT_TRUE(ServerHooks().WaitFor([] { return closes.load() == 1; }, pellium::tun::kReplyBudgetMs + 4000));
  ASSERT_TRUE(other.Send(0, "{\"ping\":2}"));
  ASSERT_TRUE(other.Recv(&m, 1000));
}

TEST(ServerSessions, CloseFromAnotherThreadAndTheWatchdog) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  static std::atomic<avms_session*> seen{nullptr};
  ServerHooks().on_generic = [](avms_session* s, const std::string&, const std::string&) {
    seen = s;
    return 0;
  };
  Peer p(srv.port());
  ASSERT_TRUE(p.Send(0, "{\"hello\":1}"));
  ASSERT_TRUE(ServerHooks().WaitFor([] { return seen.load() != nullptr; }));
  std::thread([] { EXPECT_EQ(libavms_msg_close(seen.load()), 0); }).join();
  EXPECT_TRUE(p.Closed());
  EXPECT_EQ(libavms_msg_close(seen.load()), -1);  // freed meanwhile

  // Two calls in a row with no server turn between them count up; a turn starts again at 0.
  int a = libavms_watchdog();
  int b = libavms_watchdog();
  EXPECT_TRUE(b == a + 1 || b == 1);
  EXPECT_TRUE(ServerHooks().WaitFor([] { return libavms_watchdog() == 1; }, 5000));
}

TEST(ServerSessions, ConnectionsBeyondTheCapAreClosedAtOnce) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  const rlim_t need = 2 * pellium::tun::kMaxSessions + 200;
  if (rl.rlim_cur < need) {
    rlimit more = rl;
    more.rlim_cur = std::min<rlim_t>(rl.rlim_max, need);
    setrlimit(RLIMIT_NOFILE, &more);
    getrlimit(RLIMIT_NOFILE, &rl);
  }
  if (rl.rlim_cur < need) GTEST_SKIP() << "too few descriptors for the cap";
  Server srv;
  ASSERT_TRUE(srv.ok());
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < pellium::tun::kMaxSessions; ++i) {
    peers.push_back(std::make_unique<Peer>(srv.port()));
    ASSERT_TRUE(peers.back()->connected()) << i;
  }
  // The server holds every one of them (a request on the last one is answered)...
  ServerHooks().on_generic = [](avms_session* s, const std::string&, const std::string&) {
    return libavms_sendmsg(s, "{\"nRetVal\":0}", nullptr, 2000);
  };
  ASSERT_TRUE(peers.back()->Send(0, "{\"n\":1}"));
  Msg m;
  ASSERT_TRUE(peers.back()->Recv(&m, 10000));
  // ...and the next connection is closed at once.
  Peer extra(srv.port());
  EXPECT_TRUE(extra.Closed(5000));
  // A place that frees up is taken again.
  peers.pop_back();
  EXPECT_TRUE(ServerHooks().WaitFor([&] {
    Peer again(srv.port());
    return again.Send(0, "{\"n\":2}") && again.Recv(&m, 200);
  }, 10000));
}

}  // namespace
