/*
 * Lists the monitor plans of one type as check boxes and posts the ticked one to the wall.
 * Creating the window loads the skin and then runs SetListInfo, which keeps the fetched plans in
 * m_plans and their boxes in m_boxes. Save matches the two through the plan's ID, which each box
 * carries as its name. Save closes the window with 1; cancelling or going to the settings page
 * closes it with 0.
 */
#include "live/patrol/AutoMonitorDlg.h"

#include <exception>

#include "CommonTools/Log.h"
#include "CommonTools/Text.h"
#include "ui/forms/LoadingWork.h"
#include "ui/windows/FrameHandlers.h"
#include "ui/windows/MessageBox.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "platform/win32/window.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

// The settings page among the main window's children.
BOOL CALLBACK FindSettingsPage(HWND hwnd, LPARAM lParam) {
  // Zeroed, so a failed name query compares as an empty name and the search goes on.
  wchar_t name[64] = {0};
  ::GetClassNameW(hwnd, name, 64);
  if (std::wstring(name) != L"CPageSystemSetting") return TRUE;
  *reinterpret_cast<HWND*>(lParam) = hwnd;
  // FALSE ends the enumeration at the first match; the handle has gone out through lParam.
  return FALSE;
}

// A null window, a window without a paint manager, an unknown name and a control that is no option
// all leave things as they are.
void SelectOptionOf(HWND window, const wchar_t* name) {
  CPaintManagerUI* pm = window ? CPaintManagerUI::FromWindow(window) : nullptr;
  auto* option = pm ? static_cast<COptionUI*>(pm->FindControl(name)) : nullptr;
  if (option && option->GetInterface(DUI_CTR_OPTION)) option->Selected(true);
}

}  // namespace

