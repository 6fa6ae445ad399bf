// Protocol handler 2: RTMP through librtmp, with FFmpeg's FLV demuxer reading the FLV
// bytes librtmp produces. H.264 and H.265 arrive length-prefixed (AVCC) and are turned
// into Annex B, the form every other path of the system carries.
#include <librtmp/rtmp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "camera/stream/client/framing.h"
#include "camera/stream/client/rtmp_flv.h"
#include "camera/stream/client/stream.h"
#include "camera/stream/runtime/codec_map.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/log.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/stop_signal.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/runtime/tunables.h"

namespace pellium {
namespace {

struct Track {
  AVBSFContext* bsf = nullptr;
  bool bsf_failed = false;
};

struct Connection {
  RTMP* rtmp = nullptr;
  std::vector<char> url;  // librtmp keeps pointers into it
  AVIOContext* avio = nullptr;
  AVFormatContext* fc = nullptr;
  std::vector<Track> tracks;
  AVPacket* first_key = nullptr;
  int fd = -1;
  std::vector<uint8_t> flv;  // FLV bytes not yet taken by the demuxer
  size_t flv_taken = 0;
};

struct RtmpState {
  std::mutex conn_mutex;  // guards conn against a rebuild while the caller reads it
  Connection* conn = nullptr;
  int connecting_fd = -1;  // a connection being made, so a close can wake it
  std::atomic<int> run{0};
  bool running = false;
  WorkerHandle worker;
  avm_stop_signal stop;  // the close: ends the wait between reconnects
};

RtmpState* St(avmc_stream* s) { return static_cast<RtmpState*>(s->proto); }

int ReadRtmp(void* opaque, uint8_t* buf, int size) {
  auto* c = static_cast<Connection*>(opaque);
  if (c->flv_taken == c->flv.size()) {
    c->flv.clear();
    c->flv_taken = 0;
    if (!avm_rtmp_read_flv(c->rtmp, &c->flv)) return AVERROR_EOF;
  }
  const size_t n = std::min(c->flv.size() - c->flv_taken, static_cast<size_t>(size));
  std::copy_n(c->flv.data() + c->flv_taken, n, buf);
  c->flv_taken += n;
  return static_cast<int>(n);
}

void FreeConnection(Connection* c) {
  if (c == nullptr) return;
  ScopedNoSigpipe guard;
  ScopedRtmpClosing closing;  // its last writes may fail on a socket shut down: no error
  for (auto& t : c->tracks) av_bsf_free(&t.bsf);
  av_packet_free(&c->first_key);
  if (c->fc != nullptr) avformat_close_input(&c->fc);
  if (c->avio != nullptr) {
    av_freep(&c->avio->buffer);
    avio_context_free(&c->avio);
  }
  if (c->rtmp != nullptr) {
    RTMP_Close(c->rtmp);  // closes the socket
    RTMP_Free(c->rtmp);
  } else if (c->fd >= 0) {
    avm_close_socket(c->fd);
  }
  delete c;
}

// Forgets a connection being made (under the lock, so a close never shuts down a socket
// number that is being reused) and frees it.
Connection* Drop(RtmpState* st, Connection* c) {
  {
    std::lock_guard<std::mutex> lock(st->conn_mutex);
    st->connecting_fd = -1;
  }
  FreeConnection(c);
  return nullptr;
}

// Connects, plays and reads up to the first key frame; null on failure.
Connection* Connect(avmc_stream* s, RtmpState* st) {
  avm_register_protocols();
  avm_install_log_filter();
  ScopedNoSigpipe guard;
  auto* c = new Connection;
  char url[2048];
  snprintf(url, sizeof url, "rtmp://%s:%d/%s live=1", s->host.c_str(), s->port, s->name.c_str());
  c->url.assign(url, url + strlen(url) + 1);
  c->rtmp = RTMP_Alloc();
  if (c->rtmp == nullptr) {
    FreeConnection(c);
    return nullptr;
  }
  RTMP_Init(c->rtmp);
  if (!RTMP_SetupURL(c->rtmp, c->url.data())) {
    FreeConnection(c);
    return nullptr;
  }
  // librtmp's own connect blocks without limit: the socket is connected here with a
  // bounded wait and handed over, with send and receive time-outs.
  int fd = avm_tcp_connect(s->host.c_str(), s->port, tun::kRtmpConnectMs, &st->run);
  if (fd < 0) {
    FreeConnection(c);
    return nullptr;
  }
  timeval tv{tun::kRtmpSocketTimeoutMs / 1000, (tun::kRtmpSocketTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  {
    std::lock_guard<std::mutex> lock(st->conn_mutex);
    c->fd = fd;
    st->connecting_fd = fd;
  }

  c->rtmp->m_sb.sb_socket = fd;
  c->rtmp->Link.timeout = tun::kRtmpSocketTimeoutMs / 1000;
  if (!RTMP_Connect1(c->rtmp, nullptr) || !avm_rtmp_wait_playing(c->rtmp)) {
    return Drop(st, c);
  }
  avm_flv_header(&c->flv);
  constexpr int kAvioBuffer = 32768;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kAvioBuffer));
  c->avio = buffer != nullptr ? avio_alloc_context(buffer, kAvioBuffer, 0, c, ReadRtmp, nullptr, nullptr) : nullptr;
  if (c->avio == nullptr) {
    av_free(buffer);
    return Drop(st, c);
  }
  c->fc = avformat_alloc_context();
  if (c->fc == nullptr) {
    return Drop(st, c);
  }
  c->fc->pb = c->avio;
  c->fc->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The publisher's metadata gives the picture size before any frame is decoded.
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "flv_metadata", "1", 0);
  int rc = avformat_open_input(&c->fc, "", av_find_input_format("flv"), &opts);
  av_dict_free(&opts);
  if (rc < 0) {
    c->fc = nullptr;  // freed by FFmpeg
    return Drop(st, c);
  }
  // Frames start at the first key frame; its packet is kept for the receive thread.
  c->first_key = av_packet_alloc();
  while (c->first_key != nullptr && st->run.load()) {
    if (av_read_frame(c->fc, c->first_key) < 0) break;
    AVStream* vs = c->fc->streams[c->first_key->stream_index];
    if (vs->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (c->first_key->flags & AV_PKT_FLAG_KEY)) {
      c->tracks.resize(c->fc->nb_streams);
      std::lock_guard<std::mutex> lock(st->conn_mutex);
      st->connecting_fd = -1;
      return c;
    }
    av_packet_unref(c->first_key);
  }
  return Drop(st, c);
}

int StreamCount(avmc_stream* s) {
  RtmpState* st = St(s);
  std::lock_guard<std::mutex> lock(st->conn_mutex);
  if (st->conn == nullptr || st->conn->fc == nullptr) return 0;
  return std::min<int>(static_cast<int>(st->conn->fc->nb_streams), tun::kMaxStreams);
}

int StreamInfo(avmc_stream* s, int index, avmc_strminfo* out) {
  RtmpState* st = St(s);
  std::lock_guard<std::mutex> lock(st->conn_mutex);
  if (st->conn == nullptr || st->conn->fc == nullptr || index < 0 ||
      index >= static_cast<int>(st->conn->fc->nb_streams)) {
    return -1;
  }
  Connection* c = st->conn;
  const AVStream* avs = c->fc->streams[index];
  const AVCodecParameters* par = avs->codecpar;
  *out = avmc_strminfo{};
  out->stream_number = index;
  out->codec_type = par->codec_type == AVMEDIA_TYPE_VIDEO ? AVM_MEDIA_VIDEO
                    : par->codec_type == AVMEDIA_TYPE_AUDIO ? AVM_MEDIA_AUDIO : 0;
  out->codec_id = avm_codec_from_ffmpeg(par->codec_id);
  out->width = par->width;
  out->height = par->height;
  out->bit_rate = static_cast<int>(par->bit_rate);
  out->sample_rate = par->sample_rate;
  out->sample_bits = par->bits_per_coded_sample;
  out->channels = par->ch_layout.nb_channels;
  if (avs->avg_frame_rate.den > 0) out->frame_rate = avs->avg_frame_rate.num / avs->avg_frame_rate.den;
  // Video extra data in Annex B once the converter has seen the stream.
  const AVCodecParameters* shown = par;
  if (index < static_cast<int>(c->tracks.size()) && c->tracks[static_cast<size_t>(index)].bsf != nullptr) {
    shown = c->tracks[static_cast<size_t>(index)].bsf->par_out;
  }
  out->extradata = shown->extradata;
  out->extradata_size = shown->extradata_size;
  return 0;
}

// Sets up the AVCC → Annex B converter of a video track once its configuration is known.
AVBSFContext* Converter(Connection* c, int index) {
  if (static_cast<size_t>(index) >= c->tracks.size()) c->tracks.resize(static_cast<size_t>(index) + 1);
  Track& t = c->tracks[static_cast<size_t>(index)];
  if (t.bsf != nullptr || t.bsf_failed) return t.bsf;
  const AVStream* avs = c->fc->streams[index];
  const char* name = avs->codecpar->codec_id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                     : avs->codecpar->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                                    : nullptr;
  if (name == nullptr || avs->codecpar->extradata_size == 0) return nullptr;
  const AVBitStreamFilter* f = av_bsf_get_by_name(name);
  if (f == nullptr || av_bsf_alloc(f, &t.bsf) < 0) {
    t.bsf_failed = true;
    return nullptr;
  }
  avcodec_parameters_copy(t.bsf->par_in, avs->codecpar);
  t.bsf->time_base_in = avs->time_base;
  if (av_bsf_init(t.bsf) < 0) {
    av_bsf_free(&t.bsf);
    t.bsf_failed = true;
  }
  return t.bsf;
}

void DeliverOne(avmc_stream* s, Connection* c, const AVPacket* pkt, int kind_hint) {
  const AVStream* avs = c->fc->streams[pkt->stream_index];
  const AVCodecParameters* par = avs->codecpar;
  auto ts = static_cast<uint32_t>(av_rescale_q(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts, avs->time_base,
                                               AVRational{1, 1000}));
  if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (par->codec_id == AV_CODEC_ID_AAC) {
      std::vector<uint8_t> frame(static_cast<size_t>(pkt->size) + 7);
      avm_adts_header(frame.data(), static_cast<size_t>(pkt->size), par->sample_rate, par->ch_layout.nb_channels);
      std::copy(pkt->data, pkt->data + pkt->size, frame.begin() + 7);
      avm_stream_deliver(s, pkt->stream_index, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, ts, frame.data(),
                         static_cast<int>(frame.size()));
    } else {
      avm_stream_deliver(s, pkt->stream_index, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, ts, pkt->data, pkt->size);
    }
    return;
  }
  if (par->codec_type != AVMEDIA_TYPE_VIDEO) return;
  if (par->width == 0 && kind_hint == AVM_FRAME_KEY) {
    int w = 0, h = 0;
    if (avm_probe_picture_size(par->codec_id, pkt->data, static_cast<size_t>(pkt->size), &w, &h)) {
      std::lock_guard<std::mutex> lock(St(s)->conn_mutex);
      AVCodecParameters* writable = avs->codecpar;
      writable->width = w;
      writable->height = h;
    }
  }
  avm_stream_deliver(s, pkt->stream_index, AVM_MEDIA_VIDEO, kind_hint, ts, pkt->data, pkt->size);
}

