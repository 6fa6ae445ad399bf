// MJPEG through the MJPEG decoder library (HiMJPEGDec*): every picture is a key frame.
#include <memory>

#include "camera/base/avm_types.h"
#include "camera/playback/decoders/decoders.h"
#include "camera/playback/decoders/snapshot.h"
#include "platform/sdk/mjpegdec/HiMJPEGDec.h"

namespace vidrosa {

namespace {

// Passed twice to the library in Make, whatever size the stream was opened with; the size given to
// Open is only stored for Size to report.
constexpr uint32_t kLargestSide = 4096;

class CKqMjpegDecoder : public SnapshotDecoder {
 public:
  CKqMjpegDecoder() : SnapshotDecoder(SnapshotClass::kMjpeg) {}
  ~CKqMjpegDecoder() override { Close(); }

  int Open(int width, int height) override {
    width_ = width;
    height_ = height;
    started_ = false;
    handle_ = Make();
    hasDecoder_ = handle_ != nullptr;
    return handle_ ? 0 : -1;
  }

  // The new library decoder is made before the old one is destroyed, so a failed reset returns -1
  // with the old handle and started_ unchanged. After a successful one the next frame must be a
  // key frame again.
  int Reset() override {
    HI_MJPEG_HANDLE fresh = Make();
    if (!fresh) return -1;
    HiMJPEGDecDestroy(handle_);
    handle_ = fresh;
    started_ = false;
    return 0;
  }

  void Size(int* width, int* height) const override {
    if (width) *width = width_;
    if (height) *height = height_;
  }

  void Close() override {
    if (handle_) HiMJPEGDecDestroy(handle_);
    handle_ = nullptr;
    hasDecoder_ = false;
    DropSnapshot();
  }

  int Decode(KqPicture* p) override {
    if (!p || !handle_) return kDecodeFailed;
    if (!started_ && !p->key) return kDecodeFailed;
    if (p->size <= 0 || !p->data) return kDecodeFailed;
    // Set before the library is called, so a key frame that then fails to decode still lets later
    // frames without the key flag through.
    started_ = true;
    HI_MJPEG_PICTURE out{};
    if (HiMJPEGDecFrame(handle_, p->data, static_cast<uint32_t>(p->size), 0, 0, &out, 0) != HI_MJPEG_OK ||
        out.format > HI_MJPEG_YUV411) {
      return kDecodeFailed;
    }
    // Only pointers are handed over, no pixels are copied. Each failure above returns before this
    // point and leaves the caller's plane and size fields as they were.
    p->y = out.y;
    p->u = out.u;
    p->v = out.v;
    p->width = static_cast<int>(out.width);
    p->height = static_cast<int>(out.height);
    p->yStride = static_cast<int>(out.yStride);
    p->uvStride = static_cast<int>(out.uvStride);
    ServeSnapshot(*p);
    return kDecodeOk;
  }

  int CodecId() const override { return AVM_CODEC_MJPEG; }

 private:
  static HI_MJPEG_HANDLE Make() {
    HI_MJPEG_CREATE_PARAM param{0, 0, kLargestSide, kLargestSide, {0, 0, 0}};
    return HiMJPEGDecCreate(&param);
  }

  HI_MJPEG_HANDLE handle_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<CKqVideoDecoder> NewMjpegDecoder() { return std::make_unique<CKqMjpegDecoder>(); }

}  // namespace vidrosa
