// Protocol handler 1: RTSP through FFmpeg's RTSP demuxer and RTP depacketizers. Packets
// are read one by one (no parser) and the video packets of one timestamp are assembled
// into one frame, delivered when the next timestamp arrives.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "camera/stream/client/framing.h"
#include "camera/stream/client/stream.h"
#include "camera/stream/runtime/codec_map.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/media_context.h"
#include "camera/stream/runtime/stop_signal.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/runtime/tunables.h"

namespace pellium {
namespace {

// State for one media stream, used to join video packets into frames and to time audio units.
// Bytes of buf past pending are spare room or leftovers, and pending_pts is in the stream's own
// time base.
struct Assembly {
  std::vector<uint8_t> buf;
  size_t pending = 0;
  int64_t pending_pts = 0;
  bool has_pending = false;
  int fps_changes = -1;  // -1: no measurement running
  int64_t fps_start = 0;
  // Audio: where the unit after the last one starts. FFmpeg gives only the first unit of
  // an RTP packet the packet's timestamp; the others follow the one before them.
  int64_t audio_next = AV_NOPTS_VALUE;
};

// Everything one RTSP session needs, held in the stream's proto from OpenLive until Close. After
// the start the receive thread alone replaces media, and it does so under media_mutex; Close frees
// it only once that thread is joined.
struct RtspState {
  std::mutex media_mutex;  // guards media against a rebuild while the caller reads it
  avm_media_context* media = nullptr;
  // One entry per entry of media->streams, with the same index.
  std::vector<Assembly> assembly;
  std::atomic<int> run{0};
  std::atomic<int> opening{0};
  // Set by the first start and left set, which lets Interrupt tell a reconnect from the first
  // open.
  bool running = false;
  WorkerHandle worker;
  std::string url;
  uint32_t open_started = 0;
  int open_budget_ms = 0;
  avm_stop_signal stop;  // the close: ends the wait between reconnects
};

RtspState* St(avmc_stream* s) { return static_cast<RtspState*>(s->proto); }

// Ends FFmpeg's blocking network calls when the stream is closed, or when an open has run
// past its budget.
int Interrupt(void* p) {
  auto* st = static_cast<RtspState*>(p);
  if (st->opening.load()) {
    // Only a reconnect can be cut short by a close here; during the first open, running is still
    // false and the time budget alone applies.
    if (st->run.load() == 0 && st->running) return 1;
    return avm_real_since(st->open_started) > static_cast<uint32_t>(st->open_budget_ms) ? 1 : 0;
  }
  return st->run.load() == 0 ? 1 : 0;
}

// Opens a session and describes its streams; used for the first open and for each reconnect. It
// returns null on failure and does not touch st->media: the caller stores the result under
// media_mutex, so StreamCount and StreamInfo never wait for the network calls made here.
avm_media_context* OpenMedia(avmc_stream* s, RtspState* st) {
  AVFormatContext* fc = avformat_alloc_context();
  if (fc == nullptr) return nullptr;
  fc->interrupt_callback.callback = Interrupt;
  fc->interrupt_callback.opaque = st;
  // Without a parser one picture can arrive as several packets, which Deliver joins by timestamp.
  fc->flags |= AVFMT_FLAG_NOPARSE;
  AVDictionary* opts = nullptr;
  int timeout = s->timeout_ms.load();
  // FFmpeg takes this option in microseconds, hence the factor of 1000.
  av_dict_set_int(&opts, "timeout", static_cast<int64_t>(timeout) * 1000, 0);
  st->opening = 1;
  st->open_started = avm_real_tick();
  // The timeout covers single network operations, this budget the open as a whole: a timeout of
  // 2000 ms gives 10000 ms, one of 5000 ms gives 15000 ms.
  st->open_budget_ms = std::max(timeout * 3, 10000);
  int rc = avformat_open_input(&fc, st->url.c_str(), av_find_input_format("rtsp"), &opts);
  st->opening = 0;
  av_dict_free(&opts);
  if (rc < 0) return nullptr;  // avformat_open_input frees the context on failure
  if (fc->nb_streams == 0) {
    avformat_close_input(&fc);
    return nullptr;
  }
  avm_media_context* media = avm_media_new(st->url.c_str());
  media->demux = fc;
  // Streams are added in FFmpeg's order, so one index serves both lists. No probing is done, so
  // width and height may still be 0 here; Deliver fills them in from a key frame.
  for (unsigned i = 0; i < fc->nb_streams && static_cast<int>(i) < tun::kMaxStreams; ++i) {
    const AVCodecParameters* par = fc->streams[i]->codecpar;
    avm_stream_params p;
    // A stream that is neither video nor audio gets type 0 but keeps its place, or the later
    // indexes would shift.
    p.codec_type = par->codec_type == AVMEDIA_TYPE_VIDEO ? AVM_MEDIA_VIDEO
                   : par->codec_type == AVMEDIA_TYPE_AUDIO ? AVM_MEDIA_AUDIO : 0;
    p.codec_id = avm_codec_from_ffmpeg(par->codec_id);
    p.sample_rate = par->sample_rate;
    p.sample_bits = par->bits_per_coded_sample;
    p.channels = par->ch_layout.nb_channels;
    p.bit_rate = static_cast<int>(par->bit_rate);
    p.width = par->width;
    p.height = par->height;
    avm_media_add_stream(media, &p, par->extradata, par->extradata_size);
  }
  return media;
}

// Gives 0 while a reconnect is under way, since media is null then.
int StreamCount(avmc_stream* s) {
  RtspState* st = St(s);
  std::lock_guard<std::mutex> lock(st->media_mutex);
  return st->media != nullptr ? static_cast<int>(st->media->streams.size()) : 0;
}

// Fills in a copy of the stream's parameters under the lock. The index is checked again here
// because a reconnect may have removed the session since the caller last asked for the count.
int StreamInfo(avmc_stream* s, int index, avmc_strminfo* out) {
  RtspState* st = St(s);
  std::lock_guard<std::mutex> lock(st->media_mutex);
  if (st->media == nullptr || index < 0 || index >= static_cast<int>(st->media->streams.size())) return -1;
  const avm_media_stream& m = st->media->streams[static_cast<size_t>(index)];
  *out = avmc_strminfo{};
  out->stream_number = index;
  out->duration = m.params.duration;
  out->codec_type = m.params.codec_type;
  out->codec_id = m.params.codec_id;
  out->width = m.params.width;
  out->height = m.params.height;
  out->frame_rate = m.params.frame_rate;
  out->bit_rate = m.params.bit_rate;
  out->sample_rate = m.params.sample_rate;
  out->sample_bits = m.params.sample_bits;
  out->channels = m.params.channels;
  // The extra data stays the handle's; it is valid until the stream is stopped or reconnects.
  out->extradata = m.extradata.empty() ? nullptr : const_cast<uint8_t*>(m.extradata.data());
  out->extradata_size = static_cast<int>(m.extradata.size());
  return 0;
}

// Forgets a half-built frame but keeps the buffer's memory. The frame-rate measurement starts over
// too, so that a gap is not counted as frame time.
void DropPending(Assembly* a) {
  a->pending = 0;
  a->has_pending = false;
  a->fps_changes = -1;
}

// In a 1/90000 time base, 9000 ticks become 100 ms.
int64_t ToMs(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, 1000}); }

