#include "camera/stream/rtp/aac.h"

namespace pellium::rtp {
namespace {

constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
constexpr int kLowComplexity = 2;

bool IsAdts(const uint8_t* d, size_t len) { return len >= 7 && d[0] == 0xFF && (d[1] & 0xF6) == 0xF0; }

}  // namespace

int aac_rate_index(int sample_rate) {
  for (int i = 0; i < 13; ++i)
    if (kRates[i] == sample_rate) return i;
  return -1;
}

std::vector<uint8_t> aac_config_from_params(int sample_rate, int channels) {
  if (sample_rate <= 0) return {};
  // Channel configurations 1-6 are that many channels and 7 is eight; other counts need a
  // program config element, which configuration 0 announces.
  int ch = channels <= 0 ? 1 : channels <= 6 ? channels : channels == 8 ? 7 : 0;
  int idx = aac_rate_index(sample_rate);
  if (idx >= 0) {
    uint16_t v = static_cast<uint16_t>(kLowComplexity << 11 | idx << 7 | ch << 3);
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }
  // Object type (5 bits), index 15 (4 bits), rate (24 bits), channels (4 bits), 3 zero bits.
  uint64_t v = static_cast<uint64_t>(kLowComplexity) << 35 | 15ull << 31 |
               (static_cast<uint64_t>(sample_rate) & 0xFFFFFF) << 7 | static_cast<uint64_t>(ch) << 3;
  std::vector<uint8_t> out(5);
  for (int i = 0; i < 5; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (4 - i)));
  return out;
}

std::vector<uint8_t> aac_config_from_adts(const uint8_t* d, size_t len) {
  if (!IsAdts(d, len)) return {};
  int profile = (d[2] >> 6) + 1;  // ADTS stores the object type minus one
  int idx = (d[2] >> 2) & 0x0F;
  int ch = ((d[2] & 0x01) << 2) | (d[3] >> 6);
  if (idx > 12) return {};
  uint16_t v = static_cast<uint16_t>(profile << 11 | idx << 7 | ch << 3);
  return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

std::vector<uint8_t> aac_track_config(const uint8_t* extradata, size_t size, int sample_rate, int channels) {
  if (extradata != nullptr && size >= 7 && IsAdts(extradata, size)) return aac_config_from_adts(extradata, size);
  if (extradata != nullptr && size >= 2) return std::vector<uint8_t>(extradata, extradata + size);
  return aac_config_from_params(sample_rate, channels);
}

}  // namespace pellium::rtp
