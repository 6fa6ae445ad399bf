#include "camera/stream/ptz/ptzserver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"

using namespace pellium;

struct avmc_ptzconn {
  uint32_t magic = kMagicPtzConn;
  int fd = -1;
  uint8_t command[tun::kPtzCommandBytes] = {};
  size_t fill = 0;
  avmc_ptzconn* next = nullptr;
};

namespace {

struct Server {
  std::mutex mutex;  // guards the list, the count and the sockets' lifetime against send
  avmc_ptzconn* head = nullptr;
  int count = 0;
  std::condition_variable countChanged;  // with mutex
  int listener = -1;
  int udp = -1;
  int wake = -1;  // an event that ends the thread's poll at once on stop
  avmc_ptzcmd_cb cb = nullptr;
  void* user = nullptr;
  std::atomic<int> run{0};
  std::thread thread;
};

Server& PtzServer() {
  static auto* s = new Server;
  return *s;
}

void SetTimeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int BoundSocket(int type, uint16_t port) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Drop(Server& s, avmc_ptzconn* c) {
  std::lock_guard<std::mutex> lock(s.mutex);
  for (avmc_ptzconn** p = &s.head; *p != nullptr; p = &(*p)->next) {
    if (*p == c) {
      *p = c->next;
      --s.count;
      s.countChanged.notify_all();
      break;
    }
  }
  avm_close_socket(c->fd);
  c->magic = 0;
  delete c;
}

// Reads what is there and hands on every command completed; false when the peer closed
// or the read failed.
bool ReadCommands(Server& s, avmc_ptzconn* c) {
  uint8_t bytes[256];
  ssize_t n = recv(c->fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  for (ssize_t i = 0; i < n; ++i) {
    c->command[c->fill] = bytes[i];
    if (bytes[i] == 0xFF) {
      s.cb(c, nullptr, c->command, static_cast<int>(c->fill + 1), s.user);
      c->fill = 0;
    } else if (++c->fill == tun::kPtzCommandBytes) {
      c->fill = 0;  // no end byte within a command's room: the bytes are dropped
    }
  }
  return true;
}

void Accept(Server& s, int listed) {
  int fd = accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (listed >= tun::kPtzMaxConnections) {
    avm_close_socket(fd);
    return;
  }
  auto* c = new (std::nothrow) avmc_ptzconn;
  if (c == nullptr) {
    avm_close_socket(fd);
    return;
  }
  avm_set_nonblocking(fd, false);
  SetTimeouts(fd, tun::kPtzConnTimeoutMs);
  c->fd = fd;
  std::lock_guard<std::mutex> lock(s.mutex);
  c->next = s.head;
  s.head = c;
  ++s.count;
  s.countChanged.notify_all();
}

void ReceiveDatagram(Server& s) {
  uint8_t bytes[tun::kPtzDatagramBytes];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = recvfrom(s.udp, bytes, sizeof bytes, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
  if (n <= 0) return;  // a longer datagram arrives cut to the buffer
  s.cb(nullptr, &from, bytes, static_cast<int>(n), s.user);
}

void ServerThread() {
  Server& s = PtzServer();
  std::vector<pollfd> fds;
  std::vector<avmc_ptzconn*> conns;
  while (s.run.load()) {
    fds.clear();
    conns.clear();
    fds.push_back({s.wake, POLLIN, 0});
    fds.push_back({s.listener, POLLIN, 0});
    fds.push_back({s.udp, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      for (avmc_ptzconn* c = s.head; c != nullptr; c = c->next) {
        fds.push_back({c->fd, POLLIN, 0});
        conns.push_back(c);
      }
    }
    int rc = poll(fds.data(), fds.size(), tun::kPtzPollMs);
    if (rc <= 0) continue;
    if (fds[0].revents != 0) continue;  // stop
    for (size_t i = 0; i < conns.size(); ++i) {
      if (fds[i + 3].revents != 0 && !ReadCommands(s, conns[i])) Drop(s, conns[i]);
    }
    if (fds[1].revents & POLLIN) Accept(s, static_cast<int>(conns.size()));
    if (fds[2].revents & POLLIN) ReceiveDatagram(s);
  }
}

void CloseAll(Server& s) {
  std::lock_guard<std::mutex> lock(s.mutex);
  for (int* fd : {&s.listener, &s.udp, &s.wake}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  while (s.head != nullptr) {
    avmc_ptzconn* c = s.head;
    s.head = c->next;
    avm_close_socket(c->fd);
    c->magic = 0;
    delete c;
  }
  s.count = 0;
  s.countChanged.notify_all();
}

}  // namespace

namespace pellium {

int avm_ptz_connection_count() {
  std::lock_guard<std::mutex> lock(PtzServer().mutex);
  return PtzServer().count;
}

bool avm_ptz_await_connection_count(int count, int ms) {
  Server& s = PtzServer();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.countChanged.wait_for(lock, std::chrono::milliseconds(ms), [&s, count] { return s.count == count; });
}

}  // namespace pellium

extern "C" {

PELLIUM_API int libavmc_netptzcmdserver_start(const char* /*unused*/, uint16_t port, avmc_ptzcmd_cb cb, void* user) {
  if (port == 0 || cb == nullptr) return AVM_ERR_ARG;
  Server& s = PtzServer();
  if (s.thread.joinable()) return AVM_FAIL;  // one server per process
  s.listener = BoundSocket(SOCK_STREAM, port);
  if (s.listener < 0 || listen(s.listener, tun::kPtzBacklog) != 0) {
    CloseAll(s);
    return AVM_ERR_SOCKET;
  }
  avm_set_nonblocking(s.listener, true);
  SetTimeouts(s.listener, tun::kPtzListenerTimeoutMs);
  s.udp = BoundSocket(SOCK_DGRAM, port);
  s.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.udp < 0 || s.wake < 0) {
    CloseAll(s);
    return AVM_ERR_SOCKET;
  }
  s.cb = cb;
  s.user = user;
  s.run.store(1);
  try {
    s.thread = std::thread(ServerThread);
  } catch (...) {
    s.run.store(0);
    CloseAll(s);
    return AVM_ERR_NOMEM;
  }
  return 0;
}

PELLIUM_API int libavmc_netptzcmdserver_send(avmc_ptzconn* conn, const struct sockaddr_in* addr,
                                             const uint8_t* bytes, int len) {
  if (bytes == nullptr || len <= 0) return AVM_ERR_ARG;
  Server& s = PtzServer();
  std::lock_guard<std::mutex> lock(s.mutex);
  ssize_t n;
  if (conn != nullptr) {
    // Only a connection still listed is written to: a dropped one is already freed.
    avmc_ptzconn* c = s.head;
    while (c != nullptr && c != conn) c = c->next;
    if (c == nullptr) return AVM_ERR_HANDLE;
    n = send(c->fd, bytes, static_cast<size_t>(len), MSG_NOSIGNAL);
  } else {
    if (addr == nullptr) return AVM_ERR_ARG;
    if (s.udp < 0) return AVM_ERR_HANDLE;
    sockaddr_in to = *addr;
    to.sin_family = AF_INET;
    n = sendto(s.udp, bytes, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  return n < 0 ? -errno : static_cast<int>(n);
}

PELLIUM_API int libavmc_netptzcmdserver_stop(void) {
  Server& s = PtzServer();
  if (!s.thread.joinable()) return 0;
  s.run.store(0);
  uint64_t one = 1;
  ssize_t ignored = write(s.wake, &one, sizeof one);
  (void)ignored;
  s.thread.join();
  CloseAll(s);
  return 0;
}

}  // extern "C"
