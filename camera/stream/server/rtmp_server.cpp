#include "camera/stream/server/rtmp_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/rtmp/bytes.h"
#include "camera/stream/rtmp/handshake.h"
#include "camera/stream/rtmp/protocol.h"

namespace pellium {
namespace {

using rtmp::Command;

using rtmp::be16;
using rtmp::be32;

void RtmpFrame(avms_viewer* v, const avms_frame& f) {
  auto* rv = static_cast<avms_rtmp_viewer*>(v->owner);
  if (rv->conn->broken()) return;
  avms_rtmp_bytes bytes;
  if (!rv->media.frame(f, &bytes)) return;
  // A player's audio waits for the video message that follows it (a player buffers both
  // anyway), so each player costs one write per video frame and not one per message.
  bool hold = f.media_type == AVM_MEDIA_AUDIO && !rv->push && rv->media.has_video();
  avms_frame_part message{bytes.head, bytes.head_len, std::move(bytes.block), bytes.data, bytes.size};
  if (hold && rv->held_audio.hold(message, f.timestamp)) return;
  int rc = rv->held_audio.send_with(rv->conn.get(), hold ? nullptr : &message, tun::kViewerQueueBytes);
  if (rc == AVM_ERR_RINGFULL) {
    // A dropped frame leaves the video undecodable up to the next key frame.
    if (f.media_type == AVM_MEDIA_VIDEO) v->key_wait.fetch_or(1u << (f.stream_index % 32));
  } else if (rc < 0 && rv->session != nullptr) {
    rv->session->flags.fetch_or(rv->push ? (kSessionPushFailed | kSessionClose) : kSessionClose);
    avms_server_wake();
  }
}

void RtmpDetached(avms_viewer* v) { static_cast<avms_rtmp_viewer*>(v->owner)->attached.store(false); }

// One of the connection's four stream slots.
struct Slot {
  uint32_t stream_id = 0;  // 0: free
  std::string name;
  uint32_t csid = 0;
  uint32_t buffer_ms = 0;
  bool paused = false;
  double pause_ms = 0;
  double start = 0;
  double seek_ms = 0;
  bool playing = false;
};

class RtmpSession : public avms_session_handler {
 public:
  explicit RtmpSession(avms_session* s) : reader_(tun::kRtmpMaxMessage, tun::kRtmpMaxChunkStreams) {
    since_ = avm_tick();
    (void)s;
  }

  int periodic(avms_session*, int elapsed_s) override {
    if (phase_ != kChunks) return avm_since(since_) >= static_cast<uint32_t>(tun::kRtmpHandshakeMs) ? 1 : 0;
    // A message begun must be complete in time, however its bytes trickle in.
    if (message_.longer_than(static_cast<uint32_t>(tun::kRtmpMessageDeadlineMs))) return 1;
    if (playing_) return 0;
    idle_s_ += elapsed_s;
    return idle_s_ >= tun::kRtmpIdleS ? 1 : 0;
  }

  short poll_events(avms_session*) override { return POLLIN; }

  int readable(avms_session* s, short) override {
    idle_s_ = 0;
    int fd = s->conn->fd();
    uint8_t buf[tun::kRtmpReadChunk];
    for (int i = 0; i < tun::kRtmpReadsPerTurn; ++i) {
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return 1;
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : 1;
      }
      if (Take(s, buf, static_cast<size_t>(n)) != 0) return 1;
      if (static_cast<size_t>(n) < sizeof buf) break;
    }
    if (phase_ == kChunks && reader_.mid_message()) {
      message_.begin();
    } else {
      message_.end();
    }
    return 0;
  }

  void destroy(avms_session*) override { Release(); }

  bool uses_stream(avms_session*, avms_stream* stream) override {
    return stream_ != nullptr && stream_.get() == stream;
  }

 private:
  enum Phase { kC0C1, kC2, kChunks };

