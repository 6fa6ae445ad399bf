// What the two loggers share: the clock they stamp entries with and how they start their
// writer threads.
#pragma once

#include <functional>
#include <thread>

#include "platform/win32/types.h"

namespace CommonTools {

// Local wall-clock time; tests hand the loggers a virtual one.
using LogClock = std::function<SYSTEMTIME()>;
SYSTEMTIME SystemLocalTime();

// Starts `body` on a new thread. False, with `out` left empty, when the system cannot start
// one (the caller then runs without a writer instead of dying on the exception).
bool TryStartThread(std::thread& out, std::function<void()> body);
// Makes every following TryStartThread fail until called with false.
void FailThreadStartsForTesting(bool fail);

// The operating system's id of the calling thread.
unsigned int CurrentThreadId();

}  // namespace CommonTools
