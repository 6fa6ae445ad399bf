// Encoders of the camera libraries' fixed-rate sound codecs, over libavcodec: PCM (8 or 16
// bits, any rate and channels) in, the codec's bytes out.
#include "platform/sdk/acodec/encoder.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/sdk/acodec/acodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace acodec {

namespace {

// One encoding session. The destructor frees the three libavcodec objects through calls that
// accept null, so a session abandoned halfway through creation cleans up after itself. The samples
// vector outlives each call because frame points into it.
struct Encoder {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int bits = 16;
  int channels = 1;
  std::vector<int16_t> samples;

  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
};

std::mutex g_mu;
// Handles that may still be used, guarded by g_mu. The set is never deleted, so it stays valid for
// calls made while static objects are being destroyed.
std::set<Encoder*>& Live() {
  static auto* s = new std::set<Encoder*>;
  return *s;
}

AVCodecID EncoderOf(int codec) {
  switch (codec) {
    case ACODEC_L16: return AV_CODEC_ID_PCM_S16BE;
    case ACODEC_PCMA: return AV_CODEC_ID_PCM_ALAW;
    case ACODEC_PCMU: return AV_CODEC_ID_PCM_MULAW;
    default: return AV_CODEC_ID_NONE;
  }
}

// The most one call encodes; a forged length stops here.
constexpr int kMaxInput = 1 << 20;

}  // namespace

bool DestroyEncoder(void* handle) {
  auto* e = static_cast<Encoder*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // Erasing under the lock decides who owns the deletion: of two calls with the same handle, one
    // erases it and the other gets false.
    if (!Live().erase(e)) return false;
  }
  delete e;
  return true;
}

}  // namespace acodec

using namespace acodec;

// Returns null for any setting or libavcodec call that fails; the unique_ptr then frees what was
// built. The handle is registered last, once the codec is open.
ACODEC_API ACODEC_HANDLE ACodec_CreateEncoder(int codec, int rate, int bits, int channels) {
  const AVCodecID id = EncoderOf(codec);
  if (id == AV_CODEC_ID_NONE || rate < 8000 || rate > 192000 || (bits != 8 && bits != 16) || channels < 1 ||
      channels > 8)
    return nullptr;
  const AVCodec* av = avcodec_find_encoder(id);
  if (av == nullptr) return nullptr;
  auto e = std::make_unique<Encoder>();
  e->bits = bits;
  e->channels = channels;
  e->ctx = avcodec_alloc_context3(av);
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  if (!e->ctx || !e->frame || !e->packet) return nullptr;
  e->ctx->sample_rate = rate;
  e->ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&e->ctx->ch_layout, channels);
  if (avcodec_open2(e->ctx, av, nullptr) < 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mu);
  Live().insert(e.get());
  return e.release();
}

// Returns the bytes written to out, 0 when the input holds no whole frame, and -1 for an unknown
// handle, an unusable output buffer or a refused frame.
ACODEC_API int ACodec_Encode(ACODEC_HANDLE handle, const uint8_t* pcm, int length, uint8_t* out, int outSize) {
  auto* e = static_cast<Encoder*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!Live().count(e)) return -1;
  }
  if (out == nullptr || outSize <= 0) return -1;
  if (pcm == nullptr || length <= 0) return 0;
  if (length > kMaxInput) length = kMaxInput;
  const int sampleBytes = e->bits / 8;
  // A trailing partial frame is dropped: 1001 bytes of 16-bit stereo give 1001 / 4 = 250 frames
  // and leave one byte unused.
  const int frames = length / (sampleBytes * e->channels);
  if (frames == 0) return 0;
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(e->channels);
  e->samples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (e->bits == 8) {
      // Eight-bit input is unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0 and
      // 255 becomes 32512.
      e->samples[i] = static_cast<int16_t>((pcm[i] - 128) * 256);
    } else {
      int16_t s;
      // Copied bytewise because pcm need not be aligned for int16_t.
      memcpy(&s, pcm + 2 * i, 2);
      e->samples[i] = s;
    }
  }
  av_frame_unref(e->frame);
  e->frame->nb_samples = frames;
  e->frame->format = AV_SAMPLE_FMT_S16;
  e->frame->sample_rate = e->ctx->sample_rate;
  av_channel_layout_copy(&e->frame->ch_layout, &e->ctx->ch_layout);
  // The frame only borrows the samples and holds no buffer reference, so unref and free leave them
  // to the vector.
  e->frame->data[0] = reinterpret_cast<uint8_t*>(e->samples.data());
  e->frame->linesize[0] = static_cast<int>(n * 2);
  if (avcodec_send_frame(e->ctx, e->frame) < 0) return -1;
  int used = 0;
  // Packets are drained even once out is full, which leaves the encoder ready for the next frame;
  // the copy itself stops at outSize.
  while (avcodec_receive_packet(e->ctx, e->packet) == 0) {
    const int room = outSize - used;
    const int take = e->packet->size < room ? e->packet->size : room;
    if (take > 0) memcpy(out + used, e->packet->data, static_cast<size_t>(take));
    used += take;
    av_packet_unref(e->packet);
  }
  return used;
}
