// Makes addresses and replies safe to write into a log line, a console line or an error text.
#pragma once

#include <string>

namespace CommonTools {

// The address without its userinfo ("account:password@" before the host) and without the
// query parameters that carry secrets: any name holding "token", "pwd", "password",
// "passwd" or "secret" (case-insensitive), "secCode", and "params" (the login service's
// parameter list carries the password hash). Everything else stays as it is; texts that are
// no address pass unchanged.
std::string RedactUrl(const std::string& address);

// A reply as a log line carries it: whole up to tunables::kMaxLoggedReplyBytes, else its
// beginning (cut before a UTF-8 sequence, never inside one) and the count of bytes left out.
std::string ExcerptForLog(const std::string& text);

}  // namespace CommonTools
