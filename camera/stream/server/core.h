// The stream server core: configuration, the server thread with its listeners, sessions,
// the message-channel session and the search responder.
//
// Sessions belong to the server thread, which runs their handlers; other threads reach a
// session only through avms_session_ref (a counted reference) and touch only its
// connection (avms_conn) and its atomic flags. A session is freed by the server thread
// when its close flag is set (by itself, by libavms_msg_close, by a stream deletion or by
// avms_session_close_wait).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "camera/stream/runtime/handles.h"
#include "camera/stream/pellium.h"
#include "camera/stream/server/conn.h"

namespace pellium {

enum avms_session_kind { AVMS_KIND_RTSP = 0, AVMS_KIND_RTMP = 1, AVMS_KIND_MSG = 2 };

constexpr uint32_t kSessionClose = 0x40;
constexpr uint32_t kSessionPushFailed = 0x80;

// What a session kind does; every handler is optional. Handlers run on the server thread,
// except send_msg/send_data (any thread) and uses_stream (the thread deleting a stream).
class avms_session_handler {
 public:
  virtual ~avms_session_handler() = default;
  // Called about once a second with the whole seconds elapsed; non-zero closes.
  virtual int periodic(avms_session* s, int elapsed_s);
  // Poll events to wait for; 0 leaves the session out of the poll.
  virtual short poll_events(avms_session* s);
  // The socket reported these events; non-zero closes.
  virtual int readable(avms_session* s, short revents);
  // The session is being freed (its close callback has run); release the kind state.
  virtual void destroy(avms_session* s);
  virtual int send_msg(avms_session* s, const char* json, const char* file, int timeout_ms);
  virtual int send_data(avms_session* s, const char* json, const uint8_t* data, int len, int type, int timeout_ms);
  virtual bool uses_stream(avms_session* s, avms_stream* stream);
  // The socket to poll: the connection's, unless the kind keeps one of its own.
  virtual int socket_fd(avms_session* s);
};

}  // namespace pellium

struct avms_session {
  uint32_t magic = pellium::kMagicServerSession;
  int kind = pellium::AVMS_KIND_MSG;
  std::atomic<uint32_t> flags{0};
  std::atomic<uint32_t> sub_mask{0};  // upload-channel subscription
  std::atomic<int> idle_s{0};
  // The application has accepted something of this peer (a request, its RTSP credentials,
  // a stream it plays): from then on the session holds a seat of the server. Until then it
  // counts against the budget of unchecked sessions and may send only small messages.
  std::atomic<bool> checked{false};
  uint64_t serial = 0;  // in the order sessions are made: the oldest unchecked one gives way first
  // The connection (null for sessions without a TCP socket, such as the search responder).
  std::shared_ptr<pellium::avms_conn> conn;
  sockaddr_in peer{};
  char peer_name[32] = {};  // never filled by the server
  char peer_addr[64] = {};
  uint16_t peer_port = 0;   // network byte order
  void* login_token = nullptr;
  std::unique_ptr<pellium::avms_session_handler> handler;
  avms_session_close_cb close_cb = nullptr;
  void* close_user = nullptr;
  std::mutex handler_mutex;  // held while a handler of the server thread runs
  bool taken = false;        // guarded by the server's list lock: out of the list, being freed
  bool freed = false;        // guarded by the server's list lock: its handler is gone
  uint32_t linger_since = 0; // server thread: when a closing session began to drain its output
  bool lingering = false;
};

namespace pellium {

using avms_session_ref = std::shared_ptr<avms_session>;

// Configuration in force (copied by libavms_start); valid while the server runs.
const avms_config& avms_cfg();
bool avms_running();

// Makes a session around a connected socket (non-blocking afterwards) with its peer.
avms_session_ref avms_session_new(int kind, int fd, const sockaddr_in& peer);
// Adds a session to the server (sessions made outside an accept: pushes, the responder).
// False when the server does not run or holds as many sessions as it may.
bool avms_session_add(const avms_session_ref& s);
// A counted reference to a live session, or null for a pointer that is none.
avms_session_ref avms_session_find(const avms_session* s);
// Sets the close flag and wakes the server thread.
void avms_session_close(avms_session* s);
// Closes the session and returns once it has been freed (at once on the server thread
// itself, where it is only flagged).
void avms_session_close_wait(avms_session* s);
// Calls fn for every session in the list (under the list lock: fn must not block).
void avms_session_each(const std::function<void(const avms_session_ref&)>& fn);
// True on the server thread. Sends made there never wait for a peer: what the socket does
// not take is queued, and a peer that leaves it unread loses its session.
bool avms_on_server_thread();
// Wakes the server thread so that it rebuilds its poll set (new output, a new flag).
void avms_server_wake();
// Returns once the server thread has run a whole turn that began after the call (its
// periodic pass by the clock, then whatever its sockets had ready); at once on the server
// thread or when the server does not run. Tests use it to know what the server has seen.
void avms_server_sync();
// Counters of the server thread (tests and benchmarks).
struct avms_server_stats {
  uint64_t turns = 0;
  uint64_t accept_failures = 0;  // accepts that failed for want of descriptors
  uint64_t refused = 0;          // connections closed at once (limits)
  uint64_t shed = 0;             // unchecked sessions that gave way to newer ones
};
avms_server_stats avms_server_counters();
// Marks the session as having passed a check of the application.
inline void avms_session_checked(avms_session* s) { s->checked.store(true, std::memory_order_relaxed); }

// A kind's set-up for an accepted connection: installs the handler; false refuses it.
using avms_kind_setup = bool (*)(avms_session* s);
// RTSP and RTMP sessions are served by the parts that register their set-up here; until
// one is registered, connections on that port are closed at once.
void avms_register_kind(int kind, avms_kind_setup setup);

// Message-channel session set-up (kind 2) on an accepted socket.
bool avms_msg_session_setup(avms_session* s);
// The search responder is made at start unless turned off (tests outside a network
// namespace turn it off so no multicast membership is taken on a real interface).
void avms_set_search_responder(bool on);

// Things that outlive their session and must end with the server (recorded readers,
// published streams): libavms_stop calls stop() on each registered one.
class avms_service {
 public:
  virtual ~avms_service() = default;
  virtual void stop() = 0;
};
void avms_service_add(avms_service* svc);
void avms_service_remove(avms_service* svc);

// Reply texts.
std::string avms_reply_text(int code, const char* msg = "");
// The reply text as a whole message; a refusal's code also goes into the header's code
// field, which is what the family's clients read for start, subscription and port replies.
std::string avms_reply_message(int code, const char* msg = "");
// A whole message-channel message (type 0 unless given) ready to be queued on a conn.
std::string avms_message_bytes(const char* body, size_t body_len, int type = 0, int32_t code = 0,
                               uint32_t attached = 0);

}  // namespace pellium
