// H.265 through the H.265 decoder library (IHW265D_*). A picture of a new size gets a fresh
// library decoder at that size, which waits for the next key frame.
#include <cstdlib>
#include <memory>

#include "camera/base/avm_types.h"
#include "camera/playback/decoders/decoders.h"
#include "camera/playback/decoders/snapshot.h"
#include "platform/sdk/h265dec/IHW265D.h"

namespace vidrosa {

namespace {

void* Allocate(uint32_t, uint32_t size) { return std::malloc(size); }
void Free(uint32_t, void* block) { std::free(block); }
void Quiet(uint32_t, int32_t, const char*) {}

class CKqH265Decoder : public SnapshotDecoder {
 public:
  CKqH265Decoder() : SnapshotDecoder(SnapshotClass::kH265) {}
  ~CKqH265Decoder() override { Close(); }

  int Open(int width, int height) override {
    width_ = width;
    height_ = height;
    started_ = false;
    handle_ = Make();
    hasDecoder_ = handle_ != nullptr;
    return handle_ ? 0 : -1;
  }

  int Reset() override {
    IH265DEC_HANDLE fresh = Make();
    if (!fresh) return -1;
    Retire(handle_);
    handle_ = fresh;
    started_ = false;
    return 0;
  }

  void Size(int* width, int* height) const override {
    if (width) *width = width_;
    if (height) *height = height_;
  }

  void Close() override {
    Retire(nullptr);
    if (handle_) IHW265D_Delete(handle_);
    handle_ = nullptr;
    hasDecoder_ = false;
    DropSnapshot();
  }

  int Decode(KqPicture* p) override {
    if (!p) return kDecodeFailed;
    Retire(nullptr);
    if (!handle_) return kDecodeFailed;
    if (!started_ && !p->key) return kDecodeFailed;
    if (p->size <= 0 || !p->data) return kDecodeFailed;
    started_ = true;
    IHW265D_INARGS in{p->data, static_cast<uint32_t>(p->size), 0, 0, 0};
    IHW265D_OUTARGS out{};
    out.pictureNumber = -1;
    if (IHW265D_DecodeAU(handle_, &in, &out) != IHW265D_OK) return kDecodeFailed;
    p->width = static_cast<int>(out.width);
    p->height = static_cast<int>(out.height);
    p->yStride = static_cast<int>(out.yStride);
    p->uvStride = static_cast<int>(out.uvStride);
    p->y = out.y;
    p->u = out.u;
    p->v = out.v;
    ServeSnapshot(*p);
    if (p->width != width_ || p->height != height_) {
      width_ = p->width;
      height_ = p->height;
      Reset();
    }
    return kDecodeOk;
  }

  int CodecId() const override { return AVM_CODEC_H265; }

 private:
  IH265DEC_HANDLE Make() const {
    IHW265D_INIT_PARAM param{0, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), 4, 0, 0, 0,
                             Allocate, Free, Quiet};
    IH265DEC_HANDLE h = nullptr;
    if (IHW265D_Create(&h, &param) != IHW265D_OK) return nullptr;
    return h;
  }

  // A decoder replaced after a size change still owns the planes just handed out: it goes
  // at the next call, so the picture stays valid until then.
  void Retire(IH265DEC_HANDLE old) {
    if (retired_) IHW265D_Delete(retired_);
    retired_ = old;
  }

  IH265DEC_HANDLE handle_ = nullptr;
  IH265DEC_HANDLE retired_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<CKqVideoDecoder> NewH265Decoder() { return std::make_unique<CKqH265Decoder>(); }

}  // namespace vidrosa
