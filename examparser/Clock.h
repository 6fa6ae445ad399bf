// "Now" for the rules that depend on the time of reading, replaceable by tests.
#pragma once

#include <functional>

#include "platform/win32/types.h"

namespace tabulon {

// The local wall-clock time, to the second.
SYSTEMTIME LocalNow();
// Replaces the clock; an empty function restores the system's.
void SetClockForTesting(std::function<SYSTEMTIME()> clock);

}  // namespace tabulon
