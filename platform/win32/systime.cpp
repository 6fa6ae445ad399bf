#include "platform/win32/systime.h"
#include "platform/win32/timer.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

void Fill(const std::tm& tm, long usec, SYSTEMTIME* out) {
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(usec / 1000);
}

}  // namespace

void GetLocalTime(SYSTEMTIME* out) {
  if (out == nullptr) return;
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t t = tv.tv_sec;
  ::localtime_r(&t, &tm);
  Fill(tm, tv.tv_usec, out);
}

void GetSystemTime(SYSTEMTIME* out) {
  if (out == nullptr) return;
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t t = tv.tv_sec;
  ::gmtime_r(&t, &tm);
  Fill(tm, tv.tv_usec, out);
}

// Both follow the window system's clock, so tests that run it virtually see ticks and
// waits move with it.
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(win32::NowMs()); }

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

DWORD timeGetTime() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) { win32::ClockSleep(milliseconds); }
