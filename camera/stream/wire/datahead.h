// The media data header: 16 bytes in front of every frame of the own stream protocol,
// multicast groups and transparent data ports, little-endian.
//   0 u32 magic 0xb2010000   4 u32 timestamp ms   8 u32 payload length   12 u8 stream index
//  13 u8 media type (bits 0-3) | frame kind << 4   14 u8 stream head (first frame after a
//  seek)   15 u8 0
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellium {

constexpr uint32_t kDataMagic = 0xb2010000;
constexpr size_t kDataHeadSize = 16;

struct avm_datahead {
  uint32_t timestamp = 0;
  uint32_t length = 0;
  uint8_t stream_index = 0;
  uint8_t media_type = 0;
  uint8_t frame_kind = 0;
  uint8_t stream_head = 0;
};

void avm_datahead_encode(const avm_datahead& h, uint8_t out[kDataHeadSize]);
// False when the magic is wrong.
bool avm_datahead_decode(const uint8_t in[kDataHeadSize], avm_datahead* h);
// True when the bytes begin with the magic (a datagram that starts a frame).
bool avm_datahead_starts(const uint8_t* p, size_t n);

}  // namespace pellium
