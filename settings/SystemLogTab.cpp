// The system log tab: for one day and a time range on it, the platform's operation logs
// ("系统信息") or the alarm logs of one recording host ("报警": a Hikvision recorder's log
// search, a Dahua recorder's log query, or the platform's logs for its own recording server),
// twenty rows to a page.
#include "CommonTools/Text.h"
#include "app/session/global_singleton.h"
#include "settings/DeviceLogSearch.h"
#include "settings/ListRows.h"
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

const settings::Pager kLogPager{L"btn_prev_page_log", L"btn_next_page_log", L"current_page_log"};

int StartModule() {
  return boost::serialization::singleton<global_singleton>::get_const_instance().StartModule;
}

// The identifier cell: the platform's log number; alarms read from a device have none.
std::wstring LogId(const OperationLog& log) { return log.iLogID != 0 ? std::to_wstring(log.iLogID) : L""; }

}  // namespace

void CPageSystemSetting::FillLogHostCombo() {
  auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_logServer"));
  if (!combo) return;
  std::vector<std::wstring> names;
  for (const auto& entry : GetRecorderHostMap()) names.push_back(Wide(entry.second.Name));
  bool same = combo->GetCount() == static_cast<int>(names.size());
  for (int i = 0; same && i < combo->GetCount(); ++i) same = combo->GetItemAt(i)->GetText().str() == names[i];
  if (same) return;  // keeps the host chosen
  combo->RemoveAll();
  for (const std::wstring& name : names) AddComboItem(combo, name);
}

void CPageSystemSetting::LoadLogs() {
  m_logPage = 1;
  const int module = StartModule();
  if (module == 1) {
    m_logs.clear();
    QueryPlatformLogs();
    ShowSystemLogPage(1);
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
    switch (m_logHost.iBrand) {
      case 2: QueryHikAlarmLogs(); break;
      case 3: QueryDahuaAlarmLogs(); break;
      case 1: QueryPlatformLogs(); break;
      default: break;
    }
  }
  ShowLogPage(1);
}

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

bool CPageSystemSetting::ReadLogRange(devicelogs::DayRange* range) {
  CControlUI* date = m_PaintManager.FindControl(L"dt_logstart");
  CControlUI* start = m_PaintManager.FindControl(L"btnlogStartTime");
  CControlUI* end = m_PaintManager.FindControl(L"btnlogEndTime");
  return date && start && end &&
         devicelogs::ReadDayRange(Narrow(date->GetText().str()), Narrow(start->GetText().str()),
                                  Narrow(end->GetText().str()), range);
}

void CPageSystemSetting::QueryPlatformLogs() {
  devicelogs::DayRange range;
  if (!ReadLogRange(&range)) return;
  m_logs.splice(m_logs.end(), devicelogs::LogsInRange(CPlatformApi().Log_Get(StartModule()), range));
}

void CPageSystemSetting::QueryHikAlarmLogs() {
  devicelogs::DayRange range;
  if (!m_PaintManager.FindControl(L"Comb_logServer") || !ReadLogRange(&range)) return;
  // The recorder as the map holds it now: its login comes from whoever logged it in.
  const RecorderHostMap& hosts = GetRecorderHostMap();
  auto host = hosts.find(m_logHost.ID);
  if (host == hosts.end() || host->second.LoginID == -1) return;
  if (!devicelogs::ReadHikAlarmLogs(host->second.LoginID, range, host->second, &m_logs)) {
    Ask(L"开始时间不得大于或等于结束时间！", L"提示");
  }
}

void CPageSystemSetting::QueryDahuaAlarmLogs() {
  m_logs.clear();
  const RecorderHostMap& hosts = GetRecorderHostMap();
  auto host = hosts.find(m_logHost.ID);
  if (host == hosts.end() || host->second.LoginID == -1) return;
  devicelogs::DayRange range;
  if (!ReadLogRange(&range)) return;
  devicelogs::ReadDahuaAlarmLogs(host->second.LoginID, range, host->second, &m_logs);
}

void CPageSystemSetting::ShowLogPageOfModule(int page) {
  const int module = StartModule();
  if (module == 4) ShowLogPage(page);
  if (module == 1) ShowSystemLogPage(page);
}

void CPageSystemSetting::ShowSystemLogPage(int page) {
  const int count = static_cast<int>(m_logs.size());
  if (CControlUI* empty = m_PaintManager.FindControl(L"hlsyslogNoContent")) empty->SetVisible(count == 0);
  auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"SystemLogList"));
  if (!list) return;
  if (CControlUI* label = m_PaintManager.FindControl(L"lab_logCounts")) {
    label->SetText(std::to_wstring(count).c_str());
    label->SetToolTip(std::to_wstring(count).c_str());
  }
  list->RemoveAll();
  if (CControlUI* pager = m_PaintManager.FindControl(L"PageShow_log")) pager->SetVisible(count > 0);
  const int pages = devicelogs::PageCount(count);
  if (page > pages || page < 1) return;
  if (CControlUI* current = m_PaintManager.FindControl(L"current_page_log")) {
    current->SetText(std::to_wstring(page).c_str());
  }
  if (CControlUI* prev = m_PaintManager.FindControl(L"btn_prev_page_log")) prev->SetEnabled(page != 1);
  if (CControlUI* next = m_PaintManager.FindControl(L"btn_next_page_log")) next->SetEnabled(page != pages);
  if (CControlUI* total = m_PaintManager.FindControl(L"page_count_log")) {
    total->SetText((L"共" + std::to_wstring(pages) + L"页").c_str());
  }
  const int first = (page - 1) * devicelogs::kRowsPerPage;
  int position = 0;
  int row = 0;
  for (const OperationLog& log : m_logs) {
    if (position >= first + devicelogs::kRowsPerPage) break;
    if (position++ < first) continue;
    if (ListAddRow(list, row) < 0) continue;
    ListSetIdCell(list, row, LogId(log), L"LogID");
    ListSetCellText(list, row, 1, std::to_wstring(position), L"LogNo", kDim);
    ListSetCellText(list, row, 2, Wide(log.strUserName), L"UserName", kBright);
    ListSetCellText(list, row, 3, Wide(log.strIP), L"IP", kDim);
    ListSetCellText(list, row, 4, Wide(log.strTime), L"LogTime", kBright);
    ListSetCellText(list, row, 5, Wide(log.strEvent), L"Event", kBright);
    list->SetAttribute(L"itemlinecolor", L"#1D2C2D");
    ++row;
  }
}

