#include "camera/stream/client/framing.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "camera/stream/pellium.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pellium {

int avm_video_frame_kind(int codec_id, const uint8_t* data, size_t size) {
  if (codec_id == AVM_CODEC_MJPEG) return AVM_FRAME_KEY;
  if (codec_id != AVM_CODEC_H264 && codec_id != AVM_CODEC_H265) return 0;
  if (data == nullptr) return 0;
  for (size_t i = 0; i + 4 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 0 || data[i + 3] != 1) continue;
    switch (data[i + 4]) {
      case 0x40: case 0x65: case 0x67: case 0x68: return AVM_FRAME_KEY;
      case 0x02: case 0x61: return 0;
      default: break;
    }
  }
  return 0;
}

bool avm_probe_picture_size(int ffmpeg_codec_id, const uint8_t* data, size_t size, int* width, int* height) {
  auto id = static_cast<AVCodecID>(ffmpeg_codec_id);
  AVCodecParserContext* parser = av_parser_init(id);
  if (parser == nullptr) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
  bool found = false;
  if (ctx != nullptr) {
    ctx->codec_id = id;
    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    // The parser holds the last access unit back until the next begins: a flush ends it.
    for (int pass = 0; pass < 2 && !found; ++pass) {
      const uint8_t* p = pass == 0 ? data : nullptr;
      int left = pass == 0 ? static_cast<int>(size) : 0;
      do {
        uint8_t* out = nullptr;
        int out_size = 0;
        int used = av_parser_parse2(parser, ctx, &out, &out_size, p, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) break;
        if (p != nullptr) p += used;
        left -= used;
        if (parser->width > 0 && parser->height > 0) found = true;
      } while (left > 0 && !found);
    }
    if (found) {
      *width = parser->width;
      *height = parser->height;
    }
    avcodec_free_context(&ctx);
  }
  av_parser_close(parser);
  return found;
}

void avm_adts_header(uint8_t out[7], size_t n, int sample_rate, int channels) {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
  int index = 15;
  for (int i = 0; i < 13; ++i) {
    if (kRates[i] == sample_rate) index = i;
  }
  if (index == 15) index = 0;  // an unknown rate: the header cannot tell it
  size_t len = n + 7;
  int ch = channels > 0 && channels < 8 ? channels : 2;
  out[0] = 0xFF;
  out[1] = 0xF1;
  out[2] = static_cast<uint8_t>(0x40 | (index << 2) | ((ch >> 2) & 1));
  out[3] = static_cast<uint8_t>(((ch & 3) << 6) | ((len >> 11) & 3));
  out[4] = static_cast<uint8_t>((len >> 3) & 0xFF);
  out[5] = static_cast<uint8_t>(((len & 7) << 5) | 0x1F);
  out[6] = 0xFC;
}

ScopedNoSigpipe::ScopedNoSigpipe() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &block, &old_);
}

ScopedNoSigpipe::~ScopedNoSigpipe() {
  if (!was_pending_) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    timespec zero{0, 0};
    while (sigtimedwait(&pipe, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace pellium