CAutoMonitorDlg::~CAutoMonitorDlg() {
  // The window has to go while the members still exist, because its destruction messages run
  // through HandleMessage, which uses m_pm.
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

void CAutoMonitorDlg::SetListInfo() {
  try {
    m_pList = static_cast<CVerticalLayoutUI*>(m_pm.FindControl(L"vtc_PlanList"));
    if (!m_pList) return;
    // Both are emptied together: m_boxes only borrows the boxes that sit in the list's rows.
    m_pList->RemoveAll();
    m_boxes.clear();
    // Asked on a worker under the loading sign over the wall, which keeps painting meanwhile;
    // the chooser shows once its list is filled.
    std::list<MonitorPlan> plans;
    // Kept in a local because the chooser may be closed while the plans load. The IsWindow test
    // after the call then returns without touching a member.
    const HWND chooser = m_hWnd;
    const settings::LoadingWindow loading{monitor::tun::kGroupLoadTimeoutMs, "", 80, 80};
    // The type is captured by value, so the worker reads no member of the chooser; the answer
    // lands in the local list and is moved to m_plans afterwards.
    settings::RunUnderLoadingWindowOrHere(m_hWall, loading,
                                          [type = m_planType, &plans] { plans = CPlatformApi().Plan_GetByType(type); });
    if (!::IsWindow(chooser)) return;
    m_plans = std::move(plans);
    if (CControlUI* tip = m_pm.FindControl(L"horiz_noDataTipInfo")) tip->SetVisible(m_plans.empty());
    for (const MonitorPlan& plan : m_plans) {
      auto* row = new CHorizontalLayoutUI;
      row->ApplyAttributeList(L"height=\"30\" padding=\"0,5,0,0\"");
      auto* box = new CCheckBoxUI;
      const std::wstring name = CommonTools::StringToCString(plan.Name);
      // Save reads the ID back from this name: plan 12 gets the box "12".
      box->SetName(std::to_wstring(plan.ID).c_str());
      box->SetUserData(std::to_wstring(plan.Duration).c_str());
      box->SetText(name.c_str());
      box->SetToolTip(name.c_str());
      // The shared group makes the boxes exclude each other, which is why Save can stop at the
      // first ticked one.
      box->ApplyAttributeList(
          L"width=\"150\" height=\"30\" textcolor=\"#daebeb\" endellipsis=\"true\" font=\"1\" align=\"left\" "
          L"textpadding=\"40,0,10,0\" group=\"PlanGroup\" "
          L"normalimage=\"file='20181227补充切图/未打钩.png' dest='10,4,32,26'\" "
          L"hotimage=\"file='20181227补充切图/未打钩经过.png' dest='10,4,32,26'\" "
          L"selectedimage=\"file='20181227补充切图/已打钩.png' dest='10,4,32,26'\"");
      auto* edit = new CButtonUI;
      // The edit buttons of all rows share this name, so one branch in Notify serves them all.
      edit->SetName(L"btn_editPlan");
      edit->SetText(L"编辑计划");
      edit->SetUserData(std::to_wstring(plan.ID).c_str());
      edit->ApplyAttributeList(
          L"height=\"30\" textcolor=\"#daebeb\" font=\"0\" textpadding=\"0,2,0,0\" align=\"left\" padding=\"40,2,0,0\"");
      row->Add(box);
      row->Add(edit);
      m_boxes.push_back(box);
      m_pList->Add(row);
    }
  } catch (const std::exception& e) {
    // Rows added before the exception stay, and the window still opens, since WM_CREATE goes on to
    // return 0.
    CommonTools::GetLog().write(CommonTools::kLogError, "AutoPatrol->SetListInfo出错, 错误信息为:%s\n", e.what());
  }
}

void CAutoMonitorDlg::Save() {
  if (!::IsWindow(m_hWnd) || !m_pList) return;
  for (CCheckBoxUI* box : m_boxes) {
    if (!box->IsSelected()) continue;
    const std::string id = CommonTools::CStringToString(box->GetName().str());
    for (const MonitorPlan& plan : m_plans) {
      if (std::to_string(plan.ID) != id) continue;
      // A copy, because the posted message is handled later, when the chooser and its m_plans may
      // be gone.
      auto* chosen = new MonitorPlan(plan);
      // A successful post hands the copy to the wall; if the post fails nobody will receive it, so
      // it is deleted here.
      if (!::PostMessageW(m_hWall, WM_AUTOSPLIT_START, reinterpret_cast<WPARAM>(chosen), 0)) delete chosen;
      Close(1);
      return;
    }
  }
  // Reached when no box is ticked or the ticked ID matches no plan; the chooser stays open for
  // another try.
  CMessageBox box;
  box.Show(static_cast<HWND>(nullptr), L"未选择任何计划！", L"提示");
}

void CAutoMonitorDlg::OpenPlanManager() {
  HWND main = ::FindWindowW(L"CMainFrameWnd", nullptr);
  if (main) {
    SelectOptionOf(main, L"tabSystemManager");
    // Stays null when the main window has no such child; SelectOptionOf then does nothing.
    HWND settings = nullptr;
    ::EnumChildWindows(main, &FindSettingsPage, reinterpret_cast<LPARAM>(&settings));
    SelectOptionOf(settings, L"op_MonitorPlanManager");
  }
  Close(0);
}

void CAutoMonitorDlg::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName().str();
  if (name == L"Btn_Save") {
    Save();
  } else if (name == L"Btn_Cancel") {
    Close(0);
  } else if (name == L"btn_editPlan" || name == L"btn_addPlan") {
    OpenPlanManager();
  }
}

LRESULT CAutoMonitorDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      // Returning -1 from WM_CREATE makes the window's creation fail.
      if (!app::CreateSkinnedWindow(m_pm, m_hWnd, L"AutoMonitor.xml", this)) return -1;
      // The desktop lists the window under the caption it shows.
      if (CControlUI* title = m_pm.FindControl(L"lab_title")) ::SetWindowTextW(m_hWnd, title->GetText());
      // Must follow the skin's creation, because the list control is looked up in it.
      SetListInfo();
      return 0;
    default:
      break;
  }
  LRESULT result = 0;
  // The frame handler is asked first, then the paint manager, and the default handling gets only
  // what both leave.
  if (app::HandleFrameMessage(m_pm, m_hWnd, uMsg, wParam, lParam, &result)) return result;
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
