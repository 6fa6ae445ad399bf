/*
 * Wraps IPv4 sockets in calls with bounded waits: exact receive, full send, TCP connect, and
 * multicast set-up. Transfers and connects are built on WaitFor, which polls in short steps so
 * that budgets and run flags are looked at often. The transfer calls use two limits: a budget that
 * any progress restores, and a hard limit on the whole call from HardLimit, so a peer that
 * trickles bytes cannot hold a thread without end.
 */
#include "camera/stream/runtime/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"

namespace pellium {
namespace {

int WaitFor(int fd, short events, int ms) {
  if (fd < 0) return -1;
  pollfd p{fd, events, 0};
  for (;;) {
    // A negative time would make poll wait without limit, so it is turned into an immediate check.
    int rc = poll(&p, 1, ms < 0 ? 0 : ms);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return -1;
    if (rc == 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    return 1;  // ready, or an error/hang-up the next call reports
  }
}

int HardLimit(int budget_ms) {
  // Computed in 64 bits so that a large budget cannot overflow before it is capped at kMaxCallMs.
  int64_t limit = static_cast<int64_t>(budget_ms) * tun::kMaxBudgetsPerCall;
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(limit, budget_ms), tun::kMaxCallMs));
}

}  // namespace

// Returns the first IPv4 address in network byte order. Numeric addresses are answered without a
// name lookup, which can block.
in_addr_t avm_resolve_host(const char* host) {
  if (host == nullptr || *host == '\0') return INADDR_NONE;
  in_addr a{};
  if (inet_pton(AF_INET, host, &a) == 1) return a.s_addr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) return INADDR_NONE;
  in_addr_t addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(res);
  return addr;
}

int avm_wait_readable(int fd, int ms) { return WaitFor(fd, POLLIN, ms); }
int avm_wait_writable(int fd, int ms) { return WaitFor(fd, POLLOUT, ms); }

void avm_set_nonblocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return;
  fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Returns the number of bytes read, which is less than n when time ran out, so callers must
// compare it with n. A peer that closes gives -1 even after part of the data has arrived; other
// socket errors give -errno.
int avm_recv_exact(int fd, void* buf, size_t n, int budget_ms) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t got = 0;
  int left = budget_ms;
  uint32_t start = avm_real_tick();
  const uint32_t hard = static_cast<uint32_t>(HardLimit(budget_ms));
  while (got < n) {
    if (left <= 0 || avm_real_since(start) >= hard) break;
    int step = std::min(left, tun::kRecvStepMs);
    int ready = WaitFor(fd, POLLIN, step);
    if (ready < 0) return -1;
    if (ready == 0) {
      left -= step;
      continue;
    }
    // MSG_DONTWAIT keeps a blocking socket from stalling here if the data poll announced is gone.
    ssize_t r = recv(fd, p + got, n - got, MSG_DONTWAIT);
    if (r > 0) {
      got += static_cast<size_t>(r);
      left = budget_ms;  // progress restores the budget
      continue;
    }
    if (r == 0) return -1;  // the peer closed
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
    return -errno;
  }
  return static_cast<int>(got);
}

