// The push of a live stream to an RTMP server. librtmp makes the connection on the push's
// own thread: it parses the address, does the handshake, sends our connect command and
// publishes (releaseStream, FCPublish, createStream, publish), over a socket connected here
// with a bounded wait, with send and receive time-outs and a deadline on the dialogue. Once
// the stream is published the socket leaves librtmp and becomes an RTMP session of the
// server, read by our chunk reader from where librtmp stopped; its frames come from a
// private distributor.
#include <arpa/inet.h>
#include <librtmp/rtmp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "camera/stream/client/framing.h"
#include "camera/stream/rtmp/librtmp_read.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/log.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/rtmp/bytes.h"
#include "camera/stream/rtmp/protocol.h"
#include "camera/stream/server/push.h"
#include "camera/stream/server/rtmp_server.h"

namespace pellium {
namespace {

using rtmp::AmfValue;
using rtmp::Command;
using rtmp::Message;

constexpr uint32_t kCsidMedia = 4;
constexpr const char* kFlashVer = "FMLE/3.0 (compatible; FMSc/1.0)";

using rtmp::be32;

std::string StatusCode(const Command& c, std::string* level) {
  const AmfValue* info = c.arg(3);
  if (info == nullptr || !info->is_object()) return "";
  if (const AmfValue* l = info->get("level"); l != nullptr && level != nullptr) *level = l->text;
  const AmfValue* code = info->get("code");
  return code != nullptr && code->is_string() ? code->text : "";
}

// The control messages a client answers wherever they come.
class ClientControl {
 public:
  // Reacts to one message; what to send back is appended to *out.
  void Handle(const Message& m, const rtmp::ChunkReader& reader, std::string* out) {
    if (m.type == rtmp::kMsgWindowAckSize && m.body.size() >= 4) window_ = be32(m.body, 0);
    if (m.type == rtmp::kMsgUserControl && m.body.size() >= 6 && m.body[0] == 0 &&
        m.body[1] == rtmp::kUcPingRequest) {
      std::string pong = rtmp::body_user_control(rtmp::kUcPingResponse, be32(m.body, 2));
      rtmp::chunk_write(*out, rtmp::kCsidControl, rtmp::kMsgUserControl, 0, 0, pong.data(), pong.size(), out_chunk);
    }
    uint64_t in = reader.bytes_in();
    if (window_ > 0 && in - acked_ >= window_ / 2) {
      acked_ = in;
      std::string ack = rtmp::body_u32(static_cast<uint32_t>(in));
      rtmp::chunk_write(*out, rtmp::kCsidControl, rtmp::kMsgAck, 0, 0, ack.data(), ack.size(), out_chunk);
    }
  }
  // Carries on from what librtmp saw: the server's window and the bytes acknowledged.
  void resume(uint32_t window, uint64_t acked) {
    window_ = window;
    acked_ = acked;
  }
  uint32_t out_chunk = rtmp::kDefaultChunkSize;

 private:
  uint32_t window_ = 0;
  uint64_t acked_ = 0;
};

// One connection attempt through librtmp, up to a published stream.
class Publisher {
 public:
  enum Result { kFailed, kPublished, kRedirected };

