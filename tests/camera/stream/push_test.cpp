// Pushing a live stream: to a second server process over its message channel (publish,
// pause and resume, loss and reconnection), and to nginx over RTMP, read back by ffprobe.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/pellium.h"
#include "camera/stream/runtime/tunables.h"
#include "testing/fakecamera/FixtureMedia.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"
#include "tests/camera/stream/rtmp_test_support.h"
#include "tests/camera/stream/server_fixture.h"

using mediapeer::Child;
using mediapeer::WaitFor;
using servertest::ServerHooks;

namespace {

// An attempt to connect that fails (its reply late on a loaded machine, say) is made again
// after the retry time: a wait for a connection allows for a few attempts.
constexpr int kConnectedWithinMs = 3 * pellium::tun::kPushRetryMs;

struct Events {
  std::mutex m;
  std::vector<int> seen;
  avms_session* handle = nullptr;
  std::vector<int> Get() {
    std::lock_guard<std::mutex> lock(m);
    return seen;
  }
  size_t Count(int e) {
    std::lock_guard<std::mutex> lock(m);
    return static_cast<size_t>(std::count(seen.begin(), seen.end(), e));
  }
};
Events* g_events = nullptr;

void OnPushEvent(avms_session* push, avms_stream*, int tag, int event) {
  std::lock_guard<std::mutex> lock(g_events->m);
  EXPECT_EQ(tag, 5);
  if (g_events->handle != nullptr) {
    EXPECT_EQ(push, g_events->handle);
  }
  g_events->seen.push_back(event);
}

// The second server, in its own process; it reports on its standard output (a log file).
class Receiver {
 public:
  Receiver(const std::string& exe, const std::string& dir, int port)
      : log_(dir + "/receiver-" + std::to_string(++runs_) + ".log"),
        child_(std::make_unique<Child>(std::vector<std::string>{exe, std::to_string(port)}, log_, true)) {}
  // Waits, as long as the process lives, until its server runs; false when it could not
  // start (its port taken meanwhile) or ended.
  bool Ready() { return child_->WaitUntil([&] { return Has("ready"); }); }
  bool Has(const std::string& text) { return testing_support::ReadFile(log_).find(text) != std::string::npos; }
  long Frames() {
    size_t before = Lines("frames ");
    child_->Say("count");
    if (!child_->WaitUntil([&] { return Lines("frames ") > before; })) return -1;
    std::string log = testing_support::ReadFile(log_);
    size_t at = log.rfind("frames ");
    return std::stol(log.substr(at + 7));
  }
  void Say(const std::string& cmd) { child_->Say(cmd); }
  void Stop() { child_->Stop(); }
  std::string Log() { return testing_support::ReadFile(log_); }

 private:
  size_t Lines(const std::string& prefix) {
    std::istringstream in(testing_support::ReadFile(log_));
    size_t n = 0;
    for (std::string l; std::getline(in, l);) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  static int runs_;
  std::string log_;
  std::unique_ptr<Child> child_;
};
int Receiver::runs_ = 0;

class Push : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { media_ = new fakecamera::Media(fakecamera::EncodeFixture(2, 10, 160, 120, true)); }
  static void TearDownTestSuite() { delete media_; }
  void SetUp() override {
    g_events = &events_;
    server_ = std::make_unique<servertest::Server>();
    ASSERT_TRUE(server_->ok());
    rtmptest::SetTrackInfos(*media_);
    stream_ = libavms_addlivestream("cam", 5, static_cast<int>(media_->tracks.size()), 200, 0);
    ASSERT_NE(stream_, nullptr);
    feeder_ = std::make_unique<rtmptest::Feeder>(stream_, *media_, 2.0);
  }
  void TearDown() override {
    feeder_.reset();
    server_.reset();
    g_events = nullptr;
  }
  avms_push_param Param(int mode, const char* host, uint16_t port) {
    avms_push_param p{};
    p.stream = stream_;
    p.mode = mode;
    p.channel = 3;
    p.stream_type = 1;
    p.host = host;
    p.port = port;
    p.user = "admin";
    p.password = "secret";
    p.devid = "dev-9";
    p.event_cb = OnPushEvent;
    return p;
  }

  static fakecamera::Media* media_;
  Events events_;
  std::unique_ptr<servertest::Server> server_;
  avms_stream* stream_ = nullptr;
  std::unique_ptr<rtmptest::Feeder> feeder_;
  testing_support::TempDir dir_;
};
fakecamera::Media* Push::media_ = nullptr;

}  // namespace

