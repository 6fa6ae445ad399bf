// Requests of the message channel: live and recorded streams, start, pause, index,
// publish, upload subscription and transparent ports.
#include <arpa/inet.h>
#include <jansson.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/ports/ports.h"
#include "camera/stream/server/msgsession.h"
#include "camera/stream/server/recordings.h"
#include "camera/stream/wire/datahead.h"
#include "camera/stream/wire/stream_reply.h"
#include "platform/sdk/recfile/recfile.h"

namespace pellium {
namespace {

// Integer member; `found` tells whether it was there as an integer.
int GetInt(json_t* o, const char* key, bool* found = nullptr) {
  json_t* v = json_object_get(o, key);
  if (found != nullptr) *found = json_is_integer(v);
  return json_is_integer(v) ? static_cast<int>(json_integer_value(v)) : 0;
}

int Refuse(int code, std::string* reply, const char* msg = "") {
  *reply = avms_reply_message(code, msg);
  return code;
}

std::string Description(const std::vector<avms_track>& tracks) {
  json_t* root = json_object();
  json_t* arr = json_array();
  for (const avms_track& t : tracks) {
    json_t* o = json_object();
    json_object_set_new(o, "codec_type", json_integer(t.codec_type));
    json_object_set_new(o, "codec_id", json_integer(t.codec_id));
    json_object_set_new(o, "nSampleRate", json_integer(t.sample_rate));
    json_object_set_new(o, "nSampleBits", json_integer(t.sample_bits));
    json_object_set_new(o, "nChannel", json_integer(t.channels));
    json_object_set_new(o, "nBitRate", json_integer(t.bit_rate));
    json_object_set_new(o, "nWidth", json_integer(t.width));
    json_object_set_new(o, "nHeight", json_integer(t.height));
    json_object_set_new(o, "nFrameRate", json_integer(t.frame_rate));
    json_object_set_new(o, "duration", json_integer(t.duration));
    json_array_append_new(arr, o);
  }
  json_object_set_new(root, "nRetVal", json_integer(0));
  json_object_set_new(root, "szMsg", arr);
  char* text = json_dumps(root, JSON_COMPACT);
  json_decref(root);
  std::string out = text != nullptr ? text : "";
  free(text);
  return avms_message_bytes(out.data(), out.size());
}

void EncodeHead(const avms_frame& f, uint8_t out[kDataHeadSize]) {
  avm_datahead h;
  h.timestamp = f.timestamp;
  h.length = static_cast<uint32_t>(f.size);
  h.stream_index = static_cast<uint8_t>(f.stream_index);
  h.media_type = static_cast<uint8_t>(f.media_type);
  h.frame_kind = static_cast<uint8_t>(f.frame_kind);
  avm_datahead_encode(h, out);
}

// A frame that could not go to a viewer leaves its video undecodable up to the next key
// frame: the viewer waits for one on that stream index.
void Dropped(avms_viewer* v, const avms_frame& f) {
  if (f.media_type == AVM_MEDIA_VIDEO) v->key_wait.fetch_or(1u << (f.stream_index % 32));
}

void TcpFrame(avms_viewer* v, const avms_frame& f) {
  auto* mv = static_cast<avms_msg_viewer*>(v->owner);
  if (mv->session->flags.load() & kSessionClose) return;
  uint8_t head[kDataHeadSize];
  EncodeHead(f, head);
  avms_block hold = f.block;
  const uint8_t* data = f.data;
  if (hold == nullptr && f.size > 0) {  // keep a copy the queue may hold on to
    hold = avms_block(static_cast<uint8_t*>(malloc(f.size)), free);
    if (hold == nullptr) return;
    memcpy(hold.get(), f.data, f.size);
    data = hold.get();
  }
  if (mv->conn->send_frame(head, sizeof head, std::move(hold), data, f.size, tun::kViewerQueueBytes) != 0) {
    Dropped(v, f);
  }
}

void UdpFrame(avms_viewer* v, const avms_frame& f) {
  auto* mv = static_cast<avms_msg_viewer*>(v->owner);
  uint8_t head[kDataHeadSize];
  EncodeHead(f, head);
  size_t off = 0;
  bool first = true;
  while (first || off < f.size) {
    iovec iov[2];
    int n = 0;
    size_t room = static_cast<size_t>(tun::kUdpDatagramBytes);
    if (first) {
      iov[n++] = {head, sizeof head};
      room -= sizeof head;
    }
    size_t take = std::min(room, f.size - off);
    if (take > 0) iov[n++] = {const_cast<uint8_t*>(f.data) + off, take};
    msghdr mh{};
    mh.msg_name = &mv->dest;
    mh.msg_namelen = sizeof mv->dest;
    mh.msg_iov = iov;
    mh.msg_iovlen = static_cast<size_t>(n);
    if (sendmsg(mv->udp_fd, &mh, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
      Dropped(v, f);
      return;
    }
    off += take;
    first = false;
  }
}

void ViewerGone(avms_viewer* v) { static_cast<avms_msg_viewer*>(v->owner)->attached.store(false); }

}  // namespace

int avms_req_live(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body, std::string* reply) {
  json_t* jname = json_object_get(body, "streamname");
  if (!json_is_string(jname)) return Refuse(AVM_ERR_ARG, reply);
  std::string name = json_string_value(jname);
  int protocol = GetInt(body, "protocol");
  int udp = -1;
  sockaddr_in dest{};
  if (protocol == 1) {
    bool found = false;
    int port = GetInt(body, "nDestPort", &found);
    if (!found || port <= 0 || port > 65535) return Refuse(AVM_ERR_ARG, reply);
    // Frames go to the requesting peer only, never to an address named in the request.
    dest = s->peer;
    dest.sin_port = htons(static_cast<uint16_t>(port));
    udp = avm_udp_socket();
    if (udp < 0) return Refuse(AVM_ERR_NOMEM, reply);
  }
  // A second stream request replaces the first: its viewer, recording and login end here.
  h->release_stream(s);
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    h->protocol = protocol;
    h->udp_fd = udp;
    h->udp_dest = dest;
    h->devid = head.devid;
  }
  avms_stream_ref stream =
      avms_stream_lookup_or_open(name.c_str(), s->peer_addr, s->peer_name, head.user, head.password, h->devid.c_str());
  if (stream == nullptr) return Refuse(AVM_ERR_ARG, reply);
  const avms_config& cfg = avms_cfg();
  if (cfg.login_notice != nullptr) {
    void* token = nullptr;
    int rc = cfg.login_notice(1, s->peer_addr, s->peer_port, head.user, head.password, h->devid.c_str(), &token);
    if (rc != 0) return Refuse(rc, reply);
    s->login_token = token;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->logged_in = true;
  }
  // Without an accept callback nobody has judged the request.
  if (cfg.live_accept == nullptr) return Refuse(AVM_ERR_NOTSUPPORTED, reply);
  int rc = cfg.live_accept(stream->tag, stream->name.c_str(), s->peer_addr, s->peer_name, head.user, head.password,
                           head.devid);
  if (rc != 0) return Refuse(rc, reply);
  *reply = Description(avms_stream_tracks(stream.get()));
  std::lock_guard<std::mutex> lock(h->mutex);
  h->stream = std::move(stream);
  return 0;
}

int avms_req_recorded(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body,
                      std::string* reply) {
  json_t* jname = json_object_get(body, "streamname");
  if (!json_is_string(jname)) return Refuse(AVM_ERR_ARG, reply);
  std::string name = json_string_value(jname);
  // The name is a path on this machine: only the application can say which recordings a
  // peer may read, so without its check nothing is opened.
  const avms_config& cfg = avms_cfg();
  if (cfg.recorded_check == nullptr) return Refuse(AVM_ERR_NOTSUPPORTED, reply);
  // A peer's name never leads anywhere the application did not mean: with a recordings
  // folder it resolves inside it (below); without one, a name that climbs ("..") or starts
  // at the root is refused before the application is asked.
  if (!avms_recording_name_ok(name)) return Refuse(AVM_ERR_FILE, reply);
  int rc = cfg.recorded_check(name.c_str(), s->peer_addr, s->peer_name, head.user, head.password, head.devid);
  if (rc != 0) return Refuse(rc, reply);
  // With a recordings folder set, a name resolves only to a file inside it.
  std::string path = name;
  if (!avms_record_dir().empty() && !avms_recording_path(name, &path)) return Refuse(AVM_ERR_FILE, reply);
  h->release_stream(s);
  avms_stream_ref rec;
  if (avms_stream_open_recorded(path.c_str(), &rec) != 0) return Refuse(AVM_ERR_FILE, reply);
  *reply = Description(avms_stream_tracks(rec.get()));
  std::lock_guard<std::mutex> lock(h->mutex);
  h->stream = std::move(rec);
  return 0;
}

int avms_req_index(avms_session*, avms_msg_handler* h, const avmc_msghead&, json_t*, std::string* reply) {
  avms_stream_ref stream;
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    stream = h->stream;
  }
  if (stream == nullptr || stream->kind != 1 || stream->rec == nullptr) return Refuse(AVM_ERR_ARG, reply);
  uint8_t* blob = nullptr;
  int len = recfile::ReadIndex(stream->rec, &blob);
  if (len <= 0 || static_cast<uint32_t>(len) > tun::kMaxBodyBytes) {
    free(blob);
    // Nothing to send as a body: the code says why.
    *reply = avms_message_bytes(nullptr, 0, 0, AVM_ERR_FILE);
    return 0;
  }
  *reply = avms_message_bytes(reinterpret_cast<char*>(blob), static_cast<size_t>(len));
  free(blob);
  return 0;
}

