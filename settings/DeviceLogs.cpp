/*
 * Turns device texts, typed texts and binary log records into values the tabs can filter and show.
 * An alarm's number first becomes an English event text, and the start test and the type tables
 * then search that text for fixed words. Dates, times and channel numbers all pass through
 * LeadingNumber. The readers fill a local value and copy it out only when every part was read, so
 * a refusal leaves the caller's value as it was. Nothing is shared between calls except constant
 * tables built on first use.
 */
#include "settings/DeviceLogs.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

namespace devicelogs {

namespace {

// The leading decimal digits of text[from, from + count) (count npos: to the end); false when
// there is none or the part lies outside the text. Values are bounded well below int's range.
bool LeadingNumber(const std::string& text, size_t from, size_t count, int* value) {
  // Checked first because substr throws when the start lies beyond the end; a start exactly at the
  // end yields an empty part and fails later for want of digits.
  if (from > text.size()) return false;
  const std::string part = text.substr(from, count);
  // A fixed-width part must be there in full, though it need not be all digits: "5-" reads as 5,
  // while a lone "5" at the end of the text is refused.
  if (count != std::string::npos && part.size() < count) return false;
  int v = 0;
  size_t digits = 0;
  while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') {
    // Six digits can be read, so 999999 is the largest value; a further digit is refused before
    // the multiplication, which keeps v inside int.
    if (v > 99999) return false;
    v = v * 10 + (part[digits] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  *value = v;
  return true;
}

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

// The texts are matched by substring in AlarmTypeName and IsStartEvent, so their spelling must
// agree with the table keys: "NTRUDE Start" is found by the key "NTRUDE" and the mark "Start".
// Correcting a word in one place only would drop the event from the tabs.
std::string HikAlarmMinorTypeName(uint32_t minorType) {
  static const std::map<uint32_t, const char*> kNames = {
      {27, "Region Exiting Begin"},
      {28, "Region Exiting End"},
      {29, "Loitering Begin"},
      {30, "Loitering End"},
      {32, "TRAVERSE_PLANE_DETECTION START"},
      {33, "TRAVERSE_PLANE_DETECTION Stop"},
      {34, "NTRUDE Start"},
      {35, "NTRUDE Stop"},
      {38, "defous detection Start"},
      {39, "defous detection Stop"},
      {41, "SMD face alarm start"},
      {42, "Region Entrance Begin"},
      {43, "Region Entrance End"},
      {44, "People Gathering Begin"},
      {45, "People Gathering End"},
      {46, "Fast Moving Begin"},
      {47, "Fast Moving End"},
      {48, "SMD face alarm end"},
      {49, "SMD scene change alarm start"},
      {50, "SMD scene change alarm stop"},
      {62, "Unattended Baggage Begin"},
      {63, "Unattended Baggage End"},
      {64, "Object Removal Begin"},
      {65, "Object Removal End"},
  };
  auto it = kNames.find(minorType);
  if (it != kNames.end()) return it->second;
  char hex[16];
  // Fits the buffer: "0x", at most eight digits and the ending zero make 11 characters. Number 31
  // gives "0x1f", which matches no table key and no start mark.
  std::snprintf(hex, sizeof hex, "0x%x", minorType);
  return hex;
}

const AlarmTypeTable& AlarmTabTypes() {
  static const AlarmTypeTable kTable = {
      {"Fast Moving", L"快速移动侦测"},
      {"Loitering", L"徘徊侦测"},
      {"NTRUDE", L"区域入侵侦测"},
      {"Object Removal", L"物品拿取侦测"},
      {"Parking", L"停车侦测"},
      {"People Gathering", L"人员聚集侦测"},
      {"SMD scene change alarm", L"场景变换侦测"},
      {"TRAVERSE_PLANE_DETECTION", L"越界侦测"},
      {"Unattended Baggage", L"物品遗留侦测"},
      {"defous detection", L"虚焦侦测"},
  };
  return kTable;
}

const AlarmTypeTable& LogTabTypes() {
  static const AlarmTypeTable kTable = {
      {"Fast Moving", L"快速移动"},
      {"Region Entrance", L"进入区域"},
      {"TRAVERSE_PLANE_DETECTION", L"越界侦测"},
  };
  return kTable;
}

// The search is case-sensitive and the table's order decides when a text holds several keys. An
// empty result means the event is not one of this table's kinds.
std::wstring AlarmTypeName(const AlarmTypeTable& table, const std::string& event) {
  for (const auto& [key, name] : table) {
    if (event.find(key) != std::string::npos) return name;
  }
  return std::wstring();
}

bool IsStartEvent(const std::string& event) {
  for (const char* mark : {"Start", "START", "start", "Begin"}) {
    if (event.find(mark) != std::string::npos) return true;
  }
  return false;
}

bool IsFalseAlarm(const std::string& info) {
  static const std::string kKey = "是否误报";
  size_t at = info.find(kKey);
  if (at == std::string::npos) return false;
  // The key itself begins with "是", so the search for the answer has to start behind it.
  at += kKey.size();
  // The separator is as wide as one full-width character: one of them, or two narrow ones.
  int width = 0;
  // Counts columns, not bytes. A full-width colon adds 2 and moves three bytes on; a narrow colon
  // and a blank add 1 each and move one byte each.
  while (width < 2 && at < info.size()) {
    const unsigned char lead = static_cast<unsigned char>(info[at]);
    width += lead < 0x80 ? 1 : 2;
    at += SequenceLength(lead);
  }
  // A sequence cut off at the end of the text can carry the position past the end, hence the
  // bounds test before the search.
  return at < info.size() && info.find("是", at) != std::string::npos;
}

std::string BoundedText(const char* field, size_t fieldSize, size_t declaredLength) {
  // The declared length comes with the record and may exceed the field; the smaller of the two
  // bounds both the search for the zero and the copy.
  const size_t limit = declaredLength < fieldSize ? declaredLength : fieldSize;
  const void* zero = std::memchr(field, 0, limit);
  return std::string(field, zero ? static_cast<const char*>(zero) - field : limit);
}

bool operator<(const Minute& a, const Minute& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute) < std::tie(b.year, b.month, b.day, b.hour, b.minute);
}

// Derived from operator< so that both compare the same five fields.
bool operator==(const Minute& a, const Minute& b) { return !(a < b) && !(b < a); }

// In "2024-05-06" the dashes are at 4 and 7, so the month is read at 5 and the day at 8. Only
// digits are checked, not calendar ranges, and the hour and minute already in the value are kept.
bool ReadDay(const std::string& text, Minute* day) {
  const size_t first = text.find('-');
  const size_t last = text.rfind('-');
  if (first == std::string::npos) return false;
  Minute d = *day;
  if (!LeadingNumber(text.substr(0, first), 0, std::string::npos, &d.year) ||
      !LeadingNumber(text, first + 1, 2, &d.month) || !LeadingNumber(text, last + 1, 2, &d.day)) {
    return false;
  }
  *day = d;
  return true;
}

bool ReadTime(const std::string& text, Minute* at) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // Starts from the caller's value so that the day set earlier by ReadDay survives.
  Minute t = *at;
  if (!LeadingNumber(text.substr(0, colon), 0, std::string::npos, &t.hour) ||
      !LeadingNumber(text, colon + 1, 2, &t.minute)) {
    return false;
  }
  *at = t;
  return true;
}

bool ReadLogMinute(const std::string& text, Minute* at) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  Minute t;
  // In "2024-05-06 09:12:05" the blank is at 10; the hour's digits start at 11 and end by
  // themselves at the colon, giving 9.
  if (!ReadDay(text.substr(0, blank), &t) || !LeadingNumber(text, blank + 1, std::string::npos, &t.hour)) return false;
  const size_t colon = text.find(':');
  if (colon == std::string::npos || !LeadingNumber(text, colon + 1, 2, &t.minute)) return false;
  *at = t;
  return true;
}