TEST_F(Push, StartRefusesWhatCannotPush) {
  avms_session* h = nullptr;
  auto p = Param(AVMS_PUSH_MSGCHN, "127.0.0.1", 1);
  EXPECT_EQ(libavms_stream_push_start(nullptr, &p), -1);
  EXPECT_EQ(libavms_stream_push_start(&h, nullptr), -1);
  struct Case {
    const char* what;
    void (*change)(avms_push_param*);
  } cases[] = {
      {"no password", [](avms_push_param* q) { q->password = nullptr; }},
      {"no user", [](avms_push_param* q) { q->user = nullptr; }},
      {"no host", [](avms_push_param* q) { q->host = nullptr; }},
      {"unknown mode", [](avms_push_param* q) { q->mode = 1; }},
      {"not a stream", [](avms_push_param* q) { q->stream = reinterpret_cast<avms_stream*>(q); }},
  };
  for (const auto& c : cases) {
    avms_push_param q = p;
    c.change(&q);
    EXPECT_EQ(libavms_stream_push_start(&h, &q), -1) << c.what;
  }
  EXPECT_EQ(libavms_stream_push_stop(nullptr), -1);
  EXPECT_EQ(libavms_stream_push_stop(reinterpret_cast<avms_session*>(&p)), -1);
}

TEST_F(Push, MessageChannelPushToAnotherServer) {
  // Another process may take the free port before the receiver binds it: a fresh one then.
  int port = 0;
  std::unique_ptr<Receiver> receiver;
  for (int attempt = 0; attempt < 5 && !(receiver && receiver->Ready()); ++attempt) {
    port = servertest::FreePort();
    receiver = std::make_unique<Receiver>(PUSH_RECEIVER, dir_.path(), port);
  }
  ASSERT_TRUE(receiver->Ready()) << receiver->Log();
  avms_session* h = nullptr;
  auto p = Param(AVMS_PUSH_MSGCHN, "127.0.0.1", static_cast<uint16_t>(port));
  ASSERT_EQ(libavms_stream_push_start(&h, &p), 0);
  {
    std::lock_guard<std::mutex> lock(events_.m);
    events_.handle = h;
  }
  ASSERT_TRUE(WaitFor([&] { return events_.Count(AVMS_PUSH_CONNECTED) == 1; }, kConnectedWithinMs));
  ASSERT_TRUE(WaitFor([&] { return receiver->Has("publish cam admin 3"); }, 5000)) << receiver->Log();
  ASSERT_TRUE(WaitFor([&] { return receiver->Frames() > 20; }, 8000)) << receiver->Log();
  EXPECT_EQ(libavms_msg_close(h), -1);  // the handle is the push's, not a session to close

  // The receiving server pauses: the push viewer, the stream's only one, holds still (the
  // stream has no active viewer left) until the receiver resumes, and then frames flow.
  receiver->Say("pause");
  ASSERT_TRUE(ServerHooks().WaitFor([] { return ServerHooks().Count("pause cam 1") == 1; }));
  EXPECT_EQ(libavms_stream_users(stream_, 0), 0);
  EXPECT_EQ(libavms_stream_users(stream_, 1), 1);
  long paused_at = receiver->Frames();
  receiver->Say("resume");
  ASSERT_TRUE(ServerHooks().WaitFor([] { return ServerHooks().Count("pause cam 0") == 1; }));
  EXPECT_EQ(libavms_stream_users(stream_, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return receiver->Frames() > paused_at + 10; }, 8000));

  // The receiver goes and comes back on its port: loss, then a new connection.
  receiver->Stop();
  ASSERT_TRUE(WaitFor([&] { return events_.Count(AVMS_PUSH_LOST) == 1; }, 5000));
  receiver = std::make_unique<Receiver>(PUSH_RECEIVER, dir_.path(), port);
  ASSERT_TRUE(receiver->Ready()) << receiver->Log();
  ASSERT_TRUE(WaitFor([&] { return events_.Count(AVMS_PUSH_CONNECTED) == 2; }, kConnectedWithinMs));
  ASSERT_TRUE(WaitFor([&] { return receiver->Frames() > 5; }, 8000)) << receiver->Log();
  EXPECT_EQ(libavms_stream_push_stop(h), 0);
  EXPECT_EQ(libavms_stream_push_stop(h), -1);
  EXPECT_EQ(events_.Get(), (std::vector<int>{1, 0, 1}));  // failed attempts are not reported
}

