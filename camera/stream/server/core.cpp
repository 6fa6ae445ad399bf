// The server thread: listeners, sessions and one poll over every socket. Nothing it runs
// waits on a peer: messages are read as their bytes arrive and written through each
// connection's queue, so one slow or silent peer costs only its own session.
#include "camera/stream/server/core.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/timer.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/ports/ports.h"
#include "camera/stream/server/livestream.h"
#include "camera/stream/server/msgsession.h"
#include "camera/stream/server/push.h"
#include "camera/stream/wire/msghead.h"

namespace pellium {

int avms_session_handler::periodic(avms_session*, int) { return 0; }
short avms_session_handler::poll_events(avms_session*) { return POLLIN; }
int avms_session_handler::readable(avms_session*, short) { return 0; }
void avms_session_handler::destroy(avms_session*) {}
int avms_session_handler::send_msg(avms_session*, const char*, const char*, int) { return -1; }
int avms_session_handler::send_data(avms_session*, const char*, const uint8_t*, int, int, int) { return -1; }
bool avms_session_handler::uses_stream(avms_session*, avms_stream*) { return false; }
int avms_session_handler::socket_fd(avms_session* s) { return s->conn != nullptr ? s->conn->fd() : -1; }

namespace {

struct Server {
  std::mutex life;  // serialises start and stop
  std::atomic<bool> running{false};
  avms_config cfg{};
  std::thread thread;
  std::atomic<pthread_t> thread_id{};
  int wake_fd = -1;
  std::mutex list_mutex;
  std::vector<avms_session_ref> sessions;  // newest first
  std::condition_variable freed_cv;
  std::atomic<int> watchdog{0};
  std::mutex start_mutex;
  std::condition_variable start_cv;
  int start_result = 1;  // 1 pending, 0 listening, -1 failed
  std::atomic<avms_kind_setup> kinds[2] = {};
  std::atomic<bool> responder_on{true};
  std::mutex services_mutex;
  std::vector<avms_service*> services;
  int clock_listener = -1;
  // Turns of the server thread, for avms_server_sync.
  std::mutex turn_mutex;
  std::condition_variable turn_cv;
  uint64_t turns_begun = 0;
  uint64_t turns_done = 0;
  uint64_t sync_target = 0;  // a turn of this number is wanted: it does not wait in its poll
  std::atomic<uint64_t> accept_failures{0};
  std::atomic<uint64_t> refused{0};
  std::atomic<uint64_t> shed{0};
};

Server& ServerState() {
  static Server* s = new Server;
  return *s;
}

bool OnServerThread() {
  Server& srv = ServerState();
  return srv.running.load() && pthread_equal(srv.thread_id.load(), pthread_self());
}

// The default soft limit of descriptors (1024) lies below what the session limit needs:
// raise it towards that, as far as the hard limit allows.
void RaiseDescriptorLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  rlim_t want = static_cast<rlim_t>(tun::kServerDescriptors);
  if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) {
    rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? want : std::min(want, rl.rlim_max);
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

int OpenListener(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, SOMAXCONN) != 0) {
    close(fd);
    return -1;
  }
  avm_set_nonblocking(fd, true);
  return fd;
}

void ReportStart(int result) {
  Server& srv = ServerState();
  std::lock_guard<std::mutex> lock(srv.start_mutex);
  srv.start_result = result;
  srv.start_cv.notify_all();
}

// Frees one session that is already out of the list.
void FreeSession(const avms_session_ref& s) {
  avm_handle_remove(s.get());
  avms_session_close_cb cb;
  void* user;
  {
    std::lock_guard<std::mutex> lock(ServerState().list_mutex);
    cb = s->close_cb;
    user = s->close_user;
  }
  if (cb != nullptr) cb(s.get(), user);
  {
    std::lock_guard<std::mutex> lock(s->handler_mutex);
    if (s->handler != nullptr) s->handler->destroy(s.get());
  }
  if (s->conn != nullptr) s->conn->close_fd();
  s->magic = 0;
}

