// The camera family's audio codec library, bound by ordinal as it is shipped.
#pragma once

#include "platform/sdk/acodec/acodec.h"

namespace quorvane {

struct AudioCodecLibrary {
  ACODEC_DESTROY destroy = nullptr;               // 1
  ACODEC_CREATEENCODER create_encoder = nullptr;  // 2
  ACODEC_ENCODE encode = nullptr;                 // 3
  ACODEC_GETAUDIOINFO info = nullptr;             // 5
};

// Bound at the first call; the library stays loaded for the life of the process. Entries
// the library does not have stay null.
const AudioCodecLibrary& AudioCodecs();

}  // namespace quorvane
