// The stall detector of message loops.
//
// A thread that runs a message loop must come back to it often: while one message is being
// handled, nothing else is (no input, no painting, no timers). The detector measures every
// stretch between two visits of the calling thread to its queue (GetMessageW, PeekMessageW,
// WaitMessage and their waits; a modal loop nested in a handler visits the queue, so a dialog
// that is open is not a stall). A stretch longer than the limit is a stall: it is counted,
// kept as the last stall, and written to stderr as a line starting with
// "sentrella: UI thread stalled", naming the message being handled (the innermost one) and
// its window's class and title. While the stretch is still running, a watchdog thread writes
// that line as soon as the limit is passed, with the stalled thread's stack.
//
// The limit comes from the environment variable SENTRELLA_STALL_MS (milliseconds; unset or 0:
// off, and the loops pay nothing). Stretches are measured on the current clock (win32::NowMs),
// so a handler that moves the virtual clock past the limit stalls in a test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace win32 {

struct StallInfo {
  int64_t ms = 0;         // how long no message was taken (as far as measured)
  UINT message = 0;       // the message being handled, 0 when none was
  std::string window;     // class and title of its window, or why there is none
};

// Replaces the limit of SENTRELLA_STALL_MS (0 turns the detector off).
void SetStallLimitMs(int64_t ms);
int64_t StallLimitMs();

// Stalls seen since the start of the process (or the last ResetStalls) and the latest one.
uint64_t StallCount();
StallInfo LastStall();
void ResetStalls();

}  // namespace win32