// Takes out of the list the sessions to free now: flagged ones whose output has left (or
// could not leave within the linger time). All of them when `all`.
std::vector<avms_session_ref> TakeClosed(bool all) {
  Server& srv = ServerState();
  std::vector<avms_session_ref> out;
  std::lock_guard<std::mutex> lock(srv.list_mutex);
  auto& v = srv.sessions;
  for (auto it = v.begin(); it != v.end();) {
    avms_session* s = it->get();
    bool close = all || (s->flags.load() & kSessionClose) != 0;
    if (close && !all && s->conn != nullptr && s->conn->pending()) {
      if (!s->lingering) {
        s->lingering = true;
        s->linger_since = avm_tick();
      }
      close = avm_since(s->linger_since) >= static_cast<uint32_t>(tun::kLingerMs);
    }
    if (close) {
      (*it)->taken = true;
      out.push_back(*it);
      it = v.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

// Marks sessions freed once their handlers are gone: a closing thread that waits for a
// session may then release what the handler's destroy also touches.
void MarkFreed(const std::vector<avms_session_ref>& freed) {
  if (freed.empty()) return;
  std::lock_guard<std::mutex> lock(ServerState().list_mutex);
  for (auto& s : freed) s->freed = true;
  ServerState().freed_cv.notify_all();
}

void FreeClosed(bool all) {
  auto closed = TakeClosed(all);
  for (auto& s : closed) FreeSession(s);
  MarkFreed(closed);
}

std::vector<avms_session_ref> Snapshot() {
  std::lock_guard<std::mutex> lock(ServerState().list_mutex);
  return ServerState().sessions;
}

void Periodic(int elapsed_s) {
  for (auto& s : Snapshot()) {
    if (s->flags.load() & kSessionClose) continue;
    int rc = 0;
    {
      std::lock_guard<std::mutex> lock(s->handler_mutex);
      if (s->handler != nullptr) rc = s->handler->periodic(s.get(), elapsed_s);
    }
    // A peer that leaves its replies unread past the reply budget loses its session.
    if (rc == 0 && s->conn != nullptr && s->conn->message_stall_ms() > static_cast<uint32_t>(tun::kReplyBudgetMs)) {
      rc = 1;
    }
    if (rc != 0) s->flags.fetch_or(kSessionClose);
  }
}

// The oldest unchecked session that is not closing already, or null. List lock held.
avms_session* OldestUnchecked(const std::vector<avms_session_ref>& list) {
  avms_session* oldest = nullptr;
  for (auto& s : list) {
    if (s->checked.load(std::memory_order_relaxed) || (s->flags.load() & kSessionClose)) continue;
    if (oldest == nullptr || s->serial < oldest->serial) oldest = s.get();
  }
  return oldest;
}

void Shed(avms_session* s) {
  s->flags.fetch_or(kSessionClose);
  ServerState().shed.fetch_add(1);
}

// Whether a new connection from this peer may have a session. A newcomer is never turned away
// for what others hold unchecked: at its address's share of unchecked sessions, at the budget
// of unchecked sessions or at the session limit, the oldest unchecked session of its address
// gives way (the oldest of any address when its own has none), so a flood of connections that
// never pass a check sheds itself. Only when every seat holds a checked session is the
// newcomer refused. Sessions already closing do not count.
bool Admit(const sockaddr_in& peer) {
  Server& srv = ServerState();
  std::lock_guard<std::mutex> lock(srv.list_mutex);
  int total = 0, unchecked = 0, from_peer = 0;
  avms_session* oldest_of_peer = nullptr;
  for (auto& s : srv.sessions) {
    if (s->flags.load() & kSessionClose) continue;
    ++total;
    if (s->checked.load(std::memory_order_relaxed)) continue;
    ++unchecked;
    if (s->peer.sin_addr.s_addr != peer.sin_addr.s_addr) continue;
    ++from_peer;
    if (oldest_of_peer == nullptr || s->serial < oldest_of_peer->serial) oldest_of_peer = s.get();
  }
  const bool at_share = from_peer >= tun::kMaxUncheckedPerAddress;
  const bool at_budget = unchecked >= tun::kMaxUncheckedSessions || total >= tun::kMaxSessions;
  if (!at_share && !at_budget) return true;
  avms_session* gives_way = oldest_of_peer != nullptr ? oldest_of_peer : OldestUnchecked(srv.sessions);
  if (gives_way == nullptr) return false;  // every seat is a checked one
  Shed(gives_way);
  return true;
}

// Accepts what waits on the listener. False when the process has run out of descriptors:
// the listener stays readable, so the caller must not poll it again at once.
bool Accept(int listener, int kind) {
  Server& srv = ServerState();
  for (int i = 0; i < 64; ++i) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        srv.accept_failures.fetch_add(1);
        return false;
      }
      return true;  // nothing more waits (or a connection that went before it was taken)
    }
    avms_kind_setup setup = kind == AVMS_KIND_MSG ? avms_msg_session_setup : srv.kinds[kind].load();
    if (setup == nullptr || !Admit(peer)) {
      srv.refused.fetch_add(1);
      avm_close_socket(fd);
      continue;
    }
    avms_session_ref s = avms_session_new(kind, fd, peer);
    if (s == nullptr || !setup(s.get())) {
      if (s != nullptr) {
        s->conn->close_fd();
      } else {
        avm_close_socket(fd);
      }
      continue;
    }
    avm_handle_add(s.get(), kMagicServerSession);
    std::lock_guard<std::mutex> lock(srv.list_mutex);
    srv.sessions.insert(srv.sessions.begin(), s);
  }
  return true;
}

