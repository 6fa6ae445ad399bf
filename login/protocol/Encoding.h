// The URI component encoding of the login service's parameters and its reverse, with the
// rules of ECMAScript's encodeURIComponent and decodeURIComponent over UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace login {

// Every UTF-8 byte of the text as "%XX" (upper-case hex), except A-Z a-z 0-9 - _ . ! ~ * ' ( ).
std::wstring EncodeUriComponent(std::wstring_view text);

// "%XX" (either case) are bytes, read as UTF-8 character by character; other characters stay.
// False (out untouched) for a "%" without two hex digits after it, or bytes that are no
// well-formed UTF-8 character (stray continuation, cut sequence, overlong form, surrogate,
// beyond U+10FFFF).
bool DecodeUriComponent(std::wstring_view text, std::wstring* out);

}  // namespace login
