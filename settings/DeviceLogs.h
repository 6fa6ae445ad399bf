// The rules of the device alarm and system log tabs that need neither a window nor a device:
// the names of Hikvision alarm events, which events are listed and under which name, the day
// and times typed into the tabs, the pager's arithmetic and page box, and the reading of one
// Dahua log record. Texts are 8-bit (UTF-8) as the devices and the platform give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace devicelogs {

// ---- Hikvision alarm events ------------------------------------------------------------------

// The event text of an alarm's minor type ("NTRUDE Start", ...); "0x%x" of any other number.
std::string HikAlarmMinorTypeName(uint32_t minorType);

// An English key found in an event text, and the name the tab shows for it.
using AlarmTypeTable = std::vector<std::pair<std::string, std::wstring>>;
// The device alarm tab's ten kinds and the system log tab's three, keys in ascending byte order.
const AlarmTypeTable& AlarmTabTypes();
const AlarmTypeTable& LogTabTypes();
// The name of the first key of the table contained in the event text; empty when none is.
std::wstring AlarmTypeName(const AlarmTypeTable& table, const std::string& event);

// Whether the event text marks the start of an event ("Start", "START", "start" or "Begin").
bool IsStartEvent(const std::string& event);

// Whether a log entry's information text says the alarm was a false one: after "是否误报" and
// its separator (one full-width or two narrow characters) the rest holds "是". Reads only
// inside the text.
bool IsFalseAlarm(const std::string& info);

// The information text of a log record: at most `declaredLength` bytes of the `fieldSize`-byte
// field, up to its first zero byte.
std::string BoundedText(const char* field, size_t fieldSize, size_t declaredLength);

// ---- Day and times of a search --------------------------------------------------------------

struct Minute {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
bool operator<(const Minute& a, const Minute& b);
bool operator==(const Minute& a, const Minute& b);
inline bool operator<=(const Minute& a, const Minute& b) { return !(b < a); }

// The day of a date box ("YYYY-MM-DD": the digits before the first "-", the two characters
// after it, the two after the last "-"); false when the text does not hold them.
bool ReadDay(const std::string& text, Minute* day);
// Hour and minute of a time button ("HH:MM": the digits before the first ":", the two
// characters after it) into `at`; false when the text does not hold them.
bool ReadTime(const std::string& text, Minute* at);
// The minute of a platform log's time ("YYYY-MM-DD hh:mm:ss"; the hour follows the first
// blank); false when the text does not hold it. Seconds are not read.
bool ReadLogMinute(const std::string& text, Minute* at);

// A day with a start and an end time on it, as the tabs' date box and time buttons give it.
struct DayRange {
  Minute start;
  Minute end;
  // The device searches refuse a start that is not before the end (hour and minute compared).
  bool StartsBeforeEnd() const;
};
bool ReadDayRange(const std::string& date, const std::string& start, const std::string& end, DayRange* range);

// ---- Pager ----------------------------------------------------------------------------------

constexpr int kRowsPerPage = 20;
int PageCount(int rows);
// Calls show(position, record) for the records of a page (positions count from 0 over all).
template <class Records, class Show>
void ForEachOnPage(const Records& records, int page, Show show) {
  const int first = (page - 1) * kRowsPerPage;
  int position = 0;
  for (const auto& record : records) {
    if (position >= first + kRowsPerPage) break;
    if (position >= first) show(position, record);
    ++position;
  }
}

enum class PageEntry { kEmpty, kNotNumber, kGo, kNothing, kOutOfRange };
// What the page box's text asks for with `pages` pages: kGo (then *page is the page), kEmpty,
// kNotNumber (not only digits), kNothing (no pages at all) or kOutOfRange (also for numbers too
// large to read).
PageEntry ReadPageEntry(const std::wstring& text, int pages, int* page);
// The message of a refused entry; empty for kGo and kNothing.
std::wstring PageEntryMessage(PageEntry entry);

// ---- Dahua log records ----------------------------------------------------------------------

// The extended record of the Dahua device-log query: its size and where its fields lie.
constexpr size_t kDahuaLogRecordSize = 4220;
constexpr size_t kDahuaTimeOffset = 4;
constexpr size_t kDahuaOperatorOffset = 8;
constexpr size_t kDahuaOperatorSize = 16;
constexpr size_t kDahuaContextOffset = 28;
constexpr size_t kDahuaContextSize = kDahuaLogRecordSize - kDahuaContextOffset;

struct DahuaLogEntry {
  std::string user;   // the operator
  std::string time;   // "2024/5/6  9:12:5": year, month, day, two blanks, hour, minute, second
  std::string event;  // the event name of "<event: n>"; the whole context when it is not so
  bool hasChannel = false;
  int channel = 0;    // the device's channel number, counted from 1
};

// Reads one record of kDahuaLogRecordSize bytes (shorter input: false). Every text is read
// inside its field, also when the device wrote no ending zero.
bool DecodeDahuaLogRecord(const unsigned char* record, size_t size, DahuaLogEntry* entry);

}  // namespace devicelogs
