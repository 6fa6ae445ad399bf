/*
 * Scans a byte buffer for the first plausible MPEG layer III or ADTS frame header and turns its
 * bit fields into a sample rate, channel count, bit rate, offset and frame length. Both finders
 * try every byte offset and reject reserved or unusable field values, since a sync pattern alone
 * can also occur inside audio data. They keep no state, and write the result only when they return
 * true.
 */
#include "platform/sdk/acodec/frame_headers.h"

namespace acodec {

namespace {

// Sample rates by version (MPEG-1, MPEG-2, MPEG-2.5) and index.
constexpr int kMp3Rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
// Layer III bit rates in kbit/s by version family (MPEG-1; MPEG-2 and 2.5) and index 1..14.
constexpr int kMp3BitRates[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};

}  // namespace

bool FindMp3Header(const uint8_t* data, size_t size, HeaderFormat* out) {
  if (!data) return false;
  for (size_t i = 0; i + 4 <= size; ++i) {
    // The four bytes are joined big-endian, so the shifts below count from the header's last bit.
    const uint32_t h = (static_cast<uint32_t>(data[i]) << 24) | (data[i + 1] << 16) | (data[i + 2] << 8) | data[i + 3];
    if ((h >> 21) != 0x7FF) continue;
    const int versionBits = (h >> 19) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (h >> 17) & 3;    // 1 layer III
    const int bitIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    if (versionBits == 1 || layerBits != 1 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3) continue;
    const int version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    const int padding = (h >> 9) & 1;
    out->rate = kMp3Rates[version][rateIndex];
    out->channels = ((h >> 6) & 3) == 3 ? 1 : 2;
    out->bitRate = kMp3BitRates[version == 0 ? 0 : 1][bitIndex] * 1000;
    out->offset = i;
    // A frame's samples divided by 8 give the factor: 1152 / 8 = 144 for MPEG-1, 576 / 8 = 72
    // otherwise. At 128000 bit/s and 44100 Hz that is 417 bytes, plus one if padded.
    out->frameBytes = static_cast<size_t>((version == 0 ? 144 : 72) * out->bitRate / out->rate + padding);
    return true;
  }
  return false;
}

bool FindAdtsHeader(const uint8_t* data, size_t size, HeaderFormat* out) {
  if (!data) return false;
  for (size_t i = 0; i + 7 <= size; ++i) {
    const uint8_t* p = data + i;
    // The mask leaves out the MPEG version bit and the checksum bit, so either value of both is
    // accepted.
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) continue;  // sync, layer 00
    const int rateIndex = (p[2] >> 2) & 15;
    const int config = ((p[2] & 1) << 2) | (p[3] >> 6);
    const size_t length = (static_cast<size_t>(p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
    // A set low bit means no checksum follows; otherwise two more bytes belong to the header.
    const size_t header = (p[1] & 1) ? 7 : 9;
    if (rateIndex >= 13 || config == 0 || length <= header) continue;
    out->rate = kAdtsRates[rateIndex];
    // Configurations 1 to 6 equal their channel count, while 7 stands for eight channels.
    out->channels = config == 7 ? 8 : config;
    // One frame holds 1024 samples.
    out->bitRate = static_cast<int>(length * 8 * static_cast<size_t>(out->rate) / 1024);
    out->offset = i;
    out->frameBytes = length;
    return true;
  }
  return false;
}

}  // namespace acodec