  // Bytes from the socket, in order: the handshake, then chunks. Non-zero closes.
  int Take(avms_session* s, const uint8_t* d, size_t n) {
    while (n > 0 && phase_ != kChunks) {
      size_t want = (phase_ == kC0C1 ? 1 + rtmp::kHandshakeBytes : rtmp::kHandshakeBytes) - hs_.size();
      size_t take = std::min(want, n);
      hs_.append(reinterpret_cast<const char*>(d), take);
      d += take;
      n -= take;
      // The first bytes decide at once whether the peer may go on.
      if (phase_ == kC0C1 && hs_.size() >= rtmp::kHandshakeProbeBytes &&
          rtmp::handshake_probe(reinterpret_cast<const uint8_t*>(hs_.data())) != 0) {
        return 1;
      }
      if (take < want) return 0;
      if (phase_ == kC0C1) {
        std::string reply =
            rtmp::handshake_server_reply(reinterpret_cast<const uint8_t*>(hs_.data()), avm_tick());
        if (s->conn->send_bytes(std::move(reply), 0) != 0) return 1;
        phase_ = kC2;
      } else {
        phase_ = kChunks;
      }
      // Its room goes too: a player holds it for as long as it plays otherwise.
      std::string().swap(hs_);
    }
    if (n == 0) return 0;
    std::vector<rtmp::Message> msgs;
    bool ok = reader_.feed(d, n, &msgs);
    for (const auto& m : msgs) {
      if (Handle(s, m) != 0) return 1;
    }
    return ok ? 0 : 1;
  }

  int Send(avms_session* s, uint32_t csid, uint8_t type, uint32_t sid, const std::string& body, uint32_t ts = 0) {
    return avms_rtmp_send(s->conn.get(), out_chunk_, csid, type, sid, ts, body);
  }

  int SendChunkSize(avms_session* s) {
    int rc = Send(s, rtmp::kCsidControl, rtmp::kMsgSetChunkSize, 0, rtmp::body_u32(rtmp::kOutChunkSize));
    out_chunk_ = rtmp::kOutChunkSize;
    return rc;
  }

  Slot* SlotOf(uint32_t stream_id) {
    for (Slot& sl : slots_) {
      if (sl.stream_id != 0 && sl.stream_id == stream_id) return &sl;
    }
    return nullptr;
  }

  int Handle(avms_session* s, const rtmp::Message& m) {
    switch (m.type) {
      case rtmp::kMsgSetChunkSize:  // applied by the reader
        return 0;
      case rtmp::kMsgAck:
        if (m.body.size() >= 4) acked_ = be32(m.body, 0);
        return 0;
      case rtmp::kMsgUserControl: {
        if (m.body.size() < 2) return 0;
        uint32_t event = be16(m.body, 0);
        if (event == rtmp::kUcStreamBegin && m.body.size() >= 6) {
          begin_value_ = be32(m.body, 2);
          return Send(s, rtmp::kCsidControl, rtmp::kMsgUserControl, 0,
                      rtmp::body_user_control(rtmp::kUcStreamBegin, m.stream_id));
        }
        if (event == rtmp::kUcSetBufferLength && m.body.size() >= 10) {
          if (Slot* sl = SlotOf(be32(m.body, 2))) sl->buffer_ms = be32(m.body, 6);
        }
        return 0;
      }
      case rtmp::kMsgWindowAckSize:
        if (m.body.size() >= 4) window_ = be32(m.body, 0);
        return Send(s, rtmp::kCsidControl, rtmp::kMsgSetPeerBandwidth, 0,
                    rtmp::body_peer_bandwidth(rtmp::kPeerBandwidth, rtmp::kPeerBandwidthLimitDynamic));
      case rtmp::kMsgSetPeerBandwidth:
        if (m.body.size() >= 5) {
          peer_bw_ = be32(m.body, 0);
          peer_bw_type_ = static_cast<uint8_t>(m.body[4]);
        }
        return 0;
      case rtmp::kMsgAudio:
      case rtmp::kMsgVideo:
      case rtmp::kMsgDataAmf3:
      case rtmp::kMsgSharedObjectAmf3:
      case rtmp::kMsgDataAmf0:
      case rtmp::kMsgSharedObjectAmf0:
      case rtmp::kMsgAggregate:
        return 0;
      case rtmp::kMsgCommandAmf3:
      case rtmp::kMsgCommandAmf0: {
        Command cmd;
        if (!rtmp::parse_command(m.type, m.body, &cmd)) return 0;
        return OnCommand(s, m, cmd);
      }
      default:
        return 1;
    }
  }

