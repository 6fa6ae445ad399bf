// The audio codec library's encoders (ordinals 2 and 3); ordinal 1 frees them too.
#pragma once

namespace acodec {

// Frees the encoder behind the handle; false when it is not a live encoder.
bool DestroyEncoder(void* handle);

}  // namespace acodec