// The time right after an audio unit that starts at pts, or none when its length is not
// known: AAC units hold one frame of samples, G.711 one sample per byte and channel.
int64_t AudioEnd(const avm_media_stream& ms, const AVCodecParameters* par, const AVPacket* pkt, int64_t pts,
                 AVRational tb) {
  int64_t duration = pkt->duration;
  // Used when FFmpeg gives no duration. An AAC unit of 1024 samples at 16000 Hz lasts 64 ms; 320
  // bytes of mono G.711 at 8000 Hz last 40 ms. Other codecs keep 0 samples, so the result is
  // "none".
  if (duration <= 0 && par->sample_rate > 0) {
    int64_t samples = 0;
    if (ms.params.codec_id == AVM_CODEC_AAC) {
      samples = par->frame_size > 0 ? par->frame_size : 1024;
    } else if ((ms.params.codec_id == AVM_CODEC_PCMA || ms.params.codec_id == AVM_CODEC_PCMU) &&
               par->ch_layout.nb_channels > 0) {
      samples = pkt->size / par->ch_layout.nb_channels;
    }
    duration = av_rescale_q(samples, AVRational{1, par->sample_rate}, tb);
  }
  return duration > 0 ? pts + duration : AV_NOPTS_VALUE;
}

// Passes audio on at once and collects video until its timestamp changes. Video packets at 0, 0
// and 3600 ticks give one frame from the first two, delivered with time 0 when the third arrives.
// It runs on the receive thread, so the callback does too.
void Deliver(avmc_stream* s, RtspState* st, const AVPacket* pkt) {
  AVFormatContext* fc = st->media->demux;
  const int index = pkt->stream_index;
  avm_media_stream& ms = st->media->streams[static_cast<size_t>(index)];
  Assembly& a = st->assembly[static_cast<size_t>(index)];
  AVRational tb = fc->streams[index]->time_base;
  int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : (pkt->dts != AV_NOPTS_VALUE ? pkt->dts : 0);
  if (ms.params.codec_type == AVM_MEDIA_AUDIO) {
    // The predicted time replaces the 0 fallback only when the packet has no time of its own.
    if (pkt->pts == AV_NOPTS_VALUE && pkt->dts == AV_NOPTS_VALUE && a.audio_next != AV_NOPTS_VALUE) pts = a.audio_next;
    a.audio_next = AudioEnd(ms, fc->streams[index]->codecpar, pkt, pts, tb);
    auto ts = static_cast<uint32_t>(ToMs(pts, tb));
    if (ms.params.codec_id == AVM_CODEC_AAC) {
      // Each raw AAC unit gets a 7-byte ADTS header, so the delivered size is the packet's plus 7.
      std::vector<uint8_t> frame(static_cast<size_t>(pkt->size) + 7);
      avm_adts_header(frame.data(), static_cast<size_t>(pkt->size), ms.params.sample_rate, ms.params.channels);
      std::copy(pkt->data, pkt->data + pkt->size, frame.begin() + 7);
      avm_stream_deliver(s, index, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, ts, frame.data(), static_cast<int>(frame.size()));
    } else {
      avm_stream_deliver(s, index, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, ts, pkt->data, pkt->size);
    }
    return;
  }
  // Any change ends the frame, a step backwards included, because timestamps need not rise in
  // decoding order.
  if (a.has_pending && pts != a.pending_pts) {
    if (a.pending > 0) {
      int kind = avm_video_frame_kind(ms.params.codec_id, a.buf.data(), a.pending);
      // The size is probed only until it is known. The lock is needed because StreamInfo may read
      // these fields on the caller's thread.
      if (kind == AVM_FRAME_KEY && ms.params.width == 0) {
        int w = 0, h = 0;
        if (avm_probe_picture_size(fc->streams[index]->codecpar->codec_id, a.buf.data(), a.pending, &w, &h)) {
          std::lock_guard<std::mutex> lock(st->media_mutex);
          ms.params.width = w;
          ms.params.height = h;
        }
      }
      avm_stream_deliver(s, index, AVM_MEDIA_VIDEO, kind, static_cast<uint32_t>(ToMs(a.pending_pts, tb)), a.buf.data(),
                         static_cast<int>(a.pending));
    }
    a.pending = 0;
    // Frame rate over five timestamp changes.
    if (a.fps_changes < 0) {
      // The first change only opens the window; the five that follow are counted.
      a.fps_changes = 0;
      a.fps_start = pts;
    } else if (++a.fps_changes == 5) {
      int64_t span = pts - a.fps_start;
      // Five seconds in ticks divided by the time five frames took: at 1/90000 with frames 3600
      // ticks apart, 450000 / 18000 gives 25. A span of zero or less leaves the old rate in place.
      if (span > 0) ms.params.frame_rate = static_cast<int>(av_rescale_q(5, AVRational{1, 1}, tb) / span);
      a.fps_changes = 0;
      a.fps_start = pts;
    }
  }
  a.pending_pts = pts;
  a.has_pending = true;
  size_t need = a.pending + static_cast<size_t>(pkt->size);
  // Grows in steps of 1024 bytes, so 1500 needed bytes give 2048, and it never shrinks. This saves
  // a reallocation for every small packet.
  if (a.buf.size() < need) a.buf.resize((need + 1023) & ~static_cast<size_t>(1023));
  std::copy(pkt->data, pkt->data + pkt->size, a.buf.begin() + static_cast<std::ptrdiff_t>(a.pending));
  a.pending = need;
}

