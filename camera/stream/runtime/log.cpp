#include "camera/stream/runtime/log.h"

#include <librtmp/log.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

void FilteredLog(void* avcl, int level, const char* fmt, va_list vl) {
  if (level > av_log_get_level()) return;
  char line[1024];
  int print_prefix = 1;
  va_list copy;
  va_copy(copy, vl);
  av_log_format_line(avcl, level, fmt, copy, line, sizeof line, &print_prefix);
  va_end(copy);
  std::string clean = avm_redact(line);
  std::fputs(clean.c_str(), stderr);
}

}  // namespace

void avm_install_log_filter() {
  av_log_set_callback(FilteredLog);
  RTMP_LogSetLevel(RTMP_LOGERROR);
}

}  // namespace pellium