bool DayRange::StartsBeforeEnd() const {
  // Leaves the day out, which is enough because ReadDayRange puts both ends on the same day. 09:30
  // to 09:30 is refused.
  return start.hour < end.hour || (start.hour == end.hour && start.minute < end.minute);
}

bool ReadDayRange(const std::string& date, const std::string& start, const std::string& end, DayRange* range) {
  DayRange r;
  if (!ReadDay(date, &r.start)) return false;
  // Must stand between the two steps: after the day is read, so the end gets it, and before the
  // start time is read, so the end does not inherit that.
  r.end = r.start;
  if (!ReadTime(start, &r.start) || !ReadTime(end, &r.end)) return false;
  *range = r;
  return true;
}

// 40 rows give 2 pages, 41 give 3, and 0 rows give 0 pages.
int PageCount(int rows) { return rows / kRowsPerPage + (rows % kRowsPerPage != 0 ? 1 : 0); }

PageEntry ReadPageEntry(const std::wstring& text, int pages, int* page) {
  if (text.empty()) return PageEntry::kEmpty;
  long long value = 0;
  bool tooLarge = false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return PageEntry::kNotNumber;
    // Stops growing once the value exceeds int's range, so the long long cannot overflow however
    // many digits are typed. The loop still runs on, because a later letter must make the text
    // kNotNumber instead of out of range.
    if (value <= std::numeric_limits<int>::max()) value = value * 10 + (c - L'0');
    if (value > std::numeric_limits<int>::max()) tooLarge = true;
  }
  if (!tooLarge && value > 0 && value <= pages) {
    *page = static_cast<int>(value);
    return PageEntry::kGo;
  }
  // With no pages every number ends here as kNothing, which has no message; with 3 pages both 0
  // and 4 are out of range.
  return pages == 0 ? PageEntry::kNothing : PageEntry::kOutOfRange;
}