// The receive loop: reads packets, hands them to Deliver, and rebuilds the session after a loss if
// the event callback asks for it. It uses st->media without the lock for reading, since no other
// thread replaces it before this one is joined.
void ReceiveThread(void* arg) {
  auto* s = static_cast<avmc_stream*>(arg);
  RtspState* st = St(s);
  av_read_play(st->media->demux);
  AVPacket* pkt = av_packet_alloc();
  int failures = 0;
  while (st->run.load() && pkt != nullptr) {
    int rc = av_read_frame(st->media->demux, pkt);
    // A close makes the blocking read fail; checking run first keeps that from being counted as a
    // loss.
    if (!st->run.load()) {
      av_packet_unref(pkt);
      break;
    }
    if (rc < 0 || pkt->size <= 0 || pkt->stream_index >= static_cast<int>(st->assembly.size())) {
      // An empty packet spoils only its own stream's frame, while after a read error any stream
      // may have a gap.
      if (rc >= 0 && pkt->stream_index < static_cast<int>(st->assembly.size())) {
        DropPending(&st->assembly[static_cast<size_t>(pkt->stream_index)]);
      } else {
        for (auto& a : st->assembly) DropPending(&a);
      }
      av_packet_unref(pkt);
      // Counts failures in a row, as a delivered packet sets the count back to 0.
      if (++failures < tun::kReadFailuresForLoss) continue;
      failures = 0;
      s->state = kStateLost;
      // Only a callback result of 1 asks for a reconnect; without a callback the result is 0 and
      // the thread ends.
      if (avm_stream_event(s, AVMC_EVENT_LOST) != 1) break;
      s->state = kStateReconnecting;
      bool back = false;
      while (st->run.load() && !back) {
        {
          // The old session goes before the new one is opened. Setting media to null under the
          // lock means callers see no streams rather than freed ones.
          std::lock_guard<std::mutex> lock(st->media_mutex);
          avm_media_free(st->media);
          st->media = nullptr;
        }
        avm_media_context* media = OpenMedia(s, st);
        if (media != nullptr) {
          std::lock_guard<std::mutex> lock(st->media_mutex);
          st->media = media;
          // The new session may have other streams and other timestamps, so nothing of the old
          // assembly is kept.
          st->assembly.assign(media->streams.size(), Assembly{});
          back = true;
          break;
        }
        if (st->stop.wait_ms(tun::kRtspReconnectMs)) break;
      }
      if (!back) break;
      s->state = kStateStreaming;
      av_read_play(st->media->demux);
      avm_stream_event(s, AVMC_EVENT_RESUMED);
      continue;
    }
    avm_media_stream& ms = st->media->streams[static_cast<size_t>(pkt->stream_index)];
    // Drops the unfinished frame before the new packet is added, so that data from both sides of
    // the break is not joined.
    if (ms.discontinuity) {
      ms.discontinuity = false;
      DropPending(&st->assembly[static_cast<size_t>(pkt->stream_index)]);
    }
    Deliver(s, st, pkt);
    av_packet_unref(pkt);
    failures = 0;
  }
  av_packet_free(&pkt);
  s->state = kStateEnded;
  // Reported only when the thread ended by itself; after a close run is 0 and the callback stays
  // quiet.
  if (st->run.load()) avm_stream_event(s, AVMC_EVENT_ENDED);
}

