// The frame of the settings page: sub-skins, first load, tab map, routing of notifications,
// clicks, combo choices and window messages, the guards and the operation log.
#include "settings/PageSystemSetting.h"

#include <functional>
#include <memory>

#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "session/global_singleton.h"
#include "ui/windows/MessageBox.h"
#include "ui/timepicker/TimeWnd.h"
#include "hosts/windows/SmartEventTab.h"
#include "plans/PlanRules.h"
#include "platform/win32/message.h"
#include "platform/win32/text.h"
#include "ui/forms/LoadingWork.h"
#include "ui/pages/SettingsMessages.h"
#include "ui/forms/Tunables.h"
#include "webapi/BasePlatform.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

// A const view of the session: the page reads values such as StartModule here but cannot change
// them.
const global_singleton& Session() {
  return boost::serialization::singleton<global_singleton>::get_const_instance();
}

// Sub-skins by the custom element names of the page's skin (names compare without case).
const wchar_t* SubSkinOf(const std::wstring& element) {
  // Keys must be written in lower case, because SubSkinOf lowers the element name before it looks
  // here: "CameraSetting" is searched as "camerasetting". A key with a capital letter would never
  // be found.
  static const std::map<std::wstring, const wchar_t*> kSubSkins = {
      {L"caption", L"Caption.xml"},
      {L"camerasetting", L"CameraSetting.xml"},
      {L"basesetting", L"BaseSetting.xml"},
      {L"serverhostmanager", L"ServerHostManager.xml"},
      {L"monitorgroupmanager", L"MonitorGroupManager.xml"},
      {L"monitorplanmanager", L"MonitorPlanManager.xml"},
      {L"videoplanmanager", L"V5.4xml/VideoPlanManager.xml"},
      {L"planui", L"添加计划xml/PlanUI.xml"},
      {L"smartanalysis", L"V5.6xml/SmartAnalysis.xml"},
      {L"canteenemployee", L"V5.6xml/CanteenEmployee.xml"},
      {L"systemlog", L"V5.6xml/SystemLog.xml"},
      {L"devicealarm", L"V5.6xml/DeviceAlarm.xml"},
  };
  auto it = kSubSkins.find(win32::AsciiLower(element));
  return it == kSubSkins.end() ? nullptr : it->second;
}

}  // namespace

// The width is read at the first call and kept for the life of the program, so a later change of
// resolution is not noticed.
int CPageSystemSetting::PrimaryScreenWidth() {
  static const int width = ::GetSystemMetrics(SM_CXSCREEN);
  return width;
}

CPageSystemSetting::CPageSystemSetting(RECT page)
    : m_rcPage(page), m_brandNames{{1, L"大华"}, {2, L"海康"}, {3, L"朔光"}, {4, L"暮川"}} {}

CPageSystemSetting::~CPageSystemSetting() {
  // The live view of the smart-event tab is a child of the page: dropped while the page is there.
  m_smartEvents.reset();
}

// MoveWindow wants a width and height, not a second corner, hence the subtractions: a page from
// left 200 to right 1400 becomes 1200 wide.
void CPageSystemSetting::InitWindow() {
  ::MoveWindow(m_hWnd, m_rcPage.left, m_rcPage.top, m_rcPage.right - m_rcPage.left, m_rcPage.bottom - m_rcPage.top,
               TRUE);
}

// Called by the skin builder for elements it does not know; null leaves the element unresolved
// here. The sub-skin is built with the page's own paint manager, so that its controls can be found
// through m_PaintManager like those of the main skin. The inner builder gets no callback, so
// custom elements inside a sub-skin do not come back to this method.
CControlUI* CPageSystemSetting::CreateControl(LPCTSTR pstrClass) {
  const wchar_t* file = pstrClass ? SubSkinOf(pstrClass) : nullptr;
  if (!file) return nullptr;
  CDialogBuilder builder;
  return builder.Create(file, nullptr, nullptr, &m_PaintManager, nullptr);
}

