// The system log tab: for one day and a time range on it, the platform's operation logs
// ("系统信息") or the alarm logs of one recording host ("报警": a Hikvision recorder's log
// search, a Dahua recorder's log query, or the platform's logs for its own recording server),
// twenty rows to a page.
#include "CommonTools/Text.h"
#include "hosts/HostMap.h"
#include "session/global_singleton.h"
#include "settings/DeviceLogSearch.h"
#include "ui/forms/ListRows.h"
#include "settings/PageSystemSetting.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }
std::string Narrow(const std::wstring& text) { return CommonTools::CStringToString(text); }

constexpr const wchar_t* kDim = L"#096BCBC";
constexpr const wchar_t* kBright = L"#FFFFFF";
constexpr const wchar_t* kSystemInfo = L"系统信息";
constexpr const wchar_t* kAlarm = L"报警";

// Both ShowPager and TurnPage are given this one set of control names, so the buttons that are
// enabled and the page that is turned to belong to the same pager.
const settings::Pager kLogPager{L"btn_prev_page_log", L"btn_next_page_log", L"current_page_log",
                                L"page_count_log",    L"PageShow_log",      L"hlsyslogNoContent"};

// Two values matter on this tab: 1 shows operation logs in a single list, 4 adds the log type and
// host choice with a second list for alarms. With any other value LoadLogs and ShowLogPageOfModule
// show nothing.
int StartModule() {
  return boost::serialization::singleton<global_singleton>::get_const_instance().StartModule;
}

// The identifier cell: the platform's log number; alarms read from a device have none.
std::wstring LogId(const OperationLog& log) { return log.iLogID != 0 ? std::to_wstring(log.iLogID) : L""; }

}  // namespace

// Rebuilds the drop list only when its texts differ from the map's names in number, order or
// spelling. Clearing it each time would lose the user's choice.
void CPageSystemSetting::FillLogHostCombo() {
  auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_logServer"));
  if (!combo) return;
  std::vector<std::wstring> names;
  for (const auto& entry : GetRecorderHostMap()) names.push_back(Wide(entry.second.Name));
  // The counts are compared first, which also keeps names[i] within range in the loop below.
  bool same = combo->GetCount() == static_cast<int>(names.size());
  for (int i = 0; same && i < combo->GetCount(); ++i) same = combo->GetItemAt(i)->GetText().str() == names[i];
  if (same) return;  // keeps the host chosen
  combo->RemoveAll();
  for (const std::wstring& name : names) AddComboItem(combo, name);
}

// Starts a fresh load at page 1. The queries wait under a loading window, during which the user
// can start another load or the page can close, so each load takes a number from m_logLoad and an
// answer with an outdated number is dropped.
void CPageSystemSetting::LoadLogs() {
  m_logPage = 1;
  const unsigned load = ++m_logLoad;
  const HWND page = m_hWnd;
  // Shown only while this is the tab's latest load and the page is still there.
  auto current = [this, load, page] { return ::IsWindow(page) && load == m_logLoad; };
  const int module = StartModule();
  if (module == 1) {
    // Emptied before the query, so an unreadable time range or a dropped answer cannot leave the
    // rows of an earlier load on show as if they were the new result.
    m_logs.clear();
    QueryPlatformLogs();
    if (current()) ShowSystemLogPage(1);
    return;
  }
  if (module != 4) return;
  CControlUI* type = m_PaintManager.FindControl(L"Comb_logType");
  if (!type) return;
  const std::wstring text = type->GetText().str();
  CControlUI* server = m_PaintManager.FindControl(L"Comb_logServer");
  if (text == kSystemInfo) {
    if (server) server->SetVisible(false);
    m_logs.clear();
    QueryPlatformLogs();
  } else if (text == kAlarm) {
    if (server) server->SetVisible(true);
    m_logs.clear();
    // The brand of the host chosen last decides where alarms are read. A brand without a case
    // leaves m_logs empty, and the page is then drawn without rows.
    switch (m_logHost.iBrand) {
      case kHikvisionBrand: QueryHikAlarmLogs(); break;
      case kDahuaBrand: QueryDahuaAlarmLogs(); break;
      case kOwnServerBrand: QueryPlatformLogs(); break;
      default: break;
    }
  }
  if (current()) ShowLogPage(1);
}

