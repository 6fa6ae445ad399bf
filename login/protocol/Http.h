// The login service's transport: one synchronous GET through the XMLHTTP stand-in per call,
// with a fresh random parameter so that no cache on the way answers in the service's place.
#pragma once

#include <string>

namespace login {

// The reply body of a GET with status 200; the empty text for an empty address, any other
// status, or any failure on the way (unreachable host, malformed address, time-out). On a
// user-interface thread the request runs while the thread waits as win32::RunBlockingCall
// waits: windows paint, timers run, input is held.
std::wstring HttpGetText(const std::wstring& address);
// True when the service answers the address with status 200.
bool ProbeServer(const std::wstring& address);

// True while a request of the calling thread waits for its reply (handlers run meanwhile).
bool RequestInFlight();

// The random parameter's number, 0 to 9.
int DrawRandom();

}  // namespace login