// Gives the page of the tab layout that belongs to an option, or -1 for an option without one;
// OnTabSelected uses the -1 to ignore selection changes that are not tab changes.
int CPageSystemSetting::TabIndexOf(const std::wstring& option) const {
  auto it = m_tabMap.find(option);
  return it == m_tabMap.end() ? -1 : it->second;
}

// ---- First load ------------------------------------------------------------------------------

void CPageSystemSetting::LoadWithLoadingGif() {
  // Must come first: ApplyPageData selects an option, and the notification that follows needs the
  // tab layout pointer and the tab map that are set here.
  InitControls();
  PageData data;
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kFirstLoadTimeoutMs;
  window.width = settings::tunables::kFirstLoadWidth;
  window.height = settings::tunables::kFirstLoadHeight;
  // The worker fills a local, not the page's members. RunUnderLoadingWindow joins the worker
  // before it returns, even if the loading window timed out, so the data is complete and no longer
  // shared when it is moved into the page.
  settings::RunUnderLoadingWindow(m_hWnd, window, [&data] { data = LoadPageData(); });
  ApplyPageData(std::move(data));
  // The strip follows once the current message is handled; a page gone by then builds nothing.
  win32::PostTask(m_hWnd, [this] { BuildAreaStrip(CDuiString()); });
}

// Runs on the worker thread and is called without a page object, so it must not touch controls or
// members; what it reads goes back in PageData.
CPageSystemSetting::PageData CPageSystemSetting::LoadPageData() {
  PageData data;
  // The presence of a management centre decides where the areas come from here, and later in
  // ApplyPageData which area buttons are shown.
  data.managementCentre = !GetSubSystemInfo(kSysManagement).empty();
  data.areas = data.managementCentre ? SyncAreasWithBuildings() : CPlatformApi().GetAllCameras();
  data.plans = CPlatformApi().Plan_Get();
  return data;
}

// Looks up the controls used again and again and builds the tab map. A control missing from the
// skin, or of another type, leaves its pointer null, so users of these pointers have to test them.
void CPageSystemSetting::InitControls() {
  m_pTabLayout = dynamic_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"tabLayout"));
  m_pAreaStrip = dynamic_cast<CHorizontalLayoutUI*>(m_PaintManager.FindControl(L"hz_Area"));
  m_pCameraList = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"list-cameraInfo"));
  m_pCameraCount = dynamic_cast<CLabelUI*>(m_PaintManager.FindControl(L"lab_listCounts"));
  // Needs the window handle and the filled paint manager, so it is made here and not in the
  // constructor. It works on the page's own paint manager, which therefore has to outlive it.
  m_smartEvents = std::make_unique<CSmartEventTab>(m_PaintManager, m_hWnd);
  if (auto* tile = dynamic_cast<CTileLayoutUI*>(m_PaintManager.FindControl(L"tile-VideoPlan"))) {
    tile->SetColumns(PrimaryScreenWidth() >= settings::tunables::kWideScreenWidth ? 5 : 4);
  }

  // The numbers are positions in the tab layout, so they must follow the order of its pages in the
  // skin: "op_ServerHostManager" leads to SelectItem(4).
  m_tabMap = {{L"op_MonitorDeviceManager", 1}, {L"op_MonitorGroupPlanManager", 2}, {L"op_MonitorPlanManager", 3},
              {L"op_ServerHostManager", 4},    {L"op_VideoPlanManager", 5},        {L"op_alarm", 9}};
  // With any other start module the map keeps the six entries above: the four options added below
  // get no index, OnTabSelected ignores them, and the visibility changes are not made.
  if (Session().StartModule != 4) return;
  m_tabMap.insert({{L"op_SmartAnalysis", 6}, {L"op_CanteenEmployee", 7}, {L"op_SystemLog", 8}, {L"op_BaseSetting", 0}});
  // A name the skin does not have is passed over, so one missing option does not stop the others.
  auto show = [this](const wchar_t* name, bool visible) {
    if (CControlUI* option = m_PaintManager.FindControl(name)) option->SetVisible(visible);
  };
  show(L"op_ElectricFenceManager", false);
  show(L"op_Authority", false);
  show(L"op_SmartAnalysis", true);
  show(L"op_CanteenEmployee", true);
  // The device alarm tab stays reachable: its option is shown, not hidden.
  show(L"op_alarm", true);
}

