/*
 * Wraps one FFmpeg decoder context that takes compressed units through Send and gives pictures
 * through Receive. Send copies the unit into a packet; Receive lends out plane pointers, either
 * into the decoded frame or into a converted copy. Both frames are reused, so a picture must be
 * used or copied before the next call. There is no locking, so calls on one decoder must not
 * overlap.
 */
#include "platform/media/decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include "platform/media/codec_open.h"
#include "platform/media/convert.h"
#include "platform/media/tunables.h"

namespace media {

struct VideoDecoder::Impl {
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* yuv = nullptr;  // the conversion of pictures that are not 8-bit 4:2:0
  Scaler scaler;

  // FFmpeg's free functions accept null, so this also cleans up after a Create that failed
  // halfway.
  ~Impl() {
    av_frame_free(&yuv);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }
};

namespace {

AVCodecID ToAv(VideoCodec c) {
  switch (c) {
    case VideoCodec::kH264: return AV_CODEC_ID_H264;
    case VideoCodec::kH265: return AV_CODEC_ID_HEVC;
    case VideoCodec::kMjpeg: return AV_CODEC_ID_MJPEG;
    case VideoCodec::kMpeg4: return AV_CODEC_ID_MPEG4;
  }
  // A value outside the enum ends here; no decoder has this id, so Create returns null.
  return AV_CODEC_ID_NONE;
}

}  // namespace

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::Create(VideoCodec codec, const Options& options) {
  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  Impl& i = *d->impl_;
  // The last argument asks for low delay, whatever the thread count.
  i.ctx = OpenDecoder(nullptr, ToAv(codec), options.extradata, static_cast<int>(options.extradataSize),
                      options.threads, true);
  i.packet = av_packet_alloc();
  i.frame = av_frame_alloc();
  i.yuv = av_frame_alloc();
  if (!i.ctx || !i.packet || !i.frame || !i.yuv) return nullptr;
  return d;
}

bool VideoDecoder::Send(const uint8_t* data, size_t size, int64_t pts) {
  // The packet's size is an int and padding is added to it, so the limit leaves room for both.
  if (!data || size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
  Impl& i = *impl_;
  // The packet owns a padded copy: decoders read a little past the end of their input.
  if (av_new_packet(i.packet, static_cast<int>(size)) < 0) return false;
  std::memcpy(i.packet->data, data, size);
  i.packet->pts = pts;
  int rc = avcodec_send_packet(i.ctx, i.packet);
  if (rc == AVERROR(EAGAIN)) {
    // Pictures wait to be received; a caller that only sends drops the oldest of them.
    while (avcodec_receive_frame(i.ctx, i.frame) >= 0) av_frame_unref(i.frame);
    rc = avcodec_send_packet(i.ctx, i.packet);
  }
  av_packet_unref(i.packet);
  return rc >= 0;
}

bool VideoDecoder::Receive(Yuv420* out) {
  Impl& i = *impl_;
  av_frame_unref(i.frame);
  if (avcodec_receive_frame(i.ctx, i.frame) < 0) return false;
  const AVFrame* pic = i.frame;
  // A picture outside the limits is already taken from the decoder: false here loses it, and the
  // next call moves on.
  if (pic->width <= 0 || pic->height <= 0 || pic->width > tun::kMaxPictureSide || pic->height > tun::kMaxPictureSide)
    return false;
  // Studio-range 4:2:0 passes as it is; full-range JPEG pictures are converted like the rest,
  // so every picture out has the same range.
  if (pic->format != AV_PIX_FMT_YUV420P) {
    // The converted frame keeps its buffer while the size stays the same; a new size, such as
    // 1280x720 after 640x480, gets a new one.
    if (i.yuv->width != pic->width || i.yuv->height != pic->height) {
      av_frame_unref(i.yuv);
      i.yuv->format = AV_PIX_FMT_YUV420P;
      i.yuv->width = pic->width;
      i.yuv->height = pic->height;
      if (av_frame_get_buffer(i.yuv, 0) < 0) return false;
    }
    if (!i.scaler.Convert(pic, AV_PIX_FMT_YUV420P, pic->width, pic->height, i.yuv->data, i.yuv->linesize))
      return false;
    pic = i.yuv;
  }
  out->y = pic->data[0];
  out->u = pic->data[1];
  out->v = pic->data[2];
  out->yStride = pic->linesize[0];
  // One stride serves both chroma planes.
  out->uvStride = pic->linesize[1];
  out->width = pic->width;
  out->height = pic->height;
  // Read from the decoded frame, since the conversion fills only the planes of yuv.
  out->pts = i.frame->pts;
  return true;
}

// Clears the decoder's state but keeps it open, so the next unit should be one that decodes
// without earlier ones. Planes lent straight from the decoded frame are no longer valid.
void VideoDecoder::Flush() {
  avcodec_flush_buffers(impl_->ctx);
  av_frame_unref(impl_->frame);
}

}  // namespace media
