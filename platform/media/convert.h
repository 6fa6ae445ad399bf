// Picture conversions of the pipeline over libswscale (internal): decoded pictures to the
// window's BGRX at its size, to 8-bit 4:2:0, and to RGB for picture files.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

namespace media {

// Keeps one scaler for as long as the source and target stay the same.
class Scaler {
 public:
  Scaler() = default;
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;

  // Converts src to `format` at w x h into dst (planes and strides). False on failure.
  bool Convert(const AVFrame* src, int format, int w, int h, uint8_t* const dst[4], const int dstStride[4]);

 private:
  SwsContext* ctx_ = nullptr;
  int srcW_ = 0, srcH_ = 0, srcFmt_ = -1, dstW_ = 0, dstH_ = 0, dstFmt_ = -1;
};

}  // namespace media
