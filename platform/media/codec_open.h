// Opening FFmpeg decoders with the pipeline's settings (internal).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

// A decoder context for the codec of `par` (or `id` with optional extradata when par is null),
// opened; null when there is no decoder or it will not open. threads 0: automatic.
// lowDelay asks for one picture out per unit in (no frame threads, no reordering delay).
AVCodecContext* OpenDecoder(const AVCodecParameters* par, AVCodecID id, const uint8_t* extradata, int extradataSize,
                            int threads, bool lowDelay);

}  // namespace media