// Back on the window's thread, puts the loaded data into the page. Without a management centre the
// areas are kept by hand, so the buttons that refresh from the centre and open it give way to
// those that delete and add areas.
void CPageSystemSetting::ApplyPageData(PageData data) {
  if (!data.managementCentre) {
    CControlUI* refresh = m_PaintManager.FindControl(L"Btn_RefreshAreaManagement");
    CControlUI* centre = m_PaintManager.FindControl(L"Btn_AreaManagement");
    CControlUI* remove = m_PaintManager.FindControl(L"Btn_DeleteArea");
    CControlUI* add = m_PaintManager.FindControl(L"Btn_AddNewArea");
    // All four or none: with one button missing the skin's own visibility stays, rather than a
    // half-changed set.
    if (refresh && centre && remove && add) {
      refresh->SetVisible(false);
      centre->SetVisible(false);
      remove->SetVisible(true);
      add->SetVisible(true);
    }
  }
  // Areas and plans are stored before the option below is selected, since a changed selection
  // raises a notification that runs the page's tab code.
  m_areas = std::move(data.areas);
  m_plans = std::move(data.plans);
  if (auto* base = dynamic_cast<COptionUI*>(m_PaintManager.FindControl(L"op_BaseSetting"))) base->Selected(true);
}

// ---- Routing ---------------------------------------------------------------------------------

void CPageSystemSetting::Notify(TNotifyUI& msg) {
  // A notification without a sender gets an empty name, which matches no tab, combo or search box.
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  // An area's option carries the area's name, which a user chose: it only selects its area
  // and is never taken for the control of the same name.
  if (msg.pSender && m_pAreaStrip && msg.pSender->GetParent() == m_pAreaStrip) {
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) SelectAreaByName(name);
    // Ends every notification of an area's option, not just the selection: a click on an area that
    // a user named "btn_find" must not reach HandleClick and start a camera search.
    return;
  }
  // The smart-event tab sees each remaining notification before the page does; when it answers
  // true the message is dealt with and the routing below is skipped.
  if (m_smartEvents && m_smartEvents->Notify(msg)) return;
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    OnTabSelected(name);
  } else if (msg.sType == DUI_MSGTYPE_CLICK) {
    HandleClick(msg);
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
    // The wParam is the index of the chosen item; -1 means that nothing is chosen, and there is
    // nothing to filter or load by.
    if (static_cast<int>(msg.wParam) != -1) OnItemSelect(name);
  } else if (msg.sType == L"dbclick") {
    OnListDblClick(msg);
  } else if (msg.sType == DUI_MSGTYPE_RETURN) {
    // Enter in the search box does the same as a click on "btn_find".
    if (name == L"Rich_CamFind") SearchCameras();
  }
}

// Turns the tab layout to the option's page first and then fills that page. Most pages are loaded
// again at each visit, so they show the present state without a refresh button being pressed.
void CPageSystemSetting::OnTabSelected(const std::wstring& name) {
  const int index = TabIndexOf(name);
  if (index < 0) return;
  if (!m_pTabLayout) return;
  // Sent on a change to any other mapped tab, whether or not the smart-event tab was the one
  // showing, so OnTabLeft has to bear being called repeatedly.
  if (m_smartEvents && name != L"op_SmartAnalysis") m_smartEvents->OnTabLeft();
  m_pTabLayout->SelectItem(index);
  if (name == L"op_MonitorDeviceManager") {
    FillFloorFilter();
  } else if (name == L"op_MonitorGroupPlanManager") {
    LoadMonitorGroupList();
  } else if (name == L"op_MonitorPlanManager") {
    LoadMonitorPlanList();
  } else if (name == L"op_BaseSetting") {
    LoadBaseSettings();
  } else if (name == L"op_CanteenEmployee") {
    RefreshCanteenStaff();
  } else if (name == L"op_alarm") {
    FillAlarmHostCombo();
  } else if (name == L"op_SystemLog") {
    FillLogHostCombo();
    // The tab shows the logs of the day and range in its boxes as it opens: an empty table
    // that was never asked says "0 条日志" for a day that has logs.
    LoadLogs();
  } else if (name == L"op_SmartAnalysis") {
    if (m_smartEvents) m_smartEvents->OnTabChosen();
  } else if (name == L"op_ServerHostManager") {
    // Loaded at the first visit only, because reading the hosts may log in to each recorder. Later
    // visits keep the rows, which change through the refresh button, a saved or deleted host, or
    // the restart check.
    FirstLoadRecordingHostList();
  } else if (name == L"op_VideoPlanManager") {
    LoadRecordingPlanHosts();
  }
}

