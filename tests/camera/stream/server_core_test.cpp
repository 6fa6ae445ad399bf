// The stream server core against raw peers: start and stop, the dispatch of message
// types, replies and sends of the application, slow and silent peers, the session cap.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "camera/stream/runtime/clock.h"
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

  avms_config ok{};
  ASSERT_TRUE(StartOnFreePorts([] { return Config(FreePort()); }, &ok));
  EXPECT_EQ(libavms_start(&ok), -1);  // one server per process
  // The process may hold the descriptors its sessions need, as far as the hard limit lets it.
  rlimit rl{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
  EXPECT_GE(rl.rlim_cur, std::min<rlim_t>(rl.rlim_max, pellium::tun::kServerDescriptors));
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
    Settle();
    EXPECT_EQ(Held(p), !c.closed) << c.what;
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

TEST(ServerDispatch, BeforeACheckOnlySmallMessagesAreTakenAndNothingGoesToDisk) {
  ManualClock clock;  // no stall or deadline ends a connection meanwhile
  testing_support::TempDir dir;
  Server srv([&](avms_config& c) { std::snprintf(c.recv_dir, sizeof c.recv_dir, "%s", dir.path().c_str()); });
  ASSERT_TRUE(srv.ok());
  static std::vector<std::string> attachments;
  attachments.clear();
  ServerHooks().on_generic = [](avms_session* s, const std::string&, const std::string& file) {
    attachments.push_back(file.empty() ? "" : testing_support::ReadFile(file));
    return libavms_sendmsg(s, "{\"nRetVal\":0}", nullptr, 2000);
  };
  using pellium::tun::kUncheckedAttachmentBytes;
  using pellium::tun::kUncheckedBodyBytes;
  struct Case {
    const char* what;
    uint32_t body;
    uint32_t attached;
    bool taken;
  } cases[] = {
      {"small body and attachment", 100, 1000, true},
      {"a body beyond the limit", kUncheckedBodyBytes + 1, 0, false},
      {"an attachment beyond the limit", 10, kUncheckedAttachmentBytes + 1, false},
      {"the largest attachment there may be", 10, 1u << 30, false},
  };
  for (const Case& c : cases) {
    Peer p(srv.port());
    pellium::avmc_msghead h;
    h.length = c.body;
    h.attached = c.attached;
    uint8_t raw[pellium::kMsgHeadSize];
    pellium::avm_msghead_encode(h, raw);
    std::string body = "{\"n\":\"" + std::string(c.body - 8, 'b') + "\"}";
    // A refused message is refused on its header: the rest is never asked for.
    std::string sent = std::string(reinterpret_cast<char*>(raw), sizeof raw) + (c.body < 1000 ? body : "");
    if (c.taken) sent += std::string(c.attached, 'a');
    ASSERT_TRUE(p.SendRaw(sent)) << c.what;
    Settle();
    EXPECT_EQ(Held(p), c.taken) << c.what;
    if (c.taken) {
      Msg m;
      EXPECT_TRUE(p.Recv(&m)) << c.what;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.what;  // nothing left on disk, nothing begun
  }
  ASSERT_EQ(attachments, std::vector<std::string>{std::string(1000, 'a')});
  // Once the application has accepted a request of the peer, large messages are taken.
  Peer q(srv.port());
  Msg m;
  ASSERT_TRUE(q.Send(0, "{\"hello\":1}"));
  ASSERT_TRUE(q.Recv(&m));
  ASSERT_TRUE(q.Send(0, "{\"big\":\"" + std::string(kUncheckedBodyBytes, 'b') + "\"}", 0,
                     std::string(4 * kUncheckedAttachmentBytes, 'c')));
  ASSERT_TRUE(q.Recv(&m));
  ASSERT_EQ(attachments.size(), 3u);
  EXPECT_EQ(attachments.back(), std::string(4 * kUncheckedAttachmentBytes, 'c'));
}

TEST(ServerSessions, ASilentPeerHoldsOnlyItsOwnSession) {
  ManualClock clock;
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
  Settle();
  EXPECT_TRUE(Held(stalled));
  // The stalled message fails after its limit; the quick session stays.
  clock.Advance(pellium::tun::kMsgStallMs);
  EXPECT_TRUE(Held(stalled));
  clock.Advance(1000);
  EXPECT_FALSE(Held(stalled));
  EXPECT_TRUE(stalled.Closed());
  EXPECT_TRUE(Held(quick));
}

TEST(ServerSessions, ARequestThatTricklesInIsClosedAtItsDeadline) {
  // One byte every two seconds never stalls, yet the request must be whole within its
  // deadline from the first byte; a peer sending whole keep-alives at that pace stays.
  ManualClock clock;
  Server srv;
  ASSERT_TRUE(srv.ok());
  Peer slow(srv.port());
  Peer alive(srv.port());
  std::string header(pellium::kMsgHeadSize, '\0');
  header[0] = 0x02;
  header[1] = static_cast<char>(0xbb);
  header[2] = 0x01;
  header[3] = static_cast<char>(0xbb);
  Settle();
  int waited_ms = 0;
  for (size_t i = 0; i < header.size() && Held(slow); ++i) {
    ASSERT_TRUE(slow.SendRaw(header.substr(i, 1)));
    ASSERT_TRUE(alive.Send(1));
    clock.Advance(2000);
    waited_ms += 2000;
  }
  EXPECT_FALSE(Held(slow));
  EXPECT_TRUE(slow.Closed());
  EXPECT_GT(waited_ms, pellium::tun::kMsgRequestDeadlineMs);
  EXPECT_LE(waited_ms, pellium::tun::kMsgRequestDeadlineMs + 4000);
  EXPECT_TRUE(Held(alive));
}

TEST(ServerSessions, APeerThatReadsNothingLosesItsSessionWithoutHoldingOthers) {
  ManualClock clock;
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
  EXPECT_EQ(closes.load(), 0);
  clock.Advance(pellium::tun::kReplyBudgetMs + 1000);
  clock.Advance(pellium::tun::kLingerMs);  // what is queued gets its time to leave, then the session goes
  Settle();
  EXPECT_EQ(closes.load(), 1);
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

// Raises the soft limit of descriptors (the test holds both ends of its connections).
bool EnoughDescriptors(rlim_t need) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < need) {
    rlimit more = rl;
    more.rlim_cur = std::min<rlim_t>(rl.rlim_max, need);
    setrlimit(RLIMIT_NOFILE, &more);
    getrlimit(RLIMIT_NOFILE, &rl);
  }
  return rl.rlim_cur >= need;
}

// A peer whose request the application accepts: it holds a seat from then on.
std::unique_ptr<Peer> Seated(int port, const char* from = "127.0.0.1") {
  auto p = std::make_unique<Peer>(port, from);
  Msg m;
  if (!p->Send(0, "{\"seat\":1}") || !p->Recv(&m, 5000)) return nullptr;
  return p;
}

void AnswerEveryRequest() {
  ServerHooks().on_generic = [](avms_session* s, const std::string&, const std::string&) {
    return libavms_sendmsg(s, "{\"nRetVal\":0}", nullptr, 2000);
  };
}

TEST(ServerSessions, ConnectionsBeyondTheCapAreClosedAtOnce) {
  if (!EnoughDescriptors(2 * pellium::tun::kMaxSessions + 200)) GTEST_SKIP() << "too few descriptors for the cap";
  // Filling every seat takes a while on a slow or loaded machine; the first seats must not
  // reach their idle end meanwhile, or the next connection finds a free seat.
  ManualClock clock;
  Server srv;
  ASSERT_TRUE(srv.ok());
  AnswerEveryRequest();
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < pellium::tun::kMaxSessions; ++i) {
    peers.push_back(Seated(srv.port()));
    ASSERT_NE(peers.back(), nullptr) << i;
  }
  // Every seat holds a checked session: the next connection is closed at once.
  Peer extra(srv.port());
  EXPECT_TRUE(extra.Closed(5000));
  // A place that frees up is taken again.
  peers.pop_back();
  Msg m;
  EXPECT_TRUE(ServerHooks().WaitFor([&] {
    Peer again(srv.port());
    return again.Send(0, "{\"n\":2}") && again.Recv(&m, 200);
  }, 10000));
}

