#include "plans/PlanDialogs.h"

#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "plans/PlanRules.h"
#include "platform/win32/message.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

CPlanDialogBase::CPlanDialogBase(HWND owner, int nameLimit) : m_hOwner(owner), m_nameLimit(nameLimit) {}

void CPlanDialogBase::InitWindow() {
  m_pName = static_cast<CEditUI*>(m_PaintManager.FindControl(L"edit_dlgname"));
  m_pSplit = static_cast<CComboUI*>(m_PaintManager.FindControl(L"combo_splitScreen"));
  m_pNameCount = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"Label_Name_Count"));
  // Runs at the first turn of the modal run, when the caller has set the mode and the plan.
  win32::PostTask(m_hWnd, [this] { RefuseWithoutEditRight(); });
}

void CPlanDialogBase::SetPlan(MonitorPlan plan) {
  m_plan = std::move(plan);
  if (!m_hWnd) return;
  ShowPlan();
  UpdateNameCount();
  if (CControlUI* title = m_PaintManager.FindControl(L"lab_title")) title->SetText(L"编辑计划");
}

void CPlanDialogBase::RefuseWithoutEditRight() {
  if (m_nMode != 2 || m_plan.cameraState != 0) return;
  Prompt(plans::kNoEditRight);
  Close(IDCANCEL);
}

void CPlanDialogBase::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_close") {
      Close(IDCANCEL);
      return;
    }
    if (name == L"Btn_Save") {
      Save();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && msg.pSender == m_pName) {
    UpdateNameCount();
    return;
  }
  WindowImplBase::Notify(msg);
}

void CPlanDialogBase::UpdateNameCount() {
  if (m_pNameCount) m_pNameCount->SetText(plans::NameCount(TypedName(), m_nameLimit).c_str());
}

void CPlanDialogBase::Prompt(const std::wstring& text) {
  CMessageBox box(0);
  box.Show(m_hWnd, text.c_str(), plans::kCaption);
}

std::wstring CPlanDialogBase::TypedName() const { return m_pName ? m_pName->GetText().str() : std::wstring(); }

int CPlanDialogBase::SelectedSplit() const {
  if (!m_pSplit) return 0;
  // A split the list does not offer leaves it empty: the plan keeps it unless the user chose one.
  return m_pSplit->GetCurSel() >= 0 ? m_pSplit->GetCurSel() + 1 : m_plan.SpliteCounts;
}

void CPlanDialogBase::SelectSplit(int spliteCounts) {
  if (m_pSplit) m_pSplit->SelectItem(spliteCounts - 1, false);
}

void CPlanDialogBase::TellOwner(UINT message) {
  if (::IsWindow(m_hOwner)) ::SendMessageW(m_hOwner, message, 0, reinterpret_cast<LPARAM>(&m_plan));
}

// ---- Monitor plan ----------------------------------------------------------------------------

CAddPlanDlgEx::CAddPlanDlgEx(HWND owner) : CPlanDialogBase(owner, plans::kPlanNameLimit) {}

void CAddPlanDlgEx::InitWindow() {
  CPlanDialogBase::InitWindow();
  m_pTime = static_cast<CEditUI*>(m_PaintManager.FindControl(L"edit_time"));
}

void CAddPlanDlgEx::ShowPlan() {
  if (!m_pName || !m_pTime || !m_pSplit) return;
  m_pName->SetText(CommonTools::StringToCString(m_plan.Name).c_str());
  m_pTime->SetText(std::to_wstring(m_plan.Duration).c_str());
  SelectSplit(m_plan.SpliteCounts);
}

void CAddPlanDlgEx::Save() {
  const int split = SelectedSplit();
  const std::wstring name = TypedName();
  int duration = 0;
  const std::wstring refusal = plans::CheckStayTime(m_pTime ? m_pTime->GetText().str() : std::wstring(), &duration);
  if (!refusal.empty()) {
    Prompt(refusal);
    return;
  }
  if (name.empty()) {
    Prompt(L"名字不能为空!");
    return;
  }
  const std::string name8 = CommonTools::CStringToString(name);
  int result = 0;
  if (m_nMode == 1) {
    const int type = m_nPlanType;
    if (!plans::AskPlatformOver(m_hWnd, [&] { result = CPlatformApi().Plan_Add(name8, type, duration, split); })) {
      return;
    }
    m_plan.Name = name8;
    m_plan.ID = result;
    m_plan.Type = m_nPlanType;
    m_plan.Duration = duration;
    m_plan.SpliteCounts = split;
  } else if (m_nMode == 2) {
    const int id = m_plan.ID;
    if (!plans::AskPlatformOver(m_hWnd, [&] { result = CPlatformApi().Plan_Update(id, name8, duration, split); })) {
      return;
    }
    m_plan.Name = name8;
    m_plan.Duration = duration;
    m_plan.SpliteCounts = split;
  }
  if (result > 0) {
    if (m_nMode == 1) TellOwner(WM_PLAN_ADDED);
    Close(1);
    return;
  }
  Prompt(plans::kNameTakenOrBad);
}

// ---- Monitor group ---------------------------------------------------------------------------

CAddMonitorGroupDlgEx::CAddMonitorGroupDlgEx(HWND owner) : CPlanDialogBase(owner, plans::kGroupNameLimit) {}

void CAddMonitorGroupDlgEx::ShowPlan() {
  if (!m_pName || !m_pSplit) return;
  m_pName->SetText(CommonTools::StringToCString(m_plan.Name).c_str());
  SelectSplit(m_plan.SpliteCounts);
}

void CAddMonitorGroupDlgEx::Save() {
  const std::wstring name = (m_pName && m_pSplit) ? TypedName() : std::wstring();
  const int split = SelectedSplit();
  if (name.empty()) {
    Prompt(L"名字不能为空!");
    return;
  }
  const std::string name8 = CommonTools::CStringToString(name);
  if (m_nMode == 2) {
    // The platform keeps 10 s for a group it edits; the group itself has no stay time.
    int result = 0;
    const int id = m_plan.ID;
    if (!plans::AskPlatformOver(m_hWnd, [&] { result = CPlatformApi().Plan_Update(id, name8, 10, split); })) return;
    m_plan.Name = name8;
    m_plan.Duration = 0;
    m_plan.SpliteCounts = split;
    if (result > 0) {
      Close(1);
    } else {
      Prompt(plans::kNameTakenOrBad);
    }
    return;
  }
  int id = 0;
  if (!plans::AskPlatformOver(m_hWnd, [&] { id = CPlatformApi().Plan_Add(name8, plans::kGroupType, 0, split); })) {
    return;
  }
  m_plan.Name = name8;
  m_plan.ID = id;
  m_plan.Type = plans::kGroupType;
  m_plan.Duration = 0;
  m_plan.SpliteCounts = split;
  if (id > 0) {
    TellOwner(WM_GROUP_ADDED);
    Close(1);
    return;
  }
  Prompt(plans::kNameTakenOrBad);
}