// Finds the clicked control's name in a table and calls its handler. The table is static and
// outlives a single page, so the handlers capture nothing and get the page as an argument; a
// captured "this" would go on pointing at the first page.
void CPageSystemSetting::HandleClick(TNotifyUI& msg) {
  using Route = std::function<void(CPageSystemSetting&, TNotifyUI&)>;
  static const std::map<std::wstring, Route> kRoutes = {
      {L"Btn_AreaManagement", [](CPageSystemSetting& p, TNotifyUI&) { p.OpenManagementCentrePage(); }},
      {L"Btn_AddNewArea", [](CPageSystemSetting& p, TNotifyUI&) { p.AddArea(); }},
      {L"Btn_DeleteArea", [](CPageSystemSetting& p, TNotifyUI&) { p.DeleteArea(); }},
      {L"Btn_RefreshAreaManagement", [](CPageSystemSetting& p, TNotifyUI&) { p.RefreshAreas(); }},
      {L"btn_find", [](CPageSystemSetting& p, TNotifyUI&) { p.SearchCameras(); }},
      {L"btn_addCamera", [](CPageSystemSetting& p, TNotifyUI&) { p.AddCamera(); }},
      {L"Btn_AddServerHost", [](CPageSystemSetting& p, TNotifyUI&) { p.AddRecordingHost(); }},
      {L"Btn_RefresServerHost", [](CPageSystemSetting& p, TNotifyUI&) { p.LoadRecordingHostList(); }},
      {L"Btn_RefreshServerHost", [](CPageSystemSetting& p, TNotifyUI&) { p.LoadRecordingHostList(); }},
      {L"btn_EditorServerHost", [](CPageSystemSetting& p, TNotifyUI& m) { p.EditRecordingHost(m); }},
      {L"btn_DeleteServerHost", [](CPageSystemSetting& p, TNotifyUI& m) { p.DeleteRecordingHost(m); }},
      {L"btn_RebootServerHost", [](CPageSystemSetting& p, TNotifyUI& m) { p.RebootRecordingHost(m); }},
      {L"btn_LookServerCamDetail", [](CPageSystemSetting& p, TNotifyUI& m) { p.ShowHostCameraDetails(m); }},
      {L"btn_LookVideoInfo", [](CPageSystemSetting& p, TNotifyUI& m) { p.ShowRecordingPlanDetails(m); }},
      {L"btn_EditVideoPlan", [](CPageSystemSetting& p, TNotifyUI& m) { p.EditRecordingPlan(m); }},
      {L"btn_DeleteVideoPlan", [](CPageSystemSetting& p, TNotifyUI& m) { p.ClearRecordingPlan(m); }},
      {L"btn_TrunOnOffVideo", [](CPageSystemSetting& p, TNotifyUI& m) { p.SwitchRecording(m); }},
      {L"btn_CameraEditor", [](CPageSystemSetting& p, TNotifyUI& m) { p.EditCamera(m); }},
      {L"btn_CameraDelete", [](CPageSystemSetting& p, TNotifyUI& m) { p.DeleteCamera(m); }},
      {L"btn_CamWeb", [](CPageSystemSetting& p, TNotifyUI& m) { p.OpenDeviceWebPage(m); }},
      {L"btn_GoServeraddress", [](CPageSystemSetting& p, TNotifyUI& m) { p.OpenDeviceWebPage(m); }},
      {L"Btn_AddEmploye", [](CPageSystemSetting& p, TNotifyUI& m) { p.CanteenStaffAction(m, true); }},
      {L"btn_EmployeeEditor", [](CPageSystemSetting& p, TNotifyUI& m) { p.CanteenStaffAction(m, false); }},
      {L"Btn_Mealwise", [](CPageSystemSetting& p, TNotifyUI&) { p.OpenCanteenPage(false); }},
      {L"Btn_MealwiseRefresh", [](CPageSystemSetting& p, TNotifyUI&) { p.RefreshCanteenStaff(); }},
      {L"btn_EmployeeDelete", [](CPageSystemSetting& p, TNotifyUI& m) { p.DeleteCanteenEmployee(m.pSender); }},
      {L"btn_MonitorPlanEdit", [](CPageSystemSetting& p, TNotifyUI& m) { p.EditMonitorPlan(m, false); }},
      {L"btn_MonitorGroupPlanEdit", [](CPageSystemSetting& p, TNotifyUI& m) { p.EditMonitorPlan(m, true); }},
      {L"btn_AddMonitorGroup", [](CPageSystemSetting& p, TNotifyUI&) { p.AddMonitorGroup(); }},
      {L"btn_AddMonitorPlan",
       [](CPageSystemSetting& p, TNotifyUI& m) { p.AddMonitorPlan(m.pSender->GetName().str()); }},
      {L"btn_replaySavePath",
       [](CPageSystemSetting& p, TNotifyUI& m) { p.ChooseSaveFolder(m.pSender->GetName().str()); }},
      {L"btn_takeSavePath",
       [](CPageSystemSetting& p, TNotifyUI& m) { p.ChooseSaveFolder(m.pSender->GetName().str()); }},
      {L"cb_PrivacyAgreement",
       [](CPageSystemSetting& p, TNotifyUI& m) { p.SaveDecoderType(m.pSender->GetName().str()); }},
      {L"cb_RTSPAgreement", [](CPageSystemSetting& p, TNotifyUI& m) { p.SaveDecoderType(m.pSender->GetName().str()); }},
      {L"cb_MainStream", [](CPageSystemSetting& p, TNotifyUI& m) { p.SaveStreamType(m.pSender->GetName().str()); }},
      {L"cb_SecondStream", [](CPageSystemSetting& p, TNotifyUI& m) { p.SaveStreamType(m.pSender->GetName().str()); }},
      {L"cb_OpenSound", [](CPageSystemSetting& p, TNotifyUI& m) { p.SaveSoundChoice(m.pSender->GetName().str()); }},
      {L"cb_CloseSound", [](CPageSystemSetting& p, TNotifyUI& m) { p.SaveSoundChoice(m.pSender->GetName().str()); }},
      {L"cb_ReLoading", [](CPageSystemSetting& p, TNotifyUI&) { p.ToggleFullScreenPlayMode(); }},
      {L"cb_autoStart", [](CPageSystemSetting& p, TNotifyUI&) { p.ToggleAutoStart(); }},
      {L"btnStartTime", [](CPageSystemSetting& p, TNotifyUI& m) { ShowTimeWnd(p.m_hWnd, m); }},
      {L"btnEndTime", [](CPageSystemSetting& p, TNotifyUI& m) { ShowTimeWnd(p.m_hWnd, m); }},
      {L"btnlogStartTime", [](CPageSystemSetting& p, TNotifyUI& m) { ShowTimeWnd(p.m_hWnd, m); }},
      {L"btnlogEndTime", [](CPageSystemSetting& p, TNotifyUI& m) { ShowTimeWnd(p.m_hWnd, m); }},
      {L"Btn_Alarmsetting", [](CPageSystemSetting& p, TNotifyUI&) { p.OpenAlarmEventSettings(); }},
      {L"Btn_RefreshAlarm", [](CPageSystemSetting& p, TNotifyUI&) { p.SearchAlarmsAgain(); }},
      {L"btn_Alarmfind", [](CPageSystemSetting& p, TNotifyUI&) { p.SearchAlarmsAgain(); }},
      {L"btn_prev_page", [](CPageSystemSetting& p, TNotifyUI&) { p.TurnAlarmPage(-1); }},
      {L"btn_next_page", [](CPageSystemSetting& p, TNotifyUI&) { p.TurnAlarmPage(1); }},
      {L"btn_goto", [](CPageSystemSetting& p, TNotifyUI&) { p.TurnAlarmPage(0); }},
      {L"btn_Play", [](CPageSystemSetting& p, TNotifyUI& m) { p.PlayAlarm(m); }},
      {L"btn_logfind", [](CPageSystemSetting& p, TNotifyUI&) { p.LoadLogs(); }},
      {L"btn_Refreshlog", [](CPageSystemSetting& p, TNotifyUI&) { p.LoadLogs(); }},
      {L"btn_prev_page_log", [](CPageSystemSetting& p, TNotifyUI&) { p.TurnLogPage(-1); }},
      {L"btn_next_page_log", [](CPageSystemSetting& p, TNotifyUI&) { p.TurnLogPage(1); }},
      {L"btn_goto_log", [](CPageSystemSetting& p, TNotifyUI&) { p.TurnLogPage(0); }},
  };
  // Several handlers read msg.pSender without testing it, so a click without a sender must stop
  // here.
  if (!msg.pSender) return;
  // The match is exact and case-sensitive, unlike that of the sub-skins: "Btn_find" would not
  // reach the route of "btn_find". A name without a route is ignored.
  auto it = kRoutes.find(msg.pSender->GetName().str());
  if (it != kRoutes.end()) it->second(*this, msg);
}

