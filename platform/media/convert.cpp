#include "platform/media/convert.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

// The full-range ("J") formats of JPEG pictures as the plain format and a full-range flag:
// swscale takes the range as a setting and warns on every context made for the old names.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* full_range) {
  *full_range = true;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: *full_range = false; return f;
  }
}

}  // namespace

Scaler::~Scaler() { sws_freeContext(ctx_); }

bool Scaler::Convert(const AVFrame* src, int format, int w, int h, uint8_t* const dst[4], const int dstStride[4]) {
  if (!src || src->width <= 0 || src->height <= 0 || w <= 0 || h <= 0) return false;
  if (!ctx_ || srcW_ != src->width || srcH_ != src->height || srcFmt_ != src->format || dstW_ != w || dstH_ != h ||
      dstFmt_ != format) {
    sws_freeContext(ctx_);
    // Bilinear: the same look as a texture drawn at another size, at a fraction of bicubic's cost.
    int flags = (w == src->width && h == src->height) ? SWS_POINT : SWS_BILINEAR;
    bool src_full = false, dst_full = false;
    const AVPixelFormat from = PlainFormat(static_cast<AVPixelFormat>(src->format), &src_full);
    const AVPixelFormat to = PlainFormat(static_cast<AVPixelFormat>(format), &dst_full);
    ctx_ = sws_getContext(src->width, src->height, from, w, h, to, flags, nullptr, nullptr, nullptr);
    srcW_ = src->width, srcH_ = src->height, srcFmt_ = src->format, dstW_ = w, dstH_ = h, dstFmt_ = format;
    if (!ctx_) return false;
    if (src_full || dst_full) {
      int* inv_table = nullptr;
      int* table = nullptr;
      int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
      if (sws_getColorspaceDetails(ctx_, &inv_table, &src_range, &table, &dst_range, &brightness, &contrast,
                                   &saturation) >= 0) {
        sws_setColorspaceDetails(ctx_, inv_table, src_full ? 1 : src_range, table, dst_full ? 1 : dst_range,
                                 brightness, contrast, saturation);
      }
    }
  }
  return sws_scale(ctx_, src->data, src->linesize, 0, src->height, dst, dstStride) == h;
}

}  // namespace media