// Hosts are matched by the name shown, so of two with the same name the first in map order is
// taken. Without a match m_logHost keeps its earlier value; the logs are loaded again in either
// case.
void CPageSystemSetting::SelectLogHost() {
  CControlUI* combo = m_PaintManager.FindControl(L"Comb_logServer");
  if (!combo) return;
  const std::string name = Narrow(combo->GetText().str());
  for (const auto& entry : GetRecorderHostMap()) {
    if (entry.second.Name != name) continue;
    m_logHost = entry.second;
    break;
  }
  LoadLogs();
}

// Returns false when one of the three controls is absent or their texts do not form a range. The
// callers then return without asking anything, which leaves the list as LoadLogs emptied it.
bool CPageSystemSetting::ReadLogRange(devicelogs::DayRange* range) {
  CControlUI* date = m_PaintManager.FindControl(L"dt_logstart");
  CControlUI* start = m_PaintManager.FindControl(L"btnlogStartTime");
  CControlUI* end = m_PaintManager.FindControl(L"btnlogEndTime");
  return date && start && end &&
         devicelogs::ReadDayRange(Narrow(date->GetText().str()), Narrow(start->GetText().str()),
                                  Narrow(end->GetText().str()), range);
}

// Runs the work under the loading window and tells whether its answer may still be used. On false
// the caller must return without touching m_logs or any other member, as the page may be gone or a
// later load may be filling the list.
bool CPageSystemSetting::AskForLogs(const std::function<void()>& work) {
  const unsigned load = m_logLoad;
  // The handle is copied because m_hWnd is itself a member. IsWindow is tested first, so m_logLoad
  // is not read once the window no longer exists.
  const HWND page = m_hWnd;
  AskDeviceUnderLoading(work);
  return ::IsWindow(page) && load == m_logLoad;
}

// The range is read from the controls and the module number fetched on this thread; the worker
// fills a local list alone. Filtering by time happens here after the answer, so the request itself
// carries no range.
void CPageSystemSetting::QueryPlatformLogs() {
  devicelogs::DayRange range;
  if (!ReadLogRange(&range)) return;
  const int module = StartModule();
  std::list<OperationLog> logs;
  if (!AskForLogs([module, &logs] { logs = CPlatformApi().Log_Get(module); })) return;
  // Splicing moves the list nodes into m_logs without copying the entries.
  m_logs.splice(m_logs.end(), devicelogs::LogsInRange(logs, range));
}

void CPageSystemSetting::QueryHikAlarmLogs() {
  devicelogs::DayRange range;
  if (!m_PaintManager.FindControl(L"Comb_logServer") || !ReadLogRange(&range)) return;
  // The recorder as the map holds it now: its login comes from whoever logged it in.
  const OtherVideoServer* host = FindRecorderHost(m_logHost.ID);
  if (!host || host->LoginID == -1) return;
  // The work gets a copy, since the pointer leads into the host map, which can change while the
  // loading window is up.
  const OtherVideoServer copy = *host;
  std::list<OperationLog> logs;
  bool ranged = true;
  if (!AskForLogs([&] { ranged = devicelogs::ReadHikAlarmLogs(copy.LoginID, range, copy, &logs); })) return;
  m_logs.splice(m_logs.end(), logs);
  // Asked last: the message box can let other events through, and nothing in this method touches
  // the page after it. LoadLogs checks again that its load is current before it draws.
  if (!ranged) Ask(L"开始时间不得大于或等于结束时间！", L"提示");
}

// Goes the same way as the Hikvision query, from the map's present login to a copy and a local
// list, but reports nothing to the user when no logs come back.
void CPageSystemSetting::QueryDahuaAlarmLogs() {
  m_logs.clear();
  const OtherVideoServer* host = FindRecorderHost(m_logHost.ID);
  if (!host || host->LoginID == -1) return;
  devicelogs::DayRange range;
  if (!ReadLogRange(&range)) return;
  const OtherVideoServer copy = *host;
  std::list<OperationLog> logs;
  if (!AskForLogs([&] { devicelogs::ReadDahuaAlarmLogs(copy.LoginID, range, copy, &logs); })) return;
  m_logs.splice(m_logs.end(), logs);
}

