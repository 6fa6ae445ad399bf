/*
 * Converts the model's wall-clock times to a count of seconds and back, and gives its enums, event
 * kinds and device addresses their text forms. Time arithmetic goes through whole days: ToSeconds
 * and WeekDay use DaysFromCivil, and FromSeconds uses its inverse, CivilFromDays. Valid relies on
 * that round trip to find impossible dates, and Parse accepts a text only once Valid agrees.
 */
#include "platform/devsim/model.h"

#include <cstdio>

namespace devsim {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day comes last in its year and shifts no month start:
  // 1970-01-01 becomes day 306 of year 1969.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Traced for 1970-01-01: era 4 and doe 135080, so 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing. Day 1460 of an era is the 29 February that closes its
  // fourth year: 1459 / 365 gives 3, where 1460 / 365 would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(y + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

// Rounds down, so a moment before 1970 still gets a time of day from 0 up: second -1 is day -1
// with 86399 left, which is 23:59:59.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

const char* const kEventKinds[] = {
    "motion",       "faceDetection",  "sceneChange",     "intrusion",         "lineCrossing",
    "defocus",      "regionEntrance", "regionExiting",   "loitering",         "peopleGathering",
    "fastMoving",   "parking",        "unattendedBaggage", "objectRemoval",
};
const int kEventKindCount = static_cast<int>(sizeof kEventKinds / sizeof kEventKinds[0]);

bool KnownEventKind(const std::string& kind) {
  for (int i = 0; i < kEventKindCount; ++i) {
    if (kind == kEventKinds[i]) return true;
  }
  return false;
}

int64_t ToSeconds(const DateTime& t) {
  return DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
         t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime FromSeconds(int64_t seconds) {
  DateTime t;
  const int64_t days = FloorDiv(seconds, 86400);
  const int64_t rest = seconds - days * 86400;
  CivilFromDays(days, &t.year, &t.month, &t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

int WeekDay(const DateTime& t) {
  // 1970-01-01 was a Thursday (3 counting from Monday).
  const int64_t days = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  // The added 7 keeps the remainder of a day before 1970 from going negative: day -1 gives (-1 + 7
  // + 3) % 7 = 2, a Wednesday.
  return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

bool Valid(const DateTime& t) {
  if (t.year < 1970 || t.year > 2999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return false;
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) return false;
  // ToSeconds carries 2023-02-30 over to 2 March, so day and month no longer match. The year needs
  // no comparison, since December has 31 days and nothing runs into the next year.
  const DateTime round = FromSeconds(ToSeconds(t));
  return round.day == t.day && round.month == t.month;
}

std::string Format(const DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

bool Parse(const std::string& text, DateTime* out) {
  DateTime t;
  char tail = 0;
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  // On its own, sscanf would accept blanks and signs inside a field, such as "+1" for a month.
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) continue;
    if (text[i] < '0' || text[i] > '9') return false;
  }
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second, &tail) != 6 ||
      !Valid(t)) {
    return false;
  }
  *out = t;
  return true;
}

std::string DeviceKey(const std::string& address, int port) { return address + ":" + std::to_string(port); }

const char* RecordModeName(RecordMode m) {
  switch (m) {
    case RecordMode::kOff: return "off";
    case RecordMode::kManual: return "manual";
    case RecordMode::kSchedule: return "schedule";
  }
  // Reached only by a value outside the enum; the answer matches the default of
  // Channel::recordMode.
  return "schedule";
}

const char* DiskStateName(DiskState s) {
  switch (s) {
    case DiskState::kOk: return "ok";
    case DiskState::kFull: return "full";
    case DiskState::kError: return "error";
    case DiskState::kUnformatted: return "unformatted";
  }
  return "ok";
}

const char* LogKindName(LogKind k) {
  switch (k) {
    case LogKind::kAlarm: return "alarm";
    case LogKind::kException: return "exception";
    case LogKind::kOperation: return "operation";
    case LogKind::kInformation: return "information";
  }
  return "alarm";
}

}  // namespace devsim
