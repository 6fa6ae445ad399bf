// The settings page, tab 3 of the main window: one window whose tab layout carries every
// maintenance view (cameras by area, areas, monitor plans and groups, recording hosts and
// plans, base settings, smart events, canteen staff, system log, device alarms), routed by the
// names of the tab options, buttons and combo boxes.
//
// The main window makes the page the first time tab 3 is chosen, creates its window as a child
// named "系统设置", calls LoadWithLoadingGif once and then only shows and hides it.
//
// Each tab keeps its operations in a file of its own: the frame (routing, guards, messages)
// here in PageSystemSetting.cpp, the area strip in AreaStrip.cpp, the area tab in AreaTab.cpp,
// the camera tab in CameraTab.cpp, the monitor plan and group lists in PlanLists.cpp, the
// recording hosts in HostTab.cpp, the recording plans in RecordingPlanTab.cpp, the base
// settings in BaseSettings.cpp, the canteen staff in CanteenTab.cpp, the browser jumps in
// BrowserJumps.cpp, the device alarms in AlarmTab.cpp and the system log in SystemLogTab.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommonTools/SaveFolders.h"
#include "CommonTools/SerialQueue.h"
#include "hosts/DahuaHosts.h"
#include "hosts/RecorderHosts.h"
#include "hosts/windows/VideoPlanTargets.h"
#include "platform/duilib/UIlib.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/hcnetsdk_structs.h"
#include "ui/alarms/AlarmInfo.h"
#include "webapi/HostRecords.h"
#include "webapi/Records.h"

class CMonitorPlanUI;
namespace devicelogs {
struct DayRange;
}
namespace settings {
// The names of a table pager's controls: previous, next, the page box, the page count, the
// pager itself and the placeholder of an empty table.
struct Pager {
  const wchar_t* prev;
  const wchar_t* next;
  const wchar_t* current;
  const wchar_t* total;
  const wchar_t* container;
  const wchar_t* empty;
};
}  // namespace settings
class CMonitorGroupPlanUI;
class CSmartEventTab;

class CPageSystemSetting : public DuiLib::WindowImplBase {
 public:
  // `page`: where the page lies in the main window's client area.
  explicit CPageSystemSetting(RECT page);
  ~CPageSystemSetting() override;

  // The first load: the platform's data on a worker under a loading window, then the controls;
  // the area strip follows once the current message is handled.
  void LoadWithLoadingGif();

