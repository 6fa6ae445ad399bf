#include "camera/stream/server/rtsp_session.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/rtp/packetizer.h"
#include "camera/stream/server/core.h"
#include "camera/stream/server/held_audio.h"
#include "camera/stream/server/livestream.h"
#include "camera/stream/server/recordings.h"
#include "camera/stream/server/rtsp_auth.h"
#include "camera/stream/server/rtsp_request.h"
#include "camera/stream/server/rtsp_sdp.h"
#include "platform/sdk/recfile/recfile.h"

namespace pellium {
namespace {

using rtsp::Request;

constexpr int kMaxTracks = 16;
constexpr const char* kPublic = "OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, PAUSE, GET_PARAMETER";

const char* Reason(int code) {
  switch (code) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 405: return "Method Not Allowed";
    case 453: return "Not Enough Bandwidth";
    case 454: return "Session Not Found";
    case 455: return "Method Not Valid in This State";
    case 459: return "Aggregate operation not allowed";
    case 460: return "Only aggregate operation allowed";
    case 461: return "Unsupported transport";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "RTSP Version not supported";
    default: return "Unknown Error";
  }
}

std::string Fixed(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The interleaved packets of one frame, built in one heap block that the connection's
// queue then holds until they have left.
struct Batch {
  uint8_t* p = nullptr;
  size_t len = 0;
  size_t cap = 0;
  bool failed = false;
  ~Batch() { free(p); }
  // Room for n more bytes (len grows by n); null without memory.
  uint8_t* grow(size_t n) {
    if (len + n > cap) {
      size_t want = cap == 0 ? 4096 : cap;
      while (want < len + n) want *= 2;
      auto* q = static_cast<uint8_t*>(realloc(p, want));
      if (q == nullptr) return nullptr;
      p = q;
      cap = want;
    }
    uint8_t* at = p + len;
    len += n;
    return at;
  }
};

// The packets of one frame as interleaved runs ("$", channel, length, packet), which a
// TCP viewer queues as they are and a UDP viewer sends one datagram each.
struct Run {
  Batch batch;
  int channel = 0;
};

int WriteRun(void* user, uint8_t* packet, size_t len) {
  auto* run = static_cast<Run*>(user);
  uint8_t* at = run->batch.grow(4 + len);
  if (at == nullptr) {
    run->batch.failed = true;
    return 0;
  }
  // An RTCP sender report would travel on the odd channel.
  at[0] = '$';
  at[1] = static_cast<uint8_t>(run->channel + (len > 1 && packet[1] == 200 ? 1 : 0));
  at[2] = static_cast<uint8_t>(len >> 8);
  at[3] = static_cast<uint8_t>(len);
  memcpy(at + 4, packet, len);
  return 0;
}

// The packets of one frame with their timestamp in ms. The block is null when the frame
// made no packet (AAC units wait for the next ones) or, with failed set, when there was
// no memory for all of them: the frame is then left out rather than sent in part.
struct Packets {
  avms_block block;
  size_t len = 0;
  bool failed = false;
};

Packets Packetize(rtp::Packetizer* pk, Run* run, uint32_t ms, const uint8_t* data, size_t len) {
  Packets out;
  // Milliseconds to the track's clock in 64 bits: 90 kHz passes 32 bits after 47 seconds.
  int64_t ts = static_cast<int64_t>(ms) * pk->track().time_base_den / (pk->track().time_base_num * 1000);
  Batch& b = run->batch;
  b.len = 0;
  b.failed = false;
  // Room for the whole frame at once: the payload with a prefix, an RTP and a
  // fragmentation header per packet (and what may wait from earlier frames).
  size_t per_packet = pk->max_payload() > 3 ? pk->max_payload() - 3 : 1;
  if (b.grow(len + (len / per_packet + 2) * 20 + pk->max_packet_size() + 512) != nullptr) b.len = 0;
  pk->write_packet(data, len, ts);
  out.failed = b.failed;
  if (b.len == 0 || b.failed) return out;
  out.len = b.len;
  out.block = avms_block(b.p, free);
  b.p = nullptr;
  b.len = b.cap = 0;
  return out;
}

bool SameTrack(const rtp::TrackInfo& a, const rtp::TrackInfo& b) {
  return a.codec_type == b.codec_type && a.codec_id == b.codec_id && a.sample_rate == b.sample_rate &&
         a.sample_bits == b.sample_bits && a.channels == b.channels && a.width == b.width && a.height == b.height;
}

// One track of a live stream packetized once for every viewer on the stream's shared
// distributor: one SSRC, one sequence and one timestamp base, and the packets of the last
// frame, which each viewer then sends as they are (the frame's ring block is the key).
struct SharedTrack {
  rtp::Packetizer pk;
  Run run;
  avms_block frame;
  Packets packets;
  // The block whose packets are ready: the viewers after the first read them without the
  // lock (the distributor starts the next frame only once every viewer has this one, and
  // `frame` keeps the block, so its address cannot come back with another frame).
  std::atomic<const uint8_t*> ready{nullptr};
};

struct LiveShare {
  std::mutex m;
  std::unique_ptr<SharedTrack> track[kMaxTracks];
};

std::mutex g_shares_mutex;
std::map<const avms_stream*, std::weak_ptr<LiveShare>> g_shares;

std::shared_ptr<LiveShare> ShareOf(const avms_stream* st) {
  std::lock_guard<std::mutex> lock(g_shares_mutex);
  for (auto it = g_shares.begin(); it != g_shares.end();) it = it->second.expired() ? g_shares.erase(it) : ++it;
  auto found = g_shares.find(st);
  if (found != g_shares.end()) {
    if (auto share = found->second.lock()) return share;
  }
  auto share = std::make_shared<LiveShare>();
  g_shares[st] = share;
  return share;
}

struct Track {
  rtp::Packetizer pk;
  Run run;
  SharedTrack* shared = nullptr;  // the stream's packets, when this viewer shares them
  bool set_up = false;
  bool tcp = false;
  int rtp_fd = -1;
  int rtcp_fd = -1;
  int client_port[2] = {0, 0};
  int server_port[2] = {0, 0};
  ~Track() {
    if (rtp_fd >= 0) close(rtp_fd);
    if (rtcp_fd >= 0) close(rtcp_fd);
  }
};

int BoundPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  return ntohs(sa.sin_port);
}

int UdpSocket(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// An RTP socket on an even port with its RTCP socket on the next one (any pair when the
// system keeps refusing), the RTP socket connected to the client's port: media go to the
// peer of the connection and nowhere else.
bool OpenUdpOutput(Track* t, in_addr_t peer, int client_port) {
  for (int attempt = 0; attempt < 16 && t->rtp_fd < 0; ++attempt) {
    bool last = attempt == 15;
    int a = UdpSocket(0);
    if (a < 0) return false;
    int pa = BoundPort(a);
    int b = (pa % 2 == 0 && pa < 65535) ? UdpSocket(pa + 1) : -1;
    if (b < 0 && last) b = UdpSocket(0);
    if (b < 0) {
      close(a);
      continue;
    }
    t->rtp_fd = a;
    t->rtcp_fd = b;
  }
  if (t->rtp_fd < 0) return false;
  t->server_port[0] = BoundPort(t->rtp_fd);
  t->server_port[1] = BoundPort(t->rtcp_fd);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = peer;
  to.sin_port = htons(static_cast<uint16_t>(client_port));
  return connect(t->rtp_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

class RtspHandler : public avms_session_handler {
 public:
  explicit RtspHandler(avms_session* s);
  ~RtspHandler() override;

  // A connection whose answer to a wrong password is held back is not read meanwhile.
  short poll_events(avms_session*) override { return held_reply_.empty() ? POLLIN : 0; }
  int periodic(avms_session* s, int elapsed_s) override;
  int readable(avms_session* s, short revents) override;
  // Handles the whole requests buffered: -1 closes, 1 stops for now (a close requested or
  // an answer held back), 0 all handled.
  int handle_buffered(avms_session* s);
  void destroy(avms_session* s) override;
  bool uses_stream(avms_session*, avms_stream* st) override { return st != nullptr && st == stream_ptr_.load(); }

 private:
  int handle(const std::string& head);
  std::string header(int code, int cseq) const;
  std::string session_line() const { return "Session: " + session_id_ + "\r\n"; }
  int reply(std::string text);
  int error(int code, int cseq) { return reply(header(code, cseq) + "\r\n"); }
  int describe(const Request& r);
  int setup(const Request& r);
  int play(const Request& r);
  int pause(const Request& r);
  void stop_media();
  void release_stream();

  void share_packets();
  std::string rtp_info(const Request& r) const;

  // Media side: a frame of the stream, on the distributor's or the reader's thread. The
  // ring block of a live frame lets viewers of one distributor share its packets.
  void send_frame(int index, int media, int kind, uint32_t ms, const uint8_t* data, size_t len,
                  const avms_block& block);
  static void OnLiveFrame(avms_viewer* v, const avms_frame& f);
  static void OnDetach(avms_viewer*) {}
  static void ReaderMain(void* arg);

  avms_session* s_;
  std::shared_ptr<avms_conn> conn_;
  rtsp::RequestFramer framer_;
  uint32_t last_request_ = 0;   // tick of the last complete request
  avm_under_way partial_;  // a request whose bytes are still coming
  bool digest_ = false;
  std::string user_, password_, nonce_;
  int auth_failures_ = 0;
  std::string held_reply_;   // the answer to a wrong password, sent at hold_until_
  uint32_t hold_until_ = 0;
  std::string session_id_;
  avms_stream_ref stream_;
  std::atomic<avms_stream*> stream_ptr_{nullptr};
  std::string stream_name_;
  bool recorded_ = false;
  std::vector<avms_track> tracks_;
  std::unique_ptr<Track> track_[kMaxTracks];
  std::shared_ptr<LiveShare> share_;  // live viewers on the shared distributor
  bool playing_ = false;
  avms_viewer viewer_;
  std::atomic<bool> gate_{false};      // media may leave (PLAY has run)
  // Media wait on this until the PLAY reply is queued ahead of them.
  std::mutex play_mutex_;
  std::atomic<bool> play_replied_{false};
  std::atomic<bool> key_wait_{false};  // nothing leaves before the next key frame
  std::atomic<bool> paused_{false};    // a recording's reader holds still
  // A live TCP viewer with video gets its sound with the next video frame; only the
  // distributor's thread touches what waits.
  std::atomic<bool> hold_audio_{false};
  avms_held_audio held_audio_{tun::kRtspHeldAudioRuns, tun::kRtspHeldAudioMs};
};

RtspHandler::RtspHandler(avms_session* s) : s_(s), conn_(s->conn), last_request_(avm_tick()) {
  const avms_config& cfg = avms_cfg();
  digest_ = cfg.rtsp_digest == 1;
  if (digest_) {
    user_ = Fixed(cfg.rtsp_user, sizeof cfg.rtsp_user);
    password_ = Fixed(cfg.rtsp_password, sizeof cfg.rtsp_password);
    nonce_ = rtsp::make_nonce();
  }
  viewer_.owner = this;
  viewer_.frame_cb = OnLiveFrame;
  viewer_.detach_cb = OnDetach;
}

RtspHandler::~RtspHandler() { release_stream(); }

std::string RtspHandler::header(int code, int cseq) const {
  char date[64];
  time_t now = time(nullptr);
  struct tm tm {};
  gmtime_r(&now, &tm);
  strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S", &tm);
  char buf[192];
  std::snprintf(buf, sizeof buf, "RTSP/1.0 %d %s\r\nCSeq: %d\r\nDate: %s GMT\r\n", code, Reason(code), cseq, date);
  return buf;
}

int RtspHandler::reply(std::string text) { return conn_->send_bytes(std::move(text), 0) == 0 ? 0 : -1; }

int RtspHandler::periodic(avms_session* s, int) {
  if (!held_reply_.empty()) {
    if (!avm_reached(hold_until_)) return 0;
    int rc = reply(std::move(held_reply_));
    held_reply_.clear();
    last_request_ = avm_tick();
    // Enough guessing: the answer leaves, then the connection closes.
    if (rc != 0 || auth_failures_ >= tun::kRtspMaxAuthFailures) return 1;
    // Requests that came meanwhile are handled now; the poll reads the socket again.
    return handle_buffered(s) < 0 ? 1 : 0;
  }
  if (partial_.longer_than(static_cast<uint32_t>(tun::kRtspRequestStallMs))) return 1;
  return !playing_ && avm_since(last_request_) > static_cast<uint32_t>(tun::kRtspIdleS) * 1000 ? 1 : 0;
}

int RtspHandler::readable(avms_session* s, short revents) {
  if (s->flags.load() & kSessionClose) return 0;
  bool peer_gone = false;
  char buf[4096];
  for (int got = 0; got < tun::kRtspReadPerTurn;) {
    ssize_t n = recv(conn_->fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) {
      peer_gone = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) peer_gone = true;
      break;
    }
    if (!framer_.append(buf, static_cast<size_t>(n))) return 1;
    got += static_cast<int>(n);
  }
  int rc = handle_buffered(s);
  if (rc != 0) return rc < 0 ? 1 : 0;
  if (peer_gone) return 1;
  if ((revents & (POLLERR | POLLHUP)) && !(revents & POLLIN)) return 1;
  if (framer_.buffered() == 0) {
    partial_.end();
  } else {
    partial_.begin();
  }
  return 0;
}

int RtspHandler::handle_buffered(avms_session* s) {
  std::string head;
  for (;;) {
    rtsp::RequestFramer::Next next = framer_.next(&head);
    if (next == rtsp::RequestFramer::Next::TooLarge) return -1;
    if (next == rtsp::RequestFramer::Next::NeedMore) return 0;
    last_request_ = avm_tick();
    partial_.end();
    if (handle(head) != 0) return -1;
    if (s->flags.load() & kSessionClose) return 1;  // after TEARDOWN: the reply leaves, then the socket closes
    if (!held_reply_.empty()) return 1;  // what follows waits for the held answer
  }
}

int RtspHandler::handle(const std::string& head) {
  Request r;
  rtsp::ParseResult pr = rtsp::parse_request(head.data(), head.size(), &r);
  if (pr == rtsp::ParseResult::Ignore) return 0;
  if (pr == rtsp::ParseResult::Malformed) return -1;
  if (r.protocol != "RTSP/1.0") return error(505, r.cseq);
  const std::string& m = r.method;
  bool guarded = m == "DESCRIBE" || m == "SETUP" || m == "PLAY" || m == "PAUSE" || m == "TEARDOWN" ||
                 m == "GET_PARAMETER";
  if (digest_ && guarded) {
    if (!(r.has_authorization &&
          rtsp::digest_valid(r.authorization, m, rtsp::kDigestRealm, nonce_, user_, password_))) {
      std::string text = header(401, r.cseq) + "WWW-Authenticate: Digest realm=\"" + rtsp::kDigestRealm +
                         "\", nonce=\"" + nonce_ + "\"\r\n\r\n";
      // The first failures are answered at once; then each answer waits longer, so that
      // guessing the password on one connection gets slow, and then the connection ends.
      if (++auth_failures_ <= tun::kRtspFreeAuthFailures) return reply(std::move(text));
      int later = auth_failures_ - tun::kRtspFreeAuthFailures - 1;
      int wait = tun::kRtspAuthDelayMs << std::min(later, 8);
      held_reply_ = std::move(text);
      hold_until_ = avm_tick() + static_cast<uint32_t>(std::min(wait, tun::kRtspAuthDelayMaxMs));
      return 0;
    }
    avms_session_checked(s_);
  }
  // A session is this connection's own: an identifier it did not hand out is unknown here.
  if (guarded && m != "DESCRIBE" && r.has_session && r.session != session_id_) return error(454, r.cseq);
  if (m == "OPTIONS") {
    char buf[160];
    std::snprintf(buf, sizeof buf, "RTSP/1.0 200 OK\r\nCSeq: %d\r\nPublic: %s\r\n\r\n", r.cseq, kPublic);
    return reply(buf);
  }
  if (m == "DESCRIBE") return describe(r);
  if (m == "SETUP") return setup(r);
  if (m == "PLAY") return play(r);
  if (m == "PAUSE") return pause(r);
  if (m == "GET_PARAMETER") return reply(header(200, r.cseq) + (session_id_.empty() ? "" : session_line()) + "\r\n");
  if (m == "TEARDOWN") {
    gate_.store(false);  // nothing follows the reply
    int rc = reply(header(200, r.cseq) + session_line() + "\r\n");
    s_->flags.fetch_or(kSessionClose);
    return rc;
  }
  return error(405, r.cseq);
}

int RtspHandler::describe(const Request& r) {
  if (playing_) return error(455, r.cseq);
  release_stream();
  std::string name = rtsp::url_path(r.url);
  const avms_config& cfg = avms_cfg();
  avms_stream_ref st = avms_stream_lookup_or_open(name.c_str(), s_->peer_addr, s_->peer_name, "", "", "");
  bool recorded = false;
  std::string path;
  // A recording needs both the folder and the application's yes, as on the message channel.
  if (st == nullptr && avms_recording_path(name, &path) && cfg.recorded_check != nullptr &&
      cfg.recorded_check(name.c_str(), s_->peer_addr, s_->peer_name, "", "", "") == 0 &&
      avms_stream_open_recorded(path.c_str(), &st) == 0) {
    recorded = true;
  }
  if (st == nullptr) return error(503, r.cseq);
  std::vector<avms_track> tracks = avms_stream_tracks(st.get());
  if (tracks.size() > kMaxTracks) tracks.resize(kMaxTracks);
  std::vector<rtsp::SdpTrack> described(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    const avms_track& t = tracks[i];
    rtp::TrackInfo& info = described[i].info;
    info.index = static_cast<int>(i);
    info.codec_type = t.codec_type;
    info.codec_id = t.codec_id;
    info.sample_rate = t.sample_rate;
    info.sample_bits = t.sample_bits;
    info.channels = t.channels;
    info.width = t.width;
    info.height = t.height;
    described[i].bit_rate = t.bit_rate;
    described[i].extradata = t.extradata;
  }
  std::string sdp;
  if (!rtsp::write_sdp(described, &sdp)) {
    if (recorded) avms_stream_free(st);
    return error(500, r.cseq);
  }
  stream_ = st;
  stream_ptr_.store(st.get());
  recorded_ = recorded;
  stream_name_ = name;
  tracks_ = std::move(tracks);
  // A peer given a stream has passed every check this server makes before play (the
  // credentials, the application's yes to a recording): it may as well play, and as a
  // viewer still setting up it keeps its seat when many connections of its address come
  // at once.
  avms_session_checked(s_);
  return reply(header(200, r.cseq) + "Content-Base: " + r.url + "/\r\nContent-Type: application/sdp\r\nContent-Length: " +
               std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
}

int RtspHandler::setup(const Request& r) {
  if (stream_ == nullptr || tracks_.empty()) return error(503, r.cseq);
  int idx = -1;
  if (tracks_.size() == 1) {
    idx = 0;
  } else {
    std::string path = rtsp::url_path(r.url);
    for (size_t i = 0; i < tracks_.size(); ++i)
      if (path == stream_name_ + "/streamid=" + std::to_string(i)) idx = static_cast<int>(i);
  }
  if (idx < 0) return error(503, r.cseq);
  if (session_id_.empty()) session_id_ = rtsp::make_nonce();
  if (playing_ || (track_[idx] != nullptr && track_[idx]->set_up)) return error(455, r.cseq);

  const rtsp::TransportSpec* chosen = nullptr;
  for (const auto& t : r.transports)
    if (!t.tcp && !t.multicast && chosen == nullptr) chosen = &t;
  for (const auto& t : r.transports)
    if (t.tcp && chosen == nullptr) chosen = &t;
  if (chosen == nullptr || (!chosen->tcp && chosen->client_port[0] <= 0)) return error(461, r.cseq);

  auto t = std::make_unique<Track>();
  t->tcp = chosen->tcp;
  const avms_track& at = tracks_[static_cast<size_t>(idx)];
  rtp::TrackInfo info;
  info.index = idx;
  info.codec_type = at.codec_type;
  info.codec_id = at.codec_id;
  info.sample_rate = at.sample_rate;
  info.sample_bits = at.sample_bits;
  info.channels = at.channels;
  info.width = at.width;
  info.height = at.height;
  rtp::Output out;
  out.max_packet_size = tun::kRtspPacketBytes;
  out.write = WriteRun;
  out.user = &t->run;
  t->run.channel = 2 * idx;
  if (!t->tcp) {
    t->client_port[0] = chosen->client_port[0];
    t->client_port[1] = chosen->client_port[1];
    if (!OpenUdpOutput(t.get(), s_->peer.sin_addr.s_addr, t->client_port[0])) return error(461, r.cseq);
  }
  if (t->pk.write_header(info, rtp::Mode::Rtp, out) != 0) return error(461, r.cseq);
  // Timestamps start anywhere, as RTP wants: players take a first timestamp of 0 for none.
  t->pk.set_timestamp_base(rtp::random_rtp_value());
  t->set_up = true;
  char transport[160];
  if (t->tcp) {
    std::snprintf(transport, sizeof transport, "Transport: RTP/AVP/TCP;interleaved=%d-%d\r\n", 2 * idx, 2 * idx + 1);
  } else {
    std::snprintf(transport, sizeof transport,
                  "Transport: RTP/AVP/UDP;unicast;client_port=%d-%d;server_port=%d-%d\r\n", t->client_port[0],
                  t->client_port[1], t->server_port[0], t->server_port[1]);
  }
  track_[idx] = std::move(t);
  return reply(header(200, r.cseq) + session_line() + transport + "\r\n");
}

int RtspHandler::play(const Request& r) {
  if (stream_ == nullptr) return error(455, r.cseq);
  if (playing_) {
    std::lock_guard<std::mutex> lock(play_mutex_);
    if (recorded_) {
      paused_.store(false);
      stream_->reader_stop.notify();
    } else {
      avms_viewer_pause(stream_.get(), &viewer_, 0);
    }
    int rc = reply(header(200, r.cseq) + session_line() + "\r\n");
    play_replied_.store(true);
    return rc;
  }
  bool any = false, tcp = false;
  for (const auto& t : track_) {
    if (t != nullptr && t->set_up) {
      any = true;
      tcp = tcp || t->tcp;
    }
  }
  if (!any) return error(455, r.cseq);
  bool video_tcp = false;
  for (size_t i = 0; i < tracks_.size() && i < static_cast<size_t>(kMaxTracks); ++i) {
    const Track* t = track_[i].get();
    if (t != nullptr && t->set_up && t->tcp && tracks_[i].codec_type == AVM_MEDIA_VIDEO) video_tcp = true;
  }
  hold_audio_.store(!recorded_ && video_tcp);
  if (tcp) {
    int size = tun::kRtspSendBuffer;
    setsockopt(conn_->fd(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  gate_.store(false);
  play_replied_.store(false);
  key_wait_.store(true);
  paused_.store(false);
  // The viewer is attached before the reply, so that a refusal is answered as one; the
  // frames that come meanwhile are not this client's yet.
  std::string info;
  if (recorded_) {
    info = rtp_info(r);  // before the reader sends anything
    if (avms_reader_start(stream_.get(), ReaderMain, this) != 0) return error(455, r.cseq);
  } else {
    const avms_config& cfg = avms_cfg();
    bool own = cfg.rtsp_own_ring == 1;
    if (!own) share_packets();
    int rc = own ? avms_attach_private(stream_.get(), &viewer_) : avms_attach_shared(stream_.get(), &viewer_);
    if (rc != 0) return error(453, r.cseq);
  }
  playing_ = true;
  avms_session_checked(s_);  // a viewer that plays holds a seat
  std::lock_guard<std::mutex> lock(play_mutex_);
  gate_.store(true);
  int rc = reply(header(200, r.cseq) + session_line() + info + "\r\n");
  play_replied_.store(true);
  return rc;
}

// The tracks of a live viewer on the shared distributor take the stream's packets (a
// track described otherwise than the stream's packetizer keeps its own).
void RtspHandler::share_packets() {
  share_ = ShareOf(stream_.get());
  std::lock_guard<std::mutex> lock(share_->m);
  for (int i = 0; i < kMaxTracks; ++i) {
    Track* t = track_[i].get();
    if (t == nullptr || !t->set_up) continue;
    std::unique_ptr<SharedTrack>& sh = share_->track[i];
    if (sh == nullptr) {
      auto made = std::make_unique<SharedTrack>();
      rtp::Output out;
      out.max_packet_size = tun::kRtspPacketBytes;
      out.write = WriteRun;
      out.user = &made->run;
      made->run.channel = 2 * i;
      if (made->pk.write_header(t->pk.track(), rtp::Mode::Rtp, out) != 0) continue;
      made->pk.set_timestamp_base(rtp::random_rtp_value());
      sh = std::move(made);
    }
    if (SameTrack(sh->pk.track(), t->pk.track())) t->shared = sh.get();
  }
}

// Where each track's packets start: the sequence number of the first packet and the RTP
// timestamp of the time 0 of the recording.
std::string RtspHandler::rtp_info(const Request& r) const {
  std::string base = r.url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string text;
  for (int i = 0; i < kMaxTracks; ++i) {
    const Track* t = track_[i].get();
    if (t == nullptr || !t->set_up) continue;
    text += text.empty() ? "RTP-Info: " : ",";
    text += "url=" + base + "/streamid=" + std::to_string(i) + ";seq=" + std::to_string(t->pk.next_sequence()) +
            ";rtptime=" + std::to_string(t->pk.timestamp_base());
  }
  return text.empty() ? text : text + "\r\n";
}

int RtspHandler::pause(const Request& r) {
  if (playing_) {
    play_replied_.store(false);
    if (recorded_) {
      paused_.store(true);
    } else {
      avms_viewer_pause(stream_.get(), &viewer_, 1);
    }
  }
  return reply(header(200, r.cseq) + session_line() + "\r\n");
}

// Once this returns no frame of the stream reaches the session any more.
void RtspHandler::stop_media() {
  gate_.store(false);
  if (!playing_) return;
  if (recorded_) {
    if (stream_ != nullptr) avms_reader_stop(stream_.get());
  } else {
    avms_detach(&viewer_);
  }
  playing_ = false;
}

void RtspHandler::release_stream() {
  stop_media();
  for (auto& t : track_) t.reset();
  share_.reset();
  if (recorded_ && stream_ != nullptr) avms_stream_free(stream_);
  stream_.reset();
  stream_ptr_.store(nullptr);
  recorded_ = false;
  tracks_.clear();
}

void RtspHandler::destroy(avms_session*) { release_stream(); }

void RtspHandler::send_frame(int index, int media, int kind, uint32_t ms, const uint8_t* data, size_t len,
                             const avms_block& block) {
  if (!gate_.load() || index < 0 || index >= kMaxTracks) return;
  if (!play_replied_.load()) {
    std::lock_guard<std::mutex> wait_for_reply(play_mutex_);
  }
  if (key_wait_.load()) {
    if (kind != AVM_FRAME_KEY) return;
    key_wait_.store(false);
  }
  Track* t = track_[index].get();
  if (t == nullptr || !t->set_up) return;
  Packets p;
  if (t->shared != nullptr && block != nullptr) {
    // The first viewer of the distributor to get the frame packetizes it for all.
    SharedTrack* sh = t->shared;
    if (sh->ready.load(std::memory_order_acquire) != block.get()) {
      std::lock_guard<std::mutex> lock(share_->m);
      if (sh->frame != block) {
        sh->frame = block;
        sh->packets = Packetize(&sh->pk, &sh->run, ms, data, len);
        sh->ready.store(block.get(), std::memory_order_release);
      }
    }
    p = sh->packets;
  } else {
    p = Packetize(&t->pk, &t->run, ms, data, len);
  }
  if (p.failed) {  // no memory for the whole frame: leave it out rather than send a part
    if (media == AVM_MEDIA_VIDEO) key_wait_.store(true);
    return;
  }
  if (p.block == nullptr) return;
  if (!t->tcp) {
    // A lost datagram is what UDP is; a refused one (no receiver yet) likewise.
    const uint8_t* b = p.block.get();
    for (size_t at = 0; at + 4 <= p.len;) {
      size_t n = static_cast<size_t>(b[at + 2]) << 8 | b[at + 3];
      send(t->rtp_fd, b + at + 4, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      at += 4 + n;
    }
    return;
  }
  static const uint8_t kNoHead = 0;
  avms_frame_part run;
  run.head = &kNoHead;
  run.data = p.block.get();
  run.len = p.len;
  run.hold = std::move(p.block);
  const bool hold = media == AVM_MEDIA_AUDIO && block != nullptr && hold_audio_.load();
  if (hold && held_audio_.hold(run, ms)) return;
  int rc = held_audio_.send_with(conn_.get(), hold ? nullptr : &run, tun::kRtspFrameQueueBytes);
  // A viewer too slow for the stream loses this frame and picks up again at a key frame.
  if (rc == AVM_ERR_RINGFULL && media == AVM_MEDIA_VIDEO) key_wait_.store(true);
}

void RtspHandler::OnLiveFrame(avms_viewer* v, const avms_frame& f) {
  static_cast<RtspHandler*>(v->owner)->send_frame(f.stream_index, f.media_type, f.frame_kind, f.timestamp, f.data,
                                                   f.size, f.block);
}

// Plays a recording in real time, paced by its first video track (or its first track):
// every track's time starts at 0 (its RTP timestamp base), and a pause holds the reader without a jump in
// the timestamps when it goes on.
void RtspHandler::ReaderMain(void* arg) {
  auto* h = static_cast<RtspHandler*>(arg);
  avms_stream* st = h->stream_.get();
  int reference = 0;
  for (size_t i = 0; i < h->tracks_.size(); ++i) {
    if (h->tracks_[i].codec_type == AVM_MEDIA_VIDEO) {
      reference = static_cast<int>(i);
      break;
    }
  }
  // Media are paced in real time; the stop ends every wait at once.
  if (st->reader_stop.wait_real_ms(tun::kRtspReaderStartMs)) return;
  uint32_t base[kMaxTracks] = {};
  bool have_base[kMaxTracks] = {};
  bool resync = true;
  uint32_t wall_start = 0;
  uint32_t media_start = 0;
  while (!st->reader_stop.requested()) {
    if (h->paused_.load()) {
      // PLAY wakes the reader again.
      if (st->reader_stop.wait_for_change([h] { return !h->paused_.load(); })) break;
      resync = true;
      continue;
    }
    recfile::Frame fr{};
    if (recfile::ReadFrame(st->rec, &fr) != 1 || fr.media_type < 1 || fr.media_type > 2) {
      free(fr.data);
      break;
    }
    int idx = fr.stream_index;
    if (idx >= 0 && idx < kMaxTracks) {
      if (!have_base[idx]) {
        base[idx] = fr.timestamp;
        have_base[idx] = true;
      }
      uint32_t rel = fr.timestamp - base[idx];
      if (idx == reference) {
        if (resync) {
          wall_start = avm_real_tick();
          media_start = rel;
          resync = false;
        } else {
          int64_t wait = static_cast<int64_t>(rel - media_start) - static_cast<int64_t>(avm_real_since(wall_start));
          if (wait >= 1 &&
              st->reader_stop.wait_real_ms(static_cast<int>(std::min<int64_t>(wait, tun::kRtspReaderMaxWaitMs)))) {
            free(fr.data);
            break;
          }
        }
      }
      h->send_frame(idx, fr.media_type, fr.frame_kind, rel, fr.data, static_cast<size_t>(fr.size), nullptr);
    }
    free(fr.data);
  }
}

bool Setup(avms_session* s) {
  if (s->conn == nullptr) return false;
  auto* h = new (std::nothrow) RtspHandler(s);
  if (h == nullptr) return false;
  s->handler.reset(h);
  return true;
}

const bool kRegistered = (avms_rtsp_register(), true);

}  // namespace

void avms_rtsp_register() { avms_register_kind(AVMS_KIND_RTSP, Setup); }

}  // namespace pellium