// Out of descriptors: one unchecked session gives way, so the waiting connection can be
// taken at the next try.
void ShedForDescriptor() {
  Server& srv = ServerState();
  std::lock_guard<std::mutex> lock(srv.list_mutex);
  if (avms_session* oldest = OldestUnchecked(srv.sessions)) Shed(oldest);
}

// Starts a turn; true when a sync waits for it (then its poll does not wait).
bool BeginTurn() {
  Server& srv = ServerState();
  std::lock_guard<std::mutex> lock(srv.turn_mutex);
  ++srv.turns_begun;
  return srv.sync_target >= srv.turns_begun;
}

void EndTurn() {
  Server& srv = ServerState();
  std::lock_guard<std::mutex> lock(srv.turn_mutex);
  ++srv.turns_done;
  srv.turn_cv.notify_all();
}

void ServerMain(int ports[3]) {
  Server& srv = ServerState();
  srv.thread_id.store(pthread_self());
  // Listeners in the order RTMP, RTSP, message channel; index = kind.
  int listeners[3] = {-1, -1, -1};
  const int order[3] = {AVMS_KIND_RTMP, AVMS_KIND_RTSP, AVMS_KIND_MSG};
  bool ok = true;
  for (int kind : order) {
    if (ports[kind] <= 0 || (ports[kind] & 0xFFFF) == 0) continue;
    listeners[kind] = OpenListener(ports[kind]);
    if (listeners[kind] < 0) ok = false;
  }
  if (!ok || (listeners[0] < 0 && listeners[1] < 0 && listeners[2] < 0)) {
    for (int fd : listeners) avm_close_socket(fd);
    ReportStart(-1);
    return;
  }
  // The responder joins its group before the start is reported, so a search sent as soon as
  // libavms_start returns is answered.
  if (srv.responder_on.load()) {
    avms_session_ref r = avms_search_responder_new();
    if (r != nullptr) avms_session_add(r);
  }
  ReportStart(0);
  uint32_t last_periodic = avm_tick();
  // A listener that failed for want of descriptors rests until this tick.
  bool resting[3] = {false, false, false};
  uint32_t rest_until[3] = {0, 0, 0};
  int rest_ms[3] = {tun::kAcceptBackoffMs, tun::kAcceptBackoffMs, tun::kAcceptBackoffMs};
  std::vector<pollfd> fds;
  std::vector<avms_session_ref> polled;
  while (srv.running.load()) {
    bool synced = BeginTurn();
    srv.watchdog.store(0);
    uint32_t elapsed = avm_since(last_periodic);
    if (elapsed >= static_cast<uint32_t>(tun::kPeriodicMs)) {
      Periodic(static_cast<int>(elapsed / 1000));
      last_periodic += elapsed / 1000 * 1000;
    }
    FreeClosed(false);
    fds.clear();
    polled.clear();
    fds.push_back({srv.wake_fd, POLLIN, 0});
    int lidx[3] = {-1, -1, -1};
    int wait_ms = synced ? 0 : tun::kServerPollMs;
    for (int kind : order) {
      if (listeners[kind] < 0) continue;
      if (resting[kind]) {
        int32_t left = static_cast<int32_t>(rest_until[kind] - avm_tick());
        if (left > 0) {
          // A manual clock wakes the thread when it moves; the real one by the time-out.
          if (!avm_clock_is_manual()) wait_ms = std::min(wait_ms, static_cast<int>(left));
          continue;
        }
        resting[kind] = false;
      }
      lidx[kind] = static_cast<int>(fds.size());
      fds.push_back({listeners[kind], POLLIN, 0});
    }
    size_t first_session = fds.size();
    for (auto& s : Snapshot()) {
      short ev = 0;
      int fd = -1;
      if (s->flags.load() & kSessionClose) {
        // Closing: only its last output is still to leave.
        if (s->conn != nullptr && s->conn->pending()) {
          ev = POLLOUT;
          fd = s->conn->fd();
        }
      } else {
        std::lock_guard<std::mutex> lock(s->handler_mutex);
        if (s->handler != nullptr) {
          ev = s->handler->poll_events(s.get());
          fd = s->handler->socket_fd(s.get());
        }
        if (s->conn != nullptr && s->conn->pending()) ev |= POLLOUT;
      }
      if (ev == 0 || fd < 0) continue;
      fds.push_back({fd, ev, 0});
      polled.push_back(s);
    }
    int rc = poll(fds.data(), fds.size(), wait_ms);
    if (!srv.running.load()) {
      EndTurn();
      break;
    }
    if (rc < 0) {
      if (errno != EINTR) {
        // Find the broken sockets one by one and free their sessions.
        for (size_t i = 0; i < polled.size(); ++i) {
          pollfd one = fds[first_session + i];
          if (poll(&one, 1, 0) < 0 || (one.revents & POLLNVAL)) polled[i]->flags.fetch_or(kSessionClose);
        }
      }
      EndTurn();
      continue;
    }
    if (rc == 0) {
      EndTurn();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t n;
      while (read(srv.wake_fd, &n, sizeof n) > 0) {
      }
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      short rev = fds[first_session + i].revents;
      if (rev == 0) continue;
      avms_session* s = polled[i].get();
      if (rev & POLLNVAL) {
        s->flags.fetch_or(kSessionClose);
        continue;
      }
      if ((rev & (POLLOUT | POLLERR | POLLHUP)) && s->conn != nullptr && s->conn->flush() < 0) {
        s->flags.fetch_or(kSessionClose);
        continue;
      }
      if (s->flags.load() & kSessionClose) continue;
      if ((rev & ~POLLOUT) == 0) continue;
      int r = 0;
      {
        std::lock_guard<std::mutex> lock(s->handler_mutex);
        if (s->handler != nullptr) r = s->handler->readable(s, rev);
      }
      if (r != 0) s->flags.fetch_or(kSessionClose);
    }
    for (int kind : order) {
      if (lidx[kind] < 0 || !(fds[static_cast<size_t>(lidx[kind])].revents & POLLIN)) continue;
      if (Accept(listeners[kind], kind)) {
        rest_ms[kind] = tun::kAcceptBackoffMs;
        continue;
      }
      // Out of descriptors: the connection stays queued while an unchecked session makes
      // room and the listener rests, longer each time it fails again.
      ShedForDescriptor();
      resting[kind] = true;
      rest_until[kind] = avm_tick() + static_cast<uint32_t>(rest_ms[kind]);
      rest_ms[kind] = std::min(rest_ms[kind] * 2, tun::kAcceptBackoffMaxMs);
    }
    EndTurn();
  }
  {
    std::lock_guard<std::mutex> lock(srv.turn_mutex);
    srv.turn_cv.notify_all();  // a sync waiting for a turn that never comes
  }
  FreeClosed(true);
  for (int fd : listeners) avm_close_socket(fd);
}

}  // namespace

