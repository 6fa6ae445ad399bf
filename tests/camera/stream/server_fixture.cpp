/*
 * Runs the stream server in process for tests and talks to it over loopback TCP. The server calls
 * plain functions that record their arguments in one process-wide hook object and take their
 * answer from it, either a preset number or a function the test installed. A test starts the
 * server, which first clears the hooks, then sets its answers, sends messages from a raw client
 * socket and checks the replies or the hook log. Callbacks and test code share the hooks under one
 * non-recursive mutex, so no helper that locks it may be called while it is held.
 */
#include "tests/camera/stream/server_fixture.h"

#include <arpa/inet.h>
#include <jansson.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "camera/stream/runtime/clock.h"
#include "camera/stream/server/core.h"

namespace servertest {

void Hooks::Add(const std::string& line) {
  std::lock_guard<std::mutex> lock(m);
  log.push_back(line);
  cv.notify_all();
}

// Matches by prefix, so "presence cam 1" also counts a line "presence cam 12", and an empty prefix
// counts the whole log.
int Hooks::Count(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(m);
  int n = 0;
  for (auto& l : log) {
    if (l.compare(0, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

// The condition runs without the lock because it may itself call Count, which takes the same
// mutex.
bool Hooks::WaitFor(const std::function<bool()>& cond, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::unique_lock<std::mutex> lock(m);
    // The wait ends after 10 ms even without a notification, since a condition may depend on state
    // that changes without Add being called, such as the server's own.
    cv.wait_for(lock, std::chrono::milliseconds(10));
  }
  // One last look after the deadline catches a condition that came true during the final wait;
  // with ms at 0 it is the only look.
  return cond();
}

Hooks& ServerHooks() {
  // Allocated once and never deleted, so a callback on another thread during process exit still
  // finds a live object.
  static Hooks* h = new Hooks;
  return *h;
}

void ResetHooks() {
  Hooks& h = ServerHooks();
  std::lock_guard<std::mutex> lock(h.m);
  h.upload = h.live = h.recorded = h.login = h.publish = h.generic = 0;
  h.open_on_demand_registers = false;
  h.on_generic = nullptr;
  h.on_publish = nullptr;
  h.on_dataport = nullptr;
  h.on_msgport = nullptr;
  h.infos.clear();
  h.log.clear();
  h.generic_bodies.clear();
  h.tokens_out = 0;
}

namespace {

// Building a std::string from a null pointer is undefined, so null becomes visible text that a
// test can compare.
std::string S(const char* p) { return p != nullptr ? p : "(null)"; }

// The callbacks call this before Add: a test woken by the log line then finds the identity fields
// already filled in.
void Note(const char* user, const char* password, const char* devid, const char* peer) {
  Hooks& h = ServerHooks();
  std::lock_guard<std::mutex> lock(h.m);
  h.last_user = S(user);
  h.last_password = S(password);
  h.last_devid = S(devid);
  h.last_peer = S(peer);
}

int Upload(const char* u, const char* p, const char* d) {
  Note(u, p, d, "");
  ServerHooks().Add("upload");
  return ServerHooks().upload;
}

int OpenOnDemand(const char* name, const char* peer, const char*, const char* u, const char* p, const char* d) {
  Note(u, p, d, peer);
  ServerHooks().Add(std::string("ondemand ") + name);
  // By default the request is refused; with the switch on, the stream is registered before 0 is
  // returned, so it exists when the caller goes on.
  if (!ServerHooks().open_on_demand_registers) return -1;
  libavms_addlivestream(name, 77, 1, 50, 0);
  return 0;
}

int Live(int tag, const char* name, const char* peer, const char*, const char* u, const char* p, const char* d) {
  Note(u, p, d, peer);
  ServerHooks().Add("live " + std::string(name) + " " + std::to_string(tag));
  return ServerHooks().live;
}

int Recorded(const char* name, const char* peer, const char*, const char* u, const char* p, const char* d) {
  Note(u, p, d, peer);
  ServerHooks().Add(std::string("recorded ") + name);
  return ServerHooks().recorded;
}

int Info(const char*, int, int index, avmc_strminfo* out) {
  std::lock_guard<std::mutex> lock(ServerHooks().m);
  // The negative test comes first because the cast would turn -1 into a huge index. With two
  // infos, indexes 0 and 1 succeed and 2 gives -1.
  if (index < 0 || static_cast<size_t>(index) >= ServerHooks().infos.size()) return -1;
  *out = ServerHooks().infos[static_cast<size_t>(index)];
  return 0;
}

void Presence(const char* name, int, int flag) { ServerHooks().Add("presence " + std::string(name) + " " + std::to_string(flag)); }
void PauseNotice(const char* name, int, int flag) { ServerHooks().Add("pause " + std::string(name) + " " + std::to_string(flag)); }
void Count(const char* name, int, int n) { ServerHooks().Add("count " + std::string(name) + " " + std::to_string(n)); }

// The body is stored before "generic" is logged, so whoever waits for that line can read the body.
// An installed function decides the result; otherwise the preset number does.
int Generic(avms_session* s, const char* json, const char* file, const char* peer, const char*, const char* u,
            const char* p, const char* d) {
  Note(u, p, d, peer);
  std::function<int(avms_session*, const std::string&, const std::string&)> fn;
  {
    std::lock_guard<std::mutex> lock(ServerHooks().m);
    ServerHooks().generic_bodies.push_back(S(json));
    // Copied under the lock and called after its release, so the function may use the hooks itself
    // and a reset meanwhile cannot destroy it while it runs.
    fn = ServerHooks().on_generic;
  }
  ServerHooks().Add("generic");
  return fn ? fn(s, S(json), S(file)) : ServerHooks().generic.load();
}

// The line is logged before the answer is worked out: seeing it means the request arrived, not
// that the installed function has finished.
int Publish(avms_publish_info* info) {
  ServerHooks().Add(std::string("publish ") + info->stream_name);
  decltype(ServerHooks().on_publish) fn;
  {
    std::lock_guard<std::mutex> lock(ServerHooks().m);
    fn = ServerHooks().on_publish;
  }
  return fn ? fn(info) : ServerHooks().publish.load();
}

// Unlike the publish callback this has no preset number: without an installed function it answers
// -1.
int DataPort(avms_dataport_info* info) {
  ServerHooks().Add(std::string("dataport ") + info->request);
  decltype(ServerHooks().on_dataport) fn;
  {
    std::lock_guard<std::mutex> lock(ServerHooks().m);
    fn = ServerHooks().on_dataport;
  }
  return fn ? fn(info) : -1;
}

int MsgPort(avms_msgport_info* info) {
  ServerHooks().Add(std::string("msgport ") + info->request);
  decltype(ServerHooks().on_msgport) fn;
  {
    std::lock_guard<std::mutex> lock(ServerHooks().m);
    fn = ServerHooks().on_msgport;
  }
  return fn ? fn(info) : -1;
}

// Flag 1 is a login: on answer 0 it hands out a heap integer as the token, and on another answer
// leaves *token alone. Any other flag ends a session and frees that integer. The numbers restart
// at each reset, so the first accepted login gets 1 and its end logs "login 0 1" followed by user
// and device id.
int Login(int flag, const char* peer, uint16_t port, const char* u, const char* p, const char* d, void** token) {
  Note(u, p, d, peer);
  {
    std::lock_guard<std::mutex> lock(ServerHooks().m);
    ServerHooks().last_port = port;
  }
  if (flag == 1) {
    int rc = ServerHooks().login;
    if (rc == 0) {
      *token = new int(++ServerHooks().tokens_out);
    }
    ServerHooks().Add("login 1");
    return rc;
  }
  // The kept token itself comes back when the session ends.
  auto* t = reinterpret_cast<int*>(token);
  ServerHooks().Add("login 0 " + std::to_string(t != nullptr ? *t : -1) + " " + S(u) + " " + S(d));
  delete t;
  return 0;
}

}  // namespace

avms_config Config(int msg_port) {
  // Value-initialised, so each field not set below is zero or null; a test changes the rest
  // through its tweak.
  avms_config c{};
  c.msg_port = msg_port;
  c.upload_check = Upload;
  c.open_on_demand = OpenOnDemand;
  c.live_accept = Live;
  c.recorded_check = Recorded;
  c.stream_info = Info;
  c.viewer_presence = Presence;
  c.pause_notice = PauseNotice;
  c.generic_msg = Generic;
  c.publish = Publish;
  c.dataport_open = DataPort;
  c.msgport_open = MsgPort;
  c.viewer_count = Count;
  c.login_notice = Login;
  return c;
}

// It starts where the real clock stands, so a server already running sees no jump.
ManualClock::ManualClock() { pellium::avm_clock_use_manual(pellium::avm_real_tick()); }
ManualClock::~ManualClock() { pellium::avm_clock_use_real(); }
void ManualClock::Advance(uint32_t ms) {
  Settle();  // what came before is handled at the time it came
  pellium::avm_clock_advance(ms);
  Settle();
}

void Settle() {
  pellium::avms_server_sync();
  pellium::avms_server_sync();
}

bool StartOnFreePorts(const std::function<avms_config()>& make, avms_config* started) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The config is made anew on each of the five attempts, because repeating one whose port was
    // taken would fail the same way.
    avms_config c = make();
    if (libavms_start(&c) == 0) {
      if (started != nullptr) *started = c;
      return true;
    }
  }
  return false;
}

Server::Server(std::function<void(avms_config&)> tweak) {
  libavms_init(0);
  pellium::avms_set_search_responder(false);
  // Cleared before the start, so nothing left from an earlier test is counted and no callback of
  // this server is wiped. Tests therefore set their answers after constructing the server.
  ResetHooks();
  avms_config started{};
  ok_ = StartOnFreePorts(
      [&] {
        avms_config c = Config(FreePort());
        // Applied after the defaults, so it can replace a callback or add ports. It runs once per
        // attempt and must be repeatable.
        if (tweak) tweak(c);
        return c;
      },
      &started);
  // Taken from the config that started, not from the last one made; it stays 0 when no attempt
  // succeeded.
  port_ = started.msg_port;
}

Server::~Server() {
  libavms_stop();
  libavms_cleanup();
}

Peer::Peer(int port, const char* from) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Small writes go out at once instead of waiting for earlier ones to be acknowledged, which
  // SendDelivered relies on to finish quickly.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Only the address is fixed; the local port stays 0, so the kernel picks a free one. A failed
  // bind or connect leaves the descriptor at -1, which connected() reports.
  if (from != nullptr) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      Close();
      return;
    }
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) Close();
}