  // `fd_slot` names the socket while librtmp owns it, so a stop can shut it down; it is
  // changed only under `mutex`.
  Publisher(std::mutex* mutex, int* fd_slot) : mutex_(mutex), fd_slot_(fd_slot) {}
  ~Publisher() { Free(); }
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  // Takes the connected socket whatever happens.
  Result Run(int fd, const rtmp::PushTarget& t, const std::atomic<int>* run, std::string* redirect) {
    ScopedNoSigpipe guard;
    avm_install_log_filter();
    r_ = RTMP_Alloc();
    if (r_ == nullptr) {
      avm_close_socket(fd);
      return kFailed;
    }
    RTMP_Init(r_);
    timeval tv{tun::kRtmpSocketTimeoutMs / 1000, (tun::kRtmpSocketTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    {
      std::lock_guard<std::mutex> lock(*mutex_);
      r_->m_sb.sb_socket = fd;  // librtmp closes it from now on
      *fd_slot_ = fd;
    }
    if (run->load() == 0) return kFailed;  // a stop that came before the socket could be woken
    url_.assign(t.url.begin(), t.url.end());
    url_.push_back('\0');
    if (!RTMP_SetupURL(r_, url_.data())) return kFailed;
    RTMP_EnableWrite(r_);
    r_->Link.timeout = tun::kRtmpSocketTimeoutMs / 1000;

    // librtmp does the handshake and sends our connect command in place of its own.
    std::string body = rtmp::cmd_push_connect(++r_->m_numInvokes, t, kFlashVer);
    RTMPPacket connect{};
    if (!RTMPPacket_Alloc(&connect, static_cast<uint32_t>(body.size()))) return kFailed;
    memcpy(connect.m_body, body.data(), body.size());
    connect.m_nBodySize = static_cast<uint32_t>(body.size());
    connect.m_nChannel = rtmp::kCsidCommand;
    connect.m_headerType = RTMP_PACKET_SIZE_LARGE;
    connect.m_packetType = RTMP_PACKET_TYPE_INVOKE;
    bool connected = RTMP_Connect1(r_, &connect) != 0;
    RTMPPacket_Free(&connect);
    if (!connected) return kFailed;

    // librtmp answers the server and publishes; an answer that ends the attempt is seen
    // here first. Each read waits at most the socket's time-out, and the whole dialogue
    // has its deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tun::kRtmpPushStepMs);
    while (!r_->m_bPlaying) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0 || run->load() == 0) return kFailed;
      if (r_->m_sb.sb_size == 0) {
        int rc = avm_wait_readable(fd, std::min(200, left));
        if (rc < 0) return kFailed;
        if (rc == 0) continue;
      }
      RTMPPacket m{};
      if (!avm_rtmp_read_message(r_, &m)) return kFailed;
      Result end = Ends(m, redirect);
      if (end == kPublished) RTMP_ClientPacket(r_, &m);
      RTMPPacket_Free(&m);
      if (end != kPublished) return end;
    }
    return kPublished;
  }

  // After kPublished: the socket leaves librtmp. The reader and the control carry on from
  // librtmp's state, and what librtmp read beyond its last message goes into `rest`. False
  // when librtmp was in the middle of a message (it is then still librtmp's socket).
  bool Handover(rtmp::ChunkReader* reader, ClientControl* control, std::string* rest, int* fd) {
    if (!reader->resume(static_cast<uint32_t>(r_->m_inChunkSize), static_cast<uint32_t>(r_->m_nBytesIn))) return false;
    for (int i = 0; i < r_->m_channelsAllocatedIn; ++i) {
      const RTMPPacket* c = r_->m_vecChannelsIn[i];
      if (c == nullptr) continue;
      if (c->m_body != nullptr && c->m_nBytesRead > 0) return false;
      if (!reader->resume_stream(static_cast<uint32_t>(i), c->m_packetType, static_cast<uint32_t>(c->m_nInfoField2),
                                 static_cast<uint32_t>(r_->m_channelTimestamp[i]), c->m_nBodySize)) {
        return false;
      }
    }
    control->resume(static_cast<uint32_t>(r_->m_nServerBW), static_cast<uint32_t>(r_->m_nBytesInSent));
    rest->assign(r_->m_sb.sb_start, static_cast<size_t>(r_->m_sb.sb_size));
    std::lock_guard<std::mutex> lock(*mutex_);
    *fd = r_->m_sb.sb_socket;
    r_->m_sb.sb_socket = -1;  // librtmp neither writes to it nor closes it any more
    *fd_slot_ = -1;
    return true;
  }

  uint32_t stream_id() const { return static_cast<uint32_t>(r_->m_stream_id); }

