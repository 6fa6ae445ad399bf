// The stream server under floods of slow connections that never complete a request: viewers
// on every protocol (own, RTSP, RTMP) are served while 1,000 such connections hold one port,
// whether they come from another address or from the viewers' own, and while more
// connections than the server has seats arrive on all three ports. Runs only inside a
// network namespace of its own (scripts/netns-test), with the descriptor limit raised.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/pellium.h"
#include "camera/stream/runtime/tunables.h"
#include "testing/liveserver/LiveServer.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"

namespace {

constexpr const char* kViewerAddress = "127.0.0.1";
constexpr const char* kOtherAddress = "127.0.0.9";
constexpr int kFloodPerPort = 1000;
constexpr int kRounds = 4;

// Connections that each send one byte of a request, then one more every two seconds, and
// never a whole request; a connection the server closes stays closed.
class SlowFlood {
 public:
  SlowFlood(int port, const char* from, int count, char first) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    for (int i = 0; i < count; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) break;
      if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
          (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        close(fd);
        break;
      }
      fds_.push_back(fd);
    }
    // Each sends its first byte once its connection is made (a short wait per socket).
    for (int fd : fds_) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 2000) == 1 && (p.revents & POLLOUT)) (void)!send(fd, &first, 1, MSG_NOSIGNAL);
    }
    trickle_ = std::thread([this, first] {
      std::unique_lock<std::mutex> lock(mu_);
      // Bounded: at most a few minutes of trickling, whatever the test does.
      for (int turn = 0; turn < 150 && !stop_; ++turn) {
        if (cv_.wait_for(lock, std::chrono::seconds(2), [this] { return stop_; })) break;
        for (int fd : fds_) {
          if (fd >= 0) (void)!send(fd, &first, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
    });
  }
  ~SlowFlood() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    trickle_.join();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  size_t size() const { return fds_.size(); }

  // Waits (up to 30 s) until the server has taken the flood in and shed what it does not
  // keep: until at most `remain` of the connections are still open.
  bool Settled(size_t remain) {
    std::lock_guard<std::mutex> lock(mu_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::vector<pollfd> open;
      for (int fd : fds_) {
        if (fd >= 0) open.push_back({fd, POLLIN, 0});
      }
      if (open.size() <= remain) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (poll(open.data(), open.size(), 200) <= 0) continue;
      for (const pollfd& p : open) {
        if (p.revents == 0) continue;
        char c;
        if (recv(p.fd, &c, 1, MSG_DONTWAIT) > 0) continue;  // the server said something: still open
        for (int& fd : fds_) {
          if (fd == p.fd) {
            close(fd);
            fd = -1;
          }
        }
      }
    }
  }

 private:
  std::vector<int> fds_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread trickle_;
};

struct Sink {
  std::mutex m;
  std::condition_variable cv;
  int video = 0;
};

void OnFrame(avmc_stream*, void* user, const avmc_avframe* f) {
  auto* s = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(s->m);
  if (f->media_type == AVM_MEDIA_VIDEO) ++s->video;
  s->cv.notify_all();
}

int OnEvent(avmc_stream*, int, void*) { return 0; }  // no reconnect

// A viewer: opens the live stream with the protocol's client and is served once video frames
// arrive.
bool Probe(int handler, int port) {
  Sink sink;
  avmc_stream_param p{};
  p.host = kViewerAddress;
  p.port = static_cast<uint16_t>(port);
  p.stream_name = "live/cam";
  p.user = "admin";
  p.password = "secret";
  p.devid = "viewer";
  p.timeout_ms = 5000;
  p.frame_cb = OnFrame;
  p.event_cb = OnEvent;
  p.user_value = &sink;
  avmc_stream* s = nullptr;
  if (libavmc_stream_live_single(&s, handler, &p) != 0) return false;
  bool served = libavmc_stream_start(s) == 0;
  if (served) {
    std::unique_lock<std::mutex> lock(sink.m);
    served = sink.cv.wait_for(lock, std::chrono::seconds(15), [&] { return sink.video >= 3; });
  }
  libavmc_stream_stop(s);
  return served;
}

class ServerFlood : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("SENTRELLA_NETNS") == nullptr) return;
    dir_ = new testing_support::TempDir;
    const std::string clip = dir_->file("cam.ts");
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
                            "-t 4 -c:v libx264 -preset ultrafast -tune zerolatency -g 25 -pix_fmt yuv420p " +
                            clip + " >" + dir_->file("ffmpeg.log") + " 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    getrlimit(RLIMIT_NOFILE, &rl);
    enough_descriptors_ = rl.rlim_cur >= 16384;
    liveserver::Config c;
    c.rtsp = rtsp_ = mediapeer::FreePort();
    c.rtmp = rtmp_ = mediapeer::FreePort();
    c.msg = msg_ = mediapeer::FreePort();
    if (!liveserver::Start(c)) return;
    feeder_ = new liveserver::Feeder("live/cam", clip);
    started_ = feeder_->ok();
  }
  static void TearDownTestSuite() {
    delete feeder_;
    feeder_ = nullptr;
    if (started_) liveserver::Stop();
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (std::getenv("SENTRELLA_NETNS") == nullptr) GTEST_SKIP() << "SKIPPED: flood tests run in a network namespace";
    ASSERT_TRUE(started_);
    ASSERT_TRUE(enough_descriptors_) << "the descriptor limit was not raised";
  }

  // Every viewer probe of kRounds rounds on the three protocols; the ones not served listed.
  std::string UnservedProbes() {
    const std::pair<int, int> viewers[] = {{AVMC_HANDLER_TAMH, msg_}, {AVMC_HANDLER_RTSP, rtsp_}, {AVMC_HANDLER_RTMP, rtmp_}};
    const char* names[] = {"own", "rtsp", "rtmp"};
    std::string unserved;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::future<bool>> probes;
      for (const auto& v : viewers) probes.push_back(std::async(std::launch::async, Probe, v.first, v.second));
      for (size_t i = 0; i < probes.size(); ++i) {
        if (!probes[i].get()) unserved += std::string(names[i]) + " in round " + std::to_string(round) + "; ";
      }
    }
    return unserved;
  }

  static testing_support::TempDir* dir_;
  static liveserver::Feeder* feeder_;
  static bool started_, enough_descriptors_;
  static int rtsp_, rtmp_, msg_;
};

