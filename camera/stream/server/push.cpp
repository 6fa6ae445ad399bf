// Push control (start, the attempt thread, stop) and the push over the message channel.
#include "camera/stream/server/push.h"

#include <jansson.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/server/outputs.h"

namespace pellium {

struct PushControl {
  static void Thread(void* arg);
  static void Teardown(avms_push* p);
  static bool Launch(const std::shared_ptr<avms_push>& p);
  static void Stop(const std::shared_ptr<avms_push>& p);
  static bool OnOwnThread(avms_push* p);
  static void Join(avms_push* p) { avm_worker_join(&p->worker_); }
};

namespace {

struct Registry {
  std::mutex mutex;
  std::map<avms_session*, std::pair<avms_session_ref, std::shared_ptr<avms_push>>> pushes;
  // Pushes whose thread finishes them (stopped from their own event callback).
  std::vector<std::shared_ptr<avms_push>> ending;
};

Registry& PushRegistry() {
  static Registry* r = new Registry;
  return *r;
}

std::string Cut(const char* s, size_t max) {
  std::string out = s != nullptr ? s : "";
  if (out.size() > max) out.resize(max);
  return out;
}

// ---- push over the message channel ----------------------------------------------------

struct PushViewer {
  avms_viewer v;
  std::shared_ptr<avms_conn> conn;  // atomic access: the distributor reads it
  std::atomic<bool> attached{false};
};

void PushFrame(avms_viewer* v, const avms_frame& f) {
  auto* pv = static_cast<PushViewer*>(v->owner);
  std::shared_ptr<avms_conn> conn = std::atomic_load(&pv->conn);
  if (conn == nullptr || conn->broken()) return;
  uint8_t head[kDataHeadSize];
  avms_frame_datahead(f, head);
  avms_block hold = f.block;
  const uint8_t* data = f.data;
  if (hold == nullptr && f.size > 0) {  // the queue may keep the frame: it needs a copy
    hold = avms_block(static_cast<uint8_t*>(malloc(f.size)), free);
    if (hold == nullptr) return;
    memcpy(hold.get(), f.data, f.size);
    data = hold.get();
  }
  if (conn->send_frame(head, sizeof head, std::move(hold), data, f.size, tun::kViewerQueueBytes) == AVM_ERR_RINGFULL &&
      f.media_type == AVM_MEDIA_VIDEO) {
    v->key_wait.fetch_or(1u << (f.stream_index % 32));
  }
}

void PushViewerGone(avms_viewer* v) { static_cast<PushViewer*>(v->owner)->attached.store(false); }

class PushMsg;

// The connected push as a session of the server: it reads what the receiving server
// sends (pause and resume), and its end is the push's loss.
class PushMsgConn : public avms_session_handler {
 public:
  explicit PushMsgConn(std::shared_ptr<avms_push> push) : push_(std::move(push)) {}
  short poll_events(avms_session*) override { return POLLIN; }
  int readable(avms_session* s, short) override;
  void destroy(avms_session* s) override { push_->connection_ended(s); }
  bool uses_stream(avms_session*, avms_stream* stream) override { return push_->stream.get() == stream; }

 private:
  std::shared_ptr<avms_push> push_;
  uint8_t head_[kMsgHeadSize] = {};
  size_t head_got_ = 0;
  uint64_t skip_ = 0;  // body and attached bytes of the current message, not kept
};

class PushMsg : public avms_push {
 public:
  PushMsg(const avms_push_param& p)
      : host_(Cut(p.host, 63)),
        port_(p.port),
        user_(Cut(p.user, 31)),
        password_(Cut(p.password, 31)),
        devid_(Cut(p.devid, 31)),
        channel_(p.channel),
        stream_type_(p.stream_type) {}

  bool attempt() override {
    int fd = avm_tcp_connect(host_.c_str(), port_, tun::kPushConnectMs, run_flag());
    if (fd < 0) return false;
    std::string body = Request();
    avmc_msghead h;
    h.type = AVM_MSG_PUBLISH;
    h.length = static_cast<uint32_t>(body.size());
    avm_msg_fill_names(&h, user_.c_str(), password_.c_str(), devid_.c_str());
    avm_msg_envelope reply;
    bool ok = avm_msg_send(fd, h, body.c_str(), nullptr, tun::kPushReplyMs) == 0 &&
              avm_msg_recv(fd, &reply, tun::kPushReplyMs) == 0 && reply.head.code == 0 &&
              avm_reply_retval(reply.body) == 0;
    if (!reply.attachment.empty()) unlink(reply.attachment.c_str());
    if (!ok || stopping()) {
      avm_close_socket(fd);
      return false;
    }
    avms_session_ref s = connection_session(AVMS_KIND_MSG, fd);
    if (s == nullptr) return false;
    s->handler.reset(new (std::nothrow) PushMsgConn(shared_from_this()));
    if (s->handler == nullptr || !Serve(s)) return abandon(s);
    return go_live(s);
  }