int avms_req_start(avms_session* s, avms_msg_handler* h, const avmc_msghead&, json_t*, std::string* reply) {
  avms_stream_ref stream;
  std::shared_ptr<avms_msg_viewer> existing;
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    stream = h->stream;
    existing = h->viewer;
  }
  if (stream == nullptr) return Refuse(AVM_ERR_ARG, reply);
  if (existing != nullptr) {
    existing->v.paused.store(0);  // a second start only resumes, without an answer
    return 0;
  }
  int sndbuf = tun::kStreamSendBuffer;
  setsockopt(s->conn->fd(), SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  if (stream->kind == 1) {
    int rc = avms_recorded_start(s, h);
    if (rc != 0) return Refuse(AVM_ERR_NOMEM, reply);
    return 0;  // the reader acknowledges before its first frame
  }
  auto mv = std::make_shared<avms_msg_viewer>();
  mv->v.owner = mv.get();
  mv->v.detach_cb = ViewerGone;
  mv->session = s;
  mv->conn = s->conn;
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    mv->udp_fd = h->protocol == 1 ? h->udp_fd : -1;
    mv->dest = h->udp_dest;
  }
  mv->v.frame_cb = mv->udp_fd >= 0 ? UdpFrame : TcpFrame;
  // Attached paused, so that no frame can go out ahead of the acknowledgement.
  mv->v.paused.store(1);
  mv->attached.store(true);
  int rc = avms_cfg().msg_own_ring == 1 ? avms_attach_private(stream.get(), &mv->v)
                                        : avms_attach_shared(stream.get(), &mv->v);
  if (rc != 0) {
    mv->attached.store(false);
    return Refuse(AVM_ERR_NOMEM, reply);
  }
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    h->viewer = mv;
  }
  s->conn->send_bytes(avms_reply_message(0), 0);
  mv->v.paused.store(0);
  return 0;
}

