/*
 * Drives the flow common to the recording-plan editors and leaves the recorder's own format to
 * virtual hooks. Opening the window finds the controls, parses the channel and reads the plan
 * through ReadPlan. Picking a weekday redraws the rows with ShowDay, and a save click passes
 * RowsRefusal and a question before Save runs.
 */
#include "hosts/windows/VideoPlanEditor.h"

#include <cwchar>
#include <utility>

#include "ui/windows/MessageBox.h"
#include "hosts/RecorderHosts.h"
#include "ui/timepicker/TimeWnd.h"
#include "hosts/windows/WeeklyRows.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

CVideoPlanEditor::CVideoPlanEditor(VideoPlanTarget target)
    : m_channelText(std::move(target.ChannelText)), m_host(std::move(target.Host)) {}

void CVideoPlanEditor::InitWindow() {
  m_pDays = static_cast<CComboUI*>(m_PaintManager.FindControl(weekly::kDayCombo));
  m_pAllDays = static_cast<COptionUI*>(m_PaintManager.FindControl(weekly::kAllDayBox));
  m_pTimeArea = m_PaintManager.FindControl(L"PlanTimeArea");
  m_pAllWeek = static_cast<COptionUI*>(m_PaintManager.FindControl(weekly::kAllWeekBox));
  m_channel = static_cast<int>(std::wcstol(m_channelText.c_str(), nullptr, 10));
  // Reading comes last because the hook may rely on the controls and on m_channel, which is 0 when
  // the text does not start with a number.
  m_planRead = ReadPlan();
}

const OtherVideoServer* CVideoPlanEditor::MapEntry() const { return FindRecorderHost(m_host.ID); }

void CVideoPlanEditor::Prompt(const std::wstring& text) {
  CMessageBox box(0);
  box.Show(m_hWnd, text.c_str(), weekly::kCaption);
}

void CVideoPlanEditor::Saved() {
  // A channel missing from the host's copied list is still reported as saved, but without a log
  // entry; the break keeps a duplicate channel from being logged twice.
  for (const CameraInfo& camera : m_host.ChannelList) {
    if (camera.Channel == m_channel) {
      SendOperationLog("编辑录像计划-" + camera.CameraName);
      break;
    }
  }
  Prompt(weekly::kSaved);
  Close(kSaved);
}

void CVideoPlanEditor::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"Btn_CloseVideoPlan" || name == L"Btn_Cancel") {
      Close(kClosed);
      return;
    }
    if (name == L"Btn_Save") {
      const std::wstring refusal = RowsRefusal();
      if (!refusal.empty()) {
        Prompt(refusal);
        return;
      }
      CMessageBox box(0);
      if (box.Show(m_hWnd, weekly::kSaveQuestion, weekly::kCaption) == 1) Save();
      return;
    }
    if (IsTimeButton(msg)) {
      ShowTimeWnd(m_hWnd, msg);
      return;
    }
    if (OnEditorClick(msg) || weekly::OnDayBoxClick(m_PaintManager, msg)) return;
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender == m_pDays) {
    m_day = weekly::ShownDay(m_PaintManager);
    ShowDay(m_day);
    return;
  }
  WindowImplBase::Notify(msg);
}
