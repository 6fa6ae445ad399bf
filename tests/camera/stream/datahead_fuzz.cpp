// Fuzz target: media data headers and frames reassembled from datagrams. The input is a
// run of datagrams, each led by a two-byte length.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "camera/stream/wire/datahead.h"
#include "camera/stream/wire/reassembly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= pellium::kDataHeadSize) {
    pellium::avm_datahead h;
    pellium::avm_datahead_decode(data, &h);
    uint8_t again[pellium::kDataHeadSize];
    pellium::avm_datahead_encode(h, again);
    // Everything but the magic and the reserved byte survives a round trip.
    if (memcmp(again + 4, data + 4, 11) != 0) abort();
  }
  pellium::avm_frame_assembler fa(1 << 16);
  size_t pos = 0;
  while (pos + 2 <= size) {
    size_t n = static_cast<size_t>(data[pos]) | static_cast<size_t>(data[pos + 1]) << 8;
    pos += 2;
    if (n > size - pos) n = size - pos;
    if (fa.feed(data + pos, n)) {
      const pellium::avm_datahead& h = fa.header();
      if (h.length > (1u << 16)) abort();
      volatile uint8_t sink = 0;
      for (uint32_t i = 0; i < h.length; ++i) sink ^= fa.payload()[i];
      (void)sink;
    }
    pos += n;
  }
  return 0;
}
