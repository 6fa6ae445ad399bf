#include "camera/param/text_rules.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace dovetta {
namespace {

// Length of the valid UTF-8 character at p (at most `avail` bytes readable), or 0.
size_t CharLength(const unsigned char* p, size_t avail) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (avail < n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

void BoundedCopy(char* dst, const char* src, size_t limit) {
  const size_t n = strnlen(src, limit);
  memcpy(dst, src, n);
  if (n < limit) dst[n] = '\0';
}

void Utf8Copy(char* dst, const char* src, size_t limit) {
  const auto* p = reinterpret_cast<const unsigned char*>(src);
  const size_t avail = strlen(src);
  size_t total = 0;
  while (total < avail) {
    const size_t n = CharLength(p + total, avail - total);
    if (n == 0 || total + n >= limit) break;
    total += n;
  }
  memcpy(dst, src, total);
  dst[total] = '\0';
}

bool AddressAccepted(const char* text, bool allow_any) {
  const in_addr_t a = inet_addr(text);
  if (a == INADDR_NONE) return false;
  return allow_any || a != 0;
}

}  // namespace dovetta
