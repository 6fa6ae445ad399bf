// Frames from the network into each decoder: the first byte picks the codec, the next two
// the stream's size; the rest is frames, each behind a 16-bit length, the first a key frame.
// Every plane of every picture is read to its end.
#include <cstddef>
#include <cstdint>

#include "camera/base/avm_types.h"
#include "camera/playback/decoders/video_decoder.h"
#include "camera/playback/library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const int kCodecs[] = {AVM_CODEC_H264, AVM_CODEC_H265, AVM_CODEC_MJPEG, AVM_CODEC_MPEG4};
  const int codec = kCodecs[data[0] % 4];
  const int width = 16 + (data[1] % 64) * 8, height = 16 + (data[2] % 64) * 8;
  auto decoder = vidrosa::MakeVideoDecoder(codec, width, height);
  if (!decoder) return 0;
  size_t at = 3;
  bool first = true;
  volatile unsigned sum = 0;
  while (at + 2 <= size) {
    size_t len = data[at] | (data[at + 1] << 8);
    at += 2;
    if (len > size - at) len = size - at;
    vidrosa::KqPicture p;
    p.data = data + at;
    p.size = static_cast<int>(len);
    p.key = first || (len > 0 && (data[at] & 1));
    first = false;
    at += len;
    if (decoder->Decode(&p) != vidrosa::kDecodeOk) continue;
    for (int r = 0; r < p.height; ++r) sum = sum + p.y[static_cast<size_t>(r) * p.yStride + p.width - 1];
    for (int r = 0; r < p.height / 2; ++r) {
      sum = sum + p.u[static_cast<size_t>(r) * p.uvStride + p.width / 2 - 1];
      sum = sum + p.v[static_cast<size_t>(r) * p.uvStride + p.width / 2 - 1];
    }
  }
  return 0;
}
