// The start-up load of the Hikvision and Dahua recording hosts into the map of recording
// hosts, with the initialisation of both vendor SDKs. It runs on the main window's loading
// worker while the user-interface thread waits in the loading window.
#pragma once

#include <cstdint>

namespace app {

// Hikvision hosts (brand 2) of the start module, after initialising the Hikvision SDK
// (connection wait 2000 ms with one attempt; reconnection every 10000 ms).
void LoadHikHosts();
// Dahua hosts (brand 3) of the start module; the caller has initialised the Dahua SDK.
void LoadDahuaHosts();
// The Dahua SDK's disconnect callback: one line on the standard output.
void DisConnectFunc(int64_t lLoginID, char* pchDVRIP, int32_t nDVRPort, uintptr_t dwUser);
// Initialises the Dahua SDK through its ordinal 1 with DisConnectFunc; false when the library
// or the function cannot be bound or the SDK refuses.
bool InitDahuaSdk();

// The worker's whole job: LoadHikHosts, InitDahuaSdk, LoadDahuaHosts.
void LoadVendorHosts();

}  // namespace app