std::wstring PageEntryMessage(PageEntry entry) {
  switch (entry) {
    case PageEntry::kEmpty: return L"跳转页数不能为空！";
    case PageEntry::kNotNumber: return L"跳转页数必须为数字！";
    case PageEntry::kOutOfRange: return L"超过页数限制啦！";
    case PageEntry::kGo:
    case PageEntry::kNothing: break;
  }
  return std::wstring();
}

bool DecodeDahuaLogRecord(const unsigned char* record, size_t size, DahuaLogEntry* entry) {
  if (!record || size < kDahuaLogRecordSize) return false;
  DahuaLogEntry e;
  const char* bytes = reinterpret_cast<const char*>(record);
  e.user = BoundedText(bytes + kDahuaOperatorOffset, kDahuaOperatorSize, kDahuaOperatorSize);

  uint32_t packed = 0;
  // Copied out instead of read through a cast pointer, since the record is a plain byte array with
  // no promise of alignment.
  std::memcpy(&packed, record + kDahuaTimeOffset, sizeof packed);
  // From the lowest bit up: 6 bits second, 6 minute, 5 hour, 5 day, 4 month and 6 for the years
  // since 2000. 1632408325 unpacks to 2024/5/6 9:12:5.
  const unsigned second = packed & 0x3f, minute = (packed >> 6) & 0x3f, hour = (packed >> 12) & 0x1f,
                 day = (packed >> 17) & 0x1f, month = (packed >> 22) & 0xf, year = 2000 + (packed >> 26);
  e.time = std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day) + "  " +
           std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);

  // "<event: n>": the event between the first "<" and the last ":", the channel from two
  // characters after that ":" to the last ">". Anything else is kept whole as the event.
  const std::string context = BoundedText(bytes + kDahuaContextOffset, kDahuaContextSize, kDahuaContextSize);
  const size_t open = context.find('<');
  const size_t colon = context.rfind(':');
  const size_t close = context.rfind('>');
  // In "<Alarm: 3>" the marks are at 0, 6 and 9: the event is the five characters from 1, the
  // channel the one character at 8. Requiring colon + 2 <= close keeps the length below from
  // wrapping round, as it would for "<Alarm:>".
  if (open != std::string::npos && colon != std::string::npos && close != std::string::npos && open < colon &&
      colon + 2 <= close) {
    e.event = context.substr(open + 1, colon - open - 1);
    e.hasChannel = true;
    int channel = 0;
    // A bracketed text without a readable number still counts as having a channel, with the number
    // 0.
    e.channel = LeadingNumber(context.substr(colon + 2, close - colon - 2), 0, std::string::npos, &channel) ? channel : 0;
  } else {
    e.event = context;
  }
  *entry = std::move(e);
  return true;
}

}  // namespace devicelogs
