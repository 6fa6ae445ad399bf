// Times as text.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace CommonTools {

// "%04d-%02d-%02d %02d:%02d:%02d"
std::string FormatNow();
std::string FormatTime(const SYSTEMTIME& t);
// The same six numbers in decimal without padding or separators (the platform's own form).
std::string FormatNowDigits();
std::string FormatTimeDigits(const SYSTEMTIME& t);
// A length as minutes and seconds, "mm:ss" (the minutes may grow past two digits).
std::wstring MinutesSeconds(long long seconds);
// A time of day as "hh:mm".
std::wstring ClockText(int hour, int minute);
// Whether the six numbers name a time that exists on the calendar (2021-02-30 does not); a
// time read from text is checked with it before anything computes with it.
bool IsCalendarTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace CommonTools
