#include "testing/recfixture/RecordingWriter.h"

#include <mbedtls/sha256.h>

#include <fstream>
#include <random>

namespace recfixture {
namespace {

struct Out {
  std::string s;
  void u8(uint8_t v) { s.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) { u8(static_cast<uint8_t>(v)), u8(static_cast<uint8_t>(v >> 8)); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) { u32(static_cast<uint32_t>(v)), u32(static_cast<uint32_t>(v >> 32)); }
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  }
  void put64(size_t at, uint64_t v) { put32(at, static_cast<uint32_t>(v)), put32(at + 4, static_cast<uint32_t>(v >> 32)); }
};

}  // namespace

bool WriteRecording(const std::string& path, const std::vector<Track>& tracks, const std::vector<Frame>& frames,
                    bool finished, const std::string& password) {
  Out o;
  size_t header = 96;
  for (const auto& t : tracks) header += 56 + t.extradata.size();
  uint32_t duration = frames.empty() ? 0 : frames.back().ts - frames.front().ts;
  o.s = "SNRF";
  o.u16(1);
  o.u16(static_cast<uint16_t>(header));
  o.u32(static_cast<uint32_t>(tracks.size()));
  o.u32(password.empty() ? 0 : 1);  // flags: bit 0 a password
  o.u64(0);                   // duration, set below
  o.u64(0);                   // index offset, set below
  o.u32(0);                   // index entries
  o.u32(static_cast<uint32_t>(frames.size()));
  if (password.empty()) {
    o.s.append(16 + 32, '\0');
  } else {
    std::random_device random;
    std::string salted;
    for (int i = 0; i < 16; ++i) salted.push_back(static_cast<char>(random()));
    uint8_t digest[32];
    const std::string input = salted + password;
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest, 0);
    o.s += salted;
    o.s.append(reinterpret_cast<const char*>(digest), sizeof digest);
  }
  o.s.append(8, '\0');  // reserved
  for (const auto& t : tracks) {
    for (int v : {t.codec_type, t.codec_id, t.width, t.height, t.frame_rate, t.bit_rate, t.sample_rate, t.sample_bits,
                  t.channels, 0})
      o.u32(static_cast<uint32_t>(v));
    o.u64(finished ? duration : 0);
    o.u32(static_cast<uint32_t>(t.extradata.size()));
    o.u32(0);
    o.s += t.extradata;
  }
  struct Entry {
    uint32_t ts, number;
    uint64_t offset;
  };
  std::vector<Entry> index;
  uint32_t number = 0;
  for (const auto& f : frames) {
    if (f.media == 1 && f.kind == 2) index.push_back({f.ts, number, o.s.size()});
    o.u32(0x314d5246);
    o.u32(f.ts);
    o.u32(static_cast<uint32_t>(f.data.size()));
    o.u8(f.stream), o.u8(f.media), o.u8(f.kind), o.u8(0);
    o.s += f.data;
    ++number;
  }
  if (finished) {
    o.put64(16, duration);
    o.put64(24, o.s.size());
    o.put32(32, static_cast<uint32_t>(index.size()));
    o.s += "SNIX";
    o.u32(static_cast<uint32_t>(index.size()));
    for (const auto& e : index) o.u32(e.ts), o.u32(e.number), o.u64(e.offset);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(o.s.data(), static_cast<std::streamsize>(o.s.size()));
  return static_cast<bool>(out);
}

}  // namespace recfixture
