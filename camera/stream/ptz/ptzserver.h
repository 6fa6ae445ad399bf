// The PTZ command server: one per process, a TCP listener and a UDP socket on one port,
// served by one thread that cuts the bytes into commands ending with 0xFF.
#pragma once

#include <cstdint>

namespace pellium {

constexpr uint32_t kMagicPtzConn = 0xaadd1234;

// Connections the server keeps now (for tests and diagnostics).
int avm_ptz_connection_count();
// Waits up to ms until the server keeps exactly `count` connections; false when it did not.
bool avm_ptz_await_connection_count(int count, int ms);

}  // namespace pellium
