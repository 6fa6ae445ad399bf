// Camera sound into the audio codec library: the first byte picks the codec; the rest is
// asked for its format and decoded in pieces whose lengths follow from the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sdk/acodec/acodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kCodecs[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const int codec = kCodecs[data[0] % 11];
  int rate, bits, channels, bitRate;
  ACodec_GetAudioInfo(codec, data + 1, static_cast<int>(size - 1), &rate, &bits, &channels, &bitRate);
  ACODEC_HANDLE d = ACodec_CreateDecoder(codec);
  if (!d) return 0;
  std::vector<uint8_t> out(1 << 16);
  size_t at = 1;
  while (at < size) {
    const size_t piece = 1 + data[at] * 4u;
    const size_t n = piece < size - at ? piece : size - at;
    const int got = ACodec_Decode(d, data + at, static_cast<int>(n), out.data(), static_cast<int>(out.size()));
    if (got > static_cast<int>(out.size())) __builtin_trap();
    at += n;
  }
  ACodec_Destroy(d);
  return 0;
}