void CPageSystemSetting::ShowLogPageOfModule(int page) {
  const int module = StartModule();
  if (module == 4) ShowLogPage(page);
  if (module == 1) ShowSystemLogPage(page);
}

// The page for module 1. The count is updated before the pager is asked, so an empty result shows
// 0, and when ShowPager refuses the page the list stays cleared.
void CPageSystemSetting::ShowSystemLogPage(int page) {
  auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"SystemLogList"));
  if (!list) return;
  ShowLogCount();
  list->RemoveAll();
  if (!ShowPager(kLogPager, static_cast<int>(m_logs.size()), page)) return;
  int row = 0;
  // LogNo comes from the position handed in, while row counts the rows really inserted. A row that
  // could not be added does not advance row, so the next one takes its place without a gap.
  devicelogs::ForEachOnPage(m_logs, page, [&](int position, const OperationLog& log) {
    if (ListAddTextRow(list, row, LogId(log), L"LogID",
                       {{L"LogNo", std::to_wstring(position + 1), kDim},
                        {L"UserName", Wide(log.strUserName), kBright},
                        {L"IP", Wide(log.strIP), kDim},
                        {L"LogTime", Wide(log.strTime), kBright},
                        {L"Event", Wide(log.strEvent), kBright}}) < 0) {
      return;
    }
    list->SetAttribute(L"itemlinecolor", L"#1D2C2D");
    ++row;
  });
}

// The page for module 4. Both tables are cleared whatever the type, so changing from alarms to
// operation logs leaves no old rows in the hidden one.
void CPageSystemSetting::ShowLogPage(int page) {
  auto* system = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"SystemLogList"));
  auto* alarms = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"SystemAlarmLogList"));
  CControlUI* type = m_PaintManager.FindControl(L"Comb_logType");
  if (!system || !alarms || !type) return;
  ShowLogCount();
  system->RemoveAll();
  alarms->RemoveAll();
  const std::wstring typeText = type->GetText().str();
  const bool operations = typeText == kSystemInfo;
  // The table of the log type, also while it is empty.
  if (operations || typeText == kAlarm) {
    system->SetVisible(operations);
    alarms->SetVisible(!operations);
  }
  // The buttons follow the page shown as well: a "next" left on after a load of one page would
  // lead to a page that does not exist and leave the table empty.
  if (!ShowPager(kLogPager, static_cast<int>(m_logs.size()), page)) return;
  if (!operations && typeText != kAlarm) return;
  int row = 0;
  devicelogs::ForEachOnPage(m_logs, page, [&](int position, const OperationLog& log) {
    const std::wstring number = std::to_wstring(position + 1);
    const int added =
        operations ? ListAddTextRow(system, row, LogId(log), L"LogID",
                                    {{L"LogNo", number, kDim},
                                     {L"UserName", Wide(log.strUserName), kBright},
                                     {L"IP", Wide(log.strIP), kDim},
                                     {L"LogTime", Wide(log.strTime), kBright},
                                     {L"LogType", typeText, kDim},
                                     {L"Event", Wide(log.strEvent), kBright}})
                   : ListAddTextRow(alarms, row, LogId(log), L"LogID",
                                    {{L"LogNo", number, kDim},
                                     {L"LogTime", Wide(log.strTime), kBright},
                                     {L"ServerName", Wide(log.strServerName), kDim},
                                     {L"ServerCam", Wide(log.strServerCam), kDim},
                                     {L"LogType", typeText, kDim},
                                     {L"Event", Wide(log.strEvent), kBright}});
    if (added >= 0) ++row;
  });
}

// Shows the size of the whole load, not the number of rows on the current page.
void CPageSystemSetting::ShowLogCount() {
  const std::wstring count = std::to_wstring(m_logs.size());
  if (CControlUI* label = m_PaintManager.FindControl(L"lab_logCounts")) {
    label->SetText(count.c_str());
    label->SetToolTip(count.c_str());
  }
}

// Turning pages redraws from m_logs without a new query. With 45 logs at twenty to a page there
// are three pages, and that count is the limit handed to TurnPage; nothing is redrawn when it
// returns false.
void CPageSystemSetting::TurnLogPage(int step) {
  if (TurnPage(kLogPager, m_logPage, devicelogs::PageCount(static_cast<int>(m_logs.size())), step)) {
    ShowLogPageOfModule(m_logPage);
  }
}
