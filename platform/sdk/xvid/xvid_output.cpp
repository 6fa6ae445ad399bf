#include "platform/sdk/xvid/xvid_output.h"

#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

struct ScalerFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// One scaler per thread, kept while the picture size and colour space stay.
thread_local std::unique_ptr<SwsContext, ScalerFree> t_scaler;

AVPixelFormat Target(int csp, int* bytesPerPixel) {
  *bytesPerPixel = 0;
  switch (csp) {
    case XVID_CSP_YUY2: *bytesPerPixel = 2; return AV_PIX_FMT_YUYV422;
    case XVID_CSP_UYVY: *bytesPerPixel = 2; return AV_PIX_FMT_UYVY422;
    case XVID_CSP_BGR: *bytesPerPixel = 3; return AV_PIX_FMT_BGR24;
    case XVID_CSP_RGB: *bytesPerPixel = 3; return AV_PIX_FMT_RGB24;
    case XVID_CSP_BGRA: *bytesPerPixel = 4; return AV_PIX_FMT_BGRA;
    case XVID_CSP_RGBA: *bytesPerPixel = 4; return AV_PIX_FMT_RGBA;
    case XVID_CSP_ARGB: *bytesPerPixel = 4; return AV_PIX_FMT_ARGB;
    case XVID_CSP_ABGR: *bytesPerPixel = 4; return AV_PIX_FMT_ABGR;
    case XVID_CSP_RGB565: *bytesPerPixel = 2; return AV_PIX_FMT_RGB565LE;
    case XVID_CSP_RGB555: *bytesPerPixel = 2; return AV_PIX_FMT_RGB555LE;
    case XVID_CSP_I420:
    case XVID_CSP_YV12: *bytesPerPixel = 1; return AV_PIX_FMT_YUV420P;
    default: return AV_PIX_FMT_NONE;
  }
}

}  // namespace

extern "C" int xvid_image_output(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride,
                                 int width, int height, uint8_t* dst, int dstStride, int csp, int interlacing) {
  const bool flip = (csp & XVID_CSP_VFLIP) != 0;
  const int space = csp & ~XVID_CSP_VFLIP;
  int bpp = 0;
  const AVPixelFormat format = Target(space, &bpp);
  if (format == AV_PIX_FMT_NONE || interlacing != 0) return XVID_ERR_FORMAT;
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  if (!y || !u || !v || !dst || width <= 0 || height <= 0 || width > 8192 || height > 8192 || yStride < width ||
      uvStride < cw || dstStride < width * bpp) {
    return XVID_ERR_FAIL;
  }
  const uint8_t* src[4] = {y, u, v, nullptr};
  const int srcStride[4] = {yStride, uvStride, uvStride, 0};
  uint8_t* out[4] = {};
  int outStride[4] = {};
  if (bpp == 1) {
    // Planar: Y, then the two chroma planes at half the stride.
    const int half = dstStride / 2;
    if (half < cw) return XVID_ERR_FAIL;
    uint8_t* first = dst + static_cast<size_t>(dstStride) * height;
    uint8_t* second = first + static_cast<size_t>(half) * ch;
    out[0] = dst, out[1] = space == XVID_CSP_I420 ? first : second, out[2] = space == XVID_CSP_I420 ? second : first;
    outStride[0] = dstStride, outStride[1] = outStride[2] = half;
    if (flip) {
      for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? height : ch;
        out[p] += static_cast<size_t>(outStride[p]) * (rows - 1);
        outStride[p] = -outStride[p];
      }
    }
  } else {
    out[0] = flip ? dst + static_cast<size_t>(dstStride) * (height - 1) : dst;
    outStride[0] = flip ? -dstStride : dstStride;
  }
  t_scaler.reset(sws_getCachedContext(t_scaler.release(), width, height, AV_PIX_FMT_YUV420P, width, height, format,
                                      SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                      nullptr));
  if (!t_scaler) return XVID_ERR_FAIL;
  return sws_scale(t_scaler.get(), src, srcStride, 0, height, out, outStride) == height ? 0 : XVID_ERR_FAIL;
}