Peer::~Peer() { Close(); }

void Peer::Close() {
  if (fd_ >= 0) close(fd_);
  // Makes a second Close, such as the destructor's, do nothing; otherwise it could close an
  // unrelated descriptor that got the same number.
  fd_ = -1;
}

bool SendDelivered(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed connection
    // into an error return instead of a SIGPIPE that would end the test process.
    ssize_t w = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (w <= 0) return false;
    off += static_cast<size_t>(w);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int unacked = 0;
  // SIOCOUTQ gives the bytes not yet acknowledged; at 0 the other side's kernel has them all. The
  // wait lasts at most five seconds.
  while (ioctl(fd, SIOCOUTQ, &unacked) == 0 && unacked > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  return true;
}

bool Peer::SendRaw(const std::string& bytes) { return SendDelivered(fd_, bytes); }

sockaddr_in Peer::Local() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  return sa;
}

bool Held(const Peer& p) { return Held(p.fd()); }

// A session is recognised by its remote address and port, which equal this socket's local ones.
// Both sides are in network byte order, so they compare without conversion.
bool Held(int fd) {
  sockaddr_in me{};
  socklen_t len = sizeof me;
  getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len);
  bool held = false;
  pellium::avms_session_each([&](const pellium::avms_session_ref& s) {
    if (s->peer.sin_port == me.sin_port && s->peer.sin_addr.s_addr == me.sin_addr.s_addr &&
        !(s->flags.load() & pellium::kSessionClose)) {
      held = true;
    }
  });
  return held;
}