  int released() override {
    if (viewer_ != nullptr) {
      std::atomic_store(&viewer_->conn, std::shared_ptr<avms_conn>());
      if (viewer_->attached.load()) avms_viewer_pause(stream.get(), &viewer_->v, 1);
    }
    return 0;  // the next attempt follows at once
  }

  void finish() override {
    if (viewer_ != nullptr && viewer_->attached.load()) avms_detach(&viewer_->v);
  }

  // The receiving server pauses (1) or resumes (0) the stream it takes.
  void pause(int on) {
    if (viewer_ != nullptr && viewer_->attached.load()) avms_viewer_pause(stream.get(), &viewer_->v, on);
  }

 private:
  // The publish request: the stream and its tracks as they are now.
  std::string Request() {
    avms_stream_lookup_for_client(stream->name.c_str());  // refreshes the tracks
    json_t* root = json_object();
    json_object_set_new(root, "streamname", json_string(stream->name.c_str()));
    json_object_set_new(root, "nChannel", json_integer(channel_));
    json_object_set_new(root, "nStreamType", json_integer(stream_type_));
    json_t* info = json_array();
    for (const avms_track& t : avms_stream_tracks(stream.get())) {
      json_t* e = json_object();
      json_object_set_new(e, "codec_type", json_integer(t.codec_type));
      json_object_set_new(e, "codec_id", json_integer(t.codec_id));
      json_object_set_new(e, "nSampleRate", json_integer(t.sample_rate));
      json_object_set_new(e, "nSampleBits", json_integer(t.sample_bits));
      json_object_set_new(e, "nChannel", json_integer(t.channels));
      json_object_set_new(e, "nBitRate", json_integer(t.bit_rate));
      json_object_set_new(e, "nWidth", json_integer(t.width));
      json_object_set_new(e, "nHeight", json_integer(t.height));
      json_object_set_new(e, "nFrameRate", json_integer(t.frame_rate));
      if (!t.extradata.empty()) {
        json_t* bytes = json_array();
        for (uint8_t b : t.extradata) json_array_append_new(bytes, json_integer(b));
        json_object_set_new(e, "extradata", bytes);
      }
      json_object_set_new(e, "duration", json_integer(t.duration));
      json_array_append_new(info, e);
    }
    json_object_set_new(root, "stream_info", info);
    char* text = json_dumps(root, JSON_COMPACT);
    json_decref(root);
    std::string out = text != nullptr ? text : "";
    free(text);
    return out;
  }

  // Frames go to the new connection: the viewer is resumed, or made and attached.
  bool Serve(const avms_session_ref& s) {
    if (viewer_ != nullptr && viewer_->attached.load()) {
      std::atomic_store(&viewer_->conn, s->conn);
      avms_viewer_pause(stream.get(), &viewer_->v, 0);
      return true;
    }
    auto v = std::make_shared<PushViewer>();
    v->v.owner = v.get();
    v->v.frame_cb = PushFrame;
    v->v.detach_cb = PushViewerGone;
    v->conn = s->conn;
    v->attached.store(true);
    if (avms_attach_shared(stream.get(), &v->v) != 0) {
      v->attached.store(false);
      return false;
    }
    viewer_ = v;
    return true;
  }