TEST(ServerSessions, PeersThatPassNoCheckNeverTakeTheSeatsOfCheckedOnes) {
  using pellium::tun::kMaxUncheckedPerAddress;
  using pellium::tun::kMaxUncheckedSessions;
  if (!EnoughDescriptors(4 * kMaxUncheckedSessions + 400)) GTEST_SKIP() << "too few descriptors";
  ManualClock clock;  // no idle end meanwhile
  Server srv;
  ASSERT_TRUE(srv.ok());
  AnswerEveryRequest();
  // One address holds its share of silent connections; at it, the address's oldest gives way
  // to its newcomer, and a viewer from the same address is served.
  std::vector<std::unique_ptr<Peer>> silent;
  for (int i = 0; i < kMaxUncheckedPerAddress; ++i) silent.push_back(std::make_unique<Peer>(srv.port(), "127.0.0.2"));
  Settle();
  for (auto& p : silent) ASSERT_TRUE(Held(*p));
  auto sharer = Seated(srv.port(), "127.0.0.2");
  ASSERT_NE(sharer, nullptr) << "a viewer sharing the flood's address";
  Settle();
  EXPECT_TRUE(silent.front()->Closed());
  silent.erase(silent.begin());
  silent.push_back(std::make_unique<Peer>(srv.port(), "127.0.0.2"));  // the share is full again
  Settle();
  for (int i = 0; i < 3; ++i) {
    silent.push_back(std::make_unique<Peer>(srv.port(), "127.0.0.2"));
    Settle();
    EXPECT_TRUE(Held(*silent.back())) << "the newcomer is kept";
    EXPECT_TRUE(silent.front()->Closed()) << "the address's oldest gave way";
    silent.erase(silent.begin());
  }
  // More addresses fill the budget of unchecked sessions; beyond it the oldest gives way.
  for (int a = 3; static_cast<int>(silent.size()) < kMaxUncheckedSessions; ++a) {
    std::string from = "127.0.0." + std::to_string(a);
    for (int i = 0; i < kMaxUncheckedPerAddress && static_cast<int>(silent.size()) < kMaxUncheckedSessions; ++i) {
      silent.push_back(std::make_unique<Peer>(srv.port(), from.c_str()));
    }
    Settle();
  }
  for (auto& p : silent) ASSERT_TRUE(Held(*p));
  auto newcomer = Seated(srv.port());
  ASSERT_NE(newcomer, nullptr);
  Settle();
  EXPECT_FALSE(Held(*silent.front()));
  EXPECT_TRUE(silent.front()->Closed());
  EXPECT_TRUE(Held(*silent.back()));
  // Viewers that pass their check are all served while the budget stays full.
  std::vector<std::unique_ptr<Peer>> viewers;
  for (int i = 0; i < 21; ++i) {
    viewers.push_back(Seated(srv.port()));
    ASSERT_NE(viewers.back(), nullptr) << i;
  }
}

}  // namespace

