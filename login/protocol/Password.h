// The transformed password the login service expects in place of the password.
#pragma once

#include <string>

namespace login {

// Empty when the password is blank (white space only). Otherwise the MD5 digest of the
// password's GBK bytes (as typed, not trimmed: the service compares GBK hashes), its 32
// lower-case hex digits in reverse order. A password holding a character GBK lacks cannot
// have been set at the service and gives the empty text too.
std::wstring HashPassword(const std::wstring& password);

}  // namespace login
