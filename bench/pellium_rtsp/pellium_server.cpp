// Pellium side of the RTSP benchmark: the stream server of libpellium with one live stream
// "bench", fed from a fixture file demuxed as it plays and paced by its timestamps, over
// and over. Runs until SIGINT or SIGTERM. For every marked video frame it hands to the
// server it prints "R <mark ms> <monotonic ns>", the source's side of the latency.
//
//   pellium_rtsp_bench_server PORT FIXTURE [OWN_RING]
#include <malloc.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "camera/stream/pellium.h"
#include "camera/stream/server/core.h"
#include "camera/stream/server/rtsp_session.h"
#include "frame_mark.h"

namespace {

std::atomic<bool> g_run{true};
std::vector<avmc_strminfo> g_info;

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepUntilNs(int64_t t) {
  timespec ts{static_cast<time_t>(t / 1000000000), static_cast<long>(t % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR && g_run.load()) {
  }
}

int StreamInfo(const char*, int, int index, avmc_strminfo* out) {
  if (index < 0 || static_cast<size_t>(index) >= g_info.size()) return -1;
  *out = g_info[static_cast<size_t>(index)];
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PORT FIXTURE [OWN_RING]\n", argv[0]);
    return 2;
  }
  signal(SIGINT, [](int) { g_run = false; });
  signal(SIGTERM, [](int) { g_run = false; });
  signal(SIGPIPE, SIG_IGN);

  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, argv[2], nullptr, nullptr) < 0 || avformat_find_stream_info(fc, nullptr) < 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  // Probing decoded a few pictures; give that memory back, it is not the server's.
  malloc_trim(0);
  std::vector<int> index_of(fc->nb_streams, -1);
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVCodecParameters* p = fc->streams[i]->codecpar;
    avmc_strminfo si{};
    if (p->codec_id == AV_CODEC_ID_H264) {
      si.codec_type = 1, si.codec_id = AVM_CODEC_H264, si.width = p->width, si.height = p->height;
    } else if (p->codec_id == AV_CODEC_ID_AAC) {
      si.codec_type = 2, si.codec_id = AVM_CODEC_AAC, si.sample_rate = p->sample_rate;
      si.channels = p->ch_layout.nb_channels;
    } else {
      continue;
    }
    si.bit_rate = static_cast<int>(p->bit_rate);
    index_of[i] = static_cast<int>(g_info.size());
    g_info.push_back(si);
  }

  setvbuf(stdout, nullptr, _IOLBF, 0);
  libavms_init(0);
  // A benchmark tool: it takes no membership of the devices' search group, which would
  // join a multicast group on the machine's real interface.
  pellium::avms_set_search_responder(false);
  pellium::avms_rtsp_register();  // linked statically: the library's own registration is not pulled in
  avms_config cfg{};
  cfg.rtsp_port = std::atoi(argv[1]);
  cfg.rtsp_own_ring = argc > 3 ? std::atoi(argv[3]) : 0;
  cfg.stream_info = StreamInfo;
  if (libavms_start(&cfg) != 0) {
    std::fprintf(stderr, "server did not start\n");
    return 1;
  }
  avms_stream* s = libavms_addlivestream("bench", 1, static_cast<int>(g_info.size()), 500, 0);

  const int64_t start = NowNs() + 200000000;  // the stream's time 0
  // Frames leave in timestamp order: the file interleaves its streams loosely (audio runs
  // ahead of video in a transport stream), so a second of frames is kept in hand.
  std::vector<int64_t> first(fc->nb_streams, AV_NOPTS_VALUE);
  std::multimap<int64_t, AVPacket*> ahead;  // ms -> frame
  int64_t round_offset_ms = 0, last_ms = 0;
  bool eof = false;
  while (g_run.load()) {
    while (!eof && (ahead.empty() || ahead.rbegin()->first < ahead.begin()->first + 1000)) {
      AVPacket* pkt = av_packet_alloc();
      if (av_read_frame(fc, pkt) < 0) {
        av_packet_free(&pkt);
        eof = true;
        break;
      }
      int idx = index_of[static_cast<size_t>(pkt->stream_index)];
      if (idx < 0 || pkt->pts == AV_NOPTS_VALUE) {
        av_packet_free(&pkt);
        continue;
      }
      AVStream* st = fc->streams[pkt->stream_index];
      if (first[pkt->stream_index] == AV_NOPTS_VALUE) first[pkt->stream_index] = pkt->pts;
      int64_t ms = round_offset_ms + av_rescale_q(pkt->pts - first[pkt->stream_index], st->time_base, AVRational{1, 1000});
      last_ms = std::max(last_ms, ms);
      ahead.emplace(ms, pkt);
    }
    if (ahead.empty()) {  // the end: play it again after the last frame
      round_offset_ms = last_ms + 40;
      av_seek_frame(fc, -1, 0, AVSEEK_FLAG_BACKWARD);
      for (auto& f : first) f = AV_NOPTS_VALUE;
      eof = false;
      continue;
    }
    int64_t ms = ahead.begin()->first;
    AVPacket* pkt = ahead.begin()->second;
    ahead.erase(ahead.begin());
    SleepUntilNs(start + ms * 1000000);
    int idx = index_of[static_cast<size_t>(pkt->stream_index)];
    bool video = g_info[static_cast<size_t>(idx)].codec_type == 1;
    int kind = video ? ((pkt->flags & AV_PKT_FLAG_KEY) ? AVM_FRAME_KEY : 0) : AVM_FRAME_AUDIO;
    if (video) {
      int64_t mark = bench_mark::find_mark(pkt->data, static_cast<size_t>(pkt->size));
      if (mark >= 0) std::printf("R %lld %lld\n", static_cast<long long>(mark), static_cast<long long>(NowNs()));
    }
    libavms_stream_sendframe(s, static_cast<uint8_t>(idx), video ? 1 : 2, static_cast<uint8_t>(kind),
                             static_cast<uint32_t>(ms), pkt->data, pkt->size);
    av_packet_free(&pkt);
  }
  for (auto& a : ahead) av_packet_free(&a.second);
  avformat_close_input(&fc);
  libavms_stop();
  libavms_cleanup();
  return 0;
}
