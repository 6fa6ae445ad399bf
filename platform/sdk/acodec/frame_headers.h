// Frame headers of the compressed audio whose format travels in the data: MPEG audio layer
// III and AAC in ADTS.
#pragma once

#include <cstddef>
#include <cstdint>

namespace acodec {

struct HeaderFormat {
  int rate = 0;
  int channels = 0;
  int bitRate = 0;        // bits per second; 0 when the header does not tell
  size_t offset = 0;      // where the header starts in the data
  size_t frameBytes = 0;  // the frame's length, header included (0 when unknown)
};

// The first layer III frame header in data (sync, version, layer, bit rate and sample rate
// all valid); false when there is none.
bool FindMp3Header(const uint8_t* data, size_t size, HeaderFormat* out);
// The first ADTS header (sync, layer 0, a sampling index and channel configuration the
// decoder takes, a frame length covering its header); false when there is none.
bool FindAdtsHeader(const uint8_t* data, size_t size, HeaderFormat* out);

}  // namespace acodec