 private:
  // kPublished when the message may go to librtmp; kFailed when the server refused the
  // connection, the stream or the publishing; kRedirected with the new address.
  Result Ends(const RTMPPacket& m, std::string* redirect) {
    if (m.m_packetType != RTMP_PACKET_TYPE_INVOKE) return kPublished;
    Command c;
    std::string body(m.m_body, m.m_nBodySize);
    if (!rtmp::parse_command(m.m_packetType, body, &c)) return kPublished;
    if (c.name == "onStatus") {
      std::string level;
      StatusCode(c, &level);
      return level == "error" || level == "_error" ? kFailed : kPublished;
    }
    if (c.name != "_error") return kPublished;
    std::string method = Method(c.transaction());
    if (method == "connect") {
      // A server that sends the client elsewhere names the new address in the answer.
      const AmfValue* info = c.arg(3);
      const AmfValue* ex = info != nullptr && info->is_object() ? info->get("ex") : nullptr;
      const AmfValue* url = ex != nullptr && ex->is_object() ? ex->get("redirect") : nullptr;
      if (url != nullptr && url->is_string() && !url->text.empty()) {
        *redirect = url->text;
        return kRedirected;
      }
      return kFailed;
    }
    return method == "createStream" ? kFailed : kPublished;
  }

  // The name of the call librtmp made with that transaction number.
  std::string Method(double txn) const {
    for (int i = 0; i < r_->m_numCalls; ++i) {
      const RTMP_METHOD& call = r_->m_methodCalls[i];
      if (call.num == static_cast<int>(txn)) return std::string(call.name.av_val, static_cast<size_t>(call.name.av_len));
    }
    return "";
  }

  void Free() {
    if (r_ == nullptr) return;
    ScopedNoSigpipe guard;
    ScopedRtmpClosing closing;
    {
      std::lock_guard<std::mutex> lock(*mutex_);
      *fd_slot_ = -1;
    }
    RTMP_Close(r_);  // closes the socket unless it was handed over
    RTMP_Free(r_);
    r_ = nullptr;
  }

  std::mutex* mutex_;
  int* fd_slot_;
  RTMP* r_ = nullptr;
  std::vector<char> url_;  // librtmp keeps pointers into it
};

// The published connection as a session of the server: it answers the server's control
// messages, and an error status or a read failure ends it.
class PushRtmpConn : public avms_session_handler {
 public:
  PushRtmpConn(std::shared_ptr<avms_push> push, rtmp::ChunkReader reader, ClientControl control)
      : push_(std::move(push)), reader_(std::move(reader)), control_(control) {}

  short poll_events(avms_session*) override { return POLLIN; }

  int readable(avms_session* s, short) override {
    uint8_t buf[16384];
    for (int i = 0; i < tun::kRtmpReadsPerTurn; ++i) {
      ssize_t n = recv(s->conn->fd(), buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return 1;
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : 1;
      }
      if (Take(s, buf, static_cast<size_t>(n)) != 0) return 1;
    }
    return 0;
  }

  // Bytes from the server; non-zero ends the connection.
  int Take(avms_session* s, const uint8_t* data, size_t n) {
    std::vector<Message> msgs;
    if (!reader_.feed(data, n, &msgs)) return 1;
    std::string answer;
    for (const Message& m : msgs) {
      control_.Handle(m, reader_, &answer);
      Command c;
      std::string level;
      if (m.type == rtmp::kMsgCommandAmf0 && rtmp::parse_command(m.type, m.body, &c) && c.name == "onStatus") {
        StatusCode(c, &level);
        if (level == "error" || level == "_error") return 1;  // the server no longer takes the stream
      }
    }
    if (!answer.empty() && s->conn->send_bytes(std::move(answer), 0) != 0) return 1;
    return 0;
  }

  void destroy(avms_session* s) override { push_->connection_ended(s); }
  bool uses_stream(avms_session*, avms_stream* stream) override { return push_->stream.get() == stream; }

 private:
  std::shared_ptr<avms_push> push_;
  rtmp::ChunkReader reader_;
  ClientControl control_;
};

class PushRtmp : public avms_push {
 public:
  explicit PushRtmp(const avms_push_param& p)
      : host_text_(p.host), port_(p.port), publish_(p.publish_name != nullptr ? p.publish_name : "") {}

  bool reports_failures() const override { return true; }

