/*
 * Edits a Hikvision channel's weekly recording plan, held whole in m_block. The chosen day is
 * drawn from that block, and the all-day box decides whether the rows are editable and checked. A
 * save reads the rows into m_table, applies them with the all-day flag to a copy for the days in
 * m_mask, and sends the copy. Only an accepted copy replaces m_block.
 */
#include "hosts/windows/EditVideoPlanDlg.h"

#include <utility>

#include "hosts/windows/WeeklyRows.h"
#include "platform/sdk/hik/HCNetSDK.h"

using namespace DuiLib;

CEditVideoPlanDlg::CEditVideoPlanDlg(VideoPlanTarget target) : CVideoPlanEditor(std::move(target)) {}

void CEditVideoPlanDlg::InitWindow() {
  CVideoPlanEditor::InitWindow();
  // Runs even when the plan could not be read: the block is then all zero, so the rows get zero
  // times and the all-day box is cleared.
  ShowDay(0);
}

bool CEditVideoPlanDlg::ReadPlan() {
  m_block = NET_DVR_RECORD_V40{};
  const OtherVideoServer* host = MapEntry();
  if (!host) return false;
  DWORD returned = 0;
  if (NET_DVR_GetDVRConfig(host->LoginID, NET_DVR_GET_RECORDCFG_V40, m_channel, &m_block, sizeof m_block, &returned)) {
    return true;
  }
  // The SDK writes straight into m_block, so a failed call could leave part of a plan there; it is
  // cleared again.
  m_block = NET_DVR_RECORD_V40{};
  return false;
}

void CEditVideoPlanDlg::SetAllDay(bool allDay) {
  m_allDay = allDay;
  // m_allDay is kept even when the skin has no time area, because the row checks and the save go
  // by the flag, not by the control.
  if (m_pTimeArea) m_pTimeArea->SetEnabled(!allDay);
}

void CEditVideoPlanDlg::ShowDay(int day) {
  for (int n = 1; n <= kRows; ++n) {
    const NET_DVR_SCHEDTIME& t = m_block.struRecordSched[day][n - 1].struRecordTime;
    weekly::ShowRow(m_PaintManager, n, t.byStartHour, t.byStartMin, t.byStopHour, t.byStopMin);
  }
  const bool allDay = m_block.struRecAllDay[day].byAllDayRecord != 0;
  if (m_pAllDays) m_pAllDays->Selected(allDay);
  SetAllDay(allDay);
}

bool CEditVideoPlanDlg::OnEditorClick(TNotifyUI& msg) {
  if (!m_pAllDays || msg.pSender != m_pAllDays) return false;
  // The click comes before the box changes: a ticked box is being unticked.
  SetAllDay(!m_pAllDays->IsSelected());
  return true;
}

std::wstring CEditVideoPlanDlg::RowsRefusal() {
  // All-day recording ignores the segments, so rows left over in the disabled area must not block
  // the user.
  if (m_allDay) return std::wstring();
  std::vector<weekly::Segment> segments;
  for (const weekly::RowTexts& row : weekly::ReadRows(m_PaintManager, kRows)) {
    if (!row.Empty()) segments.push_back({row.row, weekly::ParseTimeText(row.start), weekly::ParseTimeText(row.end)});
  }
  return weekly::CheckSegments(segments, weekly::Order::kEndNotBeforeStart);
}

void CEditVideoPlanDlg::Save() {
  m_segments.clear();
  recordplan::HikDay& shown = m_table[static_cast<size_t>(m_day)];
  for (const weekly::RowTexts& row : weekly::ReadRows(m_PaintManager, kRows)) {
    // Rows count from 1 and entries from 0. A blank row is stored as 0:00 to 0:00, which clears an
    // earlier segment, and stays out of m_segments so that the check does not see it.
    NET_DVR_SCHEDTIME& entry = shown[static_cast<size_t>(row.row - 1)];
    if (row.Empty()) {
      entry = NET_DVR_SCHEDTIME{0, 0, 0, 0};
      continue;
    }
    const weekly::TimeOfDay start = weekly::ParseTimeText(row.start);
    const weekly::TimeOfDay end = weekly::ParseTimeText(row.end);
    // The order is start hour, start minute, end hour, end minute: 8:30 to 12:00 becomes {8, 30,
    // 12, 0}.
    entry = NET_DVR_SCHEDTIME{start.hour, start.minute, end.hour, end.minute};
    m_segments.push_back({row.row, start, end});
  }
  if (!m_allDay) {
    const std::wstring refusal = weekly::CheckSegments(m_segments, weekly::Order::kEndNotBeforeStart);
    if (!refusal.empty()) {
      Prompt(refusal);
      return;
    }
  }
  m_mask = weekly::TargetDayMaskOf(m_PaintManager, m_day);
  // The plan changes only once the recorder took it, so a refused save leaves nothing behind
  // that a later save would send along.
  NET_DVR_RECORD_V40 plan = m_block;
  recordplan::ApplyHikDay(&plan, shown, m_allDay, m_mask);
  const OtherVideoServer* host = MapEntry();
  // The block is sent whole, so without a successful read the days outside the mask would go out
  // as zeros.
  if (!m_planRead || !host ||
      !NET_DVR_SetDVRConfig(host->LoginID, NET_DVR_SET_RECORDCFG_V40, m_channel, &plan, sizeof plan)) {
    Prompt(weekly::kSaveFailed);
    return;
  }
  m_block = plan;
  Saved();
}
