#include "camera/stream/rtmp/handshake.h"

#include <cstring>
#include <random>

#include "camera/stream/rtmp/bytes.h"

namespace pellium::rtmp {
namespace {

// Time, four zero bytes (no digest scheme), then filler the peer echoes back.
void AppendSignature(std::string& out, uint32_t time_ms) {
  thread_local std::minstd_rand gen(std::random_device{}());
  put_be32(out, time_ms);
  put_be32(out, 0);
  for (size_t i = 8; i < kHandshakeBytes; ++i) out.push_back(static_cast<char>(gen()));
}

// The peer's signature as it came: clients of the plain handshake compare it whole.
void AppendEcho(std::string& out, const uint8_t* sig) {
  out.append(reinterpret_cast<const char*>(sig), kHandshakeBytes);
}

}  // namespace

int handshake_probe(const uint8_t first[kHandshakeProbeBytes]) {
  if (first[0] != kRtmpVersion) return -1;
  if (memcmp(first + 1, "LAVI", 4) == 0) return -1;
  return 0;
}

std::string handshake_server_reply(const uint8_t* c0c1, uint32_t time_ms) {
  std::string out;
  out.reserve(1 + 2 * kHandshakeBytes);
  out.push_back(static_cast<char>(kRtmpVersion));
  AppendSignature(out, time_ms);
  AppendEcho(out, c0c1 + 1);
  return out;
}

std::string handshake_client_hello(uint32_t time_ms) {
  std::string out;
  out.reserve(1 + kHandshakeBytes);
  out.push_back(static_cast<char>(kRtmpVersion));
  AppendSignature(out, time_ms);
  return out;
}

bool handshake_client_reply(const uint8_t* s0s1s2, std::string* c2) {
  if (s0s1s2[0] != kRtmpVersion) return false;
  c2->clear();
  AppendEcho(*c2, s0s1s2 + 1);
  return true;
}

}  // namespace pellium::rtmp