  // ---- What the tabs share (read by tests too) ----------------------------------------------
  const std::list<AreaCameras>& Areas() const { return m_areas; }
  const std::list<MonitorPlan>& Plans() const { return m_plans; }
  const std::list<FenceCamera>& FenceCameras() const { return m_fenceCameras; }
  const AreaCameras& CurrentArea() const { return m_currentArea; }
  // The page index of a tab option, or -1 when the option selects no page.
  int TabIndexOf(const std::wstring& option) const;
  const std::list<AlarmInfo>& Alarms() const { return m_alarms; }
  const std::list<OperationLog>& Logs() const { return m_logs; }
  // The smart-event tab (hosts/windows/SmartEventTab.h), made with the page's controls.
  CSmartEventTab* SmartEvents() const { return m_smartEvents.get(); }
  // A check of the restarted recorders is under way on the restart follow-up's worker.
  bool RebootCheckUnderWay() const { return m_rebootCheckBusy; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CPageSystemSetting"; }
  DuiLib::CDuiString GetSkinFile() override { return L"PageSystemSettingWnd.xml"; }
  void InitWindow() override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // ---- Frame ---------------------------------------------------------------------------------
  // What the first load asks of the platform, on the worker.
  struct PageData {
    bool managementCentre = false;  // the platform names a management centre ("E01")
    std::list<AreaCameras> areas;
    std::list<MonitorPlan> plans;
  };
  static PageData LoadPageData();
  void InitControls();
  void ApplyPageData(PageData data);
  void OnTabSelected(const std::wstring& name);
  void HandleClick(DuiLib::TNotifyUI& msg);
  void OnItemSelect(const std::wstring& name);
  // WM_AREA_ADDED, WM_CAMERA_ADDED, WM_SYNC_AREAS; true when the message ends here.
  bool OnAreaAdded(const AreaCameras& area);
  void OnCameraAdded(const AreaCameras& area);
  void OnSyncAreas();
  // Hands a copy of the areas to the monitoring page (which then reloads its tree).
  void TellMonitoringPage();

  // Guards: when the condition holds, the text is shown and true returned (the change stops).
  bool RefuseWhileLiveVideoPlays(const wchar_t* text);
  bool RefuseWhileRecordedVideoPlays(const wchar_t* text);
  // A message box over the page: kind 0 plain, 1 warning. Returns 1 for OK.
  int Ask(const std::wstring& text, const wchar_t* caption, int kind = 0);
  // The operation log of a change the platform accepted.
  static void WriteOperationLog(const std::string& event);

  // ---- Area strip (AreaStrip.cpp) -------------------------------------------------------------
  void BuildAreaStrip(DuiLib::CDuiString name);
  void SelectAreaByName(const std::wstring& name);
  void ToggleCameraListPlaceholder();
  void ShowCameraCount(DuiLib::CListUI* list, DuiLib::CLabelUI* label, int count);
  void SearchCameras();

  // ---- Area tab (AreaTab.cpp) ----------------------------------------------------------------
  // Brings the platform's areas in line with the management centre's buildings and returns the
  // areas with their cameras as the platform then lists them. Touches no control.
  static std::list<AreaCameras> SyncAreasWithBuildings();
  void RefreshAreas();
  void RebuildCurrentArea();
  void AddArea();
  void DeleteArea();

  // ---- Camera tab (CameraTab.cpp) ------------------------------------------------------------
  int AddCameraRow(DuiLib::CListUI* list, const AreaCamera& camera);
  std::wstring BrandText(int brand) const;
  // Refills the floor combo for the current area when the last build showed an area (its
  // selection then lists the area's cameras); empties it otherwise.
  void FillFloorFilter();
  void FilterByFloor();
  void AddCamera();
  void EditCamera(DuiLib::TNotifyUI& msg);
  void DeleteCamera(DuiLib::TNotifyUI& msg);
  void OnListDblClick(DuiLib::TNotifyUI& msg);
  DuiLib::COptionUI* SelectedAreaOption();
  std::wstring GetRowCamera(DuiLib::TNotifyUI& msg, std::wstring& name);
  // The page's copy of the area with that id, or an empty area.
  AreaCameras AreaCopy(int areaId) const;

  // ---- Recording host tab (HostTab.cpp) -------------------------------------------------------
  // One host as its row shows it.
  struct HostRow {
    std::string id, name, ip, area, remark;
    int brand = 0;
    std::string cameras;  // the camera count as shown
    bool online = false;
  };
  // The rows of copies of the hosts, last ID first. Recorders not logged in are logged in on
  // their copies, and every recorder is asked for its state: this blocks on the devices and
  // touches neither a control nor the map, so it may run on a worker.
  static std::vector<HostRow> ReadHostRows(std::list<OtherVideoServer>& hosts);
  static HostRow ReadHostRow(OtherVideoServer& host);
  // The logins the copies got, into the map (on its thread).
  static void AdoptHostLogins(const std::list<OtherVideoServer>& hosts);
  void ShowHostRows(const std::vector<HostRow>& rows);
  // The tab's first choice builds the list; later choices keep it.
  void FirstLoadRecordingHostList();
  // The list built again, its recorders asked on a worker under a loading window.
  void LoadRecordingHostList();
  // WM_SERVERHOST_SAVED and the own-server dialog's save: the list rebuilt, and the recorded-video
  // page told to read its hosts again.
  void OnServerHostSaved();
  // "Btn_AddServerHost": the dialog that adds a recording host, unless recorded video plays.
  void AddRecordingHost();
  // "btn_EditorServerHost": an ID shorter than 5 characters is one of the platform's own servers.
  void EditRecordingHost(DuiLib::TNotifyUI& msg);
  void EditOwnRecordingServer(const std::string& id);
  void EditRecorderHost(const std::string& id);
  void DeleteRecordingHost(DuiLib::TNotifyUI& msg);
  void ShowHostCameraDetails(DuiLib::TNotifyUI& msg);
  void RebootRecordingHost(DuiLib::TNotifyUI& msg);
  // The reboot timer: the rows of the restarted recorders as they answer now; a recorder leaves
  // the watch once it answers, or when the watch has lasted its time.
  void RefreshRebootedHosts();
  // What the worker found of one restarted recorder.
  struct RebootCheck {
    HostRow row;
    int staleLogin = -1;  // the login the worker gave back as forgotten by the recorder
    std::shared_ptr<RecorderLoginInTransit> login;
  };
  void OnRebootChecked(std::vector<RebootCheck>& checks);
  void ShowHostRowState(const HostRow& row);

  // ---- Recording-plan tab (RecordingPlanTab.cpp) ------------------------------------------------
  // The plans of one recorder as the device reports them: Hikvision channel states, or Dahua
  // channels.
  struct RecordingPlans {
    std::vector<NET_DVR_CHANNELSTATE_V40> hik;
    std::vector<DH_MATRIX_CAMERA_INFO> dahua;
    DahuaRecordStates dahuaStates;  // the Dahua tiles' record states
  };
  // Blocks on the device; touches no control.
  static RecordingPlans ReadRecordingPlans(const OtherVideoServer& host);
  // The tab's choice: the recorders into the combo, the first one chosen.
  void LoadRecordingPlanHosts();
  // "itemselect" of "Comb_VideoServerPlan": the chosen recorder logged in when it has no login
  // yet, and its plans read, on a worker under a loading window.
  void ChooseRecordingPlanHost();
  // The tab's recorder's plans read again (on a worker under a loading window) and shown.
  void ReloadRecordingPlans();
  // The tab's recorder's plans read on a worker under a loading window (`logIn`: a recorder
  // without a login is logged in there first) and shown, unless a later read began meanwhile.
  void ReadRecordingPlansUnderLoading(bool logIn);
  void ShowRecordingPlans(const RecordingPlans& plans);
  void EditRecordingPlan(DuiLib::TNotifyUI& msg);
  void ShowRecordingPlanDetails(DuiLib::TNotifyUI& msg);
  void ClearRecordingPlan(DuiLib::TNotifyUI& msg);
  void SwitchRecording(DuiLib::TNotifyUI& msg);
  // The operation log of a plan change, naming the camera of that channel when the host has one.
  void WritePlanLog(const std::string& event, int channel) const;

  // ---- Monitor plan and group lists (PlanLists.cpp) ------------------------------------------
  void LoadMonitorPlanList();
  void LoadMonitorGroupList();
  // Rebuilds the tile of plans (1) or groups (3) from the page's plans.
  void LoadPlanTile(int type);
  void ShowPlanCount(int type);
  // New cards; the tile that takes one owns it.
  CMonitorPlanUI* MakeMonitorPlanItem(const MonitorPlan& plan);
  CMonitorGroupPlanUI* MakeMonitorGroupItem(const MonitorPlan& plan);
  DuiLib::CControlUI* MakePlanItem(int type, const MonitorPlan& plan);
  void AddMonitorPlan(const std::wstring& sender);
  void AddMonitorGroup();
  // "btn_MonitorPlanEdit" / "btn_MonitorGroupPlanEdit": the dialog over the plan of the
  // button's user data, then the page's plans read again.
  void EditMonitorPlan(DuiLib::TNotifyUI& msg, bool group);
  // WM_PLAN_ADDED, WM_GROUP_ADDED, WM_PLAN_DELETED, WM_PLAN_SAVED.
  void OnPlanAdded(const MonitorPlan& plan);
  void OnGroupAdded(const MonitorPlan& group);
  void OnPlanDeleted(int id, int type);
  void OnPlanSaved(int type, const MonitorPlan& plan);

  // ---- Base settings (BaseSettings.cpp) ----------------------------------------------------
  void LoadBaseSettings();
  // A folder edit shows its key; an empty key gets the user's own pictures or downloads folder.
  void ShowSaveFolder(const wchar_t* editName, CommonTools::SaveFolderKind kind);
  void SaveSplitScreen();
  void ChooseSaveFolder(const std::wstring& sender);
  void ToggleAutoStart();
  void SaveStreamType(const std::wstring& sender);
  void SaveSoundChoice(const std::wstring& sender);
  void ToggleFullScreenPlayMode();
  void SaveDecoderType(const std::wstring& sender);

  // ---- Canteen staff (CanteenTab.cpp) --------------------------------------------------------
  void RefreshCanteenStaff();
  void LoadCanteenStaff();
  void DeleteCanteenEmployee(DuiLib::CControlUI* sender);
  // The employee dialog for a new employee, or for the one with that id.
  void OpenEmployeeDialog(bool add, const std::wstring& employeeId);

  // ---- Device alarm tab (AlarmTab.cpp) ------------------------------------------------------
  void FillAlarmHostCombo();
  // "Comb_Server": the chosen recorder, logged in when it is not yet, then its alarms.
  void SelectAlarmHost();
  // The chosen recorder's alarms of the tab's day and times, searched on a worker under a
  // loading window; `logInFirst`: a recorder without a login is logged in there first.
  void QueryDeviceAlarms(bool logInFirst = false);
  // Runs a recorder's login, search or change on a worker under a small loading window and
  // returns once it has ended, the page's messages handled meanwhile; `work` touches neither a
  // control nor the map.
  void AskDeviceUnderLoading(const std::function<void()>& work);
  // "btn_Alarmfind", "Btn_RefreshAlarm": the search again, shown from its first page.
  void SearchAlarmsAgain();
  void ShowAlarmPage(int page);
  // The previous (-1) or next (1) page, or (0) the page typed into the page box.
  void TurnAlarmPage(int step);
  void OpenAlarmEventSettings();
  // "btn_Play": the alarm recording player for the alarm of the button's "channel&time".
  void PlayAlarm(DuiLib::TNotifyUI& msg);

  // ---- System log tab (SystemLogTab.cpp) -----------------------------------------------------
  // "Comb_logServer" offers every host of the map of recording hosts by name.
  void FillLogHostCombo();
  void LoadLogs();
  void SelectLogHost();
  // The day and times of the log tab; false when a control is missing or its text unreadable.
  bool ReadLogRange(devicelogs::DayRange* range);
  // The platform's or a recorder's logs asked by `work` on a worker under a small loading
  // window; false when the page went away or another load of the tab began meanwhile, whose
  // rows the tab then shows instead.
  bool AskForLogs(const std::function<void()>& work);
  void QueryPlatformLogs();
  void QueryHikAlarmLogs();
  void QueryDahuaAlarmLogs();
  // The page of the layout of the session's start module: the plain table (1) or the table of
  // the chosen log type (4).
  void ShowLogPageOfModule(int page);
  void ShowSystemLogPage(int page);
  void ShowLogPage(int page);
  void ShowLogCount();
  // The previous (-1) or next (1) page, or (0) the page typed into the page box.
  void TurnLogPage(int step);

  // Paging shared by both tabs: the page one before (-1) or after (1) the current one, with the
  // buttons set as the tabs set them; or (0) the page typed into the box, refused with its
  // message, and the buttons set for it. True when `page` is to be shown; nothing changes when
  // neither button exists.
  bool TurnPage(const settings::Pager& pager, int& page, int pages, int step);
  // The pager of a table of `rows` rows showing `page`: shown when there are rows, the
  // placeholder when there are none; for a page that exists its number, the page count and the
  // buttons. False when the page does not exist.
  bool ShowPager(const settings::Pager& pager, int rows, int page);

  // ---- Browser jumps (BrowserJumps.cpp) ------------------------------------------------------
  void OpenDeviceWebPage(DuiLib::TNotifyUI& msg);
  void OpenManagementCentrePage();
  // The canteen platform's page; `staffPage` adds the staff page's fragment.
  void OpenCanteenPage(bool staffPage);
  // "Btn_AddEmploye" and "btn_EmployeeEditor": the canteen platform's page when the platform
  // has one, otherwise the employee dialog.
  void CanteenStaffAction(DuiLib::TNotifyUI& msg, bool add);

  // The primary screen's width, read once per process.
  static int PrimaryScreenWidth();

  RECT m_rcPage;
  std::map<std::wstring, int> m_tabMap;
  std::map<int, std::wstring> m_brandNames;
  std::list<MonitorPlan> m_plans;
  std::list<AreaCameras> m_areas;
  std::list<FenceCamera> m_fenceCameras;
  AreaCameras m_currentArea;
  std::string m_currentAreaName;
  std::string m_searchText;
  int m_firstStripBuild = 1;
  bool m_areaShown = false;  // the last strip build selected an area

  // Recording host tab: whether the list was built once, and the restarted recorders watched by
  // the reboot timer with the time each watch began.
  bool m_hostListLoaded = false;
  std::map<std::string, int64_t> m_rebootedHosts;
  bool m_rebootCheckBusy = false;
  // The restart follow-up's worker: it works on copies and answers through posted tasks.
  CommonTools::SerialQueue m_rebootChecks;

  // Recording-plan tab: the recorder chosen, its plans as last read, the details last shown, and
  // the number of the latest read of plans (only its answer is shown).
  OtherVideoServer m_planHost;
  RecordingPlans m_recordingPlans;
  VideoPlanDetail m_planDetail;
  unsigned m_planRead = 0;

  // Device alarm tab: the alarms of the last search, the recorder chosen, the page shown.
  std::list<AlarmInfo> m_alarms;
  OtherVideoServer m_alarmHost;
  int m_alarmPage = 1;
  // System log tab: the rows of the last load, the host chosen, the page shown, and the number
  // of the latest load.
  std::list<OperationLog> m_logs;
  OtherVideoServer m_logHost;
  int m_logPage = 1;
  unsigned m_logLoad = 0;

  DuiLib::CTabLayoutUI* m_pTabLayout = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pAreaStrip = nullptr;
  DuiLib::CListUI* m_pCameraList = nullptr;
  DuiLib::CLabelUI* m_pCameraCount = nullptr;
  DuiLib::CControlUI* m_pCameraFind = nullptr;  // looked up when first needed
  std::unique_ptr<CSmartEventTab> m_smartEvents;
};