void Deliver(avmc_stream* s, Connection* c, AVPacket* pkt) {
  if (pkt->size <= 0) return;
  const AVCodecParameters* par = c->fc->streams[pkt->stream_index]->codecpar;
  int kind = (pkt->flags & AV_PKT_FLAG_KEY) ? AVM_FRAME_KEY : 0;
  if (par->codec_type != AVMEDIA_TYPE_VIDEO) {
    DeliverOne(s, c, pkt, kind);
    return;
  }
  AVBSFContext* bsf = Converter(c, pkt->stream_index);
  if (bsf == nullptr) {
    // Without a configuration the AVCC data cannot be converted; such frames are dropped.
    return;
  }
  if (av_bsf_send_packet(bsf, pkt) < 0) return;
  AVPacket* out = av_packet_alloc();
  while (out != nullptr && av_bsf_receive_packet(bsf, out) == 0) {
    DeliverOne(s, c, out, (out->flags & AV_PKT_FLAG_KEY) ? AVM_FRAME_KEY : 0);
    av_packet_unref(out);
  }
  av_packet_free(&out);
}

void ReceiveThread(void* arg) {
  auto* s = static_cast<avmc_stream*>(arg);
  RtmpState* st = St(s);
  ScopedNoSigpipe guard;  // acknowledgements go out from this thread
  avm_rtmp_reader_flag(&st->run);  // reads that fail once the stream is stopped are its end
  Connection* c = st->conn;
  Deliver(s, c, c->first_key);
  av_packet_unref(c->first_key);
  AVPacket* pkt = av_packet_alloc();
  int failures = 0;
  while (st->run.load() && pkt != nullptr) {
    if (av_read_frame(c->fc, pkt) >= 0) {
      failures = 0;
      Deliver(s, c, pkt);
      av_packet_unref(pkt);
      continue;
    }
    if (!st->run.load()) break;
    if (++failures < tun::kReadFailuresForLoss) continue;
    failures = 0;
    s->state = kStateLost;
    if (avm_stream_event(s, AVMC_EVENT_LOST) != 1) break;
    s->state = kStateReconnecting;
    Connection* fresh = nullptr;
    while (st->run.load()) {
      {
        std::lock_guard<std::mutex> lock(st->conn_mutex);
        st->conn = nullptr;
      }
      FreeConnection(c);
      c = nullptr;
      fresh = Connect(s, st);
      if (fresh != nullptr || st->stop.wait_ms(tun::kRtmpReconnectMs)) break;
    }
    if (fresh == nullptr) break;
    {
      std::lock_guard<std::mutex> lock(st->conn_mutex);
      st->conn = fresh;
    }
    c = fresh;
    s->state = kStateStreaming;
    avm_stream_event(s, AVMC_EVENT_RESUMED);
    Deliver(s, c, c->first_key);
    av_packet_unref(c->first_key);
  }
  av_packet_free(&pkt);
  avm_rtmp_reader_flag(nullptr);
  s->state = kStateEnded;
  if (st->run.load()) avm_stream_event(s, AVMC_EVENT_ENDED);
}