void CPageSystemSetting::ShowLogPage(int page) {
  const int count = static_cast<int>(m_logs.size());
  if (CControlUI* empty = m_PaintManager.FindControl(L"hlsyslogNoContent")) empty->SetVisible(count == 0);
  auto* system = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"SystemLogList"));
  auto* alarms = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"SystemAlarmLogList"));
  CControlUI* type = m_PaintManager.FindControl(L"Comb_logType");
  if (!system || !alarms || !type) return;
  if (CControlUI* label = m_PaintManager.FindControl(L"lab_logCounts")) {
    label->SetText(std::to_wstring(count).c_str());
    label->SetToolTip(std::to_wstring(count).c_str());
  }
  system->RemoveAll();
  alarms->RemoveAll();
  if (CControlUI* pager = m_PaintManager.FindControl(L"PageShow_log")) pager->SetVisible(count > 0);
  const int pages = devicelogs::PageCount(count);
  if (page > pages || page < 1) return;
  if (CControlUI* current = m_PaintManager.FindControl(L"current_page_log")) {
    current->SetText(std::to_wstring(page).c_str());
  }
  if (CControlUI* total = m_PaintManager.FindControl(L"page_count_log")) {
    total->SetText((L"共" + std::to_wstring(pages) + L"页").c_str());
  }
  // The buttons follow the page shown: a "next" left on after a load of one page would lead to
  // a page that does not exist and leave the table empty.
  if (CControlUI* prev = m_PaintManager.FindControl(L"btn_prev_page_log")) prev->SetEnabled(page != 1);
  if (CControlUI* next = m_PaintManager.FindControl(L"btn_next_page_log")) next->SetEnabled(page != pages);
  const std::wstring typeText = type->GetText().str();
  const int first = (page - 1) * devicelogs::kRowsPerPage;
  int position = 0;
  int row = 0;
  for (const OperationLog& log : m_logs) {
    if (position >= first + devicelogs::kRowsPerPage) break;
    if (position++ < first) continue;
    if (typeText == kSystemInfo) {
      system->SetVisible(true);
      alarms->SetVisible(false);
      if (ListAddRow(system, row) < 0) continue;
      ListSetIdCell(system, row, LogId(log), L"LogID");
      ListSetCellText(system, row, 1, std::to_wstring(position), L"LogNo", kDim);
      ListSetCellText(system, row, 2, Wide(log.strUserName), L"UserName", kBright);
      ListSetCellText(system, row, 3, Wide(log.strIP), L"IP", kDim);
      ListSetCellText(system, row, 4, Wide(log.strTime), L"LogTime", kBright);
      ListSetCellText(system, row, 5, typeText, L"LogType", kDim);
      ListSetCellText(system, row, 6, Wide(log.strEvent), L"Event", kBright);
    } else if (typeText == kAlarm) {
      system->SetVisible(false);
      alarms->SetVisible(true);
      if (ListAddRow(alarms, row) < 0) continue;
      ListSetIdCell(alarms, row, LogId(log), L"LogID");
      ListSetCellText(alarms, row, 1, std::to_wstring(position), L"LogNo", kDim);
      ListSetCellText(alarms, row, 2, Wide(log.strTime), L"LogTime", kBright);
      ListSetCellText(alarms, row, 3, Wide(log.strServerName), L"ServerName", kDim);
      ListSetCellText(alarms, row, 4, Wide(log.strServerCam), L"ServerCam", kDim);
      ListSetCellText(alarms, row, 5, typeText, L"LogType", kDim);
      ListSetCellText(alarms, row, 6, Wide(log.strEvent), L"Event", kBright);
    }
    ++row;
  }
}

void CPageSystemSetting::NextLogPage() {
  if (StepPage(kLogPager, m_logPage, devicelogs::PageCount(static_cast<int>(m_logs.size())), 1)) {
    ShowLogPageOfModule(m_logPage);
  }
}

void CPageSystemSetting::PrevLogPage() {
  if (StepPage(kLogPager, m_logPage, devicelogs::PageCount(static_cast<int>(m_logs.size())), -1)) {
    ShowLogPageOfModule(m_logPage);
  }
}

void CPageSystemSetting::GotoLogPage() {
  const int page = EnteredPage(kLogPager, devicelogs::PageCount(static_cast<int>(m_logs.size())));
  if (page == 0) return;
  m_logPage = page;
  ShowLogPageOfModule(page);
}