  int OnCommand(avms_session* s, const rtmp::Message& m, const Command& c) {
    const std::string& name = c.name;
    if (name == "connect") return OnConnect(s, c);
    if (name == "_checkbw") {
      uint32_t tick = avm_tick();
      return Send(s, rtmp::kCsidCommand, rtmp::kMsgCommandAmf0, 0, rtmp::cmd_bw_check_answer(tick), tick);
    }
    if (name == "createStream") {
      for (Slot& sl : slots_) {
        if (sl.stream_id != 0) continue;
        for (uint32_t id = 1; id <= 63; ++id) {
          if (SlotOf(id) == nullptr) {
            sl = Slot();
            sl.stream_id = id;
            break;
          }
        }
        return Send(s, rtmp::kCsidCommand, rtmp::kMsgCommandAmf0, 0, rtmp::cmd_result(c.transaction(), sl.stream_id));
      }
      // Every slot in use: the call fails, the connection stays.
      std::string body;
      rtmp::amf_put_string(body, "_error");
      rtmp::amf_put_number(body, c.transaction());
      rtmp::amf_put_null(body);
      rtmp::amf_encode(body, rtmp::AmfValue::Object()
                                 .set("level", rtmp::AmfValue::String("error"))
                                 .set("code", rtmp::AmfValue::String("NetConnection.Call.Failed"))
                                 .set("description", rtmp::AmfValue::String("No stream slot is free.")));
      return Send(s, rtmp::kCsidCommand, rtmp::kMsgCommandAmf0, 0, body);
    }
    if (name == "closeStream") {
      if (SlotOf(m.stream_id) == nullptr) return 1;
      return Send(s, rtmp::kCsidCommand, rtmp::kMsgCommandAmf0, m.stream_id, rtmp::cmd_result(c.transaction(), 0));
    }
    if (name == "deleteStream") {
      Slot* sl = SlotOf(static_cast<uint32_t>(c.number(3)));
      if (sl == nullptr || live_) return 1;
      *sl = Slot();
      return 0;
    }
    if (name == "publish" || name == "FCPublish" || name == "FCUnpublish" || name == "Unpublish" ||
        name == "onFCSubscribe" || name == "onFCUnsubscribe" || name == "close") {
      return 1;  // this server does not take streams over RTMP
    }
    if (name == "seek") {
      Slot* sl = SlotOf(1);
      if (sl == nullptr) return 1;
      if (!live_) sl->seek_ms = c.number(3);
      return 0;
    }
    if (name == "pause" || name == "pauseRaw") {
      Slot* sl = SlotOf(m.stream_id == 0 ? 1 : m.stream_id);
      if (sl == nullptr) return 1;
      if (live_) return 0;
      const rtmp::AmfValue* flag = c.arg(3);
      sl->paused = flag != nullptr && (flag->type == rtmp::AmfType::Boolean ? flag->boolean : flag->number != 0);
      sl->pause_ms = c.number(4);
      return Send(s, rtmp::kCsidStatus, rtmp::kMsgCommandAmf0, sl->stream_id,
                  rtmp::cmd_on_status(c.transaction(), nullptr,
                                      sl->paused ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", nullptr,
                                      sl->name));
    }
    if (name == "stop") {
      if (live_) return 1;
      Slot* sl = SlotOf(m.stream_id == 0 ? 1 : m.stream_id);
      if (sl == nullptr) return 0;
      if (Send(s, rtmp::kCsidControl, rtmp::kMsgUserControl, 0,
               rtmp::body_user_control(rtmp::kUcStreamEof, sl->stream_id)) != 0) {
        return 1;
      }
      sl->playing = false;
      return Send(s, rtmp::kCsidStatus, rtmp::kMsgCommandAmf0, sl->stream_id,
                  rtmp::cmd_on_status(c.transaction(), "status", "NetStream.Play.Stop", "Stopped playing", sl->name));
    }
    if (name == "play" || name == "play2") return OnPlay(s, m, c);
    return 0;  // "_result", "_error", "releaseStream", "onStatus" and the rest
  }

