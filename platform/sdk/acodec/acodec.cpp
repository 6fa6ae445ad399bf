/*
 * Decodes camera audio to interleaved 16-bit PCM through libavcodec, behind a C interface of
 * opaque handles. A row of the codec table picks the route: MP3 and AAC go through a parser that
 * gathers split frames, while the other codecs hand each call's bytes to the decoder as one
 * packet. Decoded frames then pass through a converter that holds the output at one rate and
 * channel count even if the source changes. A mutex-guarded set of live decoders is checked before
 * a handle is used as one, and a handle leaves the set when it is destroyed.
 */
#include "platform/sdk/acodec/acodec.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/sdk/acodec/encoder.h"
#include <set>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/sdk/acodec/frame_headers.h"
#include "platform/win32/library.h"

namespace acodec {

namespace {

// The parsed flag steers three places: creation makes a parser, decoding runs it, and the format
// query reads the data instead of this row.
struct CodecInfo {
  int id;
  AVCodecID av;
  int rate;      // of the output; 0: from the data (MP3, AAC) or the caller (L16)
  int bitRate;   // nominal, bits per second
  bool parsed;   // frames are found by libavcodec's parser (they may be split across calls)
};

constexpr CodecInfo kCodecs[] = {
    {ACODEC_L16, AV_CODEC_ID_PCM_S16BE, 0, 0, false},
    {ACODEC_PCMA, AV_CODEC_ID_PCM_ALAW, 8000, 64000, false},
    {ACODEC_PCMU, AV_CODEC_ID_PCM_MULAW, 8000, 64000, false},
    {ACODEC_G722, AV_CODEC_ID_ADPCM_G722, 16000, 64000, false},
    {ACODEC_G726, AV_CODEC_ID_ADPCM_G726LE, 8000, 32000, false},
    {ACODEC_MP3, AV_CODEC_ID_MP3, 0, 0, true},
    {ACODEC_AAC, AV_CODEC_ID_AAC, 0, 0, true},
    {ACODEC_AMR, AV_CODEC_ID_AMR_NB, 8000, 12200, false},
    {ACODEC_AMRWB, AV_CODEC_ID_AMR_WB, 16000, 23850, false},
    {ACODEC_G723, AV_CODEC_ID_G723_1, 8000, 6300, false},
    {ACODEC_G729, AV_CODEC_ID_G729, 8000, 8000, false},
};

const CodecInfo* Find(int id) {
  for (const CodecInfo& c : kCodecs)
    if (c.id == id) return &c;
  return nullptr;
}

// A codec marked parsed in the table needs a branch here: without one its output rate stays 0 and
// ACodec_Decode returns 0 on every call.
bool HeaderOf(int codec, const uint8_t* data, size_t size, HeaderFormat* out) {
  if (codec == ACODEC_MP3) return FindMp3Header(data, size, out);
  if (codec == ACODEC_AAC) return FindAdtsHeader(data, size, out);
  return false;
}

// The most a single call decodes: no camera frame comes near it, and a forged length stops here.
constexpr int kMaxInput = 1 << 20;

struct Decoder {
  const CodecInfo* info = nullptr;
  AVCodecContext* ctx = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwrContext* swr = nullptr;
  // What the decoder gives: the header's format for MP3 and AAC (0 until the first header),
  // else the codec's own.
  int outRate = 0, outChannels = 0;
  // The source format swr was set up for.
  int srcRate = 0, srcChannels = 0, srcFormat = -1;

  // Also runs on a half-built decoder when creation fails part way, so members may still be null
  // here.
  ~Decoder() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (parser) av_parser_close(parser);
    avcodec_free_context(&ctx);
  }

