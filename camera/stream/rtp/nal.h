// Annex B helpers: start codes and the NAL units between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellium::rtp {

// Position of the first start code (00 00 01, or 00 00 00 01 counted from its first zero)
// at or after `from`, and its length in *sc_len; len when there is none.
size_t find_start_code(const uint8_t* data, size_t len, size_t from, size_t* sc_len);

struct NalUnit {
  const uint8_t* data;
  size_t size;
};

// The NAL units of an Annex B buffer, without start codes and trailing zero bytes; bytes in
// front of the first start code are not a NAL unit.
std::vector<NalUnit> split_nal_units(const uint8_t* data, size_t len);

}  // namespace pellium::rtp
