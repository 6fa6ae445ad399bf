// Multicast outputs of a live stream: every frame with its data header to a group, or
// the stream muxed into MPEG-TS and sent as TS in RTP or raw TS datagrams. Each output is
// a private viewer of the stream, so a slow network send holds up no other viewer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/rtp/packetizer.h"
#include "camera/stream/server/livestream.h"
#include "camera/stream/server/outputs.h"
#include "platform/sdk/recfile/recmux.h"

namespace pellium {
namespace {

bool IsMulticast(uint32_t addr_net) { return (ntohl(addr_net) >> 28) == 0xE; }

struct Output {
  avms_viewer v;
  avms_stream* stream = nullptr;
  int fd = -1;
  sockaddr_in dest{};
  // Data output: the packet writer, one datagram per flush.
  uint8_t buf[tun::kMcastOutDatagramBytes];
  size_t fill = 0;
  // MPEG-TS output: the muxer and one packetizer for the whole transport stream, so its
  // packets keep one sequence and their order.
  recfile::Muxer* mux = nullptr;
  rtp::Packetizer packetizer;
  uint32_t with_track = 0;  // bit i: stream index i is muxed

  ~Output() {
    if (fd >= 0) close(fd);
    if (mux != nullptr) recfile::MuxerFree(mux);
  }

  void Flush() {
    if (fill == 0) return;
    sendto(fd, buf, fill, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
    fill = 0;
  }
  void Write(const uint8_t* d, size_t n) {
    while (n > 0) {
      size_t take = std::min(n, sizeof buf - fill);
      memcpy(buf + fill, d, take);
      fill += take;
      d += take;
      n -= take;
      if (fill == sizeof buf) Flush();
    }
  }
};

// The outputs that are on, by stream and kind.
struct Outputs {
  std::mutex mutex;
  std::map<std::pair<avms_stream*, int>, std::shared_ptr<Output>> on;
};

Outputs& OutputsOn() {
  static Outputs* o = new Outputs;
  return *o;
}

std::shared_ptr<Output> Find(avms_stream* s, int kind) {
  std::lock_guard<std::mutex> lock(OutputsOn().mutex);
  auto it = OutputsOn().on.find({s, kind});
  return it == OutputsOn().on.end() ? nullptr : it->second;
}

// The viewer left its distributor (turned off, or the stream ended): the output goes.
void Detached(avms_viewer* v) {
  auto* out = static_cast<Output*>(v->owner);
  std::shared_ptr<Output> last;
  std::lock_guard<std::mutex> lock(OutputsOn().mutex);
  auto it = OutputsOn().on.find({out->stream, v->output_kind});
  if (it != OutputsOn().on.end() && it->second.get() == out) {
    last = std::move(it->second);
    OutputsOn().on.erase(it);
  }
}

int Off(avms_stream* s, int kind) {
  std::shared_ptr<Output> out = Find(s, kind);
  if (out != nullptr) avms_detach(&out->v);
  return 0;
}

// Registers the output and attaches its viewer privately; -1 when that fails.
int On(const avms_stream_ref& s, const std::shared_ptr<Output>& out) {
  out->stream = s.get();
  out->v.owner = out.get();
  out->v.detach_cb = Detached;
  {
    std::lock_guard<std::mutex> lock(OutputsOn().mutex);
    if (!OutputsOn().on.emplace(std::make_pair(s.get(), out->v.output_kind), out).second) return 0;  // on already
  }
  if (avms_attach_private(s.get(), &out->v) != 0) {
    std::lock_guard<std::mutex> lock(OutputsOn().mutex);
    OutputsOn().on.erase({s.get(), out->v.output_kind});
    return -1;
  }
  return 0;
}

int SendSocket(uint32_t group_net, int ttl) {
  int fd = avm_multicast_socket(nullptr, 0, nullptr, 0);
  if (fd < 0) return -1;
  if (IsMulticast(group_net)) {
    unsigned char t = static_cast<unsigned char>(std::min(std::max(ttl, 0), 255));
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &t, sizeof t);
  }
  return fd;
}

void DataFrame(avms_viewer* v, const avms_frame& f) {
  auto* out = static_cast<Output*>(v->owner);
  uint8_t head[kDataHeadSize];
  avms_frame_datahead(f, head);
  out->Write(head, sizeof head);
  out->Write(f.data, f.size);
  out->Flush();
}

int TsDatagram(void* user, uint8_t* packet, size_t len) {
  auto* out = static_cast<Output*>(user);
  ssize_t w = sendto(out->fd, packet, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&out->dest), sizeof out->dest);
  return w < 0 ? -1 : 0;
}

void TsFrame(avms_viewer* v, const avms_frame& f) {
  auto* out = static_cast<Output*>(v->owner);
  if (f.stream_index < 0 || f.stream_index > 15 || !(out->with_track & (1u << f.stream_index))) return;
  recfile::Frame rf = avms_frame_recfile(f);
  recfile::MuxOutput ts{};
  if (recfile::MuxerWriteFrame(out->mux, &rf, &ts) != 0) return;
  // Milliseconds to the 90 kHz clock of MPEG-TS, in 64 bits.
  out->packetizer.write_packet(ts.data, static_cast<size_t>(ts.size), static_cast<int64_t>(f.timestamp) * 90);
  free(ts.data);
}

}  // namespace

}  // namespace pellium

