/*
 * Brings the library's own messages and those of FFmpeg and librtmp to one output. Each source
 * formats its text into a fixed buffer and translates its level, then Emit filters by threshold,
 * redacts, trims line ends and writes to the sink or standard error under one mutex. Per-thread
 * state tells the librtmp path when a connection is being closed on purpose, so that its messages
 * drop to debug level.
 */
#include "camera/stream/runtime/log.h"

#include <librtmp/log.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace pellium {

std::string avm_redact(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t scheme = text.find("://", i);
    if (scheme == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    size_t host = scheme + 3;
    out.append(text, i, host - i);
    size_t end = host;
    while (end < text.size() && text[end] != '/' && text[end] != ' ' && text[end] != '"' && text[end] != '\'' &&
           text[end] != '\n') {
      ++end;
    }
    // Takes the last '@' before the host part ends, so a password that itself contains '@' is
    // replaced whole. The copy resumes at that '@', which keeps the host readable.
    size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= host && at < end) {
      out += "***";
      i = at;
    } else {
      i = host;
    }
  }
  // Parameters that carry secrets.
  for (const char* key : {"pw=", "password=", "token=", "pwd="}) {
    size_t pos = 0;
    while ((pos = out.find(key, pos)) != std::string::npos) {
      // A key counts only at the start of the text or after '?', '&' or a space, so a longer
      // parameter name that merely ends in the key is left alone.
      bool at_start = pos == 0 || out[pos - 1] == '?' || out[pos - 1] == '&' || out[pos - 1] == ' ';
      pos += strlen(key);
      if (!at_start) continue;
      size_t end = pos;
      while (end < out.size() && out[end] != '&' && out[end] != ' ' && out[end] != '\n') ++end;
      out.replace(pos, end - pos, "***");
    }
  }
  return out;
}

namespace {

struct Logger {
  std::mutex mutex;
  int level = AVM_LOG_INFO;
  avm_log_sink sink = nullptr;
  void* user = nullptr;
};

Logger& TheLogger() {
  static Logger* l = new Logger;  // lives for the process: threads may log at exit
  return *l;
}

thread_local int t_rtmp_closing = 0;
thread_local const std::atomic<int>* t_rtmp_run = nullptr;

// The sink runs with the mutex held, so it must not log or change the level or sink itself: the
// mutex is not recursive.
void Emit(int level, const char* text) {
  Logger& l = TheLogger();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (level > l.level) return;
  std::string line = avm_redact(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return;
  if (l.sink != nullptr) {
    l.sink(level, line.c_str(), l.user);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void FfmpegLog(void* avcl, int level, const char* fmt, va_list vl) {
  if (level > av_log_get_level()) return;
  char line[1024];
  int print_prefix = 1;
  // Formatting consumes a va_list, so a copy is used and the caller's list stays untouched.
  va_list copy;
  va_copy(copy, vl);
  av_log_format_line(avcl, level, fmt, copy, line, sizeof line, &print_prefix);
  va_end(copy);
  int ours = level <= AV_LOG_ERROR ? AVM_LOG_ERROR
             : level <= AV_LOG_WARNING ? AVM_LOG_WARNING
             : level <= AV_LOG_INFO ? AVM_LOG_INFO
                                    : AVM_LOG_DEBUG;
  Emit(ours, line);
}

void RtmpLog(int level, const char* fmt, va_list vl) {
  char line[1024];
  va_list copy;
  va_copy(copy, vl);
  vsnprintf(line, sizeof line, fmt, copy);
  va_end(copy);
  int ours = level <= RTMP_LOGERROR ? AVM_LOG_ERROR
             : level == RTMP_LOGWARNING ? AVM_LOG_WARNING
             : level == RTMP_LOGINFO ? AVM_LOG_INFO
                                     : AVM_LOG_DEBUG;
  // A connection this library ends fails its last reads and writes: that is no error.
  bool closing = t_rtmp_closing > 0 || (t_rtmp_run != nullptr && t_rtmp_run->load() == 0);
  // Larger numbers are less severe: an error (0) becomes debug (3), which the default threshold of
  // info (2) drops.
  if (closing && ours < AVM_LOG_DEBUG) ours = AVM_LOG_DEBUG;
  Emit(ours, (std::string("librtmp: ") + line).c_str());
}

}  // namespace

void avm_log(int level, const char* fmt, ...) {
  char line[1024];
  va_list vl;
  va_start(vl, fmt);
  vsnprintf(line, sizeof line, fmt, vl);
  va_end(vl);
  Emit(level, line);
}

void avm_log_set_level(int level) {
  std::lock_guard<std::mutex> lock(TheLogger().mutex);
  TheLogger().level = level;
}

void avm_log_set_sink(avm_log_sink sink, void* user) {
  std::lock_guard<std::mutex> lock(TheLogger().mutex);
  TheLogger().sink = sink;
  TheLogger().user = user;
}

void avm_install_log_filter() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_callback(FfmpegLog);
    RTMP_LogSetCallback(RtmpLog);
    RTMP_LogSetLevel(RTMP_LOGWARNING);
  });
}

// A counter rather than a flag, so nested scopes on one thread keep the state until the outermost
// ends.
ScopedRtmpClosing::ScopedRtmpClosing() { ++t_rtmp_closing; }
ScopedRtmpClosing::~ScopedRtmpClosing() { --t_rtmp_closing; }

// Only the pointer is kept, per thread. The flag must outlive its use there, or be cleared with
// null first.
void avm_rtmp_reader_flag(const std::atomic<int>* run) { t_rtmp_run = run; }

}  // namespace pellium