const avms_config& avms_cfg() { return ServerState().cfg; }
bool avms_running() { return ServerState().running.load(); }

avms_session_ref avms_session_new(int kind, int fd, const sockaddr_in& peer) {
  auto s = std::shared_ptr<avms_session>(new (std::nothrow) avms_session);
  if (s == nullptr) return nullptr;
  s->kind = kind;
  s->peer = peer;
  static std::atomic<uint64_t> serials{0};
  s->serial = ++serials;
  inet_ntop(AF_INET, &peer.sin_addr, s->peer_addr, sizeof s->peer_addr);
  s->peer_port = peer.sin_port;
  if (fd >= 0) {
    avm_set_nonblocking(fd, true);
    s->conn = std::make_shared<avms_conn>(fd);
    s->conn->set_on_queued([] {
      if (!OnServerThread()) avms_server_wake();
    });
  }
  return s;
}

bool avms_session_add(const avms_session_ref& s) {
  Server& srv = ServerState();
  if (s == nullptr || !srv.running.load()) return false;
  s->checked.store(true);  // made by the library itself (pushes, the responder)
  {
    std::lock_guard<std::mutex> lock(srv.list_mutex);
    if (srv.sessions.size() >= static_cast<size_t>(tun::kMaxSessions)) return false;
    srv.sessions.insert(srv.sessions.begin(), s);
  }
  avm_handle_add(s.get(), kMagicServerSession);
  avms_server_wake();
  return true;
}

