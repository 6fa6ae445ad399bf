/*
 * Turns a camera codec id into an opened decoder, or null: the switch picks the factory and Open
 * then prepares the library behind it.
 */
#include "camera/playback/decoders/video_decoder.h"

#include <exception>

#include "camera/base/avm_types.h"
#include "camera/playback/decoders/decoders.h"

namespace vidrosa {

std::unique_ptr<CKqVideoDecoder> MakeVideoDecoder(int codecId, int width, int height) {
  try {
    std::unique_ptr<CKqVideoDecoder> d;
    switch (codecId) {
      case AVM_CODEC_H264: d = NewH264Decoder(); break;
      case AVM_CODEC_H265: d = NewH265Decoder(); break;
      case AVM_CODEC_MPEG4: d = NewMpeg4Decoder(); break;
      case AVM_CODEC_MJPEG: d = NewMjpegDecoder(); break;
      default: return nullptr;
    }
    // On failure the unique_ptr destroys the half-opened decoder, so callers never get one that
    // did not open.
    if (d->Open(width, height) != 0) return nullptr;
    return d;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace vidrosa
