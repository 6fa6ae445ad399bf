// pellium_feeder: plays a media file into a live stream of the stream server, paced by the
// file's timestamps and looping, so that own-protocol clients can watch it.
//
//   pellium_feeder --file F --port P [--name live/bench] [--seconds S] [--speed X]
//                  [--own-ring] [--trace]
//
// It prints "READY <port>" once the server listens. With --trace it prints one line
// "S <timestamp ms> <monotonic ns>" per video frame as it hands the frame to the server,
// so a client on this machine can measure the latency of every frame. On SIGINT/SIGTERM or
// after --seconds it prints "STATS ..." with the frames sent and dropped, and stops.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/stream/runtime/codec_map.h"
#include "camera/stream/pellium.h"
#include "camera/stream/server/core.h"
#include "camera/stream/server/livestream.h"

namespace {

std::atomic<bool> g_stop{false};
std::vector<avmc_strminfo> g_tracks;

int64_t MonoNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepUntil(int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0 && !g_stop.load()) {
  }
}

int Accept(int, const char*, const char*, const char*, const char*, const char*, const char*) { return 0; }

int Info(const char*, int, int index, avmc_strminfo* out) {
  if (index < 0 || static_cast<size_t>(index) >= g_tracks.size()) return -1;
  *out = g_tracks[static_cast<size_t>(index)];
  return 0;
}