  int OnConnect(avms_session* s, const Command& c) {
    const rtmp::AmfValue* obj = c.arg(2);
    std::string app;
    if (obj != nullptr && obj->is_object()) {
      if (const rtmp::AmfValue* a = obj->get("app"); a != nullptr && a->is_string()) app = a->text;
      if (const rtmp::AmfValue* e = obj->get("objectEncoding"); e != nullptr && e->is_number()) {
        object_encoding_ = e->number;
      }
    }
    if (app != "live" && app != "vod") {
      return Send(s, rtmp::kCsidCommand, rtmp::kMsgCommandAmf0, 0,
                  rtmp::cmd_connect_result(c.transaction(), false, object_encoding_));
    }
    live_ = app == "live";
    connected_ = true;
    if (Send(s, rtmp::kCsidControl, rtmp::kMsgWindowAckSize, 0, rtmp::body_u32(rtmp::kWindowAckSize)) != 0 ||
        Send(s, rtmp::kCsidControl, rtmp::kMsgSetPeerBandwidth, 0,
             rtmp::body_peer_bandwidth(rtmp::kPeerBandwidth, rtmp::kPeerBandwidthLimitDynamic)) != 0 ||
        Send(s, rtmp::kCsidCommand, rtmp::kMsgCommandAmf0, 0,
             rtmp::cmd_connect_result(c.transaction(), true, object_encoding_)) != 0 ||
        SendChunkSize(s) != 0 ||
        Send(s, rtmp::kCsidControl, rtmp::kMsgUserControl, 0, rtmp::body_user_control(rtmp::kUcStreamBegin, 0)) != 0 ||
        Send(s, rtmp::kCsidCommand, rtmp::kMsgCommandAmf0, 0, rtmp::cmd_on_bw_done()) != 0) {
      return 1;
    }
    return 0;
  }

