// Media context: the elementary streams of one RTSP or RTMP connection, with the FFmpeg
// demuxer or muxer that carries them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace pellium {

struct avm_stream_params {
  int codec_type = 0;  // 1 video, 2 audio
  int codec_id = -1;   // library numbering, -1 unknown
  int64_t duration = 0;
  int sample_rate = 0;
  int sample_bits = 0;
  int channels = 0;
  int bit_rate = 0;
  int width = 0;
  int height = 0;
  int frame_rate = 0;
};

struct avm_media_stream {
  int id = 0;
  avm_stream_params params;
  std::vector<uint8_t> extradata;
  bool discontinuity = false;
};

struct avm_media_context {
  std::vector<avm_media_stream> streams;  // at most 16
  AVFormatContext* demux = nullptr;
  AVFormatContext* mux = nullptr;
  std::string address;  // at most 512 characters
};

avm_media_context* avm_media_new(const char* address);
// Adds a stream (codec id -1 without parameters); its index, or -1 when 16 are in use.
int avm_media_add_stream(avm_media_context* ctx, const avm_stream_params* params, const uint8_t* extradata,
                         int extradata_size);
void avm_media_free_stream(avm_media_stream* st);
// Closes the muxer, then the demuxer, and frees every stream and the context.
void avm_media_free(avm_media_context* ctx);

}  // namespace pellium