bool Peer::Send(uint8_t type, const std::string& body, int32_t code, const std::string& attached, const char* user,
                const char* password, const char* devid) {
  pellium::avmc_msghead h;
  h.type = type;
  h.code = code;
  // The head carries both lengths, since the receiver finds the end of the body and of the
  // attached part only from them: a 10-byte body with 4 attached puts 14 bytes after the head.
  h.length = static_cast<uint32_t>(body.size());
  h.attached = static_cast<uint32_t>(attached.size());
  pellium::avm_msg_fill_names(&h, user, password, devid);
  uint8_t raw[pellium::kMsgHeadSize];
  pellium::avm_msghead_encode(h, raw);
  return SendRaw(std::string(reinterpret_cast<char*>(raw), sizeof raw) + body + attached);
}

// The deadline covers the whole read, however many pieces arrive. Asking for 0 bytes succeeds at
// once, so messages with an empty body or attachment need no special case.
bool Peer::ReadExact(void* p, size_t n, int ms) {
  auto* out = static_cast<uint8_t*>(p);
  size_t got = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got < n) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    // Also keeps a negative value from poll, which would take it as no time limit at all.
    if (left <= 0) return false;
    pollfd pf{fd_, POLLIN, 0};
    if (poll(&pf, 1, left) <= 0) return false;
    ssize_t r = recv(fd_, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool Peer::Recv(Msg* m, int ms) {
  uint8_t raw[pellium::kMsgHeadSize];
  if (!ReadExact(raw, sizeof raw, ms) || !pellium::avm_msghead_decode(raw, &m->head)) return false;
  // The strings are sized from the decoded head first, because the reads below write straight into
  // their storage.
  m->body.assign(m->head.length, '\0');
  m->attached.assign(m->head.attached, '\0');
  return ReadExact(&m->body[0], m->body.size(), ms) && ReadExact(&m->attached[0], m->attached.size(), ms);
}

bool Peer::RecvFrame(Frame* f, int ms) {
  uint8_t raw[pellium::kDataHeadSize];
  if (!ReadExact(raw, sizeof raw, ms) || !pellium::avm_datahead_decode(raw, &f->head)) return false;
  f->payload.assign(f->head.length, '\0');
  return ReadExact(&f->payload[0], f->payload.size(), ms);
}

bool Peer::Closed(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd pf{fd_, POLLIN, 0};
    // Waits in slices of 50 ms so the deadline is checked again even while the server stays
    // silent.
    if (poll(&pf, 1, 50) <= 0) continue;
    ssize_t r = recv(fd_, buf, sizeof buf, 0);
    if (r <= 0) return true;  // what was still in flight is read and dropped
  }
  return false;
}

bool Peer::ClosedNow() {
  char buf[4096];
  for (;;) {
    ssize_t r = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) continue;
    // Reached once the unread data is drained: 0 is an orderly close, and an error such as a reset
    // counts as closed too. Nothing to read, or an interrupted call, means still open.
    return r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
}

int RetVal(const std::string& body) {
  json_error_t err;
  json_t* root = json_loadb(body.data(), body.size(), 0, &err);
  // Jansson accepts null here and in the calls below, so unparsable text and a missing key both
  // end in INT_MIN. The value is borrowed from root and must be read before root is released.
  json_t* v = json_object_get(root, "nRetVal");
  int rc = json_is_integer(v) ? static_cast<int>(json_integer_value(v)) : INT_MIN;
  json_decref(root);
  return rc;
}

std::string TempName(const char* tag) {
  // The counter separates names within a process and the pid separates processes running side by
  // side: tag "s" in process 42 gives "s42-0", then "s42-1".
  static std::atomic<int> n{0};
  return std::string(tag) + std::to_string(getpid()) + "-" + std::to_string(n++);
}

}  // namespace servertest