// Routes a combo's new choice by the combo's name; Notify has already dropped the choice -1.
void CPageSystemSetting::OnItemSelect(const std::wstring& name) {
  if (name == L"Comb_Floor") {
    FilterByFloor();
  } else if (name == L"combo_splitScreen") {
    SaveSplitScreen();
  } else if (name == L"Comb_Server") {
    SelectAlarmHost();
  } else if (name == L"Comb_AlarmType") {
    // Another alarm type gives another result, perhaps a shorter one, so the page number starts
    // again at 1 before the query: someone on page 7 might otherwise ask for a page that no longer
    // exists.
    m_alarmPage = 1;
    QueryDeviceAlarms();
    ShowAlarmPage(1);
  } else if (name == L"Comb_logType") {
    LoadLogs();
  } else if (name == L"Comb_logServer") {
    SelectLogHost();
  } else if (name == L"Comb_VideoServerPlan") {
    ChooseRecordingPlanHost();
  }
}

// Handles the messages other windows send to the page. A pointer in lParam is either borrowed, and
// must stay valid until the handler returns, or handed over, and is deleted here; the cases with a
// unique_ptr take ownership. Mixing up the two would leak the object or free it twice.
LRESULT CPageSystemSetting::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_AREA_ADDED:
      // Only read, so the sender keeps the area. When OnAreaAdded answers false the message goes
      // on to the base class, though the area has been added by then.
      if (lParam && OnAreaAdded(*reinterpret_cast<const AreaCameras*>(lParam))) return 0;
      break;
    case WM_CAMERA_ADDED: {
      if (!lParam) return 0;
      // The sender must have made this with new and must not delete it. OnCameraAdded copies what
      // it keeps, so the object can go when this block ends.
      std::unique_ptr<AreaCameras> area(reinterpret_cast<AreaCameras*>(lParam));  // ours to free
      OnCameraAdded(*area);
      break;
    }
    case WM_SYNC_AREAS:
      OnSyncAreas();
      return 0;
    case WM_PLAN_SAVED: {
      if (!lParam) return 0;
      // Owned in the same way as the area of WM_CAMERA_ADDED; the plan is freed after OnPlanSaved
      // returns, so a reference to it must not be kept.
      std::unique_ptr<MonitorPlan> plan(reinterpret_cast<MonitorPlan*>(lParam));  // ours to free
      OnPlanSaved(static_cast<int>(wParam), *plan);
      return 1;
    }
    case WM_PLAN_ADDED:
      if (lParam) OnPlanAdded(*reinterpret_cast<const MonitorPlan*>(lParam));
      return 1;
    case WM_PLAN_DELETED:
      OnPlanDeleted(static_cast<int>(wParam), static_cast<int>(lParam));
      return 1;
    case WM_GROUP_ADDED:
      if (lParam) OnGroupAdded(*reinterpret_cast<const MonitorPlan*>(lParam));
      return 1;
    case WM_EMPLOYEE_SAVED:
      LoadCanteenStaff();
      break;
    case WM_SERVERHOST_SAVED:
    case WM_VIDEOSERVER_SAVED:
      OnServerHostSaved();
      return 0;
    case WM_TIMER:
      // Other timers are left to the base class, since DuiLib drives its controls' own timers
      // through WM_TIMER of the same window; swallowing them would stop those controls.
      if (wParam != settings::tunables::kRebootTimerId) break;
      RefreshRebootedHosts();
      return 0;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// Keeps a copy of the new area and rebuilds the strip in every case. The result tells only whether
