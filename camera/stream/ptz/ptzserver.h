// The PTZ command server: one per process, a TCP listener and a UDP socket on one port,
// served by one thread that cuts the bytes into commands ending with 0xFF.
#pragma once

#include <cstdint>

namespace pellium {

constexpr uint32_t kMagicPtzConn = 0xaadd1234;

// Connections the server keeps now (for tests and diagnostics).
int avm_ptz_connection_count();

}  // namespace pellium