using namespace pellium;

extern "C" {

PELLIUM_API int libavms_stream_multicat_info(avms_stream* s, const char* group, int port, int ttl) {
  avms_stream_ref st = avms_stream_find(s);
  if (st == nullptr) return -1;
  in_addr a{};
  if (group == nullptr || inet_pton(AF_INET, group, &a) != 1) a.s_addr = INADDR_NONE;
  st->mcast_group.store(a.s_addr);  // kept even when refused
  if (!IsMulticast(a.s_addr)) return -1;
  st->mcast_port.store(static_cast<uint16_t>(port));
  st->mcast_ttl.store(ttl);
  return 0;
}

PELLIUM_API int libavms_stream_multicast(avms_stream* s, int on) {
  avms_stream_ref st = avms_stream_find(s);
  if (st == nullptr) return -1;
  if (on == 0) return Off(st.get(), AVMS_OUT_DATA_MULTICAST);
  if (Find(st.get(), AVMS_OUT_DATA_MULTICAST) != nullptr) return 0;
  uint32_t group = st->mcast_group.load();
  if (group == 0 || !IsMulticast(group)) return -1;
  auto out = std::shared_ptr<Output>(new (std::nothrow) Output);
  if (out == nullptr) return -1;
  out->v.output_kind = AVMS_OUT_DATA_MULTICAST;
  out->v.frame_cb = DataFrame;
  out->dest.sin_family = AF_INET;
  out->dest.sin_addr.s_addr = group;
  out->dest.sin_port = htons(st->mcast_port.load());
  out->fd = SendSocket(group, st->mcast_ttl.load());
  if (out->fd < 0) return -1;
  return On(st, out);
}

PELLIUM_API int libavms_stream_rtp_multicast(avms_stream* s, int on, const char* addr, int port, int mode) {
  avms_stream_ref st = avms_stream_find(s);
  if (st == nullptr || avms_stream_lookup_for_client(st->name.c_str()) != st) return -1;
  in_addr a{};
  bool have_addr = addr != nullptr && inet_pton(AF_INET, addr, &a) == 1;
  st->mcast_group.store(have_addr ? a.s_addr : 0);
  st->mcast_port.store(static_cast<uint16_t>(port));
  st->mcast_ttl.store(tun::kTsOutputTtl);
  if (on == 0) return Off(st.get(), AVMS_OUT_TS);
  if (Find(st.get(), AVMS_OUT_TS) != nullptr) return 0;
  if (!have_addr || port <= 0 || port > 0xFFFF) return -1;
  if (mode != AVMS_TS_RTP_MULTICAST && mode != AVMS_TS_MULTICAST && mode != AVMS_TS_UNICAST) return -1;
  if (mode != AVMS_TS_UNICAST && !IsMulticast(a.s_addr)) return -1;

  auto out = std::shared_ptr<Output>(new (std::nothrow) Output);
  if (out == nullptr) return -1;
  out->v.output_kind = AVMS_OUT_TS;
  out->v.frame_cb = TsFrame;
  out->dest.sin_family = AF_INET;
  out->dest.sin_addr = a;
  out->dest.sin_port = htons(static_cast<uint16_t>(port));
  out->fd = mode == AVMS_TS_UNICAST ? avm_udp_socket() : SendSocket(a.s_addr, tun::kTsOutputTtl);
  if (out->fd < 0 || recfile::MuxerCreate(&out->mux, recfile::kMuxTs, 0) != 0) return -1;
  for (const avms_track& t : avms_stream_tracks(st.get())) {
    if (t.codec_type != AVM_MEDIA_VIDEO && t.codec_type != AVM_MEDIA_AUDIO) continue;
    recfile::StreamInfo si = avms_track_streaminfo(t);
    if (recfile::MuxerAddStream(out->mux, &si) < 0) return -1;
    if (t.index >= 0 && t.index < 16) out->with_track |= 1u << t.index;
  }
  recfile::MuxOutput head{};
  if (recfile::MuxerWriteHeader(out->mux, &head) != 0) return -1;
  free(head.data);  // the tables go out again in front of the first key frame
  rtp::TrackInfo ti;
  ti.codec_type = AVM_MEDIA_VIDEO;
  ti.codec_id = AVM_CODEC_H264;
  rtp::Output po;
  po.write = TsDatagram;
  po.user = out.get();
  rtp::Mode pm = mode == AVMS_TS_RTP_MULTICAST ? rtp::Mode::TsInRtp : rtp::Mode::RawTs;
  if (out->packetizer.write_header(ti, pm, po) != 0) return -1;
  return On(st, out);
}

}  // extern "C"
