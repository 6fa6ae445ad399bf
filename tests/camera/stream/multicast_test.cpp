// Own-protocol multicast reception. Multicast traffic never leaves the test: the check
// runs in a child process inside a network namespace of its own, with only loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "camera/stream/pellium.h"
#include "camera/stream/wire/datahead.h"

namespace {

std::atomic<int> g_frames{0};
std::atomic<int> g_good{0};
std::string g_expect;
std::mutex g_mutex;
std::condition_variable g_cv;

void OnFrame(avmc_stream*, void*, const avmc_avframe* f) {
  g_frames++;
  if (f->size == static_cast<int>(g_expect.size()) && memcmp(f->data, g_expect.data(), g_expect.size()) == 0 &&
      f->timestamp == 40 && f->frame_kind == AVM_FRAME_KEY) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_good++;
    g_cv.notify_all();
  }
}

// Runs inside the namespace; the exit code tells the parent what happened.
int RunInNamespace() {
  if (std::system("ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo") != 0) return 3;
  libavms_init(0);
  const char* group = "239.255.42.1";
  const uint16_t port = 45678;
  avmc_stream_param p{};
  p.host = group;
  p.port = port;
  p.stream_name = "";
  p.timeout_ms = 5000;
  p.frame_cb = OnFrame;
  avmc_stream* s = nullptr;
  if (libavmc_stream_live_multicast(&s, AVMC_HANDLER_TAMH, &p) != 0) return 4;
  if (libavmc_stream_start(s) != 0) return 5;  // already running: nothing to ask for

  g_expect.resize(3000);
  for (size_t i = 0; i < g_expect.size(); ++i) g_expect[i] = static_cast<char>(i * 13);
  pellium::avm_datahead h;
  h.timestamp = 40;
  h.length = 3000;
  h.media_type = AVM_MEDIA_VIDEO;
  h.frame_kind = AVM_FRAME_KEY;
  uint8_t raw[pellium::kDataHeadSize];
  pellium::avm_datahead_encode(h, raw);
  std::string frame(reinterpret_cast<char*>(raw), sizeof raw);
  frame += g_expect;

  int tx = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, group, &to.sin_addr);
  auto send_part = [&](size_t off, size_t n) {
    sendto(tx, frame.data() + off, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  for (int round = 0; round < 20 && g_good.load() == 0; ++round) {
    send_part(0, 100);  // an incomplete frame, dropped by the next start
    sendto(tx, "noise", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    send_part(0, 1460);
    send_part(1460, 1460);
    send_part(2920, 96);
    // A datagram sent before the group membership took hold is lost: send again unless
    // the frame arrived meanwhile.
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait_for(lock, std::chrono::milliseconds(100), [] { return g_good.load() > 0; });
  }
  close(tx);
  libavmc_stream_stop(s);
  if (g_good.load() == 0) return 6;
  return g_frames.load() == g_good.load() ? 0 : 7;
}

}  // namespace

TEST(Multicast, FrameSplitOverDatagramsIsDeliveredOnceComplete) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(2);
    _exit(RunInNamespace());
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no permission to make a network namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3 no multicast route, 4 open, 5 start, 6 no frame, 7 a broken frame";
}
