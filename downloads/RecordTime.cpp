#include "downloads/RecordTime.h"

#include <cstring>
#include <ctime>

#include "CommonTools/TimeText.h"

namespace {

std::tm ToTm(const RecordTime& t) {
  std::tm tm{};
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  tm.tm_isdst = -1;
  return tm;
}

// The field a layout's letter stands for, or nullptr for a character that must stand as it is.
int* FieldOf(char letter, RecordTime* t) {
  switch (letter) {
    case 'Y': return &t->Year;
    case 'M': return &t->Month;
    case 'D': return &t->Day;
    case 'h': return &t->Hour;
    case 'm': return &t->Minute;
    case 's': return &t->Second;
    default: return nullptr;
  }
}

}  // namespace

bool ParseTimeLayout(const std::string& text, const char* layout, RecordTime* out) {
  if (text.size() != std::strlen(layout)) return false;
  RecordTime t;
  for (size_t i = 0; i < text.size(); ++i) {
    int* field = FieldOf(layout[i], &t);
    if (!field) {
      if (text[i] != layout[i]) return false;
      continue;
    }
    // A field's run of letters is read digit by digit, the first one starting it from 0.
    if (text[i] < '0' || text[i] > '9') return false;
    if (i == 0 || layout[i - 1] != layout[i]) *field = 0;
    *field = *field * 10 + (text[i] - '0');
  }
  if (!CommonTools::IsCalendarTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second)) return false;
  *out = t;
  return true;
}

RecordTime AddSeconds(const RecordTime& t, long seconds) {
  std::tm tm = ToTm(t);
  const std::time_t when = std::mktime(&tm) + seconds;
  std::tm later{};
  localtime_r(&when, &later);
  return RecordTime{later.tm_year + 1900, later.tm_mon + 1, later.tm_mday, later.tm_hour, later.tm_min, later.tm_sec};
}

long SecondsBetween(const RecordTime& from, const RecordTime& to) {
  std::tm a = ToTm(from), b = ToTm(to);
  return static_cast<long>(std::difftime(std::mktime(&b), std::mktime(&a)));
}
