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

std::wstring ClockText(int hour, int minute) {
  wchar_t text[16];
  std::swprintf(text, sizeof text / sizeof text[0], L"%02d:%02d", hour, minute);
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

bool IsCalendarTime(int year, int month, int day, int hour, int minute, int second) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return false;
  }
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day >= 1 && day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace CommonTools