  int OnPlay(avms_session* s, const rtmp::Message& m, const Command& c) {
    uint32_t sid = m.stream_id == 0 ? 1 : m.stream_id;
    Slot* sl = SlotOf(sid);
    if (sl == nullptr) return 1;
    std::string full;
    double start = 0;
    if (c.name == "play") {
      full = c.text(3);
      start = c.number(4);
    } else {
      full = c.text(4);
      start = c.number(2);
      // The usual form carries the parameters in an object.
      if (const rtmp::AmfValue* o = c.arg(3); full.empty() && o != nullptr && o->is_object()) {
        if (const rtmp::AmfValue* n = o->get("streamName"); n != nullptr && n->is_string()) full = n->text;
        if (const rtmp::AmfValue* st = o->get("start"); st != nullptr && st->is_number()) start = st->number;
      }
    }
    if (full.empty()) return 1;
    if (start < 0) start = 0;
    Release();  // the session serves one stream at a time
    sl->csid = m.csid;
    csid_ = m.csid;
    rtmp::PlayName pn = rtmp::parse_play_name(full);
    sl->start = start;
    sl->playing = true;
    playing_ = true;
    if (!live_) return 0;  // nothing is served to a "vod" connection

    double txn = c.transaction();
    avms_stream_ref stream = avms_stream_lookup_for_client(pn.name.c_str());
    if (stream == nullptr) stream = avms_stream_lookup_for_client(("live/" + pn.name).c_str());
    if (stream == nullptr) {
      Send(s, rtmp::kCsidStatus, rtmp::kMsgCommandAmf0, sid,
           rtmp::cmd_on_status(txn, "_error", "NetStream.Play.StreamNotFound", "this streamid not founded!", pn.name));
      return 1;
    }
    // The player's credentials are judged as a live request's are.
    const avms_config& cfg = avms_cfg();
    if (cfg.live_accept != nullptr &&
        cfg.live_accept(stream->tag, stream->name.c_str(), s->peer_addr, s->peer_name, pn.user.c_str(),
                        pn.password.c_str(), "") != 0) {
      Send(s, rtmp::kCsidStatus, rtmp::kMsgCommandAmf0, sid,
           rtmp::cmd_on_status(txn, "_error", "NetStream.Play.Failed", "Play refused.", pn.name));
      return 1;
    }
    sl->name = pn.name;
    uint32_t cs = sl->csid;
    if (SendChunkSize(s) != 0 ||
        Send(s, rtmp::kCsidControl, rtmp::kMsgUserControl, 0, rtmp::body_user_control(rtmp::kUcStreamBegin, sid)) != 0 ||
        Send(s, rtmp::kCsidPlayReset, rtmp::kMsgCommandAmf0, sid,
             rtmp::cmd_on_status(0, "status", "NetStream.Play.Reset", "Started playing", pn.name)) != 0 ||
        Send(s, cs, rtmp::kMsgCommandAmf0, sid,
             rtmp::cmd_on_status(0, "status", "NetStream.Play.Start", "Started playing", pn.name)) != 0 ||
        Send(s, cs, rtmp::kMsgCommandAmf0, sid,
             rtmp::cmd_on_status(0, "status", "NetStream.Play.PublishNotify", "Started playing", pn.name)) != 0 ||
        Send(s, cs, rtmp::kMsgDataAmf0, sid, rtmp::data_sample_access()) != 0) {
      return 1;
    }
    auto viewer = std::make_shared<avms_rtmp_viewer>();
    avms_rtmp_viewer_init(viewer.get(), s->conn, s, false);
    if (!viewer->media.open(avms_stream_tracks(stream.get()))) return 1;
    if (Send(s, cs, rtmp::kMsgDataAmf0, sid, viewer->media.metadata()) != 0) return 1;
    viewer->media.start(cs, sid, out_chunk_);
    int buf = tun::kRtmpSendBuffer;
    setsockopt(s->conn->fd(), SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    viewer->attached.store(true);
    // Players share the stream's ring: their frames never wait for a socket (each
    // connection queues its own and drops from its own queue), so one distributor thread
    // serves them all instead of one thread woken per player and frame.
    int rc = avms_attach_shared(stream.get(), &viewer->v);
    if (rc != 0) {
      viewer->attached.store(false);
      Send(s, rtmp::kCsidStatus, rtmp::kMsgCommandAmf0, sid,
           rtmp::cmd_on_status(txn, "_error", "NetStream.Play.Failed",
                               rc == AVM_ERR_VIEWERLIMIT ? "Too many viewers." : "Play failed.", pn.name));
      return 1;
    }
    stream_ = stream;
    viewer_ = viewer;
    avms_session_checked(s);  // a player the application let play holds a seat
    return 0;
  }

  // The stream the session played goes: its viewer is detached.
  void Release() {
    if (viewer_ != nullptr && viewer_->attached.load()) avms_detach(&viewer_->v);
    viewer_.reset();
    stream_.reset();
  }

  Phase phase_ = kC0C1;
  std::string hs_;
  uint32_t since_ = 0;
  avm_under_way message_;  // a message whose chunks are still coming
  int idle_s_ = 0;
  rtmp::ChunkReader reader_;
  uint32_t out_chunk_ = rtmp::kDefaultChunkSize;
  bool connected_ = false;
  bool live_ = false;
  bool playing_ = false;
  double object_encoding_ = 0;
  uint32_t csid_ = 0;
  uint32_t acked_ = 0;
  uint32_t window_ = 0;
  uint32_t peer_bw_ = 0;
  uint8_t peer_bw_type_ = 0;
  uint32_t begin_value_ = 0;
  Slot slots_[4];
  avms_stream_ref stream_;
  std::shared_ptr<avms_rtmp_viewer> viewer_;
};

const bool kRegistered = (avms_rtmp_register(), true);

}  // namespace

void avms_rtmp_viewer_init(avms_rtmp_viewer* rv, std::shared_ptr<avms_conn> conn, avms_session* session, bool push) {
  rv->conn = std::move(conn);
  rv->session = session;
  rv->push = push;
  rv->v.owner = rv;
  rv->v.output_kind = AVMS_OUT_SESSION;
  if (push) rv->v.session = session;  // a stream reset makes the push connect anew
  rv->v.frame_cb = RtmpFrame;
  // What players of a frame share (its tag body and chunks) each thread keeps for itself.
  rv->v.walks_alone = true;
  rv->v.detach_cb = RtmpDetached;
}

int avms_rtmp_send(avms_conn* conn, uint32_t chunk_size, uint32_t csid, uint8_t type, uint32_t stream_id,
                   uint32_t timestamp, const std::string& body) {
  std::string bytes;
  rtmp::chunk_write(bytes, csid, type, stream_id, timestamp, body.data(), body.size(), chunk_size);
  return conn->send_bytes(std::move(bytes), 0);
}

void avms_rtmp_register() { avms_register_kind(AVMS_KIND_RTMP, avms_rtmp_session_setup); }

bool avms_rtmp_session_setup(avms_session* s) {
  (void)kRegistered;
  auto* h = new (std::nothrow) RtmpSession(s);
  if (h == nullptr) return false;
  s->handler.reset(h);
  return true;
}

}  // namespace pellium
