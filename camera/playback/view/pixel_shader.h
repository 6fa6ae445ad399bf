// The pixel shader of the planar picture format: BT.601 studio-range YUV to RGB from three
// single-channel textures (samplers "YTextue", "UTextue", "VTextue" on stages 0 to 2), its
// alpha from the constant "transparent" at its default of 1. Compiled for pixel shader model
// 3.0 and 2.0.
#pragma once

#include <vector>

#include "platform/win32/types.h"

namespace vidrosa {

// The program for shader model `major` (3 or 2).
const std::vector<DWORD>& YuvPixelShader(int major);

}  // namespace vidrosa
