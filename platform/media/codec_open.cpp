/*
 * Finds, configures and opens an FFmpeg decoder, giving the caller a context to free with
 * avcodec_free_context.
 */
#include "platform/media/codec_open.h"

#include <cstring>

namespace media {

// When par is given, id and extradata are ignored.
AVCodecContext* OpenDecoder(const AVCodecParameters* par, AVCodecID id, const uint8_t* extradata, int extradataSize,
                            int threads, bool lowDelay) {
  const AVCodec* codec = avcodec_find_decoder(par ? par->codec_id : id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  bool ok = true;
  if (par) {
    ok = avcodec_parameters_to_context(ctx, par) >= 0;
  } else if (extradata && extradataSize > 0) {
    // The context owns this copy and frees it. The zeroed padding is there because FFmpeg's
    // parsers may read past the end.
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(extradataSize) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (ctx->extradata) {
      std::memcpy(ctx->extradata, extradata, static_cast<size_t>(extradataSize));
      ctx->extradata_size = extradataSize;
    } else {
      ok = false;
    }
  }
  if (ok) {
    ctx->thread_count = threads;
    if (lowDelay) ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ok = avcodec_open2(ctx, codec, nullptr) >= 0;
  }
  // Freeing also sets ctx to null, so each failure returns null.
  if (!ok) avcodec_free_context(&ctx);
  return ctx;
}

}  // namespace media
