#include "camera/stream/rtp/ps_packer.h"

#include <algorithm>
#include <cstring>

#include "camera/stream/rtp/nal.h"

namespace pellium::rtp {

void BitWriter::put(uint64_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    acc_ = (acc_ << 1) | static_cast<uint32_t>((value >> i) & 1u);
    if (++acc_bits_ == 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ = 0;
      acc_bits_ = 0;
    }
  }
}

void BitWriter::flush() {
  if (acc_bits_ > 0) put(0, 8 - acc_bits_);
}

uint32_t crc32_mpeg2(const uint8_t* data, size_t len) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < len; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

namespace {

// A 33-bit timestamp field: 3, 15 and 15 bits, each followed by a marker bit.
void PutTimestamp(BitWriter& w, uint64_t ts) {
  w.put(ts >> 30, 3);
  w.put(1, 1);
  w.put(ts >> 15, 15);
  w.put(1, 1);
  w.put(ts, 15);
  w.put(1, 1);
}

void PutStartCode(BitWriter& w, uint8_t id) { w.put(0x000001u, 24), w.put(id, 8); }

}  // namespace

void ps_pack_header(std::vector<uint8_t>& out, uint32_t scr, uint32_t unit_counter) {
  BitWriter w(out);
  PutStartCode(w, 0xBA);
  w.put(1, 2);  // '01'
  PutTimestamp(w, scr);
  w.put(0, 9);  // SCR extension
  w.put(1, 1);
  w.put(0xc800000u, 22);  // program_mux_rate: the low 22 bits are 0
  w.put(3, 2);
  w.put(0x1F, 5);
  w.put(6, 3);  // stuffing length
  w.put(0xFFFF, 16);
  w.put(unit_counter, 32);
  w.flush();
}

void ps_system_header(std::vector<uint8_t>& out) {
  BitWriter w(out);
  PutStartCode(w, 0xBB);
  w.put(12, 16);
  w.put(1, 1);
  w.put(512000, 22);  // rate bound
  w.put(1, 1);
  w.put(63, 6);  // audio bound
  w.put(0, 1);   // fixed
  w.put(0, 1);   // CSPS
  w.put(1, 1);   // audio lock
  w.put(1, 1);   // video lock
  w.put(1, 1);
  w.put(3, 5);  // video bound
  w.put(1, 1);  // packet rate restriction
  w.put(0x7F, 7);
  w.put(0xB9, 8);
  w.put(3, 2);
  w.put(1, 1);
  w.put(200, 13);
  w.put(0xB8, 8);
  w.put(3, 2);
  w.put(0, 1);
  w.put(8, 13);
  w.flush();
}

void ps_program_stream_map(std::vector<uint8_t>& out) {
  size_t start = out.size();
  static const uint8_t kMap[26] = {
      0x00, 0x00, 0x01, 0xBC, 0x00, 24,   0xE1, 0xFF, 0x00, 0x00, 0x00, 14,  //
      0x1B, 0xE0, 0x00, 6,    0x0A, 0x04, 'e',  'n',  'g',  0x00,              // H.264 video
      0x90, 0xC0, 0x00, 0x00,                                                 // audio
  };
  out.insert(out.end(), kMap, kMap + sizeof kMap);
  uint32_t crc = crc32_mpeg2(out.data() + start, sizeof kMap);
  BitWriter w(out);
  w.put(crc, 32);
}

void ps_video_pes_header(std::vector<uint8_t>& out, uint32_t pts, size_t payload) {
  BitWriter w(out);
  PutStartCode(w, 0xE0);
  w.put(kVideoPesHeaderBytes - 6 + payload, 16);
  w.put(0x84, 8);   // data alignment
  w.put(0xC0, 8);   // PTS and DTS
  w.put(10, 8);
  w.put(3, 4);
  PutTimestamp(w, pts);
  w.put(1, 4);
  PutTimestamp(w, pts);
  w.flush();
}

void ps_audio_pes_header(uint8_t out[kAudioPesHeaderBytes], uint32_t pts, size_t payload) {
  std::vector<uint8_t> v;
  v.reserve(kAudioPesHeaderBytes);
  BitWriter w(v);
  PutStartCode(w, 0xC0);
  w.put(payload + 8, 16);
  w.put(0x88, 8);
  w.put(0x80, 8);  // PTS only
  w.put(5, 8);
  w.put(2, 4);
  PutTimestamp(w, pts);
  w.flush();
  std::memcpy(out, v.data(), kAudioPesHeaderBytes);
}

std::vector<uint8_t> ps_h264_unit(const uint8_t* data, size_t len, uint32_t timestamp, uint32_t unit_counter) {
  std::vector<uint8_t> unit;
  size_t sc_len = 0;
  size_t first = find_start_code(data, len, 0, &sc_len);
  if (first >= len) return unit;
  size_t body = first + sc_len;
  size_t es_len = len - first;
  unit.reserve(kPackHeaderBytes + kSystemHeaderBytes + kPsmBytes + es_len +
               (es_len / kVideoPesMaxPayload + 1) * kVideoPesHeaderBytes);
  ps_pack_header(unit, timestamp, unit_counter);
  if (body < len && (data[body] == 0x65 || data[body] == 0x67 || data[body] == 0x68)) {
    ps_system_header(unit);
    ps_program_stream_map(unit);
  }
  for (size_t off = first; off < len;) {
    size_t n = std::min(kVideoPesMaxPayload, len - off);
    ps_video_pes_header(unit, timestamp, n);
    unit.insert(unit.end(), data + off, data + off + n);
    off += n;
  }
  return unit;
}

}  // namespace pellium::rtp
