// The camera family's audio codec library, loaded once and bound by ordinal.
#pragma once

#include "platform/sdk/acodec/acodec.h"

namespace vidrosa {

struct AudioCodecs {
  ACODEC_GETAUDIOINFO info = nullptr;      // ordinal 5
  ACODEC_CREATEDECODER create = nullptr;   // ordinal 6
  ACODEC_DECODE decode = nullptr;          // ordinal 7
  ACODEC_DESTROY destroy = nullptr;        // ordinal 1
  bool ok() const { return info && create && decode && destroy; }
};

// The library's functions; all null when it cannot be loaded or lacks an ordinal.
const AudioCodecs& AudioCodecLibrary();

}  // namespace vidrosa
