// Codec helpers of the muxers: H.264/H.265 Annex B access units and their NAL units, the
// AVC decoder configuration record (avcC) and length-prefixed NAL units, AAC's
// AudioSpecificConfig and ADTS headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recfile::codec {

struct Nal {
  const uint8_t* data;
  size_t size;
};

// The NAL units between 3- or 4-byte start codes (bytes before the first start code are
// not a NAL unit); trailing zero bytes of a unit are dropped.
std::vector<Nal> SplitAnnexB(const uint8_t* data, size_t len);
inline int H264NalType(const Nal& n) { return n.size > 0 ? n.data[0] & 0x1F : -1; }
inline int H265NalType(const Nal& n) { return n.size > 0 ? (n.data[0] >> 1) & 0x3F : -1; }

// Appends every NAL unit with a 4-byte big-endian length in front (AVCC). Data without a
// start code is taken as one NAL unit.
void AnnexBToLengthPrefixed(const uint8_t* data, size_t len, std::string* out);

// avcC from one SPS and one PPS; empty when the SPS is shorter than 4 bytes. High
// profiles get the chroma and bit-depth fields read from the SPS.
std::vector<uint8_t> BuildAvcC(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps);
// The first SPS and PPS of extra data that is an avcC record or Annex B; false when it
// holds neither.
bool ParameterSetsFromExtradata(const uint8_t* data, size_t len, std::vector<uint8_t>* sps,
                                std::vector<uint8_t>* pps);

// AAC sampling frequency index (ISO 14496-3), -1 when the rate has none.
int AacRateIndex(int sample_rate);
// AudioSpecificConfig for AAC LC; empty without a rate. Rates outside the table use the
// explicit 24-bit frequency form.
std::vector<uint8_t> AacConfigFromParams(int sample_rate, int channels);
// True when the data begins with an ADTS header; its size (7, or 9 with a CRC) in *header.
bool IsAdts(const uint8_t* data, size_t len, size_t* header = nullptr);
// The AudioSpecificConfig an ADTS header describes; empty when it is none.
std::vector<uint8_t> AacConfigFromAdts(const uint8_t* data, size_t len);
// The 7-byte ADTS header (no CRC) for a raw AAC frame of payload_len bytes under the
// configuration; false when the configuration cannot be expressed in ADTS.
bool BuildAdts(const std::vector<uint8_t>& config, size_t payload_len, uint8_t out[7]);

}  // namespace recfile::codec
