// The camera family's audio codec library, bound by ordinal as it is shipped.
#pragma once

#include "platform/sdk/acodec/acodec.h"

namespace quorvane {

struct AudioCodecLibrary {
  ACODEC_GETAUDIOINFO info = nullptr;  // 5
  bool ok() const { return info != nullptr; }
};

// Bound at the first call; the library stays loaded for the life of the process. Entries
// the library does not have stay null.
const AudioCodecLibrary& AudioCodecs();

}  // namespace quorvane
