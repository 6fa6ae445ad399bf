#include "camera/stream/server/msgsession.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"

namespace pellium {
namespace {

struct Route {
  bool json;  // the request needs a JSON body
  int (*fn)(avms_session*, avms_msg_handler*, const avmc_msghead&, json_t*, std::string*);
};

int KeepAlive(avms_session* s, avms_msg_handler*, const avmc_msghead&, json_t*, std::string*) {
  s->idle_s.store(tun::kSessionIdleS);
  return 0;
}

// The dispatch table; types 10 and 11 pass their body on as it stands.
const Route* FindRoute(int type) {
  static const Route kRoutes[] = {
      {false, nullptr},             // 0: the application's
      {false, KeepAlive},           // 1
      {true, avms_req_live},        // 2
      {true, avms_req_recorded},    // 3
      {false, avms_req_index},      // 4
      {false, avms_req_start},      // 5
      {false, avms_req_pause},      // 6
      {false, nullptr},             // 7: the application's (seek is served by recorded readers)
      {true, avms_req_publish},     // 8
      {false, avms_req_subscribe},  // 9
  };
  if (type < 0 || type >= static_cast<int>(sizeof kRoutes / sizeof kRoutes[0])) return nullptr;
  return kRoutes[type].fn != nullptr ? &kRoutes[type] : nullptr;
}

}  // namespace

avms_msg_handler::~avms_msg_handler() {
  if (attach_fd_ >= 0) close(attach_fd_);
}

void avms_msg_handler::reset_reader() {
  if (attach_fd_ >= 0) close(attach_fd_);
  attach_fd_ = -1;
  if (!msg_.attachment.empty()) unlink(msg_.attachment.c_str());
  msg_ = Message();
  phase_ = kHead;
  head_got_ = 0;
  attach_left_ = 0;
  attach_mem_.clear();
  attach_keep_ = false;
  in_message_ = false;
}

int avms_msg_handler::periodic(avms_session* s, int elapsed_s) {
  if (s->flags.load() & kSessionClose) return 1;
  if (reader_owns.load()) return 0;  // the reader keeps its own time
  if (in_message_ && avm_since(last_progress_) > static_cast<uint32_t>(tun::kMsgStallMs)) return 1;
  // However its bytes trickle in, a request's header and body (and all of it before a
  // check) have a deadline from the first byte.
  bool bounded = phase_ != kAttach || !s->checked.load(std::memory_order_relaxed);
  if (in_message_ && bounded && avm_since(message_began_) > static_cast<uint32_t>(tun::kMsgRequestDeadlineMs)) {
    return 1;
  }
  // A subscribed upload channel only listens; it is not expected to speak.
  if (s->sub_mask.load() != 0) return 0;
  return s->idle_s.fetch_sub(elapsed_s) - elapsed_s < 1 ? 1 : 0;
}

short avms_msg_handler::poll_events(avms_session*) { return handed_over.load() ? 0 : POLLIN; }

// Reads what has arrived of the current message without waiting. -1 on failure (the peer
// closed, a wrong magic, a length beyond a limit); *complete once a whole message is in.
int avms_msg_handler::read_some(avms_session* s, bool* complete) {
  *complete = false;
  int fd = s->conn->fd();
  if (fd < 0) return -1;
  char chunk[tun::kMsgReadChunk];
  // A peer that sends without pause (a large attachment) gets its share and then waits
  // for the next turn, so the others are served meanwhile.
  size_t budget = tun::kMsgReadBudget;
  for (;;) {
    if (budget == 0) return 0;
    void* dst;
    size_t want;
    if (phase_ == kHead) {
      dst = head_raw_ + head_got_;
      want = kMsgHeadSize - head_got_;
    } else if (phase_ == kBody) {
      size_t have = msg_.body.size();
      want = std::min<size_t>(msg_.head.length - have, sizeof chunk);
      dst = chunk;
    } else {
      want = static_cast<size_t>(std::min<uint64_t>(attach_left_, sizeof chunk));
      dst = chunk;
    }
    ssize_t n = recv(fd, dst, want, MSG_DONTWAIT);
    if (n == 0) return -1;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      return -1;
    }
    if (!in_message_) message_began_ = avm_tick();
    in_message_ = true;
    last_progress_ = avm_tick();
    auto got = static_cast<size_t>(n);
    budget -= std::min(budget, got);
    bool checked = s->checked.load(std::memory_order_relaxed);
    if (phase_ == kHead) {
      head_got_ += got;
      if (head_got_ < kMsgHeadSize) continue;
      if (!avm_msghead_decode(head_raw_, &msg_.head)) return -1;
      if (msg_.head.attached > tun::kMaxAttachmentBytes) return -1;
      // Before a check a peer may send only small messages: a larger announcement ends the
      // connection before any of it is taken.
      if (!checked &&
          (msg_.head.length > tun::kUncheckedBodyBytes || msg_.head.attached > tun::kUncheckedAttachmentBytes)) {
        return -1;
      }
      // The body grows as its bytes arrive, so an announced length costs nothing by itself.
      phase_ = kBody;
    } else if (phase_ == kBody) {
      msg_.body.append(chunk, got);
    } else {
      if (attach_fd_ >= 0) {
        if (write(attach_fd_, chunk, got) != n) return -1;
      } else if (attach_keep_) {
        attach_mem_.append(chunk, got);
      }
      attach_left_ -= got;
    }
    if (phase_ == kBody && msg_.body.size() == msg_.head.length) {
      if (msg_.head.attached > 0) {
        // Only the application's messages carry a file it reads.
        attach_keep_ = FindRoute(msg_.head.type) == nullptr && msg_.head.type != AVM_MSG_DATAPORT &&
                       msg_.head.type != AVM_MSG_MSGPORT;
        if (attach_keep_ && checked) {
          msg_.attachment = avm_downdir() + "/" + std::to_string(fd);
          attach_fd_ = open(msg_.attachment.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
          if (attach_fd_ < 0) {
            msg_.attachment.clear();
            return -1;
          }
        }
        attach_left_ = msg_.head.attached;
        phase_ = kAttach;
      }
    }
    if ((phase_ == kBody && msg_.body.size() == msg_.head.length) || (phase_ == kAttach && attach_left_ == 0)) {
      if (attach_fd_ >= 0) close(attach_fd_);
      attach_fd_ = -1;
      if (!attach_mem_.empty() && !store_attachment(s)) return -1;
      *complete = true;
      return 0;
    }
  }
}

// A small attachment held in memory goes to the received-file folder only now, whole, for
// the application's handling.
bool avms_msg_handler::store_attachment(avms_session* s) {
  int fd = s->conn->fd();
  msg_.attachment = avm_downdir() + "/" + std::to_string(fd);
  int out = open(msg_.attachment.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = out >= 0 && write(out, attach_mem_.data(), attach_mem_.size()) == static_cast<ssize_t>(attach_mem_.size());
  if (out >= 0) close(out);
  attach_mem_.clear();
  if (!ok) {
    if (out >= 0) unlink(msg_.attachment.c_str());
    msg_.attachment.clear();
  }
  return ok;
}

int avms_msg_handler::readable(avms_session* s, short revents) {
  if (handed_over.load()) return 0;
  if ((revents & (POLLIN | POLLERR | POLLHUP)) == 0) return 0;
  for (int i = 0; i < tun::kMsgsPerTurn; ++i) {
    bool complete = false;
    if (read_some(s, &complete) != 0) return 1;
    if (!complete) return 0;
    // Only whole messages keep the session from its idle end.
    s->idle_s.store(tun::kSessionIdleS);
    Message m = std::move(msg_);
    msg_ = Message();
    phase_ = kHead;
    head_got_ = 0;
    attach_keep_ = false;
    in_message_ = false;
    int rc = dispatch(s, m);
    // The stored attachment is gone after the handling; the application copied it.
    if (!m.attachment.empty()) unlink(m.attachment.c_str());
    if (rc != 0) return 1;
    if (handed_over.load()) return 0;
  }
  return 0;
}

int avms_msg_handler::dispatch(avms_session* s, const Message& m) {
  const avmc_msghead& head = m.head;
  std::string reply;
  int rc;
  if (head.type == AVM_MSG_DATAPORT || head.type == AVM_MSG_MSGPORT) {
    rc = avms_req_port(s, this, head, m.body, &reply);
  } else if (const Route* r = FindRoute(head.type)) {
    json_t* body = nullptr;
    if (r->json) {
      json_error_t err;
      body = m.body.empty() ? nullptr : json_loadb(m.body.data(), m.body.size(), 0, &err);
      if (body == nullptr) {
        s->conn->send_bytes(avms_reply_message(AVM_ERR_ARG), 0);
        return AVM_ERR_ARG;
      }
    }
    rc = r->fn(s, this, head, body, &reply);
    json_decref(body);
    // An accepted stream request or subscription is the application's yes to this peer.
    bool judged = head.type == AVM_MSG_LIVE || head.type == AVM_MSG_RECORDED || head.type == AVM_MSG_SUBSCRIBE;
    if (rc == 0 && judged) avms_session_checked(s);
  } else {
    // Types the table does not hold are the application's, and so is the check of them.
    const avms_config& cfg = avms_cfg();
    if (m.body.empty() || cfg.generic_msg == nullptr) return -1;
    rc = cfg.generic_msg(s, m.body.c_str(), m.attachment.c_str(), s->peer_addr, s->peer_name, head.user,
                         head.password, head.devid);
    if (rc == 0) avms_session_checked(s);
  }
  if (!reply.empty()) s->conn->send_bytes(std::move(reply), 0);
  return rc;
}

void avms_msg_handler::release_stream(avms_session* s) {
  std::shared_ptr<avms_msg_viewer> viewer;
  avms_stream_ref stream;
  int udp;
  bool logged;
  std::string devid_copy;
  {
    std::lock_guard<std::mutex> lock(mutex);
    viewer = std::move(this->viewer);
    stream = std::move(this->stream);
    udp = udp_fd;
    udp_fd = -1;
    logged = logged_in;
    logged_in = false;
    devid_copy = devid;
  }
  if (viewer != nullptr && viewer->attached.load()) avms_detach(&viewer->v);
  if (stream != nullptr && stream->kind == 1) avms_stream_free(stream);
  if (udp >= 0) close(udp);
  const avms_config& cfg = avms_cfg();
  if (logged && cfg.login_notice != nullptr) {
    cfg.login_notice(0, s->peer_addr, s->peer_port, nullptr, nullptr, devid_copy.c_str(),
                     static_cast<void**>(s->login_token));
  }
  s->login_token = nullptr;
}

void avms_msg_handler::destroy(avms_session* s) {
  release_stream(s);
  reset_reader();
}

int avms_msg_handler::send_msg(avms_session* s, const char* json, const char* file, int timeout_ms) {
  if (s->conn == nullptr || json == nullptr) return -1;
  size_t len = strlen(json);
  if (len > tun::kMaxBodyBytes) return -1;
  int fd = -1;
  uint64_t size = 0;
  if (file != nullptr && *file != '\0') {
    fd = open(file, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > UINT32_MAX)) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) size = static_cast<uint64_t>(st.st_size);
  }
  std::string head = avms_message_bytes(json, len, 0, 0, static_cast<uint32_t>(size));
  int wait = avms_on_server_thread() ? 0 : std::max(timeout_ms, 0);
  if (fd < 0) return s->conn->send_bytes(std::move(head), wait);
  return s->conn->send_with_file(std::move(head), fd, size, wait);
}