struct Options {
  std::string file;
  int port = 0;
  std::string name = "live/bench";
  double seconds = 0;
  double speed = 1.0;
  bool own_ring = false;
  bool trace = false;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--own-ring") {
      o->own_ring = true;
    } else if (a == "--trace") {
      o->trace = true;
    } else if ((v = value()) == nullptr) {
      return false;
    } else if (a == "--file") {
      o->file = v;
    } else if (a == "--port") {
      o->port = atoi(v);
    } else if (a == "--name") {
      o->name = v;
    } else if (a == "--seconds") {
      o->seconds = atof(v);
    } else if (a == "--speed") {
      o->speed = atof(v) > 0 ? atof(v) : 1.0;
    } else {
      return false;
    }
  }
  return !o->file.empty() && o->port > 0 && o->port < 65536;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!Parse(argc, argv, &opt)) {
    fprintf(stderr,
            "usage: pellium_feeder --file F --port P [--name N] [--seconds S] [--speed X] [--own-ring] [--trace]\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, opt.file.c_str(), nullptr, nullptr) != 0 ||
      avformat_find_stream_info(in, nullptr) < 0) {
    fprintf(stderr, "pellium_feeder: cannot read %s\n", opt.file.c_str());
    return 1;
  }
  // Tracks: the file's video and audio streams the library has numbers for.
  std::vector<int> track_of(in->nb_streams, -1);
  for (unsigned i = 0; i < in->nb_streams && g_tracks.size() < 16; ++i) {
    const AVCodecParameters* p = in->streams[i]->codecpar;
    int id = pellium::avm_codec_from_ffmpeg(p->codec_id);
    if (id < 0 || (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO)) continue;
    avmc_strminfo si{};
    si.codec_type = p->codec_type == AVMEDIA_TYPE_VIDEO ? AVM_MEDIA_VIDEO : AVM_MEDIA_AUDIO;
    si.codec_id = id;
    si.width = p->width;
    si.height = p->height;
    AVRational fr = in->streams[i]->avg_frame_rate;
    si.frame_rate = fr.den > 0 ? fr.num / fr.den : 0;
    si.bit_rate = static_cast<int32_t>(p->bit_rate);
    si.sample_rate = p->sample_rate;
    si.channels = p->ch_layout.nb_channels;
    track_of[i] = static_cast<int>(g_tracks.size());
    g_tracks.push_back(si);
  }
  if (g_tracks.empty()) {
    fprintf(stderr, "pellium_feeder: no stream the library can carry in %s\n", opt.file.c_str());
    return 1;
  }

  signal(SIGINT, [](int) { g_stop = true; });
  signal(SIGTERM, [](int) { g_stop = true; });
  libavms_init(0);
  // A benchmark tool: it takes no membership of the devices' search group.
  pellium::avms_set_search_responder(false);
  avms_config cfg{};
  cfg.msg_port = opt.port;
  cfg.msg_own_ring = opt.own_ring ? 1 : 0;
  cfg.live_accept = Accept;
  cfg.stream_info = Info;
  if (libavms_start(&cfg) != 0) {
    fprintf(stderr, "pellium_feeder: port %d cannot be used\n", opt.port);
    return 1;
  }
  avms_stream* stream = libavms_addlivestream(opt.name.c_str(), 1, static_cast<int>(g_tracks.size()), 1000, 0);
  printf("READY %d\n", opt.port);
  fflush(stdout);

  AVPacket* pkt = av_packet_alloc();
  const int64_t start = MonoNs();
  const int64_t end = opt.seconds > 0 ? start + static_cast<int64_t>(opt.seconds * 1e9) : INT64_MAX;
  int64_t first_ms = INT64_MIN;  // of the file
  int64_t loop_offset = 0;       // added on every pass after the first
  int64_t last_ms = 0;
  uint64_t sent = 0;
  while (!g_stop.load() && MonoNs() < end) {
    int rc = av_read_frame(in, pkt);
    if (rc < 0) {
      // Once through the file: again from the start, later in time.
      loop_offset = last_ms + 40;
      first_ms = INT64_MIN;
      if (av_seek_frame(in, -1, 0, AVSEEK_FLAG_BACKWARD) < 0) break;
      continue;
    }
    int track = pkt->stream_index < static_cast<int>(track_of.size()) ? track_of[pkt->stream_index] : -1;
    int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (track < 0 || pts == AV_NOPTS_VALUE) {
      av_packet_unref(pkt);
      continue;
    }
    const AVRational tb = in->streams[pkt->stream_index]->time_base;
    int64_t ms = av_rescale_q(pts, tb, AVRational{1, 1000});
    // Paced in decode order (reordered frames carry earlier presentation times).
    int64_t pace = pkt->dts != AV_NOPTS_VALUE ? av_rescale_q(pkt->dts, tb, AVRational{1, 1000}) : ms;
    if (first_ms == INT64_MIN) first_ms = pace;
    int64_t ts = std::max<int64_t>(ms - first_ms + loop_offset, 0);
    last_ms = std::max(last_ms, ts);
    SleepUntil(start + static_cast<int64_t>(static_cast<double>(pace - first_ms + loop_offset) / opt.speed * 1e6));
    const avmc_strminfo& t = g_tracks[static_cast<size_t>(track)];
    int kind = t.codec_type == AVM_MEDIA_AUDIO ? AVM_FRAME_AUDIO : ((pkt->flags & AV_PKT_FLAG_KEY) ? AVM_FRAME_KEY : 0);
    int64_t now = MonoNs();
    libavms_stream_sendframe(stream, static_cast<uint8_t>(track), static_cast<uint8_t>(t.codec_type),
                             static_cast<uint8_t>(kind), static_cast<uint32_t>(ts), pkt->data, pkt->size);
    ++sent;
    if (opt.trace && t.codec_type == AVM_MEDIA_VIDEO) {
      printf("S %lld %lld\n", static_cast<long long>(ts), static_cast<long long>(now));
      fflush(stdout);
    }
    av_packet_unref(pkt);
  }
  uint64_t viewer_drops = 0;
  pellium::avms_session_each([&](const pellium::avms_session_ref& s) {
    if (s->conn != nullptr) viewer_drops += s->conn->frames_dropped();
  });
  printf("STATS frames_sent=%llu ring_drops=%llu viewer_drops=%llu viewers=%d\n",
         static_cast<unsigned long long>(sent), static_cast<unsigned long long>(pellium::avms_stream_drops(stream)),
         static_cast<unsigned long long>(viewer_drops), libavms_stream_users(stream, 1));
  fflush(stdout);
  av_packet_free(&pkt);
  avformat_close_input(&in);
  libavms_stop();
  libavms_cleanup();
  return 0;
}
