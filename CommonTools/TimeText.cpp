#include "CommonTools/TimeText.h"

#include <cstdio>
#include <cwchar>

#include "platform/win32/systime.h"

namespace CommonTools {

std::string FormatTime(const SYSTEMTIME& t) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return buf;
}

std::string FormatTimeDigits(const SYSTEMTIME& t) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%d%d%d%d%d%d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

std::wstring MinutesSeconds(long long seconds) {
  wchar_t text[48];
  std::swprintf(text, sizeof text / sizeof text[0], L"%02lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

std::string FormatNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return FormatTime(t);
}

std::string FormatNowDigits() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return FormatTimeDigits(t);
}

}  // namespace CommonTools
