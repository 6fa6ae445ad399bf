/*
 * Parses record text into calendar fields and does arithmetic on them through mktime, so results
 * follow the machine's time zone.
 */
#include "playback/player/ReplayTime.h"

#include <ctime>

#include "playback/RecordKeys.h"

namespace {

std::tm ToTm(const ReplayTime& t) {
  std::tm tm{};
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  // -1 lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

bool ReadRecordTime(const std::string& text, ReplayTime* out) {
  RecordTime t;
  // On failure *out keeps its old value.
  if (!ParseRecordTime(text, &t)) return false;
  *out = ReplayTime{t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
  return true;
}

bool ReadReplayStart(const ResourceInfo& record, ReplayTime* out) { return ReadRecordTime(record.StartTime, out); }

ReplayTime AddSeconds(const ReplayTime& t, long seconds) {
  std::tm tm = ToTm(t);
  tm.tm_sec += static_cast<int>(seconds);
  // Normalises the fields in place: 23:59:50 plus 20 seconds becomes 00:00:10 the next day.
  std::mktime(&tm);
  return ReplayTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Negative when to is earlier than from.
long SecondsBetween(const ReplayTime& from, const ReplayTime& to) {
  std::tm a = ToTm(from), b = ToTm(to);
  return static_cast<long>(std::difftime(std::mktime(&b), std::mktime(&a)));
}
