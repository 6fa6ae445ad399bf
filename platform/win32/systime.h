// Wall-clock time, the millisecond tick and sleeping.
#pragma once

#include "platform/win32/types.h"

void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);

// Milliseconds since an arbitrary start (the monotonic clock): the 32-bit value wraps after
// about 49.7 days, so compare ticks by unsigned difference, never by order.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// The multimedia timer's millisecond time: the same clock as GetTickCount, at 1 ms steps.
DWORD timeGetTime();

// Blocks the calling thread for at least `milliseconds`.
void Sleep(DWORD milliseconds);
