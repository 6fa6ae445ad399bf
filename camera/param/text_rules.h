// How texts from the camera's JSON enter fixed-size record fields.
#pragma once

#include <cstddef>

namespace dovetta {

// Copies at most `limit` bytes of `src`; a text of `limit` bytes or more fills them without
// a terminating zero. The rest of the field is left as it is.
void BoundedCopy(char* dst, const char* src, size_t limit);

// Copies whole UTF-8 characters of `src` while the total stays below `limit` bytes, stops at
// the first byte that does not begin a valid character, and adds a terminating zero (so at
// most limit - 1 text bytes). `limit` must be at least 1.
void Utf8Copy(char* dst, const char* src, size_t limit);

// Address rules: the text must parse as an IPv4 address (the classic inet_addr forms);
// 255.255.255.255 is indistinguishable from a parse failure and never accepted. With
// `allow_any` false, 0.0.0.0 is refused too.
bool AddressAccepted(const char* text, bool allow_any);

}  // namespace dovetta
