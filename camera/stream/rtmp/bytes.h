// Big-endian fields of RTMP and AMF (and the one little-endian field of a chunk header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellium::rtmp {

inline uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t be24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | be16(p + 1); }
inline uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | be24(p + 1); }
inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline uint32_t be16(const std::string& b, size_t at) { return be16(reinterpret_cast<const uint8_t*>(b.data()) + at); }
inline uint32_t be32(const std::string& b, size_t at) { return be32(reinterpret_cast<const uint8_t*>(b.data()) + at); }

inline void put_be16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}
inline void put_be32(std::string& out, uint32_t v) {
  put_be16(out, v >> 16);
  put_be16(out, v & 0xFFFF);
}

}  // namespace pellium::rtmp
