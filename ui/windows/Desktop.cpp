/*
 * Measures processor load from two time samples, formats clock text and passes web addresses to
 * the shell. A caller keeps the last sample and the last load, because ProcessorLoad needs both.
 */
#include "ui/windows/Desktop.h"

#include <cstdint>
#include <cwchar>

#include "platform/win32/shell.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/systime.h"

namespace app {

namespace {

int64_t Ticks(const FILETIME& t) {
  // Widened to 64 bits before the shift; shifting the 32-bit half by 32 would be undefined.
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

}  // namespace

bool TakeCpuSample(CpuSample* sample) { return GetSystemTimes(&sample->idle, &sample->kernel, &sample->user) != 0; }

int ProcessorLoad(const CpuSample& before, const CpuSample& after, int previous) {
  const int64_t dI = Ticks(after.idle) - Ticks(before.idle);
  const int64_t dK = Ticks(after.kernel) - Ticks(before.kernel);
  const int64_t dU = Ticks(after.user) - Ticks(before.user);
  const int64_t total = dK + dU;
  if (total <= 0 || dI < 0 || dI > total) return previous;
  // Kernel time includes idle time, so idle is taken off the sum once: idle 60, kernel 80 and user
  // 20 give (100 - 60) * 100 / 100 = 40.
  return static_cast<int>((total - dI) * 100 / total);
}

std::wstring FormatChinese(const SYSTEMTIME& t) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%02d年%02d月%02d日 %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return text;
}

std::wstring FormatNowChinese() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return FormatChinese(t);
}

bool OpenWebPage(const std::wstring& url) {
  if (url.rfind(L"http://", 0) != 0 && url.rfind(L"https://", 0) != 0) return false;
  for (wchar_t c : url) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  // ShellExecuteW reports success as a value above 32, so its result is compared as a number, not
  // used as a handle.
  return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace app