  // Appends the frame's samples as interleaved 16-bit PCM in the output format.
  void Convert(uint8_t* out, int room, int* used) {
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || frame->nb_samples <= 0) return;
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : (outRate ? outRate : 8000);
    // Reached with 0 for L16, whose table rate is 0: its first frame fixes the output rate for the
    // decoder's whole life.
    if (outRate == 0) outRate = rate;
    if (outChannels == 0) outChannels = channels;
    // Only the input side can change after the first frame. With output fixed at 44100 Hz stereo,
    // a later 48000 Hz mono frame rebuilds the converter and still comes out as 44100 Hz stereo.
    if (!swr || srcRate != rate || srcChannels != channels || srcFormat != frame->format) {
      swr_free(&swr);
      AVChannelLayout outLayout, inLayout;
      av_channel_layout_default(&outLayout, outChannels);
      // Some decoders give only a channel count, so the default layout for that count stands in,
      // such as stereo for 2.
      if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inLayout, channels);
      } else {
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
      }
      int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                                   static_cast<AVSampleFormat>(frame->format), rate, 0, nullptr);
      av_channel_layout_uninit(&inLayout);
      av_channel_layout_uninit(&outLayout);
      if (rc < 0 || swr_init(swr) < 0) {
        // Leaving swr null drops this frame's sound and makes the next frame try the setup again.
        swr_free(&swr);
        return;
      }
      srcRate = rate, srcChannels = channels, srcFormat = frame->format;
    }
    const int bytesPerFrame = 2 * outChannels;
    // Counts whole sample frames only: stereo takes 4 bytes each, so 6 bytes left hold one frame
    // and 2 stay unused.
    const int space = (room - *used) / bytesPerFrame;
    if (space <= 0) return;
    uint8_t* dst = out + *used;
    const int got = swr_convert(swr, &dst, space, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got > 0) *used += got * bytesPerFrame;
  }

  // One packet may yield several frames or none, so this reads until the decoder has no more to
  // give or reports an error.
  void Drain(uint8_t* out, int room, int* used) {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      Convert(out, room, used);
      av_frame_unref(frame);
    }
  }

  void Feed(const uint8_t* data, int size, uint8_t* out, int room, int* used) {
    packet->data = const_cast<uint8_t*>(data);
    packet->size = size;
    // EAGAIN means the decoder took nothing until its waiting frames are read, so they are drained
    // and the same packet is sent again.
    if (avcodec_send_packet(ctx, packet) == AVERROR(EAGAIN)) {
      Drain(out, room, used);
      avcodec_send_packet(ctx, packet);
    }
    // The packet only borrowed the caller's bytes, so it must not keep pointing at them after the
    // call.
    packet->data = nullptr;
    packet->size = 0;
    Drain(out, room, used);
  }
};

// Guards the set below and is held only for lookups and changes, not while decoding.
std::mutex g_mu;
// Allocated once and never freed, so the set still exists while static objects are destroyed at
// exit.
std::set<Decoder*>& Live() {
  static auto* s = new std::set<Decoder*>;
  return *s;
}

}  // namespace

}  // namespace acodec

using namespace acodec;

ACODEC_API int ACodec_GetAudioInfo(int codec, const uint8_t* data, int length, int* rate, int* bits, int* channels,
                                   int* bitRate) {
  int r = 0, c = 0, b = 0;
  const CodecInfo* info = Find(codec);
  HeaderFormat header;
  if (info && info->parsed) {
    if (data && length > 0 && HeaderOf(codec, data, static_cast<size_t>(length), &header)) {
      r = header.rate, c = header.channels, b = header.bitRate;
    }
  } else if (info && info->rate > 0) {
    r = info->rate, c = 1, b = info->bitRate;
  }
  if (rate) *rate = r;
  if (bits) *bits = r ? 16 : 0;
  if (channels) *channels = c;
  if (bitRate) *bitRate = b;
  // A rate of 0 doubles as the failure mark, and every output has then been set to 0 as well.
  return r ? 0 : -1;
}