avms_session_ref avms_session_find(const avms_session* p) {
  if (p == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(ServerState().list_mutex);
  for (auto& s : ServerState().sessions) {
    if (s.get() == p) return s;
  }
  return nullptr;
}

void avms_session_close(avms_session* p) {
  avms_session_ref s = avms_session_find(p);
  if (s == nullptr) return;
  s->flags.fetch_or(kSessionClose);
  avms_server_wake();
}

void avms_session_close_wait(avms_session* p) {
  avms_session_ref s = avms_session_find(p);
  if (s == nullptr) return;
  s->flags.fetch_or(kSessionClose);
  if (OnServerThread()) return;
  avms_server_wake();
  Server& srv = ServerState();
  std::unique_lock<std::mutex> lock(srv.list_mutex);
  while (!s->freed) {
    if (!srv.running.load() && !s->taken) {
      // No server thread to free it: do it here.
      auto it = std::find(srv.sessions.begin(), srv.sessions.end(), s);
      if (it != srv.sessions.end()) srv.sessions.erase(it);
      s->taken = true;
      lock.unlock();
      FreeSession(s);
      MarkFreed({s});
      return;
    }
    srv.freed_cv.wait_for(lock, std::chrono::milliseconds(100));
  }
}

void avms_session_each(const std::function<void(const avms_session_ref&)>& fn) {
  std::lock_guard<std::mutex> lock(ServerState().list_mutex);
  for (auto& s : ServerState().sessions) fn(s);
}

bool avms_on_server_thread() { return OnServerThread(); }

void avms_server_sync() {
  Server& srv = ServerState();
  if (!srv.running.load() || OnServerThread()) return;
  std::unique_lock<std::mutex> lock(srv.turn_mutex);
  uint64_t wanted = srv.turns_begun + 1;  // a turn that begins after this call
  srv.sync_target = std::max(srv.sync_target, wanted);
  lock.unlock();
  avms_server_wake();
  lock.lock();
  srv.turn_cv.wait(lock, [&] { return srv.turns_done >= wanted || !srv.running.load(); });
}

avms_server_stats avms_server_counters() {
  Server& srv = ServerState();
  avms_server_stats st;
  {
    std::lock_guard<std::mutex> lock(srv.turn_mutex);
    st.turns = srv.turns_done;
  }
  st.accept_failures = srv.accept_failures.load();
  st.refused = srv.refused.load();
  st.shed = srv.shed.load();
  return st;
}

void avms_server_wake() {
  int fd = ServerState().wake_fd;
  if (fd < 0) return;
  uint64_t one = 1;
  ssize_t r = write(fd, &one, sizeof one);
  (void)r;
}

void avms_register_kind(int kind, avms_kind_setup setup) {
  if (kind == AVMS_KIND_RTSP || kind == AVMS_KIND_RTMP) ServerState().kinds[kind].store(setup);
}

void avms_set_search_responder(bool on) { ServerState().responder_on.store(on); }

void avms_service_add(avms_service* svc) {
  std::lock_guard<std::mutex> lock(ServerState().services_mutex);
  ServerState().services.push_back(svc);
}

void avms_service_remove(avms_service* svc) {
  std::lock_guard<std::mutex> lock(ServerState().services_mutex);
  auto& v = ServerState().services;
  v.erase(std::remove(v.begin(), v.end(), svc), v.end());
}

std::string avms_reply_text(int code, const char* msg) {
  // The text goes inside a JSON string: escape what would end or break it.
  std::string m;
  for (const char* p = msg != nullptr ? msg : ""; *p != '\0'; ++p) {
    if (*p == '"' || *p == '\\') m += '\\';
    if (static_cast<unsigned char>(*p) < 0x20) continue;
    m += *p;
  }
  return "{\"nRetVal\":" + std::to_string(code) + ", \"szMsg\":\"" + m + "\"}";
}

std::string avms_reply_message(int code, const char* msg) {
  std::string text = avms_reply_text(code, msg);
  return avms_message_bytes(text.data(), text.size(), 0, code);
}

std::string avms_message_bytes(const char* body, size_t body_len, int type, int32_t code, uint32_t attached) {
  avmc_msghead h;
  h.type = static_cast<uint8_t>(type);
  h.code = code;
  h.length = static_cast<uint32_t>(body_len);
  h.attached = attached;
  uint8_t raw[kMsgHeadSize];
  avm_msghead_encode(h, raw);
  std::string out(reinterpret_cast<char*>(raw), sizeof raw);
  if (body_len > 0) out.append(body, body_len);
  return out;
}

}  // namespace pellium

