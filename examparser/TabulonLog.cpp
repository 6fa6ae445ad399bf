// TEMPORARY development version until the program's logger lands; replaced before landing.
#include "examparser/TabulonLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tabulon {
namespace {
std::mutex g_mutex;
std::function<void(int, const std::string&)> g_capture;
}  // namespace

void StartLogOnce() {}

int LogWrite(int level, const char* format, ...) {
  char buf[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_capture) g_capture(level, buf);
  return 0;
}

void SetLogCaptureForTesting(std::function<void(int, const std::string&)> capture) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_capture = std::move(capture);
}

}  // namespace tabulon
