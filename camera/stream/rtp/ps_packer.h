// MPEG program-stream packer: the pieces of one program-stream unit (pack header, system
// header, program stream map, PES headers), written bit by bit, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellium::rtp {

// Appends bit fields to a byte vector. A field of n bits takes the low n bits of its value;
// the bytes are complete once flush() has padded the last one with zero bits.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void put(uint64_t value, int bits);
  void flush();

 private:
  std::vector<uint8_t>& out_;
  uint32_t acc_ = 0;  // pending bits, low acc_bits_ bits used
  int acc_bits_ = 0;
};

// CRC-32 of the MPEG-2 systems standard: polynomial 0x04C11DB7, initial value 0xFFFFFFFF,
// no reflection, no final inversion.
uint32_t crc32_mpeg2(const uint8_t* data, size_t len);

constexpr size_t kPackHeaderBytes = 20;
constexpr size_t kSystemHeaderBytes = 18;
constexpr size_t kPsmBytes = 30;
constexpr size_t kVideoPesHeaderBytes = 19;
constexpr size_t kAudioPesHeaderBytes = 14;
constexpr size_t kVideoPesMaxPayload = 61440;

// Pack header with the system clock reference taken from a 32-bit timestamp, a zero mux
// rate and six stuffing bytes: 0xFF 0xFF and the unit counter (big-endian).
void ps_pack_header(std::vector<uint8_t>& out, uint32_t scr, uint32_t unit_counter);
void ps_system_header(std::vector<uint8_t>& out);
// Program stream map announcing H.264 video (0xE0) and audio (0xC0), with its CRC.
void ps_program_stream_map(std::vector<uint8_t>& out);
// PES header of a video packet with PTS and DTS in front of `payload` bytes. The length
// field counts what follows it: a program stream has no room for unbounded packets.
void ps_video_pes_header(std::vector<uint8_t>& out, uint32_t pts, size_t payload);
// PES header of an audio packet with a PTS; the packet length field is payload + 8.
void ps_audio_pes_header(uint8_t out[kAudioPesHeaderBytes], uint32_t pts, size_t payload);

// One unit for an H.264 access unit (Annex B, from its first start code): pack header, the
// system header and stream map in front of IDR slices and parameter sets, then the data
// in video PES packets of at most 61440 bytes. Empty when the data holds no start code.
std::vector<uint8_t> ps_h264_unit(const uint8_t* data, size_t len, uint32_t timestamp, uint32_t unit_counter);

}  // namespace pellium::rtp
