/*
 * Moves a weekly schedule between numbered page controls and plain values. It keeps no state: each
 * call finds its controls by name again, and a missing control is skipped or replaced by a
 * default. An editor can show segments with ShowRow, pass clicks to OnDayBoxClick, and gather a
 * save from ReadRows and TargetDayMaskOf.
 */
#include "hosts/windows/WeeklyRows.h"

using namespace DuiLib;

namespace weekly {

namespace {

std::wstring Numbered(const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); }

COptionUI* FindBox(CPaintManagerUI& pm, const std::wstring& name) {
  CControlUI* c = pm.FindControl(name.c_str());
  // GetInterface returns null for a control of another class, so the cast only meets a real
  // option.
  return c ? static_cast<COptionUI*>(c->GetInterface(DUI_CTR_OPTION)) : nullptr;
}

}  // namespace

CControlUI* StartButton(CPaintManagerUI& pm, int row) { return pm.FindControl(Numbered(kStartButton, row).c_str()); }

CControlUI* EndButton(CPaintManagerUI& pm, int row) { return pm.FindControl(Numbered(kEndButton, row).c_str()); }

void ShowRow(CPaintManagerUI& pm, int row, int startHour, int startMinute, int endHour, int endMinute) {
  CControlUI* start = StartButton(pm, row);
  CControlUI* end = EndButton(pm, row);
  if (!start || !end) return;
  start->SetText(TimeText(startHour, startMinute).c_str());
  end->SetText(TimeText(endHour, endMinute).c_str());
}

std::vector<RowTexts> ReadRows(CPaintManagerUI& pm, int lastRow) {
  std::vector<RowTexts> rows;
  for (int n = 1; n <= lastRow; ++n) {
    CControlUI* start = StartButton(pm, n);
    CControlUI* end = EndButton(pm, n);
    // The row number is stored because positions shift: without row 2, the entry at index 1 is row
    // 3.
    if (start && end) rows.push_back({n, start->GetText().str(), end->GetText().str()});
  }
  return rows;
}

int ShownDay(CPaintManagerUI& pm) {
  CControlUI* combo = pm.FindControl(kDayCombo);
  const int day = combo ? DayIndexOfName(combo->GetText().str()) : -1;
  return day < 0 ? 0 : day;
}

bool OnDayBoxClick(CPaintManagerUI& pm, const TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const std::wstring name = msg.pSender->GetName().str();
  if (name == kAllWeekBox) {
    COptionUI* all = FindBox(pm, kAllWeekBox);
    // The box has not toggled yet, so unselected means this click is about to tick it.
    if (all && !all->IsSelected()) {
      for (int k = 1; k <= kDays; ++k) {
        if (COptionUI* day = FindBox(pm, Numbered(kDayBox, k))) day->Selected(false);
      }
    }
    return true;
  }
  if (name.find(kDayBox) == std::wstring::npos) return false;
  for (int k = 1; k <= kDays; ++k) {
    if (msg.pSender->GetName().CompareNoCase(Numbered(kDayBox, k).c_str()) != 0) continue;
    auto* day = static_cast<COptionUI*>(msg.pSender->GetInterface(DUI_CTR_OPTION));
    if (day && !day->IsSelected()) {
      if (COptionUI* all = FindBox(pm, kAllWeekBox)) all->Selected(false);
    }
  }
  return true;
}

std::string TargetDayMaskOf(CPaintManagerUI& pm, int shownDay) {
  COptionUI* all = FindBox(pm, kAllWeekBox);
  std::array<Box, kDays> boxes{};
  for (int k = 1; k <= kDays; ++k) {
    COptionUI* day = FindBox(pm, Numbered(kDayBox, k));
    // Box k fills slot k - 1, and a missing box is kept apart from an unticked one for
    // TargetDayMask to judge.
    boxes[static_cast<size_t>(k - 1)] = !day ? Box::kMissing : day->IsSelected() ? Box::kTicked : Box::kClear;
  }
  return TargetDayMask(shownDay, all && all->IsSelected(), boxes);
}

}  // namespace weekly