ACODEC_API ACODEC_HANDLE ACodec_CreateDecoder(int codec) {
  const CodecInfo* info = Find(codec);
  if (!info) return nullptr;
  const AVCodec* av = avcodec_find_decoder(info->av);
  if (!av) return nullptr;
  auto d = std::make_unique<Decoder>();
  d->info = info;
  d->ctx = avcodec_alloc_context3(av);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->ctx || !d->packet || !d->frame) return nullptr;
  if (info->parsed) {
    d->parser = av_parser_init(info->av);
    if (!d->parser) return nullptr;
  } else {
    // The sample-by-sample codecs need their format before opening.
    d->ctx->sample_rate = info->rate > 0 ? info->rate : 8000;
    av_channel_layout_default(&d->ctx->ch_layout, 1);
    // 4 bits a sample at 8000 samples a second gives the table's 32000 bit/s.
    if (info->av == AV_CODEC_ID_ADPCM_G726LE) d->ctx->bits_per_coded_sample = 4;
    if (info->av == AV_CODEC_ID_G729) d->ctx->block_align = 10;
    d->outRate = info->rate;
    d->outChannels = 1;
  }
  if (avcodec_open2(d->ctx, av, nullptr) < 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mu);
  Live().insert(d.get());
  // Early returns above free everything through the unique_ptr; from here the caller owns the
  // decoder until ACodec_Destroy.
  return d.release();
}

ACODEC_API int ACodec_Decode(ACODEC_HANDLE handle, const uint8_t* data, int length, uint8_t* out, int outSize) {
  auto* d = static_cast<Decoder*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // The pointer is only compared, not followed, until it is found in the set, so an encoder's
    // handle gets -1 here.
    if (!Live().count(d)) return -1;
  }
  if (!out || outSize <= 0) return -1;
  if (!data || length <= 0) return 0;
  if (length > kMaxInput) length = kMaxInput;
  int used = 0;
  if (d->info->parsed) {
    if (d->outRate == 0) {
      HeaderFormat header;
      // Data without a recognisable header is discarded before it reaches the parser.
      if (!HeaderOf(d->info->id, data, static_cast<size_t>(length), &header)) return 0;
      d->outRate = header.rate;
      d->outChannels = header.channels;
    }
    const uint8_t* p = data;
    int left = length;
    while (left > 0) {
      uint8_t* unit = nullptr;
      int unitSize = 0;
      // The parser keeps an unfinished frame between calls, so a call may consume all its input
      // and return 0, with the sound coming out of a later one.
      const int taken = av_parser_parse2(d->parser, d->ctx, &unit, &unitSize, p, left, AV_NOPTS_VALUE,
                                         AV_NOPTS_VALUE, 0);
      if (taken < 0) break;
      p += taken;
      left -= taken;
      if (unitSize > 0) d->Feed(unit, unitSize, out, outSize, &used);
      // Consuming nothing is fine when a frame came out, but with neither the loop would never
      // end.
      if (taken == 0 && unitSize == 0) break;
    }
  } else {
    d->Feed(data, length, out, outSize, &used);
  }
  return used;
}

ACODEC_API void ACodec_Destroy(ACODEC_HANDLE handle) {
  auto* d = static_cast<Decoder*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // Erasing under the lock lets just one of two competing calls delete the decoder.
    if (!Live().erase(d)) {
      d = nullptr;
    }
  }
  if (d == nullptr) {
    // Whatever is not a live decoder, null included, is passed on to the encoder side.
    DestroyEncoder(handle);
    return;
  }
  delete d;
}

#define ACODEC_EXPORT(ordinal, function) \
  { static_cast<WORD>(ordinal), #function, reinterpret_cast<FARPROC>(&function) }

// The table is static, so the returned pointer stays valid; count is written unconditionally and
// must not be null.
extern "C" __attribute__((visibility("default"))) const ORDINAL_EXPORT* Win32OrdinalExports(size_t* count) {
  static const ORDINAL_EXPORT table[] = {
      ACODEC_EXPORT(ACODEC_ORDINAL_DESTROY, ACodec_Destroy),
      ACODEC_EXPORT(ACODEC_ORDINAL_CREATE_ENCODER, ACodec_CreateEncoder),
      ACODEC_EXPORT(ACODEC_ORDINAL_ENCODE, ACodec_Encode),
      ACODEC_EXPORT(ACODEC_ORDINAL_AUDIO_INFO, ACodec_GetAudioInfo),
      ACODEC_EXPORT(ACODEC_ORDINAL_CREATE_DECODER, ACodec_CreateDecoder),
      ACODEC_EXPORT(ACODEC_ORDINAL_DECODE, ACodec_Decode),
  };
  *count = sizeof(table) / sizeof(table[0]);
  return table;
}
