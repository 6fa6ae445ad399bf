// The weekly schedule rules and the recording plans inside the recorders' blocks, without any
// window or device.
#include <gtest/gtest.h>

#include <cstring>

#include "hosts/RecordPlans.h"
#include "hosts/WeeklySegments.h"

namespace {

using weekly::Order;
using weekly::Segment;

// Both ends go through ParseTimeText, so L"9:00" and L"09:00" give the same time, and the segment
// cases below rest on the parser that TimeTexts checks.
Segment Seg(int number, const wchar_t* start, const wchar_t* end) {
  return {number, weekly::ParseTimeText(start), weekly::ParseTimeText(end)};
}

TEST(WeeklyRules, TimeTexts) {
  EXPECT_EQ(weekly::TimeText(8, 30), L"08:30");
  EXPECT_EQ(weekly::TimeText(0, 0), L"00:00");
  // Text that is not a number reads as 0, and a missing minute part as 0, so L"09" is 9:00. Hour
  // 24 stays 24 instead of wrapping to 0, which lets a segment end at midnight. The hour is not
  // limited to a day: 300 - 256 leaves 44.
  struct {
    const wchar_t* text;
    int hour, minute;
  } cases[] = {{L"08:30", 8, 30}, {L"23:59", 23, 59}, {L"24:00", 24, 0}, {L"7:5", 7, 5},
               {L"ab:cd", 0, 0},  {L"", 0, 0},       {L"09", 9, 0},     {L"300:10", 44, 10}};  // kept as a byte
  for (const auto& c : cases) {
    const weekly::TimeOfDay t = weekly::ParseTimeText(c.text);
    EXPECT_EQ(t.hour, c.hour) << c.text;
    EXPECT_EQ(t.minute, c.minute) << c.text;
  }
}

// The order of start and end is checked over the whole list before any overlap is looked for: with
// segments 1 and 2 overlapping and segment 3 reversed, the message is about segment 3. An order
// message carries the segment's own number, while an overlap message counts places in the list, so
// rows 4, 7 and 8 with the last two overlapping are reported as 2 and 3.
TEST(WeeklyRules, SegmentChecks) {
  const std::wstring ok;
  struct Case {
    const char* what;
    std::vector<Segment> segments;
    // The order decides only whether equal ends pass: 09:00 to 9:00 is refused under
    // kEndAfterStart and accepted under kEndNotBeforeStart. A reversed segment fails under both.
    Order order;
    std::wstring message;
  } cases[] = {
      {"nothing", {}, Order::kEndAfterStart, ok},
      {"one segment", {Seg(1, L"08:00", L"10:00")}, Order::kEndAfterStart, ok},
      {"end before start, strict", {Seg(2, L"10:00", L"09:00")}, Order::kEndAfterStart,
       L"时间段2:结束时间段必须大于开始时间段！"},
      {"end before start, lenient", {Seg(3, L"10:00", L"09:59")}, Order::kEndNotBeforeStart,
       L"时间段3:开始时间段不能大于结束时间段！"},
      {"empty segment, strict", {Seg(1, L"09:00", L"9:00")}, Order::kEndAfterStart,
       L"时间段1:结束时间段必须大于开始时间段！"},
      {"empty segment, lenient", {Seg(1, L"09:00", L"9:00")}, Order::kEndNotBeforeStart, ok},
      {"across midnight", {Seg(1, L"22:00", L"02:00")}, Order::kEndAfterStart, L"时间段1:结束时间段必须大于开始时间段！"},
      {"until midnight", {Seg(1, L"22:00", L"24:00"), Seg(2, L"00:00", L"06:00")}, Order::kEndAfterStart, ok},
      {"order before overlap", {Seg(1, L"08:00", L"10:00"), Seg(2, L"09:00", L"11:00"), Seg(3, L"12:00", L"11:00")},
       Order::kEndAfterStart, L"时间段3:结束时间段必须大于开始时间段！"},
      {"overlapping", {Seg(1, L"08:00", L"10:00"), Seg(2, L"09:00", L"11:00")}, Order::kEndAfterStart,
       L"时间段1和时间段2重复"},
      {"touching ends", {Seg(1, L"08:00", L"10:00"), Seg(2, L"10:00", L"12:00")}, Order::kEndAfterStart, ok},
      {"identical", {Seg(1, L"08:00", L"10:00"), Seg(2, L"08:00", L"10:00")}, Order::kEndAfterStart,
       L"时间段1和时间段2重复"},
      {"inside the first: found from the second", {Seg(1, L"08:00", L"12:00"), Seg(2, L"09:00", L"10:00")},
       Order::kEndAfterStart, L"时间段2和时间段1重复"},
      {"numbered by place, not by row", {Seg(4, L"06:00", L"07:00"), Seg(7, L"13:00", L"15:00"), Seg(8, L"14:00", L"16:00")},
       Order::kEndNotBeforeStart, L"时间段2和时间段3重复"},
      {"same start, other end", {Seg(1, L"08:00", L"09:00"), Seg(2, L"08:00", L"10:00")}, Order::kEndAfterStart,
       L"时间段1和时间段2重复"},
      {"eight apart", {Seg(1, L"00:00", L"01:00"), Seg(2, L"02:00", L"03:00"), Seg(3, L"04:00", L"05:00"),
                       Seg(4, L"06:00", L"07:00"), Seg(5, L"08:00", L"09:00"), Seg(6, L"10:00", L"11:00"),
                       Seg(7, L"12:00", L"13:00"), Seg(8, L"14:00", L"23:59")},
       Order::kEndNotBeforeStart, ok},
  };
  // The whole message is compared, so the order in which an overlapping pair is named counts too.
  // For 08:00-12:00 and 09:00-10:00 the expected text names the second segment first, because its
  // ends lie inside the first and not the other way round.
  for (const Case& c : cases) EXPECT_EQ(weekly::CheckSegments(c.segments, c.order), c.message) << c.what;
}

// A mask has eight characters: the first stands for every day, and character d + 1 for day d,
// counted from Monday as 0.
TEST(WeeklyRules, TargetDays) {
  using weekly::Box;
  std::array<Box, 7> boxes;
  boxes.fill(Box::kClear);
  boxes[4] = Box::kTicked;  // "Week5"
  // The day being edited is chosen even though its own box is clear: day 2 sets character 3, and
  // the ticked box 4 sets character 5.
  EXPECT_EQ(weekly::TargetDayMask(2, false, boxes), "00010100");
  // The every-day choice replaces the single days, so neither day 2 nor the ticked box leaves a
  // mark of its own.
  EXPECT_EQ(weekly::TargetDayMask(2, true, boxes), "10000000");
  // A missing box counts as not ticked, which leaves only day 6, the last character.
  boxes[4] = Box::kMissing;
  EXPECT_EQ(weekly::TargetDayMask(6, false, boxes), "00000001");
  boxes.fill(Box::kTicked);
  // Seven ticked days do not turn into the every-day mask. ApplyHikDay is given "10000000" for
  // that case, so the two forms must stay distinct.
  EXPECT_EQ(weekly::TargetDayMask(0, false, boxes), "01111111");

  // The leading 1 is enough for each day, although the day's own character is 0.
  for (int d = 0; d < 7; ++d) EXPECT_TRUE(weekly::MaskChoosesDay("10000000", d));
  EXPECT_TRUE(weekly::MaskChoosesDay("00010100", 2));
  EXPECT_TRUE(weekly::MaskChoosesDay("00010100", 4));
  EXPECT_FALSE(weekly::MaskChoosesDay("00010100", 0));
  EXPECT_FALSE(weekly::MaskChoosesDay("00010100", 6));
  // Day 7 would need character 8, one past the end of the mask, and must simply not be chosen.
  EXPECT_FALSE(weekly::MaskChoosesDay("00000000", 7));
}

TEST(WeeklyRules, Weekdays) {
  for (int d = 0; d < 7; ++d) EXPECT_EQ(weekly::DayIndexOfName(weekly::kWeekdayNames[static_cast<size_t>(d)]), d);
  // Only the exact names in kWeekdayNames are known; another way of writing a day gives -1, which
  // callers must not use as an index.
  EXPECT_EQ(weekly::DayIndexOfName(L"周一"), -1);
  // Dahua tables start with Sunday: the editors' Monday is day 1, their Sunday day 0.
  const int dahua[] = {1, 2, 3, 4, 5, 6, 0};
  for (int d = 0; d < 7; ++d) EXPECT_EQ(weekly::DahuaDayOf(d), dahua[d]) << d;
}

// ---- Hikvision blocks ------------------------------------------------------------------------

NET_DVR_RECORD_V40 ReadPlan() {
  NET_DVR_RECORD_V40 b{};
  b.dwSize = sizeof b;
  // Starts at 0 so that the 1 expected after ApplyHikDay can only come from that call.
  b.dwRecord = 0;
  b.dwPreRecordTime = 5;
  b.byAudioRec = 1;
  for (int d = 0; d < MAX_DAYS; ++d) {
    // Day 3 alone begins as an all-day recording, so the cases can tell a flag that was cleared
    // from one that was never set.
    b.struRecAllDay[d] = {static_cast<BYTE>(d == 3), 4, {}};
    for (int s = 0; s < MAX_TIMESEGMENT_V30; ++s) {
      // The start is hour d, minute s, different in each slot, so segments copied to or from the
      // wrong day do not compare equal.
      b.struRecordSched[d][s].struRecordTime = {static_cast<BYTE>(d), static_cast<BYTE>(s), 20, 0};
      b.struRecordSched[d][s].byRecordType = 3;
    }
  }
  return b;
}

// Slots after the given segments stay zero, and that is what SameSegments then expects of the
// block. The index is not checked, so pass no more segments than a HikDay holds.
recordplan::HikDay Day(std::initializer_list<NET_DVR_SCHEDTIME> segments) {
  recordplan::HikDay day{};
  size_t i = 0;
  for (const NET_DVR_SCHEDTIME& s : segments) day[i++] = s;
  return day;
}

// True only if every slot of the day matches, unused ones included, and each has record type 0.
// ReadPlan fills in type 3, so a day that was not rewritten never passes.
bool SameSegments(const NET_DVR_RECORD_V40& b, int d, const recordplan::HikDay& day) {
  for (int s = 0; s < MAX_TIMESEGMENT_V30; ++s) {
    const NET_DVR_SCHEDTIME& t = b.struRecordSched[d][s].struRecordTime;
    const NET_DVR_SCHEDTIME& want = day[static_cast<size_t>(s)];
    if (t.byStartHour != want.byStartHour || t.byStartMin != want.byStartMin || t.byStopHour != want.byStopHour ||
        t.byStopMin != want.byStopMin || b.struRecordSched[d][s].byRecordType != 0) {
      return false;
    }
  }
  return true;
}

TEST(HikRecordPlan, ClearKeepsWhatIsNotASchedule) {
  NET_DVR_RECORD_V40 b = ReadPlan();
  recordplan::ClearHikSchedule(&b);
  for (int d = 0; d < MAX_DAYS; ++d) {
    EXPECT_EQ(b.struRecAllDay[d].byAllDayRecord, 0);
    EXPECT_EQ(b.struRecAllDay[d].byRecordType, 0);
    EXPECT_TRUE(SameSegments(b, d, recordplan::HikDay{})) << d;
  }
  // ReadPlan gave these three fields nonzero values, so clearing the block as a whole would fail
  // here.
  EXPECT_EQ(b.dwSize, sizeof b);
  EXPECT_EQ(b.dwPreRecordTime, 5u);
  EXPECT_EQ(b.byAudioRec, 1);
}

TEST(HikRecordPlan, ApplyToTheChosenDays) {
  const recordplan::HikDay day = Day({{8, 0, 12, 0}, {13, 30, 17, 45}});
  const NET_DVR_RECORD_V40 before = ReadPlan();
  // All-day recording on selected days sets their flag and leaves their segments as read; with the
  // every-day mask the segments are replaced as well. Without all-day, chosen days get flag 0,
  // which also switches off day 3's flag in the "every day" case.
  struct Case {
    const char* what;
    bool allDay;
    std::string mask;
    std::array<int, 7> allDayAfter;   // -1: as read
    std::array<bool, 7> segmentsTaken;
  } cases[] = {
      {"two days", false, "00010100", {-1, -1, 0, -1, 0, -1, -1}, {false, false, true, false, true, false, false}},
      {"every day", false, "10000000", {0, 0, 0, 0, 0, 0, 0}, {true, true, true, true, true, true, true}},
      {"all day on two days keeps their segments", true, "00010100", {-1, -1, 1, -1, 1, -1, -1}, {}},
      {"all day on every day takes the shown segments", true, "10000000", {1, 1, 1, 1, 1, 1, 1},
       {true, true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    NET_DVR_RECORD_V40 b = before;
    recordplan::ApplyHikDay(&b, day, c.allDay, c.mask);
    EXPECT_EQ(b.dwRecord, 1u) << c.what;
    for (int d = 0; d < 7; ++d) {
      const int flag = c.allDayAfter[static_cast<size_t>(d)];
      EXPECT_EQ(b.struRecAllDay[d].byAllDayRecord, flag < 0 ? before.struRecAllDay[d].byAllDayRecord : flag)
          << c.what << " day " << d;
      // Type 4 is what ReadPlan put there, so it survives only on days the mask leaves out.
      EXPECT_EQ(b.struRecAllDay[d].byRecordType, flag < 0 ? 4 : 0) << c.what << " day " << d;
      if (c.segmentsTaken[static_cast<size_t>(d)]) {
        EXPECT_TRUE(SameSegments(b, d, day)) << c.what << " day " << d;
      } else {
        // Compared byte by byte, because SameSegments would demand record type 0 while an
        // untouched day still has type 3.
        EXPECT_EQ(std::memcmp(b.struRecordSched[d], before.struRecordSched[d], sizeof b.struRecordSched[d]), 0)
            << c.what << " day " << d;
      }
    }
    EXPECT_EQ(b.dwPreRecordTime, 5u);
  }
}

// ---- Dahua blocks ----------------------------------------------------------------------------

TEST(DahuaRecordPlan, SectionsOfTheChosenDays) {
  DH_CFG_RECORD_INFO before{};
  before.nChannelID = 3;
  before.nPreRecTime = 9;
  for (int d = 0; d < 7; ++d) {
    // Five of the six sections are filled, from s:00 to s:30 with mask 1. That is more than the
    // three segments applied below, so leftovers in sections 3 and 4 would show.
    for (int s = 0; s < 5; ++s) before.stuTimeSection[d][s] = {1, s, 0, 0, s, 30, 0};
  }
  const std::vector<Segment> three = {Seg(1, L"08:00", L"09:00"), Seg(2, L"10:00", L"11:30"), Seg(3, L"20:00", L"24:00")};

  DH_CFG_RECORD_INFO b = before;
  // Monday and Sunday of the editors: days 1 and 0 of the Sunday-first table.
  ASSERT_TRUE(recordplan::ApplyDahuaDay(&b, three, "01000001"));
  for (int d : {0, 1}) {
    EXPECT_EQ(b.stuTimeSection[d][0].dwRecordMask, 5);
    EXPECT_EQ(b.stuTimeSection[d][1].nBeginHour, 10);
    EXPECT_EQ(b.stuTimeSection[d][1].nEndMin, 30);
    EXPECT_EQ(b.stuTimeSection[d][2].nEndHour, 24);
    EXPECT_EQ(b.stuTimeSection[d][2].nEndSec, 0);
    for (int s = 3; s < 6; ++s) EXPECT_EQ(b.stuTimeSection[d][s].dwRecordMask, 0) << d << "/" << s;  // cleared
    // Section 4 ended at minute 30 before, so this shows that the times are cleared along with the
    // mask.
    EXPECT_EQ(b.stuTimeSection[d][4].nEndMin, 0);
  }
  for (int d = 2; d < 7; ++d) {
    EXPECT_EQ(std::memcmp(b.stuTimeSection[d], before.stuTimeSection[d], sizeof b.stuTimeSection[d]), 0) << d;
  }
  EXPECT_EQ(b.nChannelID, 3);
  EXPECT_EQ(b.nPreRecTime, 9);

  // An empty list clears the chosen days.
  b = before;
  ASSERT_TRUE(recordplan::ApplyDahuaDay(&b, {}, "10000000"));
  for (int d = 0; d < 7; ++d) EXPECT_EQ(b.stuTimeSection[d][0].dwRecordMask, 0);

  // Seven segments do not fit a day's six sections: nothing changes.
  std::vector<Segment> seven;
  // The segments run from i:00 to i:30 and do not overlap, so their number is the only reason to
  // refuse them.
  for (int i = 0; i < 7; ++i) {
    seven.push_back({i + 1, {static_cast<uint8_t>(i), 0}, {static_cast<uint8_t>(i), 30}});
  }
  b = before;
  EXPECT_FALSE(recordplan::ApplyDahuaDay(&b, seven, "10000000"));
  // The whole block is compared, so the count has to be checked before the first section is
  // written.
  EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);
}

}  // namespace
