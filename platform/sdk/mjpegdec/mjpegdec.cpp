/*
 * Hands out JPEG decoders behind opaque handles. Creation enters each new decoder in a
 * mutex-guarded set, and the frame and destroy calls look a handle up there before they touch the
 * memory it points to. A frame call pushes one picture into the media decoder, pulls the result
 * straight out and lends the plane pointers to the caller without copying them.
 */
#include <memory>
#include <mutex>
#include <set>

#include "platform/media/decoder.h"
#include "platform/sdk/mjpegdec/HiMJPEGDec.h"

namespace {

struct Decoder {
  uint32_t maxWidth = 0, maxHeight = 0;
  std::unique_ptr<media::VideoDecoder> video;
};

// Handles given out and not destroyed: anything else is refused, never followed.
std::mutex g_mu;
std::set<Decoder*>& Live() {
  // Allocated on first use and never freed, so no destructor tears the set down at process exit.
  static auto* s = new std::set<Decoder*>;
  return *s;
}

}  // namespace

HIMJPEG_API HI_MJPEG_HANDLE HiMJPEGDecCreate(const HI_MJPEG_CREATE_PARAM* param) {
  if (!param || param->maxWidth == 0 || param->maxHeight == 0) return nullptr;
  auto d = std::make_unique<Decoder>();
  d->maxWidth = param->maxWidth;
  d->maxHeight = param->maxHeight;
  d->video = media::VideoDecoder::Create(media::VideoCodec::kMjpeg);
  if (!d->video) return nullptr;
  std::lock_guard<std::mutex> lock(g_mu);
  Live().insert(d.get());
  return d.release();
}

HIMJPEG_API int32_t HiMJPEGDecFrame(HI_MJPEG_HANDLE handle, const uint8_t* data, uint32_t size, uint64_t,
                                    uint32_t, HI_MJPEG_PICTURE* out, uint32_t) {
  auto* d = static_cast<Decoder*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!Live().count(d)) return HI_MJPEG_ERR_ARGUMENT;
  }
  if (!data || size == 0 || !out) return HI_MJPEG_ERR_ARGUMENT;
  media::Yuv420 pic;
  if (!d->video->Send(data, size) || !d->video->Receive(&pic)) {
    d->video->Flush();
    return HI_MJPEG_ERR_DECODE;
  }
  // The size is known only after decoding, so an oversized picture is refused here, with *out left
  // untouched.
  if (static_cast<uint32_t>(pic.width) > d->maxWidth || static_cast<uint32_t>(pic.height) > d->maxHeight)
    return HI_MJPEG_ERR_TOO_LARGE;
  out->y = const_cast<uint8_t*>(pic.y);
  out->u = const_cast<uint8_t*>(pic.u);
  out->v = const_cast<uint8_t*>(pic.v);
  out->width = static_cast<uint32_t>(pic.width);
  out->height = static_cast<uint32_t>(pic.height);
  out->yStride = static_cast<uint32_t>(pic.yStride);
  out->uvStride = static_cast<uint32_t>(pic.uvStride);
  out->format = HI_MJPEG_YUV420;
  return HI_MJPEG_OK;
}

HIMJPEG_API int32_t HiMJPEGDecDestroy(HI_MJPEG_HANDLE handle) {
  auto* d = static_cast<Decoder*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // erase tests and retires the handle in one step under the lock, so a repeated destroy is
    // refused before delete.
    if (!Live().erase(d)) return HI_MJPEG_ERR_ARGUMENT;
  }
  delete d;
  return HI_MJPEG_OK;
}