testing_support::TempDir* ServerFlood::dir_ = nullptr;
liveserver::Feeder* ServerFlood::feeder_ = nullptr;
bool ServerFlood::started_ = false;
bool ServerFlood::enough_descriptors_ = false;
int ServerFlood::rtsp_ = 0, ServerFlood::rtmp_ = 0, ServerFlood::msg_ = 0;

TEST_F(ServerFlood, EveryViewerIsServedWhileSlowConnectionsHoldAPort) {
  ASSERT_EQ(UnservedProbes(), "") << "without a flood";
  struct Port {
    const char* name;
    int port;
    char first;  // the first byte of a request of that port
  } ports[] = {{"rtsp", rtsp_, 'O'}, {"rtmp", rtmp_, '\x03'}, {"message", msg_, '\x02'}};
  for (const Port& port : ports) {
    for (const char* from : {kOtherAddress, kViewerAddress}) {
      SCOPED_TRACE(std::string(port.name) + " port flooded from " + from);
      SlowFlood flood(port.port, from, kFloodPerPort, port.first);
      ASSERT_EQ(flood.size(), static_cast<size_t>(kFloodPerPort));
      // The flood sheds itself down to its address's share of unchecked sessions.
      ASSERT_TRUE(flood.Settled(pellium::tun::kMaxUncheckedPerAddress));
      EXPECT_EQ(UnservedProbes(), "");
    }
  }
}

TEST_F(ServerFlood, EveryViewerIsServedWhenMoreConnectionsComeThanTheServerHasSeats) {
  const int per_port = pellium::tun::kMaxSessions / 3 + 100;  // on three ports, above the seats
  std::vector<std::unique_ptr<SlowFlood>> floods;
  for (const char* from : {kOtherAddress, kViewerAddress}) {
    floods.push_back(std::make_unique<SlowFlood>(rtsp_, from, per_port / 2, 'O'));
    floods.push_back(std::make_unique<SlowFlood>(rtmp_, from, per_port / 2, '\x03'));
    floods.push_back(std::make_unique<SlowFlood>(msg_, from, per_port / 2, '\x02'));
  }
  size_t total = 0;
  for (auto& f : floods) total += f->size();
  ASSERT_GT(total, static_cast<size_t>(pellium::tun::kMaxSessions));
  // Each address keeps its share of unchecked sessions over its three floods.
  for (auto& f : floods) ASSERT_TRUE(f->Settled(pellium::tun::kMaxUncheckedPerAddress));
  EXPECT_EQ(UnservedProbes(), "");
}

}  // namespace
