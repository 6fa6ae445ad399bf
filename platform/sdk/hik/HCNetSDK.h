// Hikvision network SDK (HCNetSDK): the C interface the program calls, with the SDK's names,
// types and error codes. Every function reports failure through its result and leaves the
// reason for NET_DVR_GetLastError (kept per calling thread).
//
// Life cycle: NET_DVR_Init makes the SDK usable (again after NET_DVR_Cleanup); calling it while
// the SDK is ready changes nothing. Every other call fails with NET_DVR_NOINIT before it.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

#define NET_DVR_API extern "C" __attribute__((visibility("default")))

// Error codes of NET_DVR_GetLastError.
constexpr DWORD NET_DVR_NOERROR = 0;
constexpr DWORD NET_DVR_NOINIT = 3;
constexpr DWORD NET_DVR_PARAMETER_ERROR = 17;

// Connection settings while nothing else is said.
constexpr DWORD NET_DVR_DEFAULT_CONNECT_WAIT_MS = 3000;
constexpr DWORD NET_DVR_DEFAULT_CONNECT_TRIES = 1;
constexpr DWORD NET_DVR_DEFAULT_RECONNECT_MS = 30000;
// The longest wait for one connection attempt the SDK accepts.
constexpr DWORD NET_DVR_MAX_CONNECT_WAIT_MS = 75000;

NET_DVR_API BOOL NET_DVR_Init();
NET_DVR_API BOOL NET_DVR_Cleanup();
// The wait for one connection attempt to a device, and how many attempts a login makes. A
// wait of 0 or above NET_DVR_MAX_CONNECT_WAIT_MS, or 0 attempts, is a parameter error.
NET_DVR_API BOOL NET_DVR_SetConnectTime(DWORD dwWaitTime, DWORD dwTryTimes);
// Whether lost device connections are taken up again, and how often it is tried. An interval
// of 0 with reconnection on is a parameter error.
NET_DVR_API BOOL NET_DVR_SetReconnect(DWORD dwInterval, BOOL bEnableRecon);
NET_DVR_API DWORD NET_DVR_GetLastError();

// The SDK's present settings, for the device code of this stand-in and for tests.
struct NET_DVR_STANDIN_STATE {
  BOOL initialised;
  DWORD connectWaitMs;
  DWORD connectTries;
  DWORD reconnectIntervalMs;
  BOOL reconnect;
  DWORD initCount;  // NET_DVR_Init calls that found the SDK not ready
};
NET_DVR_API void NET_DVR_StandinState(NET_DVR_STANDIN_STATE* state);
