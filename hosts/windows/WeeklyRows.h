// The controls a weekly schedule editor shares with the others, read and written through its
// paint manager: the rows of start and end buttons, the weekday combo, the day boxes and the
// all-week box (names in hosts/WeeklySegments.h).
#pragma once

#include <string>
#include <vector>

#include "hosts/WeeklySegments.h"
#include "ui/timepicker/TimeWnd.h"
#include "platform/duilib/UIlib.h"

namespace weekly {

// The start or end button of row n (from 1), or nullptr.
DuiLib::CControlUI* StartButton(DuiLib::CPaintManagerUI& pm, int row);
DuiLib::CControlUI* EndButton(DuiLib::CPaintManagerUI& pm, int row);

// Shows a segment in row n when both its buttons exist.
void ShowRow(DuiLib::CPaintManagerUI& pm, int row, int startHour, int startMinute, int endHour, int endMinute);

// The texts of a row whose two buttons exist.
struct RowTexts {
  int row = 0;
  std::wstring start;
  std::wstring end;
  bool Empty() const { return start == end; }
};
// Rows 1 to lastRow, in order, skipping rows without both buttons.
std::vector<RowTexts> ReadRows(DuiLib::CPaintManagerUI& pm, int lastRow);

// The day index the weekday combo shows (0 when it shows no weekday).
int ShownDay(DuiLib::CPaintManagerUI& pm);

// The editor's reaction to a "click" on a day box or the all-week box, made before the box
// toggles: ticking a day box unticks the all-week box, ticking the all-week box unticks every day
// box. False when the click came from neither.
bool OnDayBoxClick(DuiLib::CPaintManagerUI& pm, const DuiLib::TNotifyUI& msg);

// The target days of a save from the boxes (TargetDayMask).
std::string TargetDayMaskOf(DuiLib::CPaintManagerUI& pm, int shownDay);

}  // namespace weekly
