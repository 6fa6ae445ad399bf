// The rules of the device alarm and system log tabs: event names and kinds, false alarms, the
// day and times typed into the tabs, the page box, and the Dahua log record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/DeviceLogs.h"

namespace {

using namespace devicelogs;

TEST(DeviceLogRulesTest, AlarmEventsAreListedByKindOnlyWhenTheyStart) {
  const struct {
    uint32_t minor;
    const char* event;
    bool start;
    const wchar_t* alarmTab;  // the device alarm tab's name; empty: not listed there
    const wchar_t* logTab;    // the system log tab's name
  } cases[] = {
      {34, "NTRUDE Start", true, L"区域入侵侦测", L""},
      {35, "NTRUDE Stop", false, L"区域入侵侦测", L""},
      {29, "Loitering Begin", true, L"徘徊侦测", L""},
      {30, "Loitering End", false, L"徘徊侦测", L""},
      {32, "TRAVERSE_PLANE_DETECTION START", true, L"越界侦测", L"越界侦测"},
      {42, "Region Entrance Begin", true, L"", L"进入区域"},
      {46, "Fast Moving Begin", true, L"快速移动侦测", L"快速移动"},
      {49, "SMD scene change alarm start", true, L"场景变换侦测", L""},
      {38, "defous detection Start", true, L"虚焦侦测", L""},
      {41, "SMD face alarm start", true, L"", L""},
      {64, "Object Removal Begin", true, L"物品拿取侦测", L""},
      {66, "0x42", false, L"", L""},
      {3, "0x3", false, L"", L""},
  };
  // The name made from the minor number is the key for the other lookups, so its odd spellings,
  // such as "NTRUDE Start", must match the tables letter for letter. An unknown number becomes its
  // hexadecimal text, 66 giving "0x42", and has no name in either tab. Stop events still have a
  // kind, so listing needs IsStartEvent as well.
  for (const auto& c : cases) {
    const std::string event = HikAlarmMinorTypeName(c.minor);
    EXPECT_EQ(event, c.event) << c.minor;
    EXPECT_EQ(IsStartEvent(event), c.start) << c.event;
    EXPECT_EQ(AlarmTypeName(AlarmTabTypes(), event), c.alarmTab) << c.event;
    EXPECT_EQ(AlarmTypeName(LogTabTypes(), event), c.logTab) << c.event;
  }
}

TEST(DeviceLogRulesTest, FalseAlarmsAreToldByTheAnswerAfterTheQuestion) {
  const struct {
    const char* info;
    bool falseAlarm;
  } cases[] = {
      {"是否误报：是", true},       {"是否误报：否", false},      {"是否误报: 是", true},
      {"是否误报: 否", false},      {"事件 是否误报：否 已处理", false}, {"是否误报", false},
      {"是否误报：", false},        {"是否误报是", false},        {"", false},
      {"人员是否聚集", false},      {"是否误报：否，是否复核：是", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFalseAlarm(c.info), c.falseAlarm) << c.info;

  // The information text is read inside its field and its declared length.
  const char field[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  // The declared length comes with the data and may exceed the field: 100000 is cut to the field's
  // 6 bytes. The array has no closing zero, so the size is the only thing that ends the read.
  EXPECT_EQ(BoundedText(field, sizeof field, 100000), "abcdef");
  EXPECT_EQ(BoundedText(field, sizeof field, 3), "abc");
  const char zero[6] = {'a', 'b', 0, 'd', 'e', 'f'};
  // A zero byte ends the text before the declared length of 6 is reached.
  EXPECT_EQ(BoundedText(zero, sizeof zero, 6), "ab");
}

TEST(DeviceLogRulesTest, DaysTimesAndRanges) {
  DayRange r;
  ASSERT_TRUE(ReadDayRange("2026-03-02", "09:59", "10:00", &r));
  EXPECT_EQ(r.start, (Minute{2026, 3, 2, 9, 59}));
  EXPECT_EQ(r.end, (Minute{2026, 3, 2, 10, 0}));
  EXPECT_TRUE(r.StartsBeforeEnd());
  // Reading succeeds even for an empty or reversed range; the order is a separate question.
  // StartsBeforeEnd is strict, so 10:00 to 10:00 is refused by it.
  ASSERT_TRUE(ReadDayRange("2026-03-02", "10:00", "10:00", &r));
  EXPECT_FALSE(r.StartsBeforeEnd());
  ASSERT_TRUE(ReadDayRange("2026-03-02", "11:00", "10:30", &r));
  EXPECT_FALSE(r.StartsBeforeEnd());
  // A part that is missing or cut short fails the whole reading: no day in "2026-3", no minutes in
  // "9", a single minute digit in "09:0", no hour in ":30".
  for (const auto& bad : std::vector<std::vector<const char*>>{
           {"", "09:00", "10:00"}, {"2026-3", "09:00", "10:00"}, {"-03-02", "09:00", "10:00"},
           {"2026-03-02", "9", "10:00"}, {"2026-03-02", "09:0", "10:00"}, {"2026-03-02", "09:00", ":30"}}) {
    EXPECT_FALSE(ReadDayRange(bad[0], bad[1], bad[2], &r)) << bad[0] << " " << bad[1] << " " << bad[2];
  }

  Minute at;
  ASSERT_TRUE(ReadLogMinute("2024-01-05 08:05:12", &at));
  // The seconds are dropped, 08:05:12 giving 8:05, while a time without its minutes is refused.
  EXPECT_EQ(at, (Minute{2024, 1, 5, 8, 5}));
  EXPECT_FALSE(ReadLogMinute("2024-01-05", &at));
  EXPECT_FALSE(ReadLogMinute("2024-01-05 8", &at));
}

TEST(DeviceLogRulesTest, PagesAndThePageBox) {
  // A page holds 20 rows and a partly filled page counts in full, so 21 rows need 2 pages and no
  // rows need none.
  EXPECT_EQ(PageCount(0), 0);
  EXPECT_EQ(PageCount(20), 1);
  EXPECT_EQ(PageCount(21), 2);
  EXPECT_EQ(PageCount(40), 2);
  const struct {
    const wchar_t* text;
    int pages;
    PageEntry entry;
    const wchar_t* message;
  } cases[] = {
      {L"2", 2, PageEntry::kGo, L""},
      {L"3", 2, PageEntry::kOutOfRange, L"超过页数限制啦！"},
      {L"0", 2, PageEntry::kOutOfRange, L"超过页数限制啦！"},
      {L"9999999999", 2, PageEntry::kOutOfRange, L"超过页数限制啦！"},
      {L"abc", 2, PageEntry::kNotNumber, L"跳转页数必须为数字！"},
      {L"-1", 2, PageEntry::kNotNumber, L"跳转页数必须为数字！"},
      {L"", 2, PageEntry::kEmpty, L"跳转页数不能为空！"},
      {L"1", 0, PageEntry::kNothing, L""},
  };
  // A number too large for an int, 9999999999, still counts as a number and is out of range,
  // whereas the minus in "-1" makes it no number at all. With no pages even a valid "1" does
  // nothing and shows no message.
  for (const auto& c : cases) {
    int page = 0;
    EXPECT_EQ(ReadPageEntry(c.text, c.pages, &page), c.entry) << c.text;
    EXPECT_EQ(PageEntryMessage(c.entry), c.message) << c.text;
    // The page is compared only for kGo, and the single such case in the table asks for page 2.
    if (c.entry == PageEntry::kGo) {
      EXPECT_EQ(page, 2);
    }
  }
}

// Builds a record as the device would lay it out. The buffer starts as zeros, so a short text is
// closed by a zero, while one as long as its field fills it with no closing zero; longer texts are
// cut so they cannot run into the next field.
std::vector<unsigned char> DahuaRecord(uint32_t packedTime, const std::string& user, const std::string& context) {
  std::vector<unsigned char> r(kDahuaLogRecordSize, 0);
  std::memcpy(r.data() + kDahuaTimeOffset, &packedTime, sizeof packedTime);
  std::memcpy(r.data() + kDahuaOperatorOffset, user.data(), std::min(user.size(), kDahuaOperatorSize));
  std::memcpy(r.data() + kDahuaContextOffset, context.data(), std::min(context.size(), kDahuaContextSize));
  return r;
}

// Packs a time into 32 bits, from the lowest: 6 bits of seconds, 6 of minutes, 5 of hours, 5 of
// day, 4 of month and 6 of years since 2000. 2026-03-02 09:40:05 stores the year as 26 and gives
// 1757714949. The six year bits reach up to 2063.
uint32_t Packed(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<uint32_t>(s) | static_cast<uint32_t>(mi) << 6 | static_cast<uint32_t>(h) << 12 |
         static_cast<uint32_t>(d) << 17 | static_cast<uint32_t>(mo) << 22 | static_cast<uint32_t>(y - 2000) << 26;
}

TEST(DeviceLogRulesTest, DahuaRecordsGiveTheirEventAndChannelOrTheirWholeContext) {
  const struct {
    const char* context;
    const char* event;
    bool hasChannel;
    int channel;
  } cases[] = {
      {"<动态检测: 3>", "动态检测", true, 3},
      {"<视频遮挡: 12>", "视频遮挡", true, 12},
      {"<a:b: 4>", "a:b", true, 4},
      {"<动态检测: x>", "动态检测", true, 0},
      {"动态检测 3", "动态检测 3", false, 0},       // no delimiters
      {"通道3: 报警<动态检测>", "通道3: 报警<动态检测>", false, 0},  // ":" before "<"
      {"<动态检测:>", "<动态检测:>", false, 0},     // ">" before the channel
      {"<动态检测: 3", "<动态检测: 3", false, 0},   // no ">"
      {"", "", false, 0},
  };
  // The event is split from the channel at the last colon, so "<a:b: 4>" gives "a:b" and 4. A
  // channel that is no number still counts as present, with the value 0; a context in another form
  // is kept whole as the event.
  for (const auto& c : cases) {
    DahuaLogEntry e;
    const std::vector<unsigned char> r = DahuaRecord(Packed(2026, 3, 2, 9, 40, 5), "admin", c.context);
    ASSERT_TRUE(DecodeDahuaLogRecord(r.data(), r.size(), &e)) << c.context;
    EXPECT_EQ(e.event, c.event) << c.context;
    EXPECT_EQ(e.hasChannel, c.hasChannel) << c.context;
    EXPECT_EQ(e.channel, c.channel) << c.context;
    EXPECT_EQ(e.user, "admin");
    // Month, day and time parts are not padded, and two spaces stand between date and time.
    EXPECT_EQ(e.time, "2026/3/2  9:40:5");
  }

  // Fields the device filled to the brim are read inside them; a year before 2010 keeps its
  // four digits; a short buffer is refused.
  DahuaLogEntry e;
  std::vector<unsigned char> full = DahuaRecord(Packed(2005, 12, 31, 23, 59, 59), std::string(16, 'u'),
                                                std::string(kDahuaContextSize, 'c'));
  ASSERT_TRUE(DecodeDahuaLogRecord(full.data(), full.size(), &e));
  EXPECT_EQ(e.user, std::string(16, 'u'));
  // The context is all letters with no delimiter, so the event is the entire field, and its size
  // shows that reading stopped at the field's end.
  EXPECT_EQ(e.event.size(), kDahuaContextSize);
  EXPECT_FALSE(e.hasChannel);
  EXPECT_EQ(e.time, "2005/12/31  23:59:59");
  // One byte less than a whole record is enough for a refusal.
  EXPECT_FALSE(DecodeDahuaLogRecord(full.data(), full.size() - 1, &e));
}

}  // namespace
