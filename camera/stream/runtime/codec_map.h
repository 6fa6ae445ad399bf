// The library's codec numbering, the RTP payload handlers it registers and the mapping to
// FFmpeg's codec ids.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace pellium {

struct PayloadHandler {
  const char* encoding_name;  // SDP encoding name that selects it
  int codec_type;             // 1 video, 2 audio
  int codec_id;               // library numbering
};

// Registers the URL protocols and payload handlers once; registering again changes nothing.
void avm_register_protocols();
const std::vector<std::string>& avm_registered_protocols();
const std::vector<PayloadHandler>& avm_registered_payload_handlers();
// Looks a handler up by encoding name (case-insensitive) and media type; null when none.
const PayloadHandler* avm_find_payload_handler(const char* encoding_name, int codec_type);

// FFmpeg codec → library codec id (-1 when the library has no number for it).
int avm_codec_from_ffmpeg(AVCodecID id);
AVCodecID avm_codec_to_ffmpeg(int codec_type, int codec_id);

}  // namespace pellium
