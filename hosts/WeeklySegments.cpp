/*
 * Holds the rules of a weekly plan: reading clock texts, checking a day's segments, and the mask
 * that says which days a save goes to. The checks return the message for the first fault they
 * meet, or an empty text when there is none. TargetDayMask builds the mask and MaskChoosesDay
 * reads it; the two must agree that a leading 1 with seven zeros means the whole week and that day
 * d otherwise sits at position d + 1.
 */
#include "hosts/WeeklySegments.h"

#include <cwchar>

#include "CommonTools/TimeText.h"
#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"

namespace weekly {

const std::array<const wchar_t*, kDays> kWeekdayNames = {L"星期一", L"星期二", L"星期三", L"星期四",
                                                         L"星期五", L"星期六", L"星期日"};

int DayIndexOfName(const std::wstring& name) {
  for (int d = 0; d < kDays; ++d) {
    if (name == kWeekdayNames[static_cast<size_t>(d)]) return d;
  }
  return -1;
}

int DahuaDayOf(int dayIndex) { return DH_CFG_DayOfMondayFirst(dayIndex); }

std::wstring TimeText(int hour, int minute) { return CommonTools::ClockText(hour, minute); }

namespace {

// The standard conversion: leading blanks, a sign, digits; 0 when there are none.
int TextToInt(const std::wstring& text) {
  return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// Both bounds are strict, so segments that only touch, such as 08:00-10:00 and 10:00-12:00, do not
// overlap.
bool Inside(int value, const Segment& s) { return s.start.Minutes() < value && value < s.end.Minutes(); }

std::wstring Number(int n) { return std::to_wstring(n); }

}  // namespace

TimeOfDay ParseTimeText(const std::wstring& text) {
  TimeOfDay t;
  const size_t colon = text.find(L':');
  // Without a colon the whole text is taken as the hour: "8" gives 8:00, while "08:30" gives 8 and
  // 30.
  t.hour = static_cast<uint8_t>(TextToInt(text.substr(0, colon)));
  t.minute = static_cast<uint8_t>(colon == std::wstring::npos ? 0 : TextToInt(text.substr(colon + 1)));
  return t;
}

std::wstring CheckOrder(const std::vector<Segment>& segments, Order order) {
  for (const Segment& s : segments) {
    const int start = s.start.Minutes();
    const int end = s.end.Minutes();
    if (order == Order::kEndAfterStart && end <= start) {
      return L"时间段" + Number(s.number) + L":结束时间段必须大于开始时间段！";
    }
    if (order == Order::kEndNotBeforeStart && end < start) {
      return L"时间段" + Number(s.number) + L":开始时间段不能大于结束时间段！";
    }
  }
  return L"";
}

std::wstring CheckSegments(const std::vector<Segment>& segments, Order order, Numbering numbering) {
  std::wstring refusal = CheckOrder(segments, order);
  if (!refusal.empty()) return refusal;
  for (size_t a = 0; a < segments.size(); ++a) {
    // Each pair is tried both ways round, because the test only looks for an end of x inside y.
    // With x 08:00-12:00 and y 09:00-10:00 it finds nothing until the roles are swapped.
    for (size_t b = 0; b < segments.size(); ++b) {
      if (a == b) continue;
      const Segment& x = segments[a];
      const Segment& y = segments[b];
      // Identical segments have no end strictly inside each other, so they need this test of their
      // own.
      const bool same = x.start.Minutes() == y.start.Minutes() && x.end.Minutes() == y.end.Minutes();
      if (Inside(x.start.Minutes(), y) || Inside(x.end.Minutes(), y) || same) {
        const int first = numbering == Numbering::kOwn ? x.number : static_cast<int>(a + 1);
        const int second = numbering == Numbering::kOwn ? y.number : static_cast<int>(b + 1);
        return L"时间段" + Number(first) + L"和时间段" + Number(second) + L"重复";
      }
    }
  }
  return L"";
}

std::string TargetDayMask(int shownDay, bool allWeek, const std::array<Box, kDays>& boxes) {
  if (allWeek) return "10000000";
  std::string mask = "0";
  for (int d = 0; d < kDays; ++d) {
    // The shown day is chosen even when its box is not ticked. Showing day 2 with day 4 ticked
    // gives "00010100".
    mask += (d == shownDay || boxes[static_cast<size_t>(d)] == Box::kTicked) ? '1' : '0';
  }
  return mask;
}

bool MaskChoosesDay(const std::string& mask, int dayIndex) {
  if (mask == "10000000") return true;
  const size_t at = static_cast<size_t>(dayIndex) + 1;
  // The range tests come before the character is read, so a negative day or a mask too short for
  // it chooses nothing.
  return dayIndex >= 0 && at < mask.size() && mask[at] != '0';
}

}  // namespace weekly