TEST_F(Push, StopEndsAnAttemptThatWaitsForItsReply) {
  // A peer that takes the connection and the request (or the RTMP handshake's first
  // bytes) but never answers.
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(lfd, 4), 0);
  socklen_t len = sizeof sa;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
  struct Case {
    int mode;
    const char* host;
  } cases[] = {{AVMS_PUSH_MSGCHN, "127.0.0.1"}, {AVMS_PUSH_RTMP, "rtmp://127.0.0.1/live"}};
  for (const auto& c : cases) {
    avms_session* h = nullptr;
    auto p = Param(c.mode, c.host, ntohs(sa.sin_port));
    ASSERT_EQ(libavms_stream_push_start(&h, &p), 0);
    int cfd = accept(lfd, nullptr, nullptr);
    ASSERT_GE(cfd, 0);
    EXPECT_EQ(libavms_stream_push_stop(h), 0);
    char b[512];
    ssize_t n;
    while ((n = recv(cfd, b, sizeof b, 0)) > 0) {
    }
    EXPECT_EQ(n, 0) << "the attempt's connection is closed once stop returns (mode " << c.mode << ")";
    EXPECT_TRUE(events_.Get().empty());
    close(cfd);
  }
  close(lfd);
}

TEST_F(Push, RtmpPushToNginxIsPlayedBack) {
  if (!mediapeer::NginxRtmp::Available()) GTEST_SKIP() << "nginx with the RTMP module is missing";
  mediapeer::NginxRtmp nginx(dir_.path());
  ASSERT_TRUE(nginx.ok()) << nginx.ErrorLog();
  avms_session* h = nullptr;
  auto p = Param(AVMS_PUSH_RTMP, "rtmp://127.0.0.1/live", nginx.port());
  p.publish_name = "cam9";
  ASSERT_EQ(libavms_stream_push_start(&h, &p), 0);
  ASSERT_TRUE(WaitFor([&] { return events_.Count(AVMS_PUSH_CONNECTED) == 1; }, kConnectedWithinMs))
      << nginx.ErrorLog();
  std::string probe = rtmptest::Run("ffprobe -v error -rw_timeout 5000000 -show_entries "
                                    "stream=codec_name,width,sample_rate -of default=nw=1 " + nginx.Url("live/cam9"));
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe << nginx.ErrorLog();
  EXPECT_NE(probe.find("width=160"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  EXPECT_EQ(libavms_stream_push_stop(h), 0);

  // Nothing listens: every attempt reports its failure.
  auto q = Param(AVMS_PUSH_RTMP, "127.0.0.1", static_cast<uint16_t>(servertest::FreePort()));
  q.publish_name = "live/cam9";
  ASSERT_EQ(libavms_stream_push_start(&h, &q), 0);
  ASSERT_TRUE(WaitFor([&] { return events_.Count(AVMS_PUSH_FAILED) >= 1; }, 5000));
  EXPECT_EQ(libavms_stream_push_stop(h), 0);
  EXPECT_EQ(events_.Count(AVMS_PUSH_CONNECTED), 1u);
}

namespace {

// A push that stops itself from its own event callback: its thread finishes the push alone,
// and the library's stop must wait for that thread.
std::atomic<bool> g_self_stopped{false};
std::atomic<bool> g_self_thread_ended{false};
struct ThreadEnd {
  ~ThreadEnd() { g_self_thread_ended = true; }
};

void StopOnFailure(avms_session* push, avms_stream*, int, int event) {
  if (event != AVMS_PUSH_FAILED || g_self_stopped.load()) return;
  thread_local ThreadEnd end;  // runs when the push's own thread ends
  EXPECT_EQ(libavms_stream_push_stop(push), 0);
  g_self_stopped = true;
}

}  // namespace

TEST_F(Push, APushStoppedFromItsOwnCallbackIsJoinedByTheLibrarysStop) {
  avms_session* h = nullptr;
  auto p = Param(AVMS_PUSH_RTMP, "127.0.0.1", static_cast<uint16_t>(servertest::FreePort()));  // nothing listens
  p.event_cb = StopOnFailure;
  ASSERT_EQ(libavms_stream_push_start(&h, &p), 0);
  ASSERT_TRUE(WaitFor([] { return g_self_stopped.load(); }, 5000));
  EXPECT_EQ(libavms_stream_push_stop(h), -1);  // stopped already
  feeder_.reset();
  server_.reset();  // libavms_stop and libavms_cleanup
  EXPECT_TRUE(g_self_thread_ended.load());
}