// there was a monitoring page to inform.
bool CPageSystemSetting::OnAreaAdded(const AreaCameras& area) {
  m_areas.push_back(area);
  BuildAreaStrip(CommonTools::StringToCString(area.AreaName).c_str());
  if (!CurrentMainWindowPages().Monitor) return false;
  TellMonitoringPage();
  return true;
}

// The message carries the area as a whole, so the held area with the same AreaID is replaced, not
// merged. An unknown AreaID changes nothing in m_areas, but the strip and the other pages are
// still refreshed.
void CPageSystemSetting::OnCameraAdded(const AreaCameras& area) {
  for (AreaCameras& held : m_areas) {
    if (held.AreaID != area.AreaID) continue;
    held = area;
    break;
  }
  BuildAreaStrip(CommonTools::StringToCString(area.AreaName).c_str());
  TellMonitoringPage();
  if (RecordedVideoPageLink* replay = CurrentMainWindowPages().Replay) replay->ReloadHostsWhenShown();
}

// Unlike the first load, this syncs on the thread that handles the message and without a loading
// window. The new list replaces m_areas before the strip is rebuilt.
void CPageSystemSetting::OnSyncAreas() {
  m_areas = SyncAreasWithBuildings();
  if (MonitoringPageLink* monitor = CurrentMainWindowPages().Monitor) monitor->ReloadAll();
  BuildAreaStrip(CDuiString());
  if (RecordedVideoPageLink* replay = CurrentMainWindowPages().Replay) replay->ReloadHostsWhenShown();
}

