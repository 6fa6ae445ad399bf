// Fuzz target: one frame from a camera through the RTP packetizer. The first byte picks the
// codec, the mode and the packet size; every packet that leaves must fit that size.
#include <cstdint>
#include <cstdlib>

#include "camera/stream/rtp/packetizer.h"

namespace {

size_t g_limit = 0;

int Check(void*, uint8_t* packet, size_t len) {
  if (len > g_limit || packet == nullptr) abort();
  packet[-1] = 0;  // the prefix room in front is writable
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellium::rtp;
  if (size < 2) return 0;
  static const struct { int type, id; } kCodecs[] = {{1, 1}, {1, 4}, {1, 5}, {1, 7}, {2, 0}, {2, 2},
                                                      {2, 3}, {2, 6}, {2, 7}, {2, 4}, {2, 5}};
  const auto& c = kCodecs[data[0] % (sizeof kCodecs / sizeof kCodecs[0])];
  Mode mode = static_cast<Mode>((data[0] >> 4) & 3);
  TrackInfo t;
  t.codec_type = c.type;
  t.codec_id = c.id;
  t.sample_rate = 8000;
  t.channels = 1 + (data[1] & 1);
  t.sample_bits = 2 + (data[1] >> 1) % 4;
  Output out;
  out.max_packet_size = 13 + (data[1] * 7) % 1500;
  out.write = Check;
  g_limit = static_cast<size_t>(out.max_packet_size);
  Packetizer p;
  if (p.write_header(t, mode, out, 1) != 0) return 0;
  if (mode == Mode::TsInRtp || mode == Mode::RawTs) g_limit = kRtpHeaderBytes + p.max_payload();
  // The frame twice, so that what waits from the first (AAC, MP3, TS) meets the second.
  p.write_packet(data + 2, size - 2, 1000);
  p.write_packet(data + 2, size - 2, 2000);
  return 0;
}
