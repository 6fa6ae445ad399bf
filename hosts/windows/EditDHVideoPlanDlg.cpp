/*
 * Edits a Dahua channel's weekly recording plan through one record in memory, m_block. Reading
 * fetches the configuration as text and parses it into that record; writing packs a record into
 * text and sends it. The day on screen is drawn from m_block. A save gathers the rows into
 * m_segments, applies them to a copy for the days in m_mask and keeps the copy only once the
 * recorder has accepted it.
 */
#include "hosts/windows/EditDHVideoPlanDlg.h"

#include <string>
#include <utility>

#include "hosts/DahuaSdk.h"
#include "hosts/Tunables.h"
#include "hosts/windows/WeeklyRows.h"

using namespace DuiLib;

CEditDHVideoPlanDlg::CEditDHVideoPlanDlg(VideoPlanTarget target) : CVideoPlanEditor(std::move(target)) {}

void CEditDHVideoPlanDlg::InitWindow() {
  CVideoPlanEditor::InitWindow();
  if (m_planRead) ShowDay(0);
}

// m_block is cleared first and takes the parsed record only at the end, so a failure at any step
// leaves an all-zero plan, not half of one.
bool CEditDHVideoPlanDlg::ReadPlan() {
  m_block = DH_CFG_RECORD_INFO{};
  const OtherVideoServer* host = MapEntry();
  const DahuaSdkFunctions& sdk = DahuaSdk();
  if (!host || !sdk.GetNewDevConfig || !sdk.ParseData) return false;
  std::string text(DH_CFG_TEXT_BUFFER, '\0');
  int error = 0;
  // The SDK takes the command as a writable char pointer, so the literal is copied into a local
  // array.
  char name[] = CFG_CMD_RECORD;
  if (!sdk.GetNewDevConfig(host->LoginID, name, m_channel, &text[0], DH_CFG_TEXT_BUFFER, &error,
                           hosts::tunables::kDahuaConfigReadWaitMs)) {
    return false;
  }
  text.back() = '\0';  // the parser reads up to the first zero, never past the buffer
  DWORD returned = 0;
  DH_CFG_RECORD_INFO parsed{};
  if (!sdk.ParseData(CFG_CMD_RECORD, text.c_str(), &parsed, sizeof parsed, &returned)) return false;
  m_block = parsed;
  return true;
}

void CEditDHVideoPlanDlg::ShowDay(int day) {
  // The editor's day index is translated to the recorder's own. Rows count from 1 and sections
  // from 0, so row 1 shows section 0.
  const DH_CFG_TIME_SECTION* sections = m_block.stuTimeSection[weekly::DahuaDayOf(day)];
  for (int n = 1; n <= kRows; ++n) {
    const DH_CFG_TIME_SECTION& s = sections[n - 1];
    weekly::ShowRow(m_PaintManager, n, s.nBeginHour, s.nBeginMin, s.nEndHour, s.nEndMin);
  }
}

bool CEditDHVideoPlanDlg::Write(const DH_CFG_RECORD_INFO& plan) {
  const OtherVideoServer* host = MapEntry();
  const DahuaSdkFunctions& sdk = DahuaSdk();
  // Without a successful read the record would be blank, and sending it would also blank the days
  // the user did not choose.
  if (!m_planRead || !host || !sdk.PacketData || !sdk.SetNewDevConfig) return false;
  std::string text(DH_CFG_TEXT_BUFFER, '\0');
  if (!sdk.PacketData(CFG_CMD_RECORD, &plan, sizeof plan, &text[0], DH_CFG_TEXT_BUFFER)) return false;
  int error = 0;
  int restart = 0;
  char name[] = CFG_CMD_RECORD;
  return sdk.SetNewDevConfig(host->LoginID, name, m_channel, &text[0], DH_CFG_TEXT_BUFFER, &error, &restart,
                             hosts::tunables::kDahuaConfigWriteWaitMs) != FALSE;
}

std::wstring CEditDHVideoPlanDlg::RowsRefusal() {
  m_segments.clear();
  for (const weekly::RowTexts& row : weekly::ReadRows(m_PaintManager, kRowsRead)) {
    if (row.Empty()) continue;
    // Counts the filled rows, not the row's place on screen: with only rows 1 and 3 filled, row 3
    // becomes segment 2.
    const int place = static_cast<int>(m_segments.size()) + 1;
    m_segments.push_back({place, weekly::ParseTimeText(row.start), weekly::ParseTimeText(row.end)});
  }
  return weekly::CheckSegments(m_segments, weekly::Order::kEndAfterStart);
}

void CEditDHVideoPlanDlg::Save() {
  // This call also refills m_segments, which ApplyDahuaDay uses below, so it has to come first.
  const std::wstring refusal = RowsRefusal();
  if (!refusal.empty()) {
    Prompt(refusal);
    return;
  }
  m_mask = weekly::TargetDayMaskOf(m_PaintManager, m_day);
  // The plan changes only once the recorder took it; more segments than a day's sections are
  // refused whole.
  DH_CFG_RECORD_INFO plan = m_block;
  if (!recordplan::ApplyDahuaDay(&plan, m_segments, m_mask) || !Write(plan)) {
    Prompt(weekly::kSaveFailed);
    return;
  }
  m_block = plan;
  Saved();
}
