// The push of a live stream to an RTMP server: handshake, connect, createStream and
// publish on the push's own thread, with a deadline on every answer; then the connection
// becomes an RTMP session of the server whose frames come from a private distributor.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <new>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/rtmp/bytes.h"
#include "camera/stream/rtmp/handshake.h"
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
  uint32_t out_chunk = rtmp::kDefaultChunkSize;

 private:
  uint32_t window_ = 0;
  uint64_t acked_ = 0;
};

// The publishing dialogue on a blocking socket, every answer within a deadline.
class Dialogue {
 public:
  Dialogue(int fd, const std::atomic<int>* run) : fd_(fd), run_(run), reader_(tun::kRtmpMaxMessage, 16) {}

  enum Result { kFailed, kPublished, kRedirected };

  Result Run(const rtmp::PushTarget& t, std::string* redirect) {
    std::string hello = rtmp::handshake_client_hello(avm_tick());
    std::string s(1 + 2 * rtmp::kHandshakeBytes, '\0');
    std::string c2;
    if (avm_send_all(fd_, hello.data(), hello.size(), tun::kRtmpPushStepMs) != static_cast<int>(hello.size()) ||
        avm_recv_exact(fd_, &s[0], s.size(), tun::kRtmpPushStepMs) != static_cast<int>(s.size()) ||
        !rtmp::handshake_client_reply(reinterpret_cast<const uint8_t*>(s.data()), &c2) ||
        avm_send_all(fd_, c2.data(), c2.size(), tun::kRtmpPushStepMs) != static_cast<int>(c2.size())) {
      return kFailed;
    }
    if (!Send(rtmp::kCsidCommand, 0, rtmp::cmd_push_connect(1, t, kFlashVer))) return kFailed;
    Command c;
    if (!Await([](const Command& x) { return (x.name == "_result" || x.name == "_error") && x.transaction() == 1; },
               &c)) {
      return kFailed;
    }
    if (c.name == "_error") {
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
    if (StatusCode(c, nullptr) != "NetConnection.Connect.Success") return kFailed;
    if (!Send(rtmp::kCsidCommand, 0, Call("releaseStream", 2, t.stream)) ||
        !Send(rtmp::kCsidCommand, 0, Call("FCPublish", 3, t.stream)) ||
        !Send(rtmp::kCsidCommand, 0, Call("createStream", 4, ""))) {
      return kFailed;
    }
    if (!Await([](const Command& x) { return (x.name == "_result" || x.name == "_error") && x.transaction() == 4; },
               &c) ||
        c.name != "_result" || c.number(3) < 1) {
      return kFailed;
    }
    stream_id_ = static_cast<uint32_t>(c.number(3));
    std::string publish = Call("publish", 5, t.stream);
    rtmp::amf_put_string(publish, "live");
    if (!Send(kCsidMedia, stream_id_, publish)) return kFailed;
    std::string level;
    if (!Await([](const Command& x) { return x.name == "onStatus"; }, &c)) return kFailed;
    return StatusCode(c, &level) == "NetStream.Publish.Start" ? kPublished : kFailed;
  }

  uint32_t stream_id() const { return stream_id_; }
  rtmp::ChunkReader& reader() { return reader_; }
  ClientControl& control() { return control_; }

 private:
  static std::string Call(const char* name, double txn, const std::string& arg) {
    std::string body;
    rtmp::amf_put_string(body, name);
    rtmp::amf_put_number(body, txn);
    rtmp::amf_put_null(body);
    if (!arg.empty()) rtmp::amf_put_string(body, arg);
    return body;
  }

  bool Send(uint32_t csid, uint32_t stream_id, const std::string& body) {
    std::string bytes;
    rtmp::chunk_write(bytes, csid, rtmp::kMsgCommandAmf0, stream_id, 0, body.data(), body.size(), control_.out_chunk);
    return avm_send_all(fd_, bytes.data(), bytes.size(), tun::kRtmpPushStepMs) == static_cast<int>(bytes.size());
  }

  // Reads until a command matches; control messages are answered on the way.
  template <typename Pred>
  bool Await(Pred pred, Command* out) {
    uint32_t start = avm_tick();
    for (;;) {
      while (!pending_.empty()) {
        Message m = std::move(pending_.front());
        pending_.erase(pending_.begin());
        std::string answer;
        control_.Handle(m, reader_, &answer);
        if (!answer.empty() &&
            avm_send_all(fd_, answer.data(), answer.size(), tun::kRtmpPushStepMs) != static_cast<int>(answer.size())) {
          return false;
        }
        if ((m.type == rtmp::kMsgCommandAmf0 || m.type == rtmp::kMsgCommandAmf3) &&
            rtmp::parse_command(m.type, m.body, out) && pred(*out)) {
          return true;
        }
      }
      uint32_t spent = avm_since(start);
      if (spent >= static_cast<uint32_t>(tun::kRtmpPushStepMs) || run_->load() == 0) return false;
      int rc = avm_wait_readable(fd_, std::min<int>(200, tun::kRtmpPushStepMs - static_cast<int>(spent)));
      if (rc < 0) return false;
      if (rc == 0) continue;
      uint8_t buf[16384];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      if (!reader_.feed(buf, static_cast<size_t>(n), &pending_)) return false;
    }
  }

  int fd_;
  const std::atomic<int>* run_;
  rtmp::ChunkReader reader_;
  ClientControl control_;
  std::vector<Message> pending_;
  uint32_t stream_id_ = 0;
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
      std::vector<Message> msgs;
      if (!reader_.feed(buf, static_cast<size_t>(n), &msgs)) return 1;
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
    }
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
      auto d = std::make_unique<Dialogue>(fd, run_flag());
      std::string redirect;
      Dialogue::Result r = d->Run(t, &redirect);
      if (r == Dialogue::kPublished && !stopping()) return Serve(fd, t, *d);
      avm_close_socket(fd);
      if (r != Dialogue::kRedirected) return false;
      std::string name = t.stream;
      if (!rtmp::push_target(redirect, 0, name, &t)) return false;
    }
    return false;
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

  bool Serve(int fd, const rtmp::PushTarget&, Dialogue& d) {
    avms_session_ref s = connection_session(AVMS_KIND_RTMP, fd);
    if (s == nullptr) return false;
    ClientControl control = d.control();
    control.out_chunk = rtmp::kOutChunkSize;
    s->handler.reset(new (std::nothrow) PushRtmpConn(shared_from_this(), std::move(d.reader()), control));
    auto v = std::make_shared<avms_rtmp_viewer>();
    avms_rtmp_viewer_init(v.get(), s->conn, s.get(), true);
    avms_stream_lookup_for_client(stream->name.c_str());  // refreshes the tracks
    uint32_t sid = d.stream_id();
    avms_conn* conn = s->conn.get();
    bool ok = s->handler != nullptr && v->media.open(avms_stream_tracks(stream.get())) &&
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
};

}  // namespace

std::shared_ptr<avms_push> avms_push_rtmp_new(const avms_push_param& p) {
  return std::shared_ptr<avms_push>(new (std::nothrow) PushRtmp(p));
}

}  // namespace pellium