int avms_req_pause(avms_session*, avms_msg_handler* h, const avmc_msghead& head, json_t*, std::string*) {
  avms_stream_ref stream;
  std::shared_ptr<avms_msg_viewer> viewer;
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    stream = h->stream;
    viewer = h->viewer;
  }
  if (stream != nullptr && viewer != nullptr && viewer->attached.load()) {
    avms_viewer_pause(stream.get(), &viewer->v, head.code);
  }
  return 0;
}

int avms_req_subscribe(avms_session* s, avms_msg_handler*, const avmc_msghead& head, json_t*, std::string* reply) {
  const avms_config& cfg = avms_cfg();
  if (cfg.upload_check == nullptr || cfg.upload_check(head.user, head.password, head.devid) != 0) {
    // The family's upload-channel client waits for an answer: it gets the refusal's code.
    return Refuse(AVM_ERR_NOUPLOAD, reply);
  }
  s->sub_mask.store(static_cast<uint32_t>(head.code));
  *reply = avms_reply_message(0);
  return 0;
}

int avms_req_publish(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body,
                     std::string* reply) {
  if (avms_cfg().publish == nullptr) return Refuse(AVM_ERR_NOTSUPPORTED, reply);
  json_t* jname = json_object_get(body, "streamname");
  json_t* info = json_object_get(body, "stream_info");
  bool has_channel = false;
  bool has_type = false;
  int channel = GetInt(body, "nChannel", &has_channel);
  int type = GetInt(body, "nStreamType", &has_type);
  if (!json_is_string(jname) || !has_channel || !has_type || !json_is_array(info) || json_array_size(info) == 0 ||
      json_array_size(info) > static_cast<size_t>(tun::kMaxStreams)) {
    return Refuse(AVM_ERR_ARG, reply);
  }
  std::vector<avmc_strminfo> tracks;
  for (size_t i = 0; i < json_array_size(info); ++i) {
    tracks.push_back(avm_stream_info_from_json(json_array_get(info, i)));
  }
  int rc = avms_publish_receive(s, json_string_value(jname), head.user, head.password, head.devid, channel, type,
                                std::move(tracks));
  if (rc != 0) return Refuse(rc, reply);
  h->handed_over.store(true);
  s->flags.fetch_or(kSessionClose);  // the socket belongs to the published stream now
  return 0;
}