  std::string host_;
  uint16_t port_;
  std::string user_, password_, devid_;
  int channel_, stream_type_;
  std::shared_ptr<PushViewer> viewer_;
};

int PushMsgConn::readable(avms_session* s, short) {
  uint8_t buf[4096];
  for (int turn = 0; turn < 16; ++turn) {
    ssize_t n = recv(s->conn->fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return 1;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : 1;
    }
    size_t at = 0;
    while (at < static_cast<size_t>(n)) {
      if (skip_ > 0) {
        size_t take = static_cast<size_t>(std::min<uint64_t>(skip_, static_cast<size_t>(n) - at));
        skip_ -= take;
        at += take;
        continue;
      }
      size_t take = std::min(kMsgHeadSize - head_got_, static_cast<size_t>(n) - at);
      memcpy(head_ + head_got_, buf + at, take);
      head_got_ += take;
      at += take;
      if (head_got_ < kMsgHeadSize) break;
      head_got_ = 0;
      avmc_msghead h;
      if (!avm_msghead_decode(head_, &h)) return 1;
      // Only the header matters here; a body or an attached file is passed over unread.
      skip_ = static_cast<uint64_t>(h.length) + h.attached;
      if (h.type == AVM_MSG_PAUSE) {
        auto* m = static_cast<PushMsg*>(push_.get());
        m->pause(h.code != 0 ? 1 : 0);
      }
    }
  }
  return 0;
}

}  // namespace

// ---- common -----------------------------------------------------------------------------

avms_session_ref avms_push::connection_session(int kind, int fd) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len);
  avms_session_ref s = avms_session_new(kind, fd, peer);
  if (s == nullptr) avm_close_socket(fd);
  return s;
}

bool avms_push::abandon(const avms_session_ref& s) {
  s->handler.reset();
  s->conn->close_fd();
  return false;
}

bool avms_push::go_live(const avms_session_ref& s) {
  set_connection(s);
  if (avms_session_add(s)) return true;
  // No room in the server (or it stopped): as if the connection broke at once.
  s->conn->close_fd();
  connection_ended(s.get());
  return false;
}

void avms_push::set_connection(const avms_session_ref& s) {
  {
    std::lock_guard<std::mutex> lock(clock_.mutex);
    conn_ = s;
    connected_ = true;
  }
  report(AVMS_PUSH_CONNECTED);
}

void avms_push::connection_ended(avms_session* s) {
  {
    std::lock_guard<std::mutex> lock(clock_.mutex);
    if (conn_ == nullptr || conn_.get() != s) return;
    conn_.reset();
    connected_ = false;
  }
  int wait = released();
  {
    std::lock_guard<std::mutex> lock(clock_.mutex);
    next_at_ = avm_tick() + static_cast<uint32_t>(wait);
  }
  if (!stopping()) report(AVMS_PUSH_LOST);
  clock_.notify();
}

void avms_push::report(int event) {
  if (event_cb != nullptr && !stopping()) event_cb(handle, stream.get(), stream->tag, event);
}

void PushControl::Thread(void* arg) {
  auto* holder = static_cast<std::shared_ptr<avms_push>*>(arg);
  std::shared_ptr<avms_push> p = *holder;
  delete holder;
  std::unique_lock<std::mutex> lock(p->clock_.mutex);
  p->thread_ = pthread_self();
  while (!p->stop_.load()) {
    if (p->connected_ || p->stream->deleted.load()) {
      // The connection's end (or the stop) wakes this.
      p->clock_.wait(lock, [&] { return p->stop_.load() || !p->connected_; });
      if (p->stream->deleted.load()) p->clock_.wait(lock, [&] { return p->stop_.load(); });
      continue;
    }
    if (!p->clock_.wait_until(lock, p->next_at_, [&] { return p->stop_.load() || p->connected_; }) &&
        !avm_reached(p->next_at_)) {
      continue;
    }
    if (p->stop_.load() || p->connected_) continue;
    lock.unlock();
    bool ok = p->attempt();
    lock.lock();
    if (!ok) {
      p->next_at_ = avm_tick() + tun::kPushRetryMs;
      if (p->reports_failures() && !p->stop_.load() && !p->stream->deleted.load()) {
        lock.unlock();
        p->report(AVMS_PUSH_FAILED);
        lock.lock();
      }
    }
  }
  bool self = p->self_stopped_;
  lock.unlock();
  // Stopped from its own event callback: nobody waits for this thread in the stop, so it
  // finishes the push itself; the library's stop or clean-up joins it.
  if (self) Teardown(p.get());
}

void PushControl::Teardown(avms_push* p) {
  avms_session_ref c;
  {
    std::lock_guard<std::mutex> lock(p->clock_.mutex);
    c = p->conn_;
  }
  if (c != nullptr) {
    avms_session_close_wait(c.get());
    if (!avms_running()) p->connection_ended(c.get());  // never in a list: end it here
  }
  p->finish();
}

