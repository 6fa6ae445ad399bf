// Reading the parts of a baseline JPEG frame that an RTP JPEG payload carries: the
// quantization tables, the picture size, and the entropy-coded scan.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellium::rtp {

struct JpegFrame {
  const uint8_t* qtables[4] = {nullptr, nullptr, nullptr, nullptr};  // 64 bytes each, by table id
  int qtable_count = 0;
  int width = 0;
  int height = 0;
  const uint8_t* scan = nullptr;  // from after the scan header up to the end-of-image marker
  size_t scan_size = 0;
};

// Fills *out and returns true for a frame the payload format can carry: 8-bit
// quantization tables (at most four), a baseline frame header whose second and third
// components are sampled 1x1, Huffman tables (when present) that are the standard ones,
// and a scan. False for anything else.
bool parse_jpeg(const uint8_t* data, size_t len, JpegFrame* out);

}  // namespace pellium::rtp
