// Units from a camera reach the decoder libraries as they come: the first byte picks the
// library (odd: H.265, even: MJPEG), the rest is the unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sdk/h265dec/IHW265D.h"
#include "platform/sdk/mjpegdec/HiMJPEGDec.h"

namespace {

void* Alloc(uint32_t, uint32_t size) { return std::malloc(size); }
void Free(uint32_t, void* p) { std::free(p); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IH265DEC_HANDLE h265 = [] {
    IHW265D_INIT_PARAM p{0, 1920, 1080, 4, 0, 0, 0, Alloc, Free, nullptr};
    IH265DEC_HANDLE h = nullptr;
    IHW265D_Create(&h, &p);
    return h;
  }();
  static HI_MJPEG_HANDLE mjpeg = [] {
    HI_MJPEG_CREATE_PARAM p{0, 0, 4096, 4096, {0, 0, 0}};
    return HiMJPEGDecCreate(&p);
  }();
  if (size < 2 || size > (1u << 20)) return 0;
  if (data[0] & 1) {
    IHW265D_INARGS in{data + 1, static_cast<uint32_t>(size - 1), 0, 0, 0};
    IHW265D_OUTARGS out{};
    if (IHW265D_DecodeAU(h265, &in, &out) == IHW265D_OK && out.width * out.height > 0) {
      volatile uint8_t sink = out.y[0] ^ out.u[0] ^ out.v[(out.height / 2 - 1) * out.uvStride + out.width / 2 - 1];
      (void)sink;
    }
  } else {
    HI_MJPEG_PICTURE pic{};
    if (HiMJPEGDecFrame(mjpeg, data + 1, static_cast<uint32_t>(size - 1), 0, 0, &pic, 0) == HI_MJPEG_OK) {
      volatile uint8_t sink = pic.y[(pic.height - 1) * pic.yStride + pic.width - 1] ^ pic.u[0];
      (void)sink;
    }
  }
  return 0;
}
