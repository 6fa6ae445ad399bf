#include "platform/media/convert.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace media {

Scaler::~Scaler() { sws_freeContext(ctx_); }

bool Scaler::Convert(const AVFrame* src, int format, int w, int h, uint8_t* const dst[4], const int dstStride[4]) {
  if (!src || src->width <= 0 || src->height <= 0 || w <= 0 || h <= 0) return false;
  if (!ctx_ || srcW_ != src->width || srcH_ != src->height || srcFmt_ != src->format || dstW_ != w || dstH_ != h ||
      dstFmt_ != format) {
    sws_freeContext(ctx_);
    // Bilinear: the same look as a texture drawn at another size, at a fraction of bicubic's cost.
    int flags = (w == src->width && h == src->height) ? SWS_POINT : SWS_BILINEAR;
    ctx_ = sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), w, h,
                          static_cast<AVPixelFormat>(format), flags, nullptr, nullptr, nullptr);
    srcW_ = src->width, srcH_ = src->height, srcFmt_ = src->format, dstW_ = w, dstH_ = h, dstFmt_ = format;
    if (!ctx_) return false;
  }
  return sws_scale(ctx_, src->data, src->linesize, 0, src->height, dst, dstStride) == h;
}

}  // namespace media
