// The mark the RTSP benchmark's fixture carries in every video frame: a user-data SEI with
// a UUID of ours and the frame's time in ms as 16 hex digits (text, so no start code or
// emulation prevention can appear inside it). Written by the fixture tool, read by the
// Pellium side's pacer and by the client (the GStreamer side reads it in Python).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bench_mark {

constexpr uint8_t kUuid[16] = {0x8e, 0x1b, 0x52, 0x7a, 0x3c, 0x44, 0x4f, 0x0d,
                               0x9a, 0x61, 0x2e, 0xb7, 0x55, 0x10, 0xc3, 0x29};
// Start code, NAL header (SEI), payload type 5, size 32, UUID, 16 digits, stop bit.
constexpr size_t kSeiBytes = 4 + 1 + 1 + 1 + 16 + 16 + 1;

inline void make_sei(int64_t ms, uint8_t* out) {
  static const char kHex[] = "0123456789abcdef";
  const uint8_t lead[] = {0, 0, 0, 1, 0x06, 0x05, 32};
  std::memcpy(out, lead, sizeof lead);
  std::memcpy(out + sizeof lead, kUuid, sizeof kUuid);
  uint8_t* d = out + sizeof lead + sizeof kUuid;
  for (int i = 0; i < 16; ++i) d[i] = static_cast<uint8_t>(kHex[(static_cast<uint64_t>(ms) >> (60 - 4 * i)) & 0xf]);
  out[kSeiBytes - 1] = 0x80;
}

// The time of the mark within p[0..n), or -1 when there is none.
inline int64_t find_mark(const uint8_t* p, size_t n) {
  if (n < sizeof kUuid + 16) return -1;
  for (size_t i = 0; i + sizeof kUuid + 16 <= n; ++i) {
    if (p[i] != kUuid[0] || std::memcmp(p + i, kUuid, sizeof kUuid) != 0) continue;
    int64_t v = 0;
    for (size_t k = 0; k < 16; ++k) {
      uint8_t c = p[i + sizeof kUuid + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return -1;
      v = v << 4 | d;
    }
    return v;
  }
  return -1;
}

}  // namespace bench_mark
