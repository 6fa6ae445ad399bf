// Video decoding on its own, for the decoder library stand-ins that are handed compressed
// frames one by one instead of a stream address.
//
// Pictures always come out as 8-bit 4:2:0 (Y, U, V planes; U and V of half width and height)
// in studio range (BT.601 levels, Y 16-235): JPEG pictures, 10-bit H.265 and the like are
// converted with libswscale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace media {

enum class VideoCodec { kH264, kH265, kMjpeg, kMpeg4 };

// One decoded picture, valid until the decoder's next call.
struct Yuv420 {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int yStride = 0;
  int uvStride = 0;
  int width = 0;
  int height = 0;
  int64_t pts = 0;  // as given to Send
};

class VideoDecoder {
 public:
  struct Options {
    int threads = 1;  // 0: as many as the machine has (frame threads add a picture of delay each)
    const uint8_t* extradata = nullptr;  // parameter sets from a stream description, if any
    size_t extradataSize = 0;
  };

  // Null when the codec cannot be opened.
  static std::unique_ptr<VideoDecoder> Create(VideoCodec codec, const Options& options);
  static std::unique_ptr<VideoDecoder> Create(VideoCodec codec) { return Create(codec, Options()); }
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Hands one compressed unit (an access unit, a JPEG picture) to the decoder. False when the
  // decoder refuses it (damaged data); the next unit is taken as usual.
  bool Send(const uint8_t* data, size_t size, int64_t pts = 0);
  // The next decoded picture; false when none is ready.
  bool Receive(Yuv420* out);
  // Forgets every unit sent and every picture not yet received.
  void Flush();

 private:
  VideoDecoder();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace media
