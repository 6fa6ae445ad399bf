/*
 * Converts H.264 and AAC stream data between the forms used by raw streams and by container files.
 * For video, one start code scanner feeds the NAL splitter, which serves both the length-prefix
 * conversion and the search for parameter sets; the avcC builder reads SPS fields through a bit
 * reader over unescaped bytes. For audio, short configurations are built from plain parameters or
 * from an ADTS header, and are turned back into ADTS headers. Nothing is kept between calls.
 */
#include "platform/sdk/recfile/codec_config.h"

#include <cstring>

namespace recfile::codec {
namespace {

// The position in this table is the frequency index that goes into the configuration: 44100 is
// index 4.
const int kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Position of the next start code at or after `from` and its length; len when none. The
// scan looks for the 0x01 that ends a start code, which memchr finds quickly.
size_t FindStartCode(const uint8_t* d, size_t len, size_t from, size_t* sc) {
  // Two zeros must precede the 0x01, so the search starts two bytes past `from`; this also keeps
  // d[j - 2] inside the range.
  for (size_t i = from + 2; i < len;) {
    const void* hit = memchr(d + i, 1, len - i);
    if (hit == nullptr) break;
    size_t j = static_cast<size_t>(static_cast<const uint8_t*>(hit) - d);
    if (d[j - 1] == 0 && d[j - 2] == 0) {
      // A third zero counts only when it lies at or after `from`. For 00 00 00 01, from 0 gives
      // position 0 and length 4, while from 1 gives position 1 and length 3.
      if (j >= from + 3 && d[j - 3] == 0) {
        *sc = 4;
        return j - 3;
      }
      *sc = 3;
      return j - 2;
    }
    i = j + 1;
  }
  *sc = 0;
  return len;
}

// Reads Exp-Golomb coded fields of an SPS whose emulation prevention bytes are removed.
class BitReader {
 public:
  explicit BitReader(std::vector<uint8_t> d) : d_(std::move(d)) {}
  int Bit() {
    // Reads past the end give 0 and set bad_ for good, so a caller can read several fields and
    // check bad() once.
    if (pos_ >= d_.size() * 8) {
      bad_ = true;
      return 0;
    }
    int b = (d_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return b;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | static_cast<uint32_t>(Bit());
    return v;
  }
  // Counts n leading zeros, then returns 2^n - 1 plus the next n bits: 00101 has two zeros, so 3 +
  // 1 = 4. The limit of 31 zeros keeps the shift within 32 bits.
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0 && !bad_) {
      if (++zeros > 31) {
        bad_ = true;
        return 0;
      }
    }
    return (1u << zeros) - 1 + Bits(zeros);
  }
  bool bad() const { return bad_; }

