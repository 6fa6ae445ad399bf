#include "testing/fakecamera/FixtureMedia.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace fakecamera {
namespace {

void Drain(AVCodecContext* ctx, AVPacket* pkt, int stream, int media, int time_scale, std::vector<MediaFrame>* out,
           bool adts, int sample_rate_index, int channels) {
  while (avcodec_receive_packet(ctx, pkt) == 0) {
    pkt->pts += ctx->initial_padding;  // the encoder's priming samples start before 0
    MediaFrame f;
    f.stream = stream;
    f.media = media;
    f.kind = media == 2 ? 3 : ((pkt->flags & AV_PKT_FLAG_KEY) ? 2 : 0);
    f.ts = static_cast<uint32_t>(pkt->pts * 1000 / time_scale);
    if (adts) {
      size_t len = static_cast<size_t>(pkt->size) + 7;
      uint8_t h[7] = {0xFF, 0xF1, static_cast<uint8_t>(0x40 | (sample_rate_index << 2)),
                      static_cast<uint8_t>((channels & 3) << 6 | ((len >> 11) & 3)),
                      static_cast<uint8_t>((len >> 3) & 0xFF), static_cast<uint8_t>(((len & 7) << 5) | 0x1F), 0xFC};
      f.data.assign(reinterpret_cast<char*>(h), 7);
    }
    f.data.append(reinterpret_cast<char*>(pkt->data), static_cast<size_t>(pkt->size));
    out->push_back(std::move(f));
    av_packet_unref(pkt);
  }
}

void EncodeVideo(int seconds, int fps, int w, int h, Media* m) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  int codec_id = 5;
  if (codec == nullptr) {
    codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    codec_id = 4;
  }
  if (codec == nullptr) throw std::runtime_error("no video encoder");
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = w;
  ctx->height = h;
  ctx->time_base = AVRational{1, fps};
  ctx->framerate = AVRational{fps, 1};
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->gop_size = fps;
  ctx->max_b_frames = 0;
  ctx->bit_rate = 200000;
  if (codec_id == 5) {
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  }
  if (avcodec_open2(ctx, codec, nullptr) < 0) throw std::runtime_error("video encoder did not open");
  AVFrame* frame = av_frame_alloc();
  frame->format = ctx->pix_fmt;
  frame->width = w;
  frame->height = h;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  for (int i = 0; i < seconds * fps; ++i) {
    av_frame_make_writable(frame);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x + y + i * 3);
    }
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w / 2; ++x) {
        frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(128 + y + i);
        frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(64 + x);
      }
    }
    frame->pts = i;
    avcodec_send_frame(ctx, frame);
    Drain(ctx, pkt, 0, 1, fps, &m->frames, false, 0, 0);
  }
  avcodec_send_frame(ctx, nullptr);
  Drain(ctx, pkt, 0, 1, fps, &m->frames, false, 0, 0);
  TrackInfo t;
  t.codec_type = 1;
  t.codec_id = codec_id;
  t.width = w;
  t.height = h;
  t.frame_rate = fps;
  t.bit_rate = 200000;
  m->tracks.push_back(t);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}

void EncodeAudio(int seconds, Media* m) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = 48000;
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&ctx->ch_layout, 2);
  ctx->bit_rate = 64000;
  ctx->time_base = AVRational{1, 48000};
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = ctx->sample_fmt;
  frame->nb_samples = ctx->frame_size;
  av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
  frame->sample_rate = 48000;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  int64_t samples = 0;
  while (samples < 48000LL * seconds) {
    av_frame_make_writable(frame);
    for (int c = 0; c < 2; ++c) {
      auto* d = reinterpret_cast<float*>(frame->data[c]);
      for (int i = 0; i < frame->nb_samples; ++i) d[i] = 0.2f * std::sin(2 * M_PI * 440.0 * (samples + i) / 48000.0);
    }
    frame->pts = samples;
    samples += frame->nb_samples;
    avcodec_send_frame(ctx, frame);
    Drain(ctx, pkt, 1, 2, 48000, &m->frames, true, 3, 2);
  }
  avcodec_send_frame(ctx, nullptr);
  Drain(ctx, pkt, 1, 2, 48000, &m->frames, true, 3, 2);
  TrackInfo t;
  t.codec_type = 2;
  t.codec_id = 7;
  t.sample_rate = 48000;
  t.channels = 2;
  t.bit_rate = 64000;
  m->tracks.push_back(t);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}

}  // namespace

Media EncodeFixture(int seconds, int fps, int width, int height, bool audio) {
  av_log_set_level(AV_LOG_ERROR);  // keeps the encoders' statistics out of the test output
  Media m;
  EncodeVideo(seconds, fps, width, height, &m);
  if (audio) EncodeAudio(seconds, &m);
  std::stable_sort(m.frames.begin(), m.frames.end(), [](const MediaFrame& a, const MediaFrame& b) { return a.ts < b.ts; });
  m.duration_ms = static_cast<uint32_t>(seconds * 1000);
  return m;
}

}  // namespace fakecamera
