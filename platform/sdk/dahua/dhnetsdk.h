// Dahua network SDK: the C interface the program calls, with the SDK's names and types. The
// program binds these functions by ordinal from the library (see OrdinalExports in
// dhnetsdk.cpp; win32's GetProcAddress reads that table): ordinal 1 is CLIENT_Init.
//
// Life cycle: CLIENT_Init makes the SDK usable and keeps the disconnect callback, which the SDK
// calls on a thread of its own when a device's connection is lost; calling it again replaces
// the callback. CLIENT_Cleanup ends the SDK.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

#define DH_NET_API extern "C" __attribute__((visibility("default")))

using LLONG = int64_t;     // login and play handles
using LDWORD = uintptr_t;  // user data handed back to callbacks

// Called when the connection of a logged-in device is lost: its login handle, its address and
// port, and the user data given to CLIENT_Init.
using fDisConnect = void (*)(LLONG lLoginID, char* pchDVRIP, LONG nDVRPort, LDWORD dwUser);

// Error codes of CLIENT_GetLastError.
constexpr DWORD NET_NOERROR = 0;
constexpr DWORD NET_NO_INIT = 0x80000000u | 11u;

DH_NET_API BOOL CLIENT_Init(fDisConnect cbDisConnect, LDWORD dwUser);
DH_NET_API void CLIENT_Cleanup();
DH_NET_API DWORD CLIENT_GetLastError();

using CLIENT_Init_Fn = BOOL (*)(fDisConnect, LDWORD);
constexpr int kDahuaOrdinalInit = 1;

// The SDK's present state, for the device code of this stand-in and for tests.
struct DH_STANDIN_STATE {
  BOOL initialised;
  fDisConnect disconnect;
  LDWORD user;
  DWORD initCount;  // CLIENT_Init calls that found the SDK not ready
};
DH_NET_API void CLIENT_StandinState(DH_STANDIN_STATE* state);