 private:
  std::vector<uint8_t> d_;
  size_t pos_ = 0;
  bool bad_ = false;
};

std::vector<uint8_t> Unescape(const uint8_t* d, size_t len) {
  std::vector<uint8_t> out;
  out.reserve(len);
  int zeros = 0;
  for (size_t i = 0; i < len; ++i) {
    // A 3 after two zeros is an escape byte and is dropped. The count restarts there, so in 00 00
    // 03 00 00 03 both 3s go.
    if (zeros >= 2 && d[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = d[i] == 0 ? zeros + 1 : 0;
    out.push_back(d[i]);
  }
  return out;
}

bool HighProfile(int profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The returned units point into `data` and are valid only as long as that buffer.
std::vector<Nal> SplitAnnexB(const uint8_t* data, size_t len) {
  std::vector<Nal> out;
  size_t sc = 0;
  size_t at = FindStartCode(data, len, 0, &sc);
  while (at < len) {
    size_t begin = at + sc;
    size_t next_sc = 0;
    size_t next = FindStartCode(data, len, begin, &next_sc);
    size_t end = next;
    while (end > begin && data[end - 1] == 0) --end;
    if (end > begin) out.push_back({data + begin, end - begin});
    at = next;
    sc = next_sc;
  }
  return out;
}

void AnnexBToLengthPrefixed(const uint8_t* data, size_t len, std::string* out) {
  auto put = [out](const uint8_t* d, size_t n) {
    // High byte first: a unit of 300 bytes gets 00 00 01 2C.
    for (int i = 3; i >= 0; --i) out->push_back(static_cast<char>(n >> (8 * i)));
    out->append(reinterpret_cast<const char*>(d), n);
  };
  std::vector<Nal> nals = SplitAnnexB(data, len);
  if (nals.empty()) {
    if (len > 0) put(data, len);
    return;
  }
  for (const Nal& n : nals) put(n.data, n.size);
}

std::vector<uint8_t> BuildAvcC(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps) {
  // Both sizes are stored in 16-bit fields, hence the upper limits.
  if (sps.size() < 4 || sps.size() > 0xFFFF || pps.size() > 0xFFFF) return {};
  // Version 1, then profile, compatibility and level copied from the SPS. 0xFF announces 4-byte
  // lengths, matching AnnexBToLengthPrefixed, and 0xE1 announces one SPS; the upper bits of both
  // are reserved ones.
  std::vector<uint8_t> out = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
  out.push_back(static_cast<uint8_t>(sps.size() >> 8));
  out.push_back(static_cast<uint8_t>(sps.size()));
  out.insert(out.end(), sps.begin(), sps.end());
  out.push_back(pps.empty() ? 0 : 1);
  if (!pps.empty()) {
    out.push_back(static_cast<uint8_t>(pps.size() >> 8));
    out.push_back(static_cast<uint8_t>(pps.size()));
    out.insert(out.end(), pps.begin(), pps.end());
  }
  int profile = sps[1];
  if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
    BitReader br(Unescape(sps.data() + 4, sps.size() - 4));
    br.Ue();  // seq_parameter_set_id
    uint32_t chroma = 1, luma_depth = 0, chroma_depth = 0;
    if (HighProfile(profile)) {
      chroma = br.Ue();
      if (chroma == 3) br.Bit();
      luma_depth = br.Ue();
      chroma_depth = br.Ue();
    }
    if (!br.bad() && chroma <= 3 && luma_depth <= 7 && chroma_depth <= 7) {
      out.push_back(static_cast<uint8_t>(0xFC | chroma));
      out.push_back(static_cast<uint8_t>(0xF8 | luma_depth));
      out.push_back(static_cast<uint8_t>(0xF8 | chroma_depth));
      out.push_back(0);  // no SPS extensions
    }
  }
  return out;
}

bool ParameterSetsFromExtradata(const uint8_t* data, size_t len, std::vector<uint8_t>* sps,
                                std::vector<uint8_t>* pps) {
  sps->clear();
  pps->clear();
  if (data == nullptr || len == 0) return false;
  // Annex B data begins with zeros, so a first byte of 1 tells an avcC record apart.
  if (data[0] == 1 && len >= 7) {  // avcC
    size_t at = 5;
    for (int set = 0; set < 2; ++set) {
      if (at >= len) break;
      // The SPS count shares its byte with three reserved bits; the PPS count fills a whole byte.
      int count = set == 0 ? data[at] & 0x1F : data[at];
      ++at;
      for (int i = 0; i < count; ++i) {
        // A record cut short still succeeds if an SPS was already read.
        if (at + 2 > len) return !sps->empty();
        size_t n = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        if (n > len - at) return !sps->empty();
        std::vector<uint8_t>* dst = set == 0 ? sps : pps;
        if (dst->empty()) dst->assign(data + at, data + at + n);
        at += n;
      }
    }
    return !sps->empty();
  }
  for (const Nal& n : SplitAnnexB(data, len)) {
    if (H264NalType(n) == 7 && sps->empty()) sps->assign(n.data, n.data + n.size);
    if (H264NalType(n) == 8 && pps->empty()) pps->assign(n.data, n.data + n.size);
  }
  // Success depends on the SPS alone; the PPS may be left empty.
  return !sps->empty();
}

int AacRateIndex(int sample_rate) {
  for (int i = 0; i < 13; ++i) {
    if (kAacRates[i] == sample_rate) return i;
  }
  return -1;
}

std::vector<uint8_t> AacConfigFromParams(int sample_rate, int channels) {
  if (sample_rate <= 0) return {};
  int ch = channels < 0 ? 0 : channels > 7 ? 7 : channels;
  int idx = AacRateIndex(sample_rate);
  if (idx >= 0) {
    // Five bits of object type (2, AAC LC), four of index, four of channels, three zeros. 44100 Hz
    // stereo has index 4 and gives 12 10.
    return {static_cast<uint8_t>(2 << 3 | idx >> 1), static_cast<uint8_t>((idx & 1) << 7 | ch << 3)};
  }
  // Escape index 15 and the rate written out in 24 bits.
  uint32_t r = static_cast<uint32_t>(sample_rate) & 0xFFFFFF;
  // The fields take 5 + 4 + 24 + 4 + 3 = 40 bits, written below as five bytes from the top.
  uint64_t bits = 2ull << 35 | 15ull << 31 | static_cast<uint64_t>(r) << 7 | static_cast<uint64_t>(ch) << 3;
  std::vector<uint8_t> out(5);
  for (int i = 0; i < 5; ++i) out[i] = static_cast<uint8_t>(bits >> (32 - 8 * i));
  return out;
}

bool IsAdts(const uint8_t* data, size_t len, size_t* header) {
  // The mask covers the last four sync bits and the layer, which must be 0, and ignores the MPEG
  // version and the CRC bit.
  if (len < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) return false;
  size_t h = (data[1] & 1) ? 7 : 9;
  if (len < h) return false;
  if (header != nullptr) *header = h;
  return true;
}

std::vector<uint8_t> AacConfigFromAdts(const uint8_t* data, size_t len) {
  if (!IsAdts(data, len)) return {};
  // ADTS stores the object type less one in two bits; BuildAdts subtracts the one again.
  int object = ((data[2] >> 6) & 3) + 1;
  int idx = (data[2] >> 2) & 0x0F;
  int ch = (data[2] & 1) << 2 | data[3] >> 6;
  if (idx > 12) return {};
  return {static_cast<uint8_t>(object << 3 | idx >> 1), static_cast<uint8_t>((idx & 1) << 7 | ch << 3)};
}

bool BuildAdts(const std::vector<uint8_t>& config, size_t payload_len, uint8_t out[7]) {
  if (config.size() < 2) return false;
  int object = config[0] >> 3;
  int idx = (config[0] & 7) << 1 | config[1] >> 7;
  int ch = (config[1] >> 3) & 0x0F;
  size_t total = payload_len + 7;
  // The frame length has 13 bits and includes the header, so a payload may have at most 8191 - 7 =
  // 8184 bytes. The escape index 15 has no ADTS form and fails the idx test.
  if (object < 1 || object > 4 || idx > 12 || ch > 7 || total > 0x1FFF) return false;
  out[0] = 0xFF;
  out[1] = 0xF1;
  out[2] = static_cast<uint8_t>((object - 1) << 6 | idx << 2 | ch >> 2);
  out[3] = static_cast<uint8_t>((ch & 3) << 6 | total >> 11);
  out[4] = static_cast<uint8_t>(total >> 3);
  // A payload of 300 gives total 307: byte 4 is 0x26 and byte 5 is 0x7F. The low five ones here
  // and the upper six of byte 6 form the buffer fullness 0x7FF, which means variable bit rate.
  out[5] = static_cast<uint8_t>((total & 7) << 5 | 0x1F);
  out[6] = 0xFC;
  return true;
}

}  // namespace recfile::codec
