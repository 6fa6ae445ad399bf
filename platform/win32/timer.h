// Timers and the clock they run on.
//
// Timers belong to the thread that owns their window (or that set a window-less timer) and
// arrive as WM_TIMER from that thread's message loop, including every nested modal loop. A
// timer fires once per elapsed period at most: missed periods are not queued up.
//
// The clock is the monotonic clock of the system, or a virtual clock that only moves when
// told to (tests). With the virtual clock, message loops never wait for a timer by the wall
// clock; advancing the clock wakes every thread and the timers that became due fire in
// order of their due time.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

constexpr UINT USER_TIMER_MINIMUM = 10;

// With a window, the id names the timer (setting it again restarts it) and is returned;
// without one, a fresh id is made. Periods below 10 ms count as 10 ms.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace win32 {

// Milliseconds on the current clock (monotonic; an arbitrary origin).
int64_t NowMs();

// Switches to the virtual clock, starting at startMs, or back to the system clock.
void UseVirtualClock(bool on, int64_t startMs = 0);
bool VirtualClockInUse();
// Moves the virtual clock forward and wakes every message loop (any thread). Timers due by
// then fire once each at the next turn of their loop; to step through every due time in
// order, a test advances from the UI thread with the display test API.
void AdvanceVirtualClock(int64_t ms);
// Sets the virtual clock to an absolute time (never backwards) and wakes every loop.
void SetVirtualClock(int64_t nowMs);

// Due time of the calling thread's earliest timer, or -1 when it has none.
int64_t NextTimerDue();

// A wait of the calling thread on the current clock. With the virtual clock, a wait of the
// thread that switched it on moves the clock forward at once (time passes instantly there);
// other threads sleep for real.
void ClockSleep(int64_t ms);

}  // namespace win32
