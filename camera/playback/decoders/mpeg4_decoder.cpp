// MPEG-4 part 2 through Xvid. The stream's size, rounded up to whole macroblocks, must be the
// size its video object layer header announces (also rounded: a 1080-line stream codes 1088
// lines); a header of another size decodes nothing. Xvid is made without a size, so that it
// reports every header with the size the stream gives (made with a size, it silently keeps
// that one when a header differs), and the decoder checks the size itself. Debian's Xvid
// hands out no pointers to its own planes (XVID_CSP_INTERNAL), so it writes each picture
// into planes of the decoder's.
#include <xvid.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/base/avm_types.h"
#include "camera/playback/decoders/decoders.h"
#include "camera/playback/library.h"

namespace vidrosa {

namespace {

constexpr int kXvidVersion = XVID_MAKE_VERSION(1, 2, 2);
// Xvid reads its input a word at a time and may look a few bytes past the end.
constexpr size_t kInputPadding = 64;

int RoundUp16(int v) { return (v + 15) & ~15; }

class CKqMpeg4Decoder : public CKqVideoDecoder {
 public:
  ~CKqMpeg4Decoder() override { Close(); }

  int Open(int width, int height) override {
    InitXvid();
    width_ = RoundUp16(width);
    height_ = RoundUp16(height);
    if (width_ <= 0 || height_ <= 0 || width_ > 8192 || height_ > 8192) return -1;
    planes_.assign(static_cast<size_t>(width_) * height_ * 3 / 2, 0);
    handle_ = Make();
    headerSeen_ = false;
    wrongSize_ = false;
    picture_ = KqPicture();
    return handle_ ? 0 : -1;
  }

  int Reset() override {
    void* fresh = Make();
    if (!fresh) return -1;
    xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
    handle_ = fresh;
    headerSeen_ = false;
    wrongSize_ = false;
    picture_ = KqPicture();
    return 0;
  }

  void Size(int* width, int* height) const override {
    if (width) *width = width_;
    if (height) *height = height_;
  }

  void Close() override {
    headerSeen_ = false;
    picture_ = KqPicture();
    if (handle_) xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
    handle_ = nullptr;
  }

  int CurrentPicture(KqPicture* p) override {
    if (!p || !handle_ || !headerSeen_ || !picture_.y) return 0;
    Fill(p);
    return 1;
  }

  int Decode(KqPicture* p) override {
    if (!p || !handle_) return kDecodeFailed;
    if (!headerSeen_ && !p->key) return kDecodeFailed;
    if (p->size <= 0 || !p->data) return kDecodeFailed;
    std::lock_guard<std::mutex> busy(busy_);
    input_.assign(p->data, p->data + p->size);
    input_.resize(input_.size() + kInputPadding, 0);
    const int used = DecodeOnce(input_.data(), p->size);
    if (used < 0 || !headerSeen_ || wrongSize_) return kDecodeFailed;
    if (stats_.type == XVID_TYPE_VOL && used < p->size) {
      // A header, and the picture behind it.
      if (DecodeOnce(input_.data() + used, p->size - used) < 0) return kDecodeFailed;
    }
    if (stats_.type <= 0) return kDecodeNoPicture;
    picture_.y = static_cast<uint8_t*>(frame_.output.plane[0]);
    picture_.u = static_cast<uint8_t*>(frame_.output.plane[1]);
    picture_.v = static_cast<uint8_t*>(frame_.output.plane[2]);
    picture_.yStride = frame_.output.stride[0];
    picture_.uvStride = frame_.output.stride[0] / 2;
    if (!picture_.y || !picture_.u || !picture_.v) {
      picture_ = KqPicture();
      return kDecodeFailed;
    }
    Fill(p);
    return kDecodeOk;
  }

  int SnapshotBmp(const char*) override { return 0; }
  int SnapshotJpeg(int, const char*) override { return 0; }
  int CodecId() const override { return AVM_CODEC_MPEG4; }

 private:
  void* Make() const {
    xvid_dec_create_t create{};
    create.version = kXvidVersion;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0) return nullptr;
    return create.handle;
  }

  // One decode call: the bytes used, or -1 (also for a header of another size).
  int DecodeOnce(uint8_t* data, int length) {
    frame_ = xvid_dec_frame_t();
    stats_ = xvid_dec_stats_t();
    frame_.version = kXvidVersion;
    stats_.version = kXvidVersion;
    frame_.bitstream = data;
    frame_.length = length;
    // After a header of another size nothing is written out: the planes are not that size.
    frame_.output.csp = wrongSize_ ? XVID_CSP_NULL : XVID_CSP_PLANAR;
    frame_.output.plane[0] = planes_.data();
    frame_.output.plane[1] = planes_.data() + static_cast<size_t>(width_) * height_;
    frame_.output.plane[2] = planes_.data() + static_cast<size_t>(width_) * height_ * 5 / 4;
    frame_.output.stride[0] = width_;
    frame_.output.stride[1] = frame_.output.stride[2] = width_ / 2;
    // Each frame's picture comes out with it, not one frame later.
    frame_.general = XVID_LOWDELAY;
    const int used = xvid_decore(handle_, XVID_DEC_DECODE, &frame_, &stats_);
    if (used < 0) return -1;
    if (stats_.type == XVID_TYPE_VOL) {
      headerSeen_ = true;
      // Until a header of the stream's size comes, nothing decodes.
      wrongSize_ = RoundUp16(stats_.data.vol.width) != width_ || RoundUp16(stats_.data.vol.height) != height_;
      if (wrongSize_) return -1;
      // Pictures are reported at the header's own size (1080 lines, not the coded 1088).
      visibleWidth_ = stats_.data.vol.width;
      visibleHeight_ = stats_.data.vol.height;
    }
    return used;
  }

  void Fill(KqPicture* p) const {
    p->y = picture_.y;
    p->u = picture_.u;
    p->v = picture_.v;
    p->yStride = picture_.yStride;
    p->uvStride = picture_.uvStride;
    p->width = visibleWidth_ ? visibleWidth_ : width_;
    p->height = visibleHeight_ ? visibleHeight_ : height_;
  }

  void* handle_ = nullptr;
  int width_ = 0, height_ = 0;  // rounded up to multiples of 16
  int visibleWidth_ = 0, visibleHeight_ = 0;
  bool headerSeen_ = false;
  bool wrongSize_ = false;
  std::mutex busy_;  // one decode at a time, released on every way out
  std::vector<uint8_t> input_;
  std::vector<uint8_t> planes_;  // Y, U, V at the rounded size
  xvid_dec_frame_t frame_{};
  xvid_dec_stats_t stats_{};
  KqPicture picture_;  // planes and strides of the last picture
};

}  // namespace

std::unique_ptr<CKqVideoDecoder> NewMpeg4Decoder() { return std::make_unique<CKqMpeg4Decoder>(); }

}  // namespace vidrosa
