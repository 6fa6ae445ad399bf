// H.264 on libavcodec's send/receive calls: one frame in, at most one picture out (low delay,
// one thread); a call that returns no picture fails, so a picture is always the decoder's.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "camera/base/avm_types.h"
#include "camera/playback/decoders/decoders.h"
#include "camera/playback/decoders/snapshot.h"
#include "camera/playback/library.h"

namespace vidrosa {

namespace {

// Owns one libavcodec context, with a frame and a packet reused from call to call. After Open,
// decoding begins at a key frame, and Reset goes back to that start. The planes handed out point
// into frame_, so a picture lasts only until the next Decode, Reset or Close.
class CKqH264Decoder : public SnapshotDecoder {
 public:
  CKqH264Decoder() : SnapshotDecoder(SnapshotClass::kH264) {}
  ~CKqH264Decoder() override { Close(); }

  int Open(int width, int height) override {
    width_ = width;
    height_ = height;
    started_ = false;
    // Close locks the same mutex, so setting up and freeing a context exclude each other. Decode
    // sends and receives without it.
    std::lock_guard<std::mutex> lock(DecoderMutex());
    if (!frame_) frame_ = av_frame_alloc();
    if (!packet_) packet_ = av_packet_alloc();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec || !frame_ || !packet_) return 0;
    ctx_ = avcodec_alloc_context3(codec);
    if (!ctx_) return 0;
    ctx_->thread_count = 1;
    ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // avcodec_free_context also nulls ctx_, which makes hasDecoder_ false below and lets Decode
    // call Open again.
    if (avcodec_open2(ctx_, codec, nullptr) < 0) avcodec_free_context(&ctx_);
    hasDecoder_ = ctx_ != nullptr;
    // A context that did not open is tried again by the next decode.
    return 0;
  }

  int Reset() override {
    // Close keeps width_ and height_ and has let go of the mutex by the time Open locks it.
    // Decoding then waits for a key frame.
    Close();
    return Open(width_, height_);
  }

  void Size(int* width, int* height) const override {
    if (width) *width = width_;
    if (height) *height = height_;
  }

  void Close() override {
    {
      std::lock_guard<std::mutex> lock(DecoderMutex());
      av_frame_free(&frame_);
      av_packet_free(&packet_);
      avcodec_free_context(&ctx_);
    }
    hasDecoder_ = false;
    DropSnapshot();
  }

  int Decode(KqPicture* p) override {
    if (!p) return kDecodeFailed;
    if (!ctx_) Open(width_, height_);
    if (!ctx_) return kDecodeFailed;
    if (!started_ && !p->key) return kDecodeFailed;
    if (p->size <= 0 || !p->data) return kDecodeFailed;
    started_ = true;
    av_frame_unref(frame_);
    // The packet only borrows the caller's bytes. Its pointer is cleared after the send because
    // the caller may free them once Decode returns.
    packet_->data = const_cast<uint8_t*>(p->data);
    packet_->size = p->size;
    int rc = avcodec_send_packet(ctx_, packet_);
    if (rc == AVERROR(EAGAIN)) {
      // A picture was left waiting: take it first, then the frame goes in.
      if (avcodec_receive_frame(ctx_, frame_) == 0) av_frame_unref(frame_);
      rc = avcodec_send_packet(ctx_, packet_);
    }
    packet_->data = nullptr;
    packet_->size = 0;
    // A frame still refused with EAGAIN is not a failure yet: the receive below decides.
    if (rc < 0 && rc != AVERROR(EAGAIN)) return kDecodeFailed;
    if (avcodec_receive_frame(ctx_, frame_) != 0) return kDecodeFailed;
    // Both formats are 8-bit planar 4:2:0 and differ only in sample range. The format is not
    // passed on in p, so another layout would be misread.
    if (frame_->format != AV_PIX_FMT_YUV420P && frame_->format != AV_PIX_FMT_YUVJ420P) {
      av_frame_unref(frame_);
      return kDecodeFailed;
    }
    p->y = frame_->data[0];
    p->u = frame_->data[1];
    p->v = frame_->data[2];
    p->yStride = frame_->linesize[0];
    p->uvStride = frame_->linesize[1];
    p->width = frame_->width;
    p->height = frame_->height;
    ServeSnapshot(*p);
    // Only the remembered size changes, for Size and a later reopening; the context carries on.
    if (p->width != width_ || p->height != height_) {
      width_ = p->width;
      height_ = p->height;
    }
    return kDecodeOk;
  }

  int CodecId() const override { return AVM_CODEC_H264; }

 private:
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<CKqVideoDecoder> NewH264Decoder() { return std::make_unique<CKqH264Decoder>(); }

}  // namespace vidrosa
