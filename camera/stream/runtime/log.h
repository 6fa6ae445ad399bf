// Keeps credentials out of what the library and its dependencies print.
#pragma once

#include <string>

namespace pellium {

// Replaces the user information of every "scheme://user:password@" address in the text
// by "***", and the values of "pw=", "password=" and "token=" parameters.
std::string avm_redact(const std::string& text);

// Routes FFmpeg's log lines through avm_redact, and keeps librtmp at error level.
void avm_install_log_filter();

}  // namespace pellium
