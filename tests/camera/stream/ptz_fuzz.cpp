// Fuzz target for the PTZ command server: what a peer sends it. The first byte picks the
// way: odd, the rest is one datagram; even, the rest is a TCP connection's bytes, after which
// the peer closes. Every command handed on must fit the server's bounds, and the server
// echoes it, so the target knows when the input has been handled.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "camera/stream/pellium.h"
#include "camera/stream/runtime/tunables.h"

namespace {

uint16_t g_port = 0;

void OnCommand(avmc_ptzconn* conn, const sockaddr_in* addr, const uint8_t* bytes, int len, void*) {
  const size_t most = conn != nullptr ? pellium::tun::kPtzCommandBytes : pellium::tun::kPtzDatagramBytes;
  if (len <= 0 || static_cast<size_t>(len) > most || bytes == nullptr) std::abort();
  if (conn != nullptr && bytes[len - 1] != 0xFF) std::abort();
  libavmc_netptzcmdserver_send(conn, addr, bytes, len);
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

bool Setup() {
  // A port free for TCP; the server binds UDP on the same number.
  for (int attempt = 0; attempt < 20 && g_port == 0; ++attempt) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = Loopback(0);
    socklen_t len = sizeof sa;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
      close(fd);
      if (libavmc_netptzcmdserver_start(nullptr, ntohs(sa.sin_port), OnCommand, nullptr) == 0) g_port = ntohs(sa.sin_port);
    } else {
      close(fd);
    }
  }
  if (g_port == 0) std::abort();
  return true;
}

void OverTcp(const uint8_t* data, size_t size) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = Loopback(g_port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) std::abort();
  for (size_t off = 0; off < size;) {
    const ssize_t n = send(fd, data + off, size - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  // The echoes, then the end the server makes once it has read the close.
  char sink[4096];
  while (recv(fd, sink, sizeof sink, 0) > 0) {
  }
  close(fd);
}

void OverUdp(const uint8_t* data, size_t size) {
  if (size == 0) return;  // an empty datagram is no command and gets no echo
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in self = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self);
  sockaddr_in sa = Loopback(g_port);
  if (sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == static_cast<ssize_t>(size)) {
    uint8_t echo[65536];
    const ssize_t n = recv(fd, echo, sizeof echo, 0);
    if (n <= 0 || static_cast<size_t>(n) > pellium::tun::kPtzDatagramBytes) std::abort();
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size == 0 || size > 60000) return 0;
  if (data[0] % 2 == 1) {
    OverUdp(data + 1, size - 1);
  } else {
    OverTcp(data + 1, size - 1);
  }
  return 0;
}