// Out of descriptors, the server neither spins on its listener nor leaves new connections
// waiting for ever: it rests, one unchecked session gives way, and the waiting connection
// is served. The server runs in a child process with a low descriptor limit, the peers in
// this one; the child's clock moves only when the test says.
namespace {

void ChildServer(int commands, int answers) {
  // Only the two pipes stay open: the limit counts what the server opens.
  dup2(commands, 3);
  dup2(answers, 4);
  commands = 3;
  answers = 4;
  close_range(5, ~0u, 0);
  rlimit low{48, 48};
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(3);
  pellium::avm_clock_use_manual(1000);
  Server srv;
  if (!srv.ok()) _exit(4);
  AnswerEveryRequest();
  int port = srv.port();
  if (write(answers, &port, sizeof port) != sizeof port) _exit(5);
  char c;
  while (read(commands, &c, 1) == 1 && c != 'q') {
    if (c == 'a') pellium::avm_clock_advance(pellium::tun::kAcceptBackoffMaxMs);
    Settle();
    uint64_t failures = pellium::avms_server_counters().accept_failures;
    if (write(answers, &failures, sizeof failures) != sizeof failures) _exit(6);
  }
  _exit(0);
}

}  // namespace

TEST(ServerSessions, OutOfDescriptorsTheServerRestsAndMakesRoom) {
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ChildServer(to_child[0], from_child[1]);
  int port = 0;
  ASSERT_EQ(read(from_child[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  auto ask = [&](char c) {
    uint64_t failures = UINT64_MAX;
    if (write(to_child[1], &c, 1) != 1 || read(from_child[0], &failures, sizeof failures) != sizeof failures) {
      return UINT64_MAX;
    }
    return failures;
  };
  std::vector<std::unique_ptr<Peer>> idle;
  for (int i = 0; i < 60; ++i) idle.push_back(std::make_unique<Peer>(port));
  uint64_t first = ask('s');
  ASSERT_NE(first, UINT64_MAX);
  EXPECT_GE(first, 1u);
  // While the clock stands the listener rests: no accept is tried again, however many turns.
  EXPECT_EQ(ask('s'), first);
  EXPECT_EQ(ask('s'), first);
  // A connection that asks is served once sessions have given way to those waiting.
  Peer asking(port);
  ASSERT_TRUE(asking.Send(0, "{\"hello\":1}"));
  Msg m;
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    ASSERT_NE(ask('a'), UINT64_MAX);
    pollfd p{asking.fd(), POLLIN, 0};
    served = poll(&p, 1, 0) == 1 && asking.Recv(&m, 1000);
  }
  EXPECT_TRUE(served);
  char q = 'q';
  EXPECT_EQ(write(to_child[1], &q, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
}
