// Kernel events and waiting on them.
//
// An event is signalled by SetEvent; a wait on it returns as soon as it is signalled. An
// auto-reset event wakes exactly one waiter and turns unsignalled again with it; a
// manual-reset event stays signalled until ResetEvent and wakes every waiter.
//
// Handles are values of this layer's own table: a handle that was never given out, or was
// closed, is refused (ERROR_INVALID_HANDLE) and never followed. Time-outs run on the current
// clock as Sleep does: with the virtual clock, a time-out on the thread that switched it on
// moves the clock forward at once; other threads wait for real.
#pragma once

#include "platform/win32/types.h"

struct SECURITY_ATTRIBUTES;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// The name must be null: named events (shared between processes) are not offered.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT after `milliseconds` (INFINITE: no limit),
// WAIT_FAILED for a handle that is not a live event.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// Closes an event; a thread still waiting on it keeps waiting until its time-out.
BOOL CloseHandle(HANDLE object);