// Hands over the complete area list, not just the change, so m_areas must be up to date before the
// call. Without a monitoring page it does nothing.
void CPageSystemSetting::TellMonitoringPage() {
  if (MonitoringPageLink* monitor = CurrentMainWindowPages().Monitor) monitor->SetAreaCameras(m_areas);
}

// ---- Guards, questions and the operation log ----------------------------------------------

bool CPageSystemSetting::RefuseWhileLiveVideoPlays(const wchar_t* text) {
  // True means refused, with the reason already shown, and the caller must return without doing
  // its work. If there is no monitoring page, no live video stands in the way and the answer is
  // false.
  MonitoringPageLink* monitor = CurrentMainWindowPages().Monitor;
  if (!monitor || !monitor->PlaysLiveVideo()) return false;
  Ask(text, L"提示");
  return true;
}

// The same contract as the live-video guard, asked of the replay page. DeleteRecordingHost needs
// both guards to pass before it closes a recorder's login, which a playing video could still be
// using.
bool CPageSystemSetting::RefuseWhileRecordedVideoPlays(const wchar_t* text) {
  RecordedVideoPageLink* replay = CurrentMainWindowPages().Replay;
  if (!replay || !replay->IsPlaybackActive()) return false;
  Ask(text, L"提示");
  return true;
}

// Shows the box with the page as its owner and returns the user's answer; callers that ask a
// question, such as DeleteRecordingHost, go on only when it is 1.
int CPageSystemSetting::Ask(const std::wstring& text, const wchar_t* caption, int kind) {
  CMessageBox box(kind);
  return box.Show(m_hWnd, text.c_str(), caption);
}

// Passes the finished text on, so a caller must build it while the object it names still exists:
// DeleteRecordingHost logs the host's name before it erases the map entry.
void CPageSystemSetting::WriteOperationLog(const std::string& event) { SendOperationLog(event); }