int avms_msg_handler::send_data(avms_session* s, const char* json, const uint8_t* data, int len, int type,
                                int timeout_ms) {
  if (s->conn == nullptr || type < 0 || type > 255) return -1;
  size_t jlen = json != nullptr ? strlen(json) : 0;
  if (jlen > tun::kMaxBodyBytes) return -1;
  std::string bytes = avms_message_bytes(json, jlen, type, 0, static_cast<uint32_t>(len));
  if (len > 0) bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  return s->conn->send_bytes(std::move(bytes), avms_on_server_thread() ? 0 : std::max(timeout_ms, 0));
}

bool avms_msg_handler::uses_stream(avms_session*, avms_stream* stream) {
  std::lock_guard<std::mutex> lock(mutex);
  return this->stream != nullptr && this->stream.get() == stream;
}

bool avms_msg_session_setup(avms_session* s) {
  auto* h = new (std::nothrow) avms_msg_handler;
  if (h == nullptr) return false;
  s->handler.reset(h);
  s->idle_s.store(tun::kSessionIdleS);
  return true;
}

// ---- search responder ----

namespace {

class Responder : public avms_session_handler {
 public:
  explicit Responder(int fd) : fd_(fd) {}
  short poll_events(avms_session*) override { return POLLIN; }
  int socket_fd(avms_session*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_;
  }

