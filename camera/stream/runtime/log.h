// The library's diagnostics: one logger for its own lines and for what FFmpeg and librtmp
// print, with credentials removed from every line.
#pragma once

#include <atomic>
#include <string>

namespace pellium {

enum avm_log_level { AVM_LOG_ERROR = 0, AVM_LOG_WARNING = 1, AVM_LOG_INFO = 2, AVM_LOG_DEBUG = 3 };

// Replaces the user information of every "scheme://user:password@" address in the text
// by "***", and the values of "pw=", "password=" and "token=" parameters.
std::string avm_redact(const std::string& text);

// Writes one line (redacted) when its level is within the threshold (info by default):
// to standard error, or to the sink a test has set.
void avm_log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void avm_log_set_level(int level);
using avm_log_sink = void (*)(int level, const char* line, void* user);
void avm_log_set_sink(avm_log_sink sink, void* user);

// Routes FFmpeg's and librtmp's log lines through avm_log.
void avm_install_log_filter();

// While one lives on a thread, what librtmp reports on that thread is the expected end of
// a connection this library is closing (a failed write or read on a socket it shut down):
// it is logged at debug level, not as an error.
class ScopedRtmpClosing {
 public:
  ScopedRtmpClosing();
  ~ScopedRtmpClosing();
  ScopedRtmpClosing(const ScopedRtmpClosing&) = delete;
  ScopedRtmpClosing& operator=(const ScopedRtmpClosing&) = delete;
};
// A thread that reads a librtmp connection names the flag that tells it is still wanted
// (non-zero); once the flag is 0 its read failures are the closing's too. Null clears it.
void avm_rtmp_reader_flag(const std::atomic<int>* run);

}  // namespace pellium