// Like avm_recv_exact, returns a count below n when time runs out; part of the data has then
// already gone out, so resending the whole buffer would duplicate it.
int avm_send_all(int fd, const void* buf, size_t n, int budget_ms) {
  auto* p = static_cast<const uint8_t*>(buf);
  size_t sent = 0;
  int left = budget_ms;
  int zero_sends = 0;
  uint32_t start = avm_real_tick();
  const uint32_t hard = static_cast<uint32_t>(HardLimit(budget_ms));
  while (sent < n) {
    if (left <= 0 || avm_real_since(start) >= hard) break;
    size_t piece = std::min<size_t>(n - sent, tun::kSendPieceBytes);
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
    // end the process.
    ssize_t r = send(fd, p + sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
    // Charged before the result is known; a send that makes progress restores the full budget
    // below.
    left -= tun::kSendStepMs;
    if (r > 0) {
      sent += static_cast<size_t>(r);
      left = budget_ms;
      zero_sends = 0;
      continue;
    }
    if (r == 0) {
      if (++zero_sends >= tun::kZeroSendLimit) return -1;
      if (WaitFor(fd, POLLOUT, tun::kSendStepMs) < 0) return -1;
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      if (WaitFor(fd, POLLOUT, tun::kSendStepMs) < 0) return -1;
      continue;
    }
    return -errno;
  }
  return static_cast<int>(sent);
}

int avm_udp_socket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

int avm_multicast_join(const char* iface, int fd, const char* group) {
  ip_mreq m{};
  if (inet_pton(AF_INET, group, &m.imr_multiaddr) != 1) return -1;
  m.imr_interface.s_addr = iface != nullptr ? inet_addr(iface) : htonl(INADDR_ANY);
  return setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0 ? 0 : -1;
}

int avm_multicast_leave(int fd, const char* group) {
  ip_mreq m{};
  if (inet_pton(AF_INET, group, &m.imr_multiaddr) != 1) return -1;
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  return setsockopt(fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof m) == 0 ? 0 : -1;
}

// Port 0 gives a plain UDP socket, neither bound nor joined to the group. Otherwise failures are
// told apart: -1 for the socket, -2 for bind, -3 for the join.
int avm_multicast_socket(const char* iface, uint16_t port, const char* group, int ttl) {
  int fd = avm_udp_socket();
  if (fd < 0 || port == 0) return fd;
  int one = 1;
  // Must precede bind to let several sockets share the group's port.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Bound to every interface: on Linux a socket bound to a unicast address receives no
  // group traffic; the interface goes into the membership instead.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -2;
  }
  if (avm_multicast_join(iface, fd, group) != 0) {
    close(fd);
    return -3;
  }
  if (iface != nullptr) {
    in_addr ifa{};
    ifa.s_addr = inet_addr(iface);
    // The membership governs what is received; this option picks the interface for what is sent.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof ifa);
  }
  if (ttl > 0) {
    // The cap matters because the option is passed as one byte: 300 becomes 255, where a bare cast
    // would give 44. A ttl of 0 or less keeps the system default.
    unsigned char t = static_cast<unsigned char>(std::min(ttl, 255));
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &t, sizeof t);
  }
  return fd;
}

// Ends blocked reads and writes in other threads but keeps the descriptor open, so its number
// cannot be reused while they still hold it.
void avm_shutdown_socket(int fd) {
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

int avm_close_socket(int fd) {
  if (fd < 0) return 0;
  if (shutdown(fd, SHUT_RDWR) != 0 && errno != ENOTCONN) {
    avm_set_nonblocking(fd, true);
    char drop[256];
    // Bounded, so a peer that keeps sending cannot delay the close: at most 20 reads of 256 bytes,
    // 5120 in all.
    for (int i = 0; i < 20; ++i) {
      if (recv(fd, drop, sizeof drop, MSG_DONTWAIT) <= 0) break;
      avm_console("tcp socket close recv");
    }
    shutdown(fd, SHUT_RDWR);
  }
  close(fd);
  return 0;
}

// The timeout covers the connection attempt only; the name lookup happens before it. A null run
// means the attempt cannot be cancelled. On success the socket is returned in blocking mode.
int avm_tcp_connect(const char* host, uint16_t port, int timeout_ms, const std::atomic<int>* run) {
  in_addr_t addr = avm_resolve_host(host);
  if (addr == INADDR_NONE) return AVM_ERR_ARG;
  if (run != nullptr && run->load() == 0) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return AVM_ERR_SOCKET;
  if (timeout_ms <= 0) {
    close(fd);
    return -1;
  }
  avm_set_nonblocking(fd, true);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = addr;
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (rc != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  if (rc != 0) {
    int left = timeout_ms;
    int ready = 0;
    while (left > 0) {
      if (run != nullptr && run->load() == 0) break;
      // Steps are kept short so that a cleared run flag ends the wait soon.
      int step = std::min({left, tun::kConnectStepMs, 200});
      ready = WaitFor(fd, POLLOUT, step);
      if (ready != 0) break;
      // If kConnectStepMs is 200 or more, a timeout of 500 is waited as 200, 200 and 100.
      left -= step;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connection also becomes writable, so SO_ERROR decides whether it really succeeded.
    // A timeout or a cleared run flag leaves ready at 0 and ends here too.
    if (ready <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close(fd);
      return -1;
    }
  }
  avm_set_nonblocking(fd, false);
  return fd;
}

}  // namespace pellium
