// The recording-plan editor of a Hikvision recorder's channel: up to eight segments a day, or
// all-day recording, copied from the shown day to the chosen days.
#pragma once

#include <array>

#include "hosts/RecordPlans.h"
#include "hosts/windows/VideoPlanEditor.h"

class CEditVideoPlanDlg : public CVideoPlanEditor {
 public:
  explicit CEditVideoPlanDlg(VideoPlanTarget target);

  static constexpr int kRows = MAX_TIMESEGMENT_V30;

  // The channel's plan as read and as the last save wrote it.
  const NET_DVR_RECORD_V40& GetPlan() const { return m_block; }

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"V5.4xml/EditVideoPlanDlg.xml"; }
  void InitWindow() override;
  bool ReadPlan() override;
  void ShowDay(int day) override;
  std::wstring RowsRefusal() override;
  void Save() override;
  bool OnEditorClick(DuiLib::TNotifyUI& msg) override;

 private:
  void SetAllDay(bool allDay);

  NET_DVR_RECORD_V40 m_block{};
  // The rows of each day as the last save of that day left them.
  std::array<recordplan::HikDay, weekly::kDays> m_table{};
  bool m_allDay = false;
};