int avms_req_port(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, const std::string& body,
                  std::string* reply) {
  const avms_config& cfg = avms_cfg();
  bool data = head.type == AVM_MSG_DATAPORT;
  if (data ? cfg.dataport_open == nullptr : cfg.msgport_open == nullptr) {
    return Refuse(AVM_ERR_NOTSUPPORTED, reply);
  }
  if (body.empty()) return Refuse(AVM_ERR_ARG, reply);
  avms_dataport* dport = data ? avms_dataport_new() : nullptr;
  avms_msgport* mport = data ? nullptr : avms_msgport_new();
  avm_port* port = data ? static_cast<avm_port*>(dport) : static_cast<avm_port*>(mport);
  if (port == nullptr) return Refuse(AVM_ERR_NOMEM, reply, "no memory");
  avms_dataport_info dinfo{};
  avms_msgport_info minfo{};
  int rc;
  char* value;
  if (data) {
    dinfo = {dport, head.user, head.password, head.devid, body.c_str(), s->peer_addr, nullptr, 0, nullptr, nullptr,
             nullptr};
    rc = cfg.dataport_open(&dinfo);
    value = dinfo.reply;
    port->event_cb = dinfo.closed_cb;
    port->frame_cb = dinfo.frame_cb;
    port->user_value = dinfo.user_value;
  } else {
    minfo = {mport, head.user, head.password, head.devid, body.c_str(), s->peer_addr, nullptr, nullptr, nullptr,
             nullptr};
    rc = cfg.msgport_open(&minfo);
    value = minfo.reply;
    port->event_cb = minfo.closed_cb;
    port->msg_cb = minfo.msg_cb;
    port->user_value = minfo.user_value;
  }
  std::string value_text = value != nullptr ? value : "";
  bool has_value = value != nullptr;
  free(value);
  if (rc == 0 && has_value) {
    // The application's value goes into the acknowledgement as it stands, so it must be
    // one whole JSON value, not something that would rewrite the reply around it.
    json_error_t err;
    json_t* parsed = json_loads(value_text.c_str(), JSON_DECODE_ANY, &err);
    if (parsed == nullptr) rc = AVM_ERR_ARG;
    json_decref(parsed);
  }
  if (rc != 0) {
    avms_port_discard(port);
    return Refuse(rc, reply);
  }
  std::string ack_text = has_value ? "{\"nRetVal\":0, \"stValue\":" + value_text + "}" : avms_reply_text(0);
  std::string ack = avms_message_bytes(ack_text.data(), ack_text.size());
  int fd = s->conn->release_fd();
  if (fd < 0) {  // earlier replies still unread, or the connection broke
    avms_port_discard(port);
    return -1;
  }
  // The acknowledgement leaves before the port runs: once it does, its threads write on
  // the socket at any time. A fresh connection with nothing queued takes it at once.
  if (avm_send_all(fd, ack.data(), ack.size(), tun::kReplyBudgetMs) != static_cast<int>(ack.size())) {
    avms_port_discard(port);
    avm_close_socket(fd);
    return -1;
  }
  port->fd = fd;
  rc = data ? avms_dataport_start(dport, std::max(dinfo.ring_slots, tun::kMinPortRingSlots)) : avms_msgport_start(mport);
  if (rc != 0) {
    // Too late for a refusal: the connection ends, and the application hears of its port.
    if (port->event_cb != nullptr) port->event_cb(port, port->user_value);
    port->fd = -1;
    avms_port_discard(port);
    avm_close_socket(fd);
    return rc;
  }
  h->handed_over.store(true);
  s->flags.fetch_or(kSessionClose);  // the session ends; the connection lives on as the port
  return 0;
}

}  // namespace pellium
