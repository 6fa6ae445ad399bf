// The plain RTMP handshake (version 3, no digest): C0 C1 → S0 S1 S2 → C2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellium::rtmp {

constexpr size_t kHandshakeBytes = 1536;
constexpr uint8_t kRtmpVersion = 3;
// C0 and the first four bytes of C1: enough to refuse a connection before taking the rest.
constexpr size_t kHandshakeProbeBytes = 5;

// 0 when the first bytes may start a handshake; -1 when they are refused: a version other
// than 3, or a C1 that begins with "LAVI" (a peer of the camera family's own kind, which
// never plays streams from this server).
int handshake_probe(const uint8_t first[kHandshakeProbeBytes]);
// S0 S1 S2 answering a whole C0 C1 (1 + 1536 bytes); S2 is C1 as it came.
std::string handshake_server_reply(const uint8_t* c0c1, uint32_t time_ms);
// C0 C1 of a client.
std::string handshake_client_hello(uint32_t time_ms);
// C2 (S1 as it came) for a whole S0 S1 S2 (1 + 2 * 1536 bytes); false when S0 is not
// version 3.
bool handshake_client_reply(const uint8_t* s0s1s2, std::string* c2);

}  // namespace pellium::rtmp
