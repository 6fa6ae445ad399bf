/*
 * Puts a C interface with opaque handles over the media pipeline's video decoder. A handle is a
 * Decoder pointer that Create enters in a locked set, DecodeAU looks up there, and Delete takes
 * out before freeing. Each DecodeAU sends one unit, asks for one picture and copies it into a
 * buffer the handle keeps and reuses.
 */
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "platform/media/decoder.h"
#include "platform/sdk/h265dec/IHW265D.h"

namespace {

// param is a copy, so the callbacks stay usable after Create returns. planesSize is the buffer's
// capacity, which may exceed the present picture's need.
struct Decoder {
  IHW265D_INIT_PARAM param;
  std::unique_ptr<media::VideoDecoder> video;
  uint8_t* planes = nullptr;  // Y, U and V of the picture handed out, from the caller's heap
  uint32_t planesSize = 0;
  int32_t pictures = 0;
};

// Handles the library gave out and has not deleted: anything else is refused, never followed.
std::mutex g_mu;
// The set is never destroyed, so it outlasts static destruction at exit. Callers hold g_mu.
std::set<Decoder*>& Live() {
  static auto* s = new std::set<Decoder*>;
  return *s;
}

// Compares the pointer without following it, so null or a stray value is simply not found.
bool Known(Decoder* d) {
  std::lock_guard<std::mutex> lock(g_mu);
  return Live().count(d) != 0;
}

void Log(const Decoder& d, int32_t level, const char* message) {
  if (d.param.logFxn) d.param.logFxn(d.param.channel, level, message);
}

}  // namespace

IHW265D_API int32_t IHW265D_Create(IH265DEC_HANDLE* handle, const IHW265D_INIT_PARAM* param) {
  if (!handle || !param || !param->mallocFxn || !param->freeFxn) return IHW265D_INVALID_ARGUMENT;
  *handle = nullptr;
  auto d = std::make_unique<Decoder>();
  d->param = *param;
  media::VideoDecoder::Options o;
  o.threads = param->threads > 0 ? static_cast<int>(param->threads) : 1;
  d->video = media::VideoDecoder::Create(media::VideoCodec::kH265, o);
  if (!d->video) return IHW265D_INIT_FAIL;
  std::lock_guard<std::mutex> lock(g_mu);
  // Entered while the unique_ptr still owns the decoder, so a throwing insert leaks nothing.
  Live().insert(d.get());
  *handle = d.release();
  return IHW265D_OK;
}

IHW265D_API int32_t IHW265D_DecodeAU(IH265DEC_HANDLE handle, const IHW265D_INARGS* in, IHW265D_OUTARGS* out) {
  auto* d = static_cast<Decoder*>(handle);
  if (!in || !out || !in->stream || in->length == 0 || !Known(d)) return IHW265D_INVALID_ARGUMENT;
  out->bytesUsed = 0;
  // The timestamp travels as the picture's pts and is cast back below.
  if (!d->video->Send(in->stream, in->length, static_cast<int64_t>(in->timestamp))) {
    Log(*d, 1, "damaged or foreign access unit");
    return IHW265D_DECODE_ERROR;
  }
  out->bytesUsed = in->length;
  media::Yuv420 pic;
  if (!d->video->Receive(&pic)) return IHW265D_NEED_MORE_BITS;
  // The picture is copied into the library's planes, tightly packed, so it outlives the
  // decoder's next unit.
  const uint32_t w = static_cast<uint32_t>(pic.width), h = static_cast<uint32_t>(pic.height);
  // Chroma sizes round up for odd pictures: 1919x1079 gives 960x540, so need is 2070601 + 2 *
  // 518400 = 3107401 bytes.
  const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const uint32_t need = w * h + 2 * cw * ch;
  // The buffer only grows. The old block is freed first because its picture is no longer valid; if
  // allocation fails, null and size 0 make the next picture try again.
  if (need > d->planesSize) {
    if (d->planes) d->param.freeFxn(d->param.channel, d->planes);
    d->planes = static_cast<uint8_t*>(d->param.mallocFxn(d->param.channel, need));
    d->planesSize = d->planes ? need : 0;
    if (!d->planes) return IHW265D_MALLOC_FAIL;
  }
  uint8_t* y = d->planes;
  uint8_t* u = y + w * h;
  uint8_t* v = u + cw * ch;
  // Source rows may be padded to their stride, so they are copied one by one.
  for (uint32_t r = 0; r < h; ++r) std::memcpy(y + r * w, pic.y + static_cast<size_t>(r) * pic.yStride, w);
  for (uint32_t r = 0; r < ch; ++r) {
    std::memcpy(u + r * cw, pic.u + static_cast<size_t>(r) * pic.uvStride, cw);
    std::memcpy(v + r * cw, pic.v + static_cast<size_t>(r) * pic.uvStride, cw);
  }
  out->pictureNumber = d->pictures++;
  out->width = w;
  out->height = h;
  out->yStride = w;
  out->uvStride = cw;
  out->y = y;
  out->u = u;
  out->v = v;
  out->timestamp = static_cast<uint64_t>(pic.pts);
  return IHW265D_OK;
}

IHW265D_API int32_t IHW265D_Delete(IH265DEC_HANDLE handle) {
  auto* d = static_cast<Decoder*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // Erasing and testing under one lock lets only one of two deletes of a handle go on.
    if (!Live().erase(d)) return IHW265D_INVALID_ARGUMENT;
  }
  // Must precede the delete, as param holds the free function.
  if (d->planes) d->param.freeFxn(d->param.channel, d->planes);
  delete d;
  return IHW265D_OK;
}
