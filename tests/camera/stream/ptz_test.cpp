// The PTZ command server over loopback TCP and UDP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "testing/mediapeer/MediaPeer.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"
#include "camera/stream/ptz/ptzserver.h"

namespace {

using mediapeer::FreePort;

using Bytes = std::vector<uint8_t>;

struct Seen {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Bytes> tcp, udp;
  bool echo = true;
};

void OnCommand(avmc_ptzconn* conn, const sockaddr_in* addr, const uint8_t* bytes, int len, void* user) {
  auto* s = static_cast<Seen*>(user);
  Bytes cmd(bytes, bytes + len);
  if (s->echo) {
    Bytes answer = {'o', 'k'};
    answer.insert(answer.end(), cmd.begin(), cmd.end());
    EXPECT_EQ(libavmc_netptzcmdserver_send(conn, addr, answer.data(), static_cast<int>(answer.size())),
              static_cast<int>(answer.size()));
  }
  std::lock_guard<std::mutex> lock(s->mutex);
  (conn != nullptr ? s->tcp : s->udp).push_back(cmd);
  EXPECT_EQ(conn == nullptr, addr != nullptr);
  s->cv.notify_all();
}

int Connect(uint16_t port, int type = SOCK_STREAM) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

void Write(int fd, const Bytes& b) { ASSERT_EQ(send(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size())); }

// What arrives within a second: at most n bytes.
Bytes Read(int fd, size_t n) {
  Bytes out;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) break;
    uint8_t buf[512];
    ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

Bytes Ok(Bytes cmd) {
  cmd.insert(cmd.begin(), {'o', 'k'});
  return cmd;
}

class PtzServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server takes one number for both TCP and UDP, and a number free for TCP may be held
    // for UDP by another program (or taken by one meanwhile): a few free numbers are tried.
    int rc = AVM_ERR_SOCKET;
    for (int i = 0; i < 10 && rc == AVM_ERR_SOCKET; ++i) {
      port_ = FreePort();
      rc = libavmc_netptzcmdserver_start(nullptr, port_, OnCommand, &seen_);
    }
    ASSERT_EQ(rc, 0);
  }
  void TearDown() override { EXPECT_EQ(libavmc_netptzcmdserver_stop(), 0); }
  bool WaitCommands(size_t tcp, size_t udp) {
    std::unique_lock<std::mutex> lock(seen_.mutex);
    return seen_.cv.wait_for(lock, std::chrono::seconds(3),
                             [&] { return seen_.tcp.size() >= tcp && seen_.udp.size() >= udp; });
  }
  uint16_t port_ = 0;
  Seen seen_;
};

}  // namespace

TEST_F(PtzServer, CutsTcpBytesIntoCommandsEndingWithFF) {
  int fd = Connect(port_);
  const Bytes zoom = {0x81, 0x01, 0x04, 0x07, 0x02, 0xFF};
  Write(fd, zoom);
  ASSERT_TRUE(WaitCommands(1, 0));
  EXPECT_EQ(Read(fd, 8), Ok(zoom));

  Bytes two = zoom;
  two.insert(two.end(), {0x81, 0x01, 0x06, 0x01, 0xFF});
  Write(fd, two);
  ASSERT_TRUE(WaitCommands(3, 0));

  // 70 bytes without an end: the first 64 are dropped, the last 6 begin the next command.
  Bytes overlong(70);
  for (size_t i = 0; i < overlong.size(); ++i) overlong[i] = static_cast<uint8_t>(i);
  Write(fd, overlong);
  Write(fd, {0x81, 0xFF});
  ASSERT_TRUE(WaitCommands(4, 0));
  std::lock_guard<std::mutex> lock(seen_.mutex);
  EXPECT_EQ(seen_.tcp[1], Bytes(zoom));
  EXPECT_EQ(seen_.tcp[2], Bytes({0x81, 0x01, 0x06, 0x01, 0xFF}));
  EXPECT_EQ(seen_.tcp[3], Bytes({64, 65, 66, 67, 68, 69, 0x81, 0xFF}));
  close(fd);
}

TEST_F(PtzServer, UdpDatagramsAreCutTo256BytesAndAnsweredToTheSender) {
  int fd = Connect(port_, SOCK_DGRAM);
  Bytes big(300);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  Write(fd, big);
  ASSERT_TRUE(WaitCommands(0, 1));
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    EXPECT_EQ(seen_.udp[0], Bytes(big.begin(), big.begin() + 256));
  }
  EXPECT_EQ(Read(fd, 258), Ok(Bytes(big.begin(), big.begin() + 256)));
  close(fd);
}

TEST_F(PtzServer, RefusesBadArgumentsASecondServerAndGoneConnections) {
  EXPECT_EQ(libavmc_netptzcmdserver_start(nullptr, FreePort(), OnCommand, &seen_), AVM_FAIL);
  const uint8_t b[] = {0xFF};
  EXPECT_EQ(libavmc_netptzcmdserver_send(nullptr, nullptr, b, 1), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netptzcmdserver_send(reinterpret_cast<avmc_ptzconn*>(&seen_), nullptr, b, 1), AVM_ERR_HANDLE);

  // A connection kept from a callback is refused once its peer has gone.
  static avmc_ptzconn* kept;
  EXPECT_EQ(libavmc_netptzcmdserver_stop(), 0);
  ASSERT_EQ(libavmc_netptzcmdserver_start(
                nullptr, port_, [](avmc_ptzconn* c, const sockaddr_in*, const uint8_t*, int, void* user) {
                  kept = c;
                  auto* s = static_cast<Seen*>(user);
                  std::lock_guard<std::mutex> lock(s->mutex);
                  s->tcp.emplace_back();
                  s->cv.notify_all();
                }, &seen_),
            0);
  int fd = Connect(port_);
  Write(fd, {0xFF});
  ASSERT_TRUE(WaitCommands(1, 0));
  EXPECT_EQ(libavmc_netptzcmdserver_send(kept, nullptr, b, 1), 1);
  close(fd);
  pellium::avm_ptz_await_connection_count(0, 3000);
  EXPECT_EQ(libavmc_netptzcmdserver_send(kept, nullptr, b, 1), AVM_ERR_HANDLE);

  EXPECT_EQ(libavmc_netptzcmdserver_start(nullptr, 0, OnCommand, &seen_), AVM_ERR_ARG);
}

TEST_F(PtzServer, TheConnectionBeyondTheLimitIsClosedAtOnce) {
  const int limit = pellium::tun::kPtzMaxConnections;
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rlim_t need = 2 * limit + 64;
  if (rl.rlim_cur < need) {
    rl.rlim_cur = std::min(need, rl.rlim_max);
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  if (rl.rlim_cur < need) GTEST_SKIP() << "needs " << need << " open files";
  seen_.echo = false;
  std::vector<int> fds;
  for (int i = 0; i < limit; ++i) {
    fds.push_back(Connect(port_));
    // One at a time: the listener's backlog is small.
    pellium::avm_ptz_await_connection_count(i + 1, 3000);
    ASSERT_EQ(pellium::avm_ptz_connection_count(), i + 1);
  }
  int extra = Connect(port_);
  uint8_t byte;
  pollfd p{extra, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  EXPECT_EQ(recv(extra, &byte, 1, 0), 0);  // closed by the server
  EXPECT_EQ(pellium::avm_ptz_connection_count(), limit);
  // The listed ones still work.
  Write(fds.back(), {0x01, 0xFF});
  ASSERT_TRUE(WaitCommands(1, 0));
  close(extra);
  for (int fd : fds) close(fd);
}