using namespace pellium;

extern "C" {

PELLIUM_API int libavms_start(const avms_config* config) {
  if (config == nullptr) return -1;
  if (config->rtsp_port <= 0 && config->rtmp_port <= 0 && config->msg_port <= 0) return -1;
  Server& srv = ServerState();
  std::lock_guard<std::mutex> life(srv.life);
  if (srv.running.load()) return -1;  // one server per process
  srv.cfg = *config;
  srv.cfg.rtsp_user[sizeof srv.cfg.rtsp_user - 1] = '\0';
  srv.cfg.rtsp_password[sizeof srv.cfg.rtsp_password - 1] = '\0';
  srv.cfg.recv_dir[sizeof srv.cfg.recv_dir - 1] = '\0';
  avm_set_downdir(srv.cfg.recv_dir);
  srv.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (srv.wake_fd < 0) return -1;
  RaiseDescriptorLimit();
  {
    std::lock_guard<std::mutex> lock(srv.start_mutex);
    srv.start_result = 1;
  }
  srv.running.store(true);
  int ports[3] = {srv.cfg.rtsp_port, srv.cfg.rtmp_port, srv.cfg.msg_port};
  try {
    srv.thread = std::thread([ports]() mutable { ServerMain(ports); });
  } catch (...) {
    srv.running.store(false);
    close(srv.wake_fd);
    srv.wake_fd = -1;
    return -1;
  }
  int result;
  {
    std::unique_lock<std::mutex> lock(srv.start_mutex);
    srv.start_cv.wait_for(lock, std::chrono::milliseconds(tun::kStartWaitMs), [&] { return srv.start_result != 1; });
    result = srv.start_result;
  }
  if (result != 0) {
    // A port that cannot be bound is reported, not left to a thread that ended quietly.
    srv.running.store(false);
    avms_server_wake();
    srv.thread.join();
    close(srv.wake_fd);
    srv.wake_fd = -1;
    return -1;
  }
  // The server's deadlines and back-offs follow the library clock: a manual clock that a
  // test moves wakes the thread.
  srv.clock_listener = avm_clock_listen([](void*) { avms_server_wake(); }, nullptr);
  avm_timer_start();
  return 0;
}

PELLIUM_API int libavms_stop(void) {
  Server& srv = ServerState();
  std::lock_guard<std::mutex> life(srv.life);
  if (!srv.running.load()) return 0;
  avms_streams_free_all();
  srv.running.store(false);
  avms_server_wake();
  if (srv.thread.joinable()) srv.thread.join();
  avm_clock_unlisten(srv.clock_listener);
  srv.clock_listener = -1;
  std::vector<avms_service*> services;
  {
    std::lock_guard<std::mutex> lock(srv.services_mutex);
    services = srv.services;
  }
  for (avms_service* svc : services) svc->stop();
  avm_timer_stop();
  // Without the timer no loss notice can take a port down meanwhile.
  avms_dataports_close_all();
  avms_msgports_close_all();
  avms_pushes_reap();
  close(srv.wake_fd);
  srv.wake_fd = -1;
  return 0;
}

PELLIUM_API int libavms_watchdog(void) { return ServerState().watchdog.fetch_add(1) + 1; }

PELLIUM_API int libavms_start_srt(const char*, int, int, int, void*) { return 0; }
PELLIUM_API int libavms_stop_srt(void) { return 0; }

PELLIUM_API int libavms_msg_close(avms_session* p) {
  avms_session_ref s = avms_session_find(p);
  if (s == nullptr) return -1;
  s->flags.fetch_or(kSessionClose);
  avms_server_wake();
  return 0;
}

PELLIUM_API int libavms_sendmsg(avms_session* p, const char* json, const char* file, int timeout_ms) {
  avms_session_ref s = avms_session_find(p);
  if (s == nullptr || s->handler == nullptr) return -1;
  return s->handler->send_msg(s.get(), json, file, timeout_ms);
}

PELLIUM_API int libavms_msg_senddata(avms_session* p, const char* json, const uint8_t* data, int len, int type,
                                     int timeout_ms) {
  avms_session_ref s = avms_session_find(p);
  if (s == nullptr || s->handler == nullptr || len < 0 || (len > 0 && data == nullptr)) return -1;
  return s->handler->send_data(s.get(), json, data, len, type, timeout_ms);
}

PELLIUM_API int libavms_regclosehandle(avms_session* p, avms_session_close_cb cb, void* user) {
  std::lock_guard<std::mutex> lock(ServerState().list_mutex);
  for (auto& s : ServerState().sessions) {
    if (s.get() == p) {
      s->close_cb = cb;
      s->close_user = user;
      return 0;
    }
  }
  return -1;
}

PELLIUM_API int libavms_uploadsendmsg(uint32_t mask, const char* json, int timeout_ms) {
  (void)timeout_ms;  // queued: a subscriber that does not read cannot hold up the others
  std::vector<avms_session_ref> subs;
  avms_session_each([&](const avms_session_ref& s) {
    if ((s->sub_mask.load() & mask) != 0 && !(s->flags.load() & kSessionClose)) subs.push_back(s);
  });
  for (auto& s : subs) {
    if (s->handler != nullptr) s->handler->send_msg(s.get(), json, nullptr, 0);
  }
  return 0;
}

}  // extern "C"