bool PushControl::Launch(const std::shared_ptr<avms_push>& p) {
  auto* holder = new (std::nothrow) std::shared_ptr<avms_push>(p);
  if (holder == nullptr) return false;
  if (!avm_worker_start(&p->worker_, Thread, holder)) {
    delete holder;
    return false;
  }
  return true;
}

void PushControl::Stop(const std::shared_ptr<avms_push>& p) {
  bool self;
  {
    std::lock_guard<std::mutex> lock(p->clock_.mutex);
    p->stop_.store(true);
    p->run_.store(0);
    if (p->worker_.started && pthread_equal(p->thread_, pthread_self())) p->self_stopped_ = true;
    self = p->self_stopped_;
  }
  p->clock_.notify();
  if (!self) p->interrupt();
  if (self) {
    // The thread ends the push itself; the library's stop or clean-up joins it.
    std::lock_guard<std::mutex> lock(PushRegistry().mutex);
    PushRegistry().ending.push_back(p);
    return;
  }
  avm_worker_join(&p->worker_);  // a running attempt ends first
  Teardown(p.get());
}

bool PushControl::OnOwnThread(avms_push* p) {
  std::lock_guard<std::mutex> lock(p->clock_.mutex);
  return pthread_equal(p->thread_, pthread_self());
}

namespace {
const bool kReapedAtCleanup = (avm_cleanup_hook_add(avms_pushes_reap), true);
}  // namespace

void avms_pushes_reap() {
  (void)kReapedAtCleanup;
  std::vector<std::shared_ptr<avms_push>> ending;
  {
    std::lock_guard<std::mutex> lock(PushRegistry().mutex);
    ending.swap(PushRegistry().ending);
  }
  std::vector<std::shared_ptr<avms_push>> own;  // a push's own thread cannot wait for itself
  for (auto& p : ending) {
    if (PushControl::OnOwnThread(p.get())) {
      own.push_back(p);
    } else {
      PushControl::Join(p.get());
    }
  }
  if (own.empty()) return;
  std::lock_guard<std::mutex> lock(PushRegistry().mutex);
  PushRegistry().ending.insert(PushRegistry().ending.end(), own.begin(), own.end());
}

}  // namespace pellium

using namespace pellium;

extern "C" {

PELLIUM_API int libavms_stream_push_start(avms_session** out, const avms_push_param* param) {
  if (out == nullptr || param == nullptr || param->host == nullptr || param->host[0] == '\0') return -1;
  avms_pushes_reap();  // pushes that ended on their own thread meanwhile
  avms_stream_ref stream = avms_stream_find(param->stream);
  if (stream == nullptr) return -1;
  std::shared_ptr<avms_push> p;
  if (param->mode == AVMS_PUSH_MSGCHN) {
    if (param->user == nullptr || param->password == nullptr || param->password[0] == '\0') return -1;
    p = std::shared_ptr<avms_push>(new (std::nothrow) PushMsg(*param));
  } else if (param->mode == AVMS_PUSH_RTMP) {
    p = avms_push_rtmp_new(*param);
  } else {
    return -1;
  }
  if (p == nullptr) return -1;
  avms_session_ref handle =
      avms_session_new(param->mode == AVMS_PUSH_MSGCHN ? AVMS_KIND_MSG : AVMS_KIND_RTMP, -1, sockaddr_in{});
  if (handle == nullptr) return AVM_ERR_NOMEM;
  p->handle = handle.get();
  p->stream = stream;
  p->mode = param->mode;
  p->event_cb = param->event_cb;
  {
    std::lock_guard<std::mutex> lock(PushRegistry().mutex);
    PushRegistry().pushes[handle.get()] = {handle, p};
  }
  if (!PushControl::Launch(p)) {
    std::lock_guard<std::mutex> lock(PushRegistry().mutex);
    PushRegistry().pushes.erase(handle.get());
    return AVM_ERR_NOMEM;
  }
  *out = handle.get();
  return 0;
}

PELLIUM_API int libavms_stream_push_stop(avms_session* push) {
  avms_session_ref handle;
  std::shared_ptr<avms_push> p;
  {
    std::lock_guard<std::mutex> lock(PushRegistry().mutex);
    auto it = PushRegistry().pushes.find(push);
    if (it == PushRegistry().pushes.end()) return -1;
    handle = it->second.first;
    p = it->second.second;
    PushRegistry().pushes.erase(it);
  }
  PushControl::Stop(p);
  return 0;
}

}  // extern "C"