  int readable(avms_session* s, short) override {
    uint8_t buf[tun::kSearchDatagramMax + 1];
    ssize_t n = recv(socket_fd(s), buf, tun::kSearchDatagramMax, MSG_DONTWAIT);
    if (n < static_cast<ssize_t>(kMsgHeadSize)) return 0;  // a failed receive is ignored too
    avmc_msghead head;
    if (!avm_msghead_decode(buf, &head)) return 0;
    // The header must not claim a body shorter than what arrived.
    if (static_cast<size_t>(head.length) + kMsgHeadSize < static_cast<size_t>(n)) return 0;
    buf[n] = 0;
    const avms_config& cfg = avms_cfg();
    if (cfg.generic_msg != nullptr) {
      cfg.generic_msg(s, reinterpret_cast<char*>(buf + kMsgHeadSize), "", nullptr, "", "", "", "");
    }
    return 0;
  }

  int send_msg(avms_session*, const char* json, const char*, int) override {
    if (json == nullptr) return -1;
    size_t len = strlen(json);
    if (len + kMsgHeadSize > 65507) return -1;
    std::string bytes = avms_message_bytes(json, len);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(tun::kSearchClientPort);
    inet_pton(AF_INET, tun::kSearchGroup, &to.sin_addr);
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return -1;
    ssize_t w = sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return w == static_cast<ssize_t>(bytes.size()) ? 0 : -1;
  }

  void destroy(avms_session*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    avm_multicast_leave(fd_, tun::kSearchGroup);
    close(fd_);
    fd_ = -1;
  }

 private:
  std::mutex mutex_;
  int fd_;
};

}  // namespace

avms_session_ref avms_search_responder_new() {
  int fd = avm_multicast_socket(nullptr, tun::kSearchDevicePort, tun::kSearchGroup, tun::kSearchTtl);
  if (fd < 0) return nullptr;
  avm_set_nonblocking(fd, true);
  sockaddr_in none{};
  avms_session_ref s = avms_session_new(AVMS_KIND_MSG, -1, none);
  if (s == nullptr) {
    close(fd);
    return nullptr;
  }
  s->handler.reset(new Responder(fd));
  return s;
}

}  // namespace pellium