int OpenLive(avmc_stream* s) {
  auto* st = new (std::nothrow) RtmpState;
  if (st == nullptr) return -1;
  s->proto = st;
  s->stream_count = StreamCount;
  s->stream_info = StreamInfo;
  st->run = 1;  // a connect in progress runs while this is set
  Connection* c = Connect(s, st);
  st->run = 0;
  if (c == nullptr) return -1;
  std::lock_guard<std::mutex> lock(st->conn_mutex);
  st->conn = c;
  return 0;
}

int Start(avmc_stream* s) {
  RtmpState* st = St(s);
  if (st == nullptr || st->conn == nullptr) return -1;
  return avm_stream_start_receiver(s, st->run, st->running, &st->worker, ReceiveThread);
}

void Close(avmc_stream* s) {
  RtmpState* st = St(s);
  if (st == nullptr) return;
  st->run = 0;
  st->stop.request();
  {
    // Wakes a read in librtmp; the socket is closed once the thread has stopped.
    std::lock_guard<std::mutex> lock(st->conn_mutex);
    if (st->conn != nullptr) avm_shutdown_socket(st->conn->fd);
    avm_shutdown_socket(st->connecting_fd);
  }
  avm_worker_join(&st->worker);
  FreeConnection(st->conn);
  delete st;
  s->proto = nullptr;
}

}  // namespace

const StreamHandler kRtmpHandler = {"rtmp", AVMC_HANDLER_RTMP, OpenLive, nullptr, nullptr, Close,
                                    nullptr, Start, nullptr, nullptr};

}  // namespace pellium
