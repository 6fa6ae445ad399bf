// The four decoder classes, made by MakeVideoDecoder (internal).
#pragma once

#include <memory>

#include "camera/playback/decoders/video_decoder.h"

namespace vidrosa {

std::unique_ptr<CKqVideoDecoder> NewH264Decoder();
std::unique_ptr<CKqVideoDecoder> NewH265Decoder();
std::unique_ptr<CKqVideoDecoder> NewMjpegDecoder();
std::unique_ptr<CKqVideoDecoder> NewMpeg4Decoder();

}  // namespace vidrosa
