// The size of the screen the full-screen windows cover.
#pragma once

#include "platform/win32/types.h"

namespace monitor {

// The primary screen's size as the program took it at start-up, or the system's when the
// program has not taken it (tests).
SIZE FullScreenSize();

}  // namespace monitor
