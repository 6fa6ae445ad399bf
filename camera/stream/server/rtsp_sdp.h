// Session description of a stream for RTSP DESCRIBE: one media section per track with
// the payload type, encoding and format parameters the RTP packetizer uses for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/stream/rtp/packetizer.h"

namespace pellium::rtsp {

constexpr size_t kMaxSdpBytes = 2048;

struct SdpTrack {
  rtp::TrackInfo info;
  int bit_rate = 0;
  std::vector<uint8_t> extradata;
};

// Writes the description; track i is controlled as "streamid=i", and tracks whose media
// type is neither video nor audio are left out. False when a track cannot be described
// (AAC without a sample rate or configuration) or the text would exceed max_bytes.
bool write_sdp(const std::vector<SdpTrack>& tracks, std::string* out, size_t max_bytes = kMaxSdpBytes);

}  // namespace pellium::rtsp
