// What the Hikvision and Dahua recording-plan editors share: the weekday combo, the time rows
// with the time picker, the day boxes, the save question, the result messages and the operation
// log of a saved plan. Each editor reads and writes its recorder's own format.
//
// The caller makes an editor on its stack with a VideoPlanTarget, creates it with its window as
// owner, runs it modally and reads the result: 1 after a saved plan, 2 after a close or cancel.
// The plan is read from the recorder once, at creation; a plan that could not be read is never
// written (its save fails with the failure message).
#pragma once

#include <string>
#include <vector>

#include "hosts/WeeklySegments.h"
#include "hosts/windows/VideoPlanTargets.h"
#include "platform/duilib/UIlib.h"

class CVideoPlanEditor : public DuiLib::WindowImplBase {
 public:
  explicit CVideoPlanEditor(VideoPlanTarget target);

  // The target days and the checked segments of the last save attempt.
  const std::string& GetMask() const { return m_mask; }
  const std::vector<weekly::Segment>& GetSegments() const { return m_segments; }
  // Whether the plan was read from the recorder.
  bool PlanRead() const { return m_planRead; }

  static constexpr UINT kSaved = 1;
  static constexpr UINT kClosed = 2;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"EditVideoPlanDlg"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // Reads the plan from the recorder; true when it was read.
  virtual bool ReadPlan() = 0;
  // Shows day d of the plan in the rows.
  virtual void ShowDay(int day) = 0;
  // What refuses the rows as they stand, empty when they may be saved: told before the
  // question, so that nobody confirms a plan that cannot be saved.
  virtual std::wstring RowsRefusal() = 0;
  // The save after the question was confirmed.
  virtual void Save() = 0;
  // A click the shared handling does not know; true when handled.
  virtual bool OnEditorClick(DuiLib::TNotifyUI& /*msg*/) { return false; }

  // The host's entry in the map of recording hosts (for its login), or nullptr.
  const OtherVideoServer* MapEntry() const;
  // A message box over the editor, captioned "提示".
  void Prompt(const std::wstring& text);
  // After the recorder took the plan: the operation log, the success message, the close.
  void Saved();

  std::wstring m_channelText;
  int m_channel = 0;
  OtherVideoServer m_host;
  std::string m_mask = "00000000";
  std::vector<weekly::Segment> m_segments;
  int m_day = 0;
  bool m_planRead = false;
  DuiLib::CComboUI* m_pDays = nullptr;
  DuiLib::COptionUI* m_pAllDays = nullptr;
  DuiLib::CControlUI* m_pTimeArea = nullptr;
  DuiLib::COptionUI* m_pAllWeek = nullptr;
};