  bool attempt() override {
    rtmp::PushTarget t;
    if (!rtmp::push_target(host_text_, port_, publish_.empty() ? stream->name : publish_, &t)) return false;
    for (int hop = 0; hop <= tun::kRtmpPushRedirects; ++hop) {
      int fd = avm_tcp_connect(t.host.c_str(), t.port, tun::kRtmpPushConnectMs, run_flag());
      if (fd < 0) return false;
      Publisher pub(&fd_mutex_, &attempt_fd_);
      std::string redirect;
      Publisher::Result r = pub.Run(fd, t, run_flag(), &redirect);
      if (r == Publisher::kPublished && !stopping()) return Serve(pub);
      if (r != Publisher::kRedirected) return false;
      std::string name = t.stream;
      if (!rtmp::push_target(redirect, 0, name, &t)) return false;
    }
    return false;
  }

  // A stop wakes an attempt that waits inside librtmp.
  void interrupt() override {
    std::lock_guard<std::mutex> lock(fd_mutex_);
    if (attempt_fd_ >= 0) avm_shutdown_socket(attempt_fd_);
  }

  int released() override {
    Drop();
    return tun::kPushRetryMs;
  }

  void finish() override { Drop(); }

 private:
  void Drop() {
    if (viewer_ != nullptr && viewer_->attached.load()) avms_detach(&viewer_->v);
    viewer_.reset();
  }

  bool Serve(Publisher& pub) {
    rtmp::ChunkReader reader(tun::kRtmpMaxMessage, 16);
    ClientControl control;
    std::string rest;
    int fd = -1;
    if (!pub.Handover(&reader, &control, &rest, &fd)) return false;
    avms_session_ref s = connection_session(AVMS_KIND_RTMP, fd);
    if (s == nullptr) return false;
    control.out_chunk = rtmp::kOutChunkSize;
    auto* handler = new (std::nothrow) PushRtmpConn(shared_from_this(), std::move(reader), control);
    s->handler.reset(handler);
    if (handler == nullptr ||
        (!rest.empty() && handler->Take(s.get(), reinterpret_cast<const uint8_t*>(rest.data()), rest.size()) != 0)) {
      return abandon(s);
    }
    auto v = std::make_shared<avms_rtmp_viewer>();
    avms_rtmp_viewer_init(v.get(), s->conn, s.get(), true);
    avms_stream_lookup_for_client(stream->name.c_str());  // refreshes the tracks
    uint32_t sid = pub.stream_id();
    avms_conn* conn = s->conn.get();
    bool ok = v->media.open(avms_stream_tracks(stream.get())) &&
              avms_rtmp_send(conn, rtmp::kDefaultChunkSize, rtmp::kCsidControl, rtmp::kMsgSetChunkSize, 0, 0,
                             rtmp::body_u32(rtmp::kOutChunkSize)) == 0 &&
              avms_rtmp_send(conn, rtmp::kOutChunkSize, rtmp::kCsidControl, rtmp::kMsgUserControl, 0, 0,
                             rtmp::body_user_control(rtmp::kUcStreamBegin, sid)) == 0 &&
              avms_rtmp_send(conn, rtmp::kOutChunkSize, kCsidMedia, rtmp::kMsgDataAmf0, sid, 0, v->media.metadata()) == 0;
    if (ok) {
      v->media.start(kCsidMedia, sid, rtmp::kOutChunkSize);
      v->attached.store(true);
      if (avms_attach_private(stream.get(), &v->v) != 0) {
        v->attached.store(false);
        ok = false;
      }
    }
    if (!ok) return abandon(s);
    viewer_ = v;
    return go_live(s);
  }

  std::string host_text_;
  uint16_t port_;
  std::string publish_;
  std::shared_ptr<avms_rtmp_viewer> viewer_;
  std::mutex fd_mutex_;
  int attempt_fd_ = -1;  // the socket librtmp owns during an attempt
};

}  // namespace

std::shared_ptr<avms_push> avms_push_rtmp_new(const avms_push_param& p) {
  return std::shared_ptr<avms_push>(new (std::nothrow) PushRtmp(p));
}

}  // namespace pellium
