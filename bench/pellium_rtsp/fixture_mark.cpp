// Marks every video frame of an MPEG-TS file with its own time: a user-data SEI (our UUID,
// then the frame's time in ms since the first video frame as 16 hex digits) just before the
// frame's first slice. Both servers of the RTSP benchmark pass SEI units on untouched, so
// a viewer can tell which frame of the file each arriving frame is, and each server's
// pacer notes when it releases that frame: together they give the latency from the source
// to the viewer, the same way for both servers.
//
//   pellium_rtsp_bench_fixture IN.ts OUT.ts
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "frame_mark.h"

namespace {

// Where the first slice's start code begins (the SEI goes there), or -1.
long FirstSlice(const uint8_t* p, size_t n) {
  for (size_t i = 0; i + 3 < n; ++i) {
    if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
    int type = p[i + 3] & 0x1f;
    if (type >= 1 && type <= 5) return static_cast<long>(i > 0 && p[i - 1] == 0 ? i - 1 : i);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.ts OUT.ts\n", argv[0]);
    return 2;
  }
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, argv[1], nullptr, nullptr) < 0 || avformat_find_stream_info(in, nullptr) < 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "mpegts", argv[2]) < 0) return 1;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* os = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(os->codecpar, in->streams[i]->codecpar);
    os->codecpar->codec_tag = 0;
    os->time_base = in->streams[i]->time_base;
  }
  if (avio_open(&out->pb, argv[2], AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  int64_t first = AV_NOPTS_VALUE;
  AVPacket* pkt = av_packet_alloc();
  AVPacket* marked = av_packet_alloc();
  long frames = 0;
  while (av_read_frame(in, pkt) >= 0) {
    AVStream* is = in->streams[pkt->stream_index];
    AVPacket* put = pkt;
    long at = -1;
    if (is->codecpar->codec_id == AV_CODEC_ID_H264 && pkt->pts != AV_NOPTS_VALUE) at = FirstSlice(pkt->data, pkt->size);
    if (at >= 0) {
      if (first == AV_NOPTS_VALUE) first = pkt->pts;
      int64_t ms = av_rescale_q(pkt->pts - first, is->time_base, AVRational{1, 1000});
      uint8_t sei[bench_mark::kSeiBytes];
      bench_mark::make_sei(ms, sei);
      av_new_packet(marked, pkt->size + static_cast<int>(sizeof sei));
      av_packet_copy_props(marked, pkt);
      std::memcpy(marked->data, pkt->data, static_cast<size_t>(at));
      std::memcpy(marked->data + at, sei, sizeof sei);
      std::memcpy(marked->data + at + sizeof sei, pkt->data + at, static_cast<size_t>(pkt->size - at));
      put = marked;
      ++frames;
    }
    av_packet_rescale_ts(put, is->time_base, out->streams[put->stream_index]->time_base);
    if (av_interleaved_write_frame(out, put) < 0) {
      std::fprintf(stderr, "write failed\n");
      return 1;
    }
    av_packet_unref(pkt);
    av_packet_unref(marked);
  }
  av_write_trailer(out);
  avio_closep(&out->pb);
  avformat_free_context(out);
  avformat_close_input(&in);
  av_packet_free(&pkt);
  av_packet_free(&marked);
  std::printf("%ld video frames marked\n", frames);
  return frames > 0 ? 0 : 1;
}