// Creates the session state and opens the connection, without starting the thread. A failure after
// the state is stored in proto needs no cleanup here, because Open then calls FreeHandle, which
// reaches Close.
int OpenLive(avmc_stream* s) {
  auto* st = new (std::nothrow) RtspState;
  if (st == nullptr) return -1;
  s->proto = st;
  s->stream_count = StreamCount;
  s->stream_info = StreamInfo;
  char url[2048];
  if (s->user.empty() && s->password.empty()) {
    snprintf(url, sizeof url, "rtsp://%s:%d/%s", s->host.c_str(), s->port, s->name.c_str());
  } else {
    snprintf(url, sizeof url, "rtsp://%s:%s@%s:%d/%s", s->user.c_str(), s->password.c_str(), s->host.c_str(), s->port,
             s->name.c_str());
  }
  st->url = url;
  st->run = 1;  // lets the interrupt callback tell a close from a slow open
  avm_media_context* media = OpenMedia(s, st);
  // Back to 0 until avm_stream_start_receiver sets it for the thread.
  st->run = 0;
  if (media == nullptr) return -1;
  std::lock_guard<std::mutex> lock(st->media_mutex);
  st->media = media;
  st->assembly.assign(media->streams.size(), Assembly{});
  return 0;
}

int Start(avmc_stream* s) {
  RtspState* st = St(s);
  if (st == nullptr || st->media == nullptr) return -1;
  return avm_stream_start_receiver(s, st->run, st->running, &st->worker, ReceiveThread);
}

// The order matters: clearing run ends a blocking read, the stop request ends the reconnect wait,
// and only after the join is it certain that the thread no longer uses media or st. A null proto
// means that OpenLive could not allocate its state.
void Close(avmc_stream* s) {
  RtspState* st = St(s);
  if (st == nullptr) return;
  st->run = 0;  // the interrupt callback ends any blocking read
  st->stop.request();
  avm_worker_join(&st->worker);
  {
    std::lock_guard<std::mutex> lock(st->media_mutex);
    avm_media_free(st->media);
    st->media = nullptr;
  }
  delete st;
  s->proto = nullptr;
}

// Returning -1 makes Open free the new handle and pass the error on.
int NoMulticast(avmc_stream*) { return -1; }
int NoSeek(avmc_stream*, int) { return -1; }

}  // namespace

const StreamHandler kRtspHandler = {"rtsp", AVMC_HANDLER_RTSP, OpenLive, NoMulticast, NoMulticast, Close,
                                    nullptr, Start, nullptr, NoSeek};

}  // namespace pellium
