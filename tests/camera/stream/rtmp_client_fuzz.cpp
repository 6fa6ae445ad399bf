// Fuzz target for the RTMP client: what a server sends a player after the handshake. A
// loopback server answers the handshake as a plain server does, then writes the input as its
// chunk stream (command answers, status, metadata, audio and video) and closes its sending
// side. The client connects, plays and, once playing, receives until the bytes end; every
// frame it hands on must be whole, and video must come in Annex B form.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/stream/pellium.h"

namespace {

constexpr size_t kSigSize = 1536;  // C1, S1, S2 and C2 are this long; C0 and S0 one byte

int g_listen = -1;
uint16_t g_port = 0;

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_ended = false;

bool Setup() {
  g_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (g_listen < 0 || bind(g_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(g_listen, 4) != 0 || getsockname(g_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    std::abort();
  }
  g_port = ntohs(sa.sin_port);
  return true;
}

bool ReadAll(int fd, uint8_t* out, size_t n) {
  for (size_t off = 0; off < n;) {
    const ssize_t got = recv(fd, out + off, n - off, 0);
    if (got <= 0) return false;
    off += static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
  for (size_t off = 0; off < n;) {
    const ssize_t sent = send(fd, data + off, n - off, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    off += static_cast<size_t>(sent);
  }
  return true;
}

// One connection of the server: handshake, the input, then whatever the client still
// sends is read and dropped until it closes.
void Serve(const uint8_t* data, size_t size) {
  // The client always connects; a client that never does is a fault, not a wait.
  pollfd pfd{g_listen, POLLIN, 0};
  if (poll(&pfd, 1, 60000) != 1) {
    std::fprintf(stderr, "the client never connected\n");
    std::abort();
  }
  const int fd = accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) std::abort();
  std::vector<uint8_t> c0c1(1 + kSigSize);
  if (ReadAll(fd, c0c1.data(), c0c1.size())) {
    std::vector<uint8_t> reply(1 + 2 * kSigSize, 0);
    reply[0] = 3;                                           // S0: plain RTMP
    std::memcpy(reply.data() + 1 + kSigSize, c0c1.data() + 1, kSigSize);  // S2 echoes C1
    if (WriteAll(fd, reply.data(), reply.size())) WriteAll(fd, data, size);
  }
  shutdown(fd, SHUT_WR);
  uint8_t sink[4096];
  while (recv(fd, sink, sizeof sink, 0) > 0) {
  }
  close(fd);
}

void OnFrame(avmc_stream*, void*, const avmc_avframe* f) {
  if (f == nullptr || f->size <= 0 || f->data == nullptr) std::abort();
  if (f->media_type == AVM_MEDIA_VIDEO) {
    const bool startCode = (f->size >= 3 && f->data[0] == 0 && f->data[1] == 0 && f->data[2] == 1) ||
                           (f->size >= 4 && f->data[0] == 0 && f->data[1] == 0 && f->data[2] == 0 && f->data[3] == 1);
    if (!startCode) std::abort();
  }
}

int OnEvent(avmc_stream*, int event, void*) {
  if (event == AVMC_EVENT_ENDED) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ended = true;
    g_changed.notify_all();
  }
  return 0;  // a lost stream is not connected again
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size > 1000000) return 0;
  std::thread server(Serve, data, size);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ended = false;
  }
  avmc_stream_param p{};
  p.host = "127.0.0.1";
  p.port = g_port;
  p.stream_name = "live/cam";
  p.event_cb = OnEvent;
  p.frame_cb = OnFrame;
  avmc_stream* s = nullptr;
  if (libavmc_stream_live_single(&s, AVMC_HANDLER_RTMP, &p) == 0) {
    const int n = libavmc_stream_stream_nb(s);
    for (int i = 0; i < n; ++i) {
      avmc_strminfo info{};
      if (libavmc_stream_getstrminfo(s, i, &info) == 0 && info.extradata_size > 0 && info.extradata == nullptr) {
        std::abort();
      }
    }
    if (libavmc_stream_start(s) == 0) {
      std::unique_lock<std::mutex> lock(g_mutex);
      g_changed.wait(lock, [] { return g_ended; });
    }
    libavmc_stream_stop(s);
  }
  server.join();
  return 0;
}
