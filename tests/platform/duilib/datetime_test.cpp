// The date box: its "YYYY-MM-DD" text, picking a day in the calendar by mouse and by keys,
// changing month, closing without change.
#include <gtest/gtest.h>

#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
using Types = std::vector<std::wstring>;

const wchar_t* kDate = LR"(<Window size="360,120">
  <VerticalLayout bkcolor="#FF203838" inset="10,10,10,10">
    <DateTime name="dt_start" width="140" height="30" textcolor="#FFFFFFFF"/>
    <Control/>
  </VerticalLayout>
</Window>)";

SYSTEMTIME Date(int y, int m, int d) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wHour = 8;
  return st;
}

TEST_F(KitTest, DateBoxShowsAndReadsYearMonthDay) {
  SkinWindow w(kDate);
  w.Open();
  auto* dt = w.Find<CDateTimeUI>(L"dt_start");
  ASSERT_NE(dt, nullptr);
  SYSTEMTIME today;
  ::GetLocalTime(&today);
  CDuiString expected;
  expected.Format(L"%4d-%02d-%02d", today.wYear, today.wMonth, today.wDay);
  EXPECT_EQ(dt->GetText(), expected);

  SYSTEMTIME st = Date(2021, 3, 4);
  dt->SetTime(&st);
  EXPECT_EQ(dt->GetText(), L"2021-03-04");
  EXPECT_EQ(dt->GetTime().wDayOfWeek, 4);  // a Thursday
  dt->SetText(L"2020-2-29");
  EXPECT_EQ(dt->GetText(), L"2020-02-29");
  for (const wchar_t* bad : {L"2021-02-29", L"2021-13-01", L"yesterday", L"2021-03", L""}) {
    dt->SetText(bad);
    EXPECT_EQ(dt->GetText(), L"2020-02-29") << bad;
  }
  display::test::PumpUntilIdle();
  EXPECT_TRUE(w.Types().empty());  // changes from code are not announced
}

TEST_F(KitTest, PickADayInTheCalendar) {
  SkinWindow w(kDate);
  HWND h = w.Open();
  auto* dt = w.Find<CDateTimeUI>(L"dt_start");
  SYSTEMTIME st = Date(2021, 3, 4);
  dt->SetTime(&st);
  Click(h, dt);
  ASSERT_TRUE(dt->IsDropped());
  HWND cal = dt->GetCalendarWindow();
  RECT rcCal, rcBox = dt->GetPos();
  ::GetWindowRect(cal, &rcCal);
  POINT below = ToScreen(h, POINT{rcBox.left, rcBox.bottom});
  EXPECT_EQ(rcCal.left, below.x);
  EXPECT_EQ(rcCal.top, below.y);
  display::test::PumpUntilIdle();

  // March 2021 starts on a Monday: its grid starts with Sunday 28 February; the 17th is in
  // row 2, column 3. Cells are 34 x 28 below a 6-pixel margin, a 32-pixel title and 24-pixel
  // weekday names.
  auto cell = [](int row, int col) { return POINT{6 + col * 34 + 17, 6 + 32 + 24 + row * 28 + 14}; };
  display::test::Click(cal, cell(2, 3));
  EXPECT_FALSE(dt->IsDropped());
  EXPECT_EQ(dt->GetText(), L"2021-03-17");
  EXPECT_EQ(dt->GetTime().wHour, 8);  // the time of day stays
  EXPECT_EQ(w.Types(L"dt_start"), (Types{L"textchanged"}));

  // The next-month arrow, then the first cell (Sunday 28 March).
  display::test::AdvanceClock(1000);
  Click(h, dt);
  cal = dt->GetCalendarWindow();
  ASSERT_NE(cal, nullptr);
  display::test::Click(cal, POINT{6 + 34 * 6 + 17, 6 + 16});
  display::test::AdvanceClock(1000);
  display::test::Click(cal, cell(0, 0));
  EXPECT_EQ(dt->GetText(), L"2021-03-28");
}

TEST_F(KitTest, CalendarKeysAndClosingWithoutChange) {
  SkinWindow w(kDate);
  HWND h = w.Open();
  auto* dt = w.Find<CDateTimeUI>(L"dt_start");
  SYSTEMTIME st = Date(2021, 12, 30);
  dt->SetTime(&st);
  // Escape and a press elsewhere close without a change.
  Click(h, dt);
  display::test::PressKey(VK_ESCAPE);
  EXPECT_FALSE(dt->IsDropped());
  display::test::AdvanceClock(1000);
  Click(h, dt);
  display::test::Click(h, POINT{300, 90});
  EXPECT_FALSE(dt->IsDropped());
  EXPECT_TRUE(w.Types(L"dt_start").empty());

  // Right twice crosses into the next year, Down goes a week on, Return picks.
  dt->SetFocus();
  display::test::PressKey(VK_SPACE);
  ASSERT_TRUE(dt->IsDropped());
  display::test::PressKey(VK_RIGHT);
  display::test::PressKey(VK_RIGHT);
  display::test::PressKey(VK_DOWN);
  display::test::PressKey(VK_RETURN);
  EXPECT_EQ(dt->GetText(), L"2022-01-08");
  // Up and Down on the closed box move the date by a day.
  display::test::PressKey(VK_DOWN);
  EXPECT_EQ(dt->GetText(), L"2022-01-07");
  EXPECT_EQ(w.Types(L"dt_start"), (Types{L"textchanged", L"textchanged"}));
  // Read-only: nothing opens.
  dt->SetReadOnly(true);
  display::test::AdvanceClock(1000);
  Click(h, dt);
  EXPECT_FALSE(dt->IsDropped());
}

}  // namespace
