#include "camera/stream/wire/datahead.h"

namespace pellium {
namespace {

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

void avm_datahead_encode(const avm_datahead& h, uint8_t out[kDataHeadSize]) {
  Put32(out, kDataMagic);
  Put32(out + 4, h.timestamp);
  Put32(out + 8, h.length);
  out[12] = h.stream_index;
  out[13] = static_cast<uint8_t>((h.media_type & 0x0F) | (h.frame_kind << 4));
  out[14] = h.stream_head;
  out[15] = 0;
}

bool avm_datahead_decode(const uint8_t in[kDataHeadSize], avm_datahead* h) {
  h->timestamp = Get32(in + 4);
  h->length = Get32(in + 8);
  h->stream_index = in[12];
  h->media_type = in[13] & 0x0F;
  h->frame_kind = in[13] >> 4;
  h->stream_head = in[14];
  return Get32(in) == kDataMagic;
}

bool avm_datahead_starts(const uint8_t* p, size_t n) { return n >= 4 && Get32(p) == kDataMagic; }

}  // namespace pellium
