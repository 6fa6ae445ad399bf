// The device alarm tab: the alarm events a Hikvision recorder wrote to its own log for a day
// and a time range, twenty to a page; an alarm's recording in the alarm recording player, and
// the recorder's alarm-event settings.
#include "CommonTools/Text.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "settings/DeviceLogSearch.h"
#include "settings/ListRows.h"
#include "settings/PageSystemSetting.h"
#include "settings/SettingsRules.h"
#include "settings/alarms/AlarmWindows.h"

using namespace DuiLib;

namespace {

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }
std::string Narrow(const std::wstring& text) { return CommonTools::CStringToString(text); }

constexpr const wchar_t* kDim = L"#096BCBC";
constexpr const wchar_t* kBright = L"#FFFFFF";

// The list's height leaves room for the tab's filters and pager.
constexpr int kAlarmListMargin = 140;

const settings::Pager kAlarmPager{L"btn_prev_page", L"btn_next_page", L"current_page"};

}  // namespace

void CPageSystemSetting::FillAlarmHostCombo() {
  auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Server"));
  if (!combo) return;
  combo->RemoveAll();
  for (const auto& entry : GetRecorderHostMap()) {
    const OtherVideoServer& host = entry.second;
    if (host.iBrand == 1 || host.iBrand == 3) continue;
    auto* item = new CListLabelElementUI;
    const std::wstring name = Wide(host.Name);
    item->SetAttribute(L"text", name.c_str());
    item->SetToolTip(name.c_str());
    item->SetUserData(Wide(host.ID).c_str());
    item->SetAttribute(L"align", L"center");
    item->SetAttribute(L"textcolor", L"#EFFFFF");
    combo->Add(item);
  }
  combo->SelectItem(0, false);
}

void CPageSystemSetting::SelectAlarmHost() {
  CControlUI* combo = m_PaintManager.FindControl(L"Comb_Server");
  if (!combo) return;
  const std::string name = Narrow(combo->GetText().str());
  RecorderHostMap& hosts = GetRecorderHostMap();
  for (const auto& entry : hosts) {
    if (entry.second.Name != name) continue;
    m_alarmHost = entry.second;
    if (m_alarmHost.LoginID == -1) {
      if (m_alarmHost.iBrand == 2) LoginHikHost(m_alarmHost.ID);
      if (m_alarmHost.iBrand == 3) LoadDahuaChannels(m_alarmHost.ID);
      auto again = hosts.find(m_alarmHost.ID);
      if (again != hosts.end()) m_alarmHost = again->second;
    }
    break;
  }
  m_alarmPage = 1;
  QueryDeviceAlarms();
  ShowAlarmPage(1);
}

void CPageSystemSetting::SearchAlarmsAgain() {
  m_alarmPage = 1;
  QueryDeviceAlarms();
  ShowAlarmPage(1);
  GotoAlarmPage();
}

void CPageSystemSetting::QueryDeviceAlarms() {
  m_alarms.clear();
  CControlUI* date = m_PaintManager.FindControl(L"dt_start");
  CControlUI* start = m_PaintManager.FindControl(L"btnStartTime");
  CControlUI* end = m_PaintManager.FindControl(L"btnEndTime");
  if (!date || !start || !end) return;
  devicelogs::DayRange range;
  if (!devicelogs::ReadDayRange(Narrow(date->GetText().str()), Narrow(start->GetText().str()),
                                Narrow(end->GetText().str()), &range)) {
    return;
  }
  if (m_alarmHost.LoginID == -1) return;
  CControlUI* type = m_PaintManager.FindControl(L"Comb_AlarmType");
  CControlUI* server = m_PaintManager.FindControl(L"Comb_Server");
  devicelogs::AlarmSearch search =
      devicelogs::SearchHikAlarms(m_alarmHost.LoginID, range, type ? type->GetText().str() : std::wstring(),
                                  server ? Narrow(server->GetText().str()) : std::string());
  m_alarms = std::move(search.alarms);
  if (search.badRange) Ask(L"开始时间不得大于或等于结束时间！", L"提示");
}

void CPageSystemSetting::ShowAlarmPage(int page) {
  auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"AlarmInfoList"));
  if (!list) return;
  list->RemoveAll();
  list->SetFixedHeight(m_rcPage.bottom - m_rcPage.top - kAlarmListMargin);
  const int count = static_cast<int>(m_alarms.size());
  if (CControlUI* label = m_PaintManager.FindControl(L"lab_AlarmCounts")) {
    label->SetText((L"当前共有" + std::to_wstring(count) + L"条报警信息").c_str());
  }
  if (CControlUI* pager = m_PaintManager.FindControl(L"PageShow")) pager->SetVisible(count > 0);
  if (CControlUI* empty = m_PaintManager.FindControl(L"hlsysAlarmNoContent")) empty->SetVisible(count == 0);
  const int pages = devicelogs::PageCount(count);
  if (page > pages || page < 1) return;
  CControlUI* prev = m_PaintManager.FindControl(L"btn_prev_page");
  CControlUI* next = m_PaintManager.FindControl(L"btn_next_page");
  if (prev) prev->SetEnabled(page != 1);
  if (next) next->SetEnabled(page != pages);
  if (CControlUI* current = m_PaintManager.FindControl(L"current_page")) {
    current->SetText(std::to_wstring(page).c_str());
  }
  if (CControlUI* total = m_PaintManager.FindControl(L"page_count")) {
    total->SetText((L"共" + std::to_wstring(pages) + L"页").c_str());
  }
  const int first = (page - 1) * devicelogs::kRowsPerPage;
  int position = 0;
  int row = 0;
  for (const AlarmInfo& alarm : m_alarms) {
    if (position >= first + devicelogs::kRowsPerPage) break;
    if (position++ < first) continue;
    if (ListAddRow(list, row) < 0) continue;
    const std::wstring time = Wide(alarm.time);
    ListSetIdCell(list, row, time, L"ServerID");
    ListSetCellText(list, row, 1, std::to_wstring(position), L"ServerNo", kDim);
    ListSetCellText(list, row, 2, time, L"AlarmTime", kBright);
    ListSetCellText(list, row, 3, alarm.type, L"AlarmType", kBright);
    ListSetCellText(list, row, 4, Wide(devicelogs::ChannelCameraName(m_alarmHost, alarm.channel)), L"AlarmCam", kDim);
    ListSetCellText(list, row, 5, Wide(alarm.hostName), L"ServerName", kDim);
    ListSetCellButton(list, row, 6, 26, 26, L"40,22,0,0", L"btn_Play",
                      L"大华主机模式录像回放xml/translateWrapperWnd/播放经过.png",
                      L"大华主机模式录像回放xml/translateWrapperWnd/播放原始.png", L"播放",
                      std::to_wstring(alarm.channel) + L"&" + time);
    ++row;
  }
}

void CPageSystemSetting::NextAlarmPage() {
  if (StepPage(kAlarmPager, m_alarmPage, devicelogs::PageCount(static_cast<int>(m_alarms.size())), 1)) {
    ShowAlarmPage(m_alarmPage);
  }
}

void CPageSystemSetting::PrevAlarmPage() {
  if (StepPage(kAlarmPager, m_alarmPage, devicelogs::PageCount(static_cast<int>(m_alarms.size())), -1)) {
    ShowAlarmPage(m_alarmPage);
  }
}

void CPageSystemSetting::GotoAlarmPage() {
  const int page = EnteredPage(kAlarmPager, devicelogs::PageCount(static_cast<int>(m_alarms.size())));
  if (page == 0) return;
  m_alarmPage = page;
  ShowAlarmPage(page);
}

bool CPageSystemSetting::StepPage(const settings::Pager& pager, int& page, int pages, int step) {
  CControlUI* prev = m_PaintManager.FindControl(pager.prev);
  CControlUI* next = m_PaintManager.FindControl(pager.next);
  if (!prev && !next) return false;
  page += step;
  if (step > 0) {
    if (page > 0) {
      if (prev) prev->SetEnabled(true);
      if (next && page == pages) next->SetEnabled(false);
    }
  } else if (page == 1) {
    if (prev) prev->SetEnabled(false);
    if (next) next->SetEnabled(pages != 1);
  } else if (next) {
    next->SetEnabled(true);
  }
  return true;
}

int CPageSystemSetting::EnteredPage(const settings::Pager& pager, int pages) {
  CControlUI* box = m_PaintManager.FindControl(pager.current);
  int page = 0;
  const devicelogs::PageEntry entry =
      devicelogs::ReadPageEntry(box ? box->GetText().str() : std::wstring(), pages, &page);
  if (entry != devicelogs::PageEntry::kGo) {
    const std::wstring message = devicelogs::PageEntryMessage(entry);
    if (!message.empty()) Ask(message, L"提示");
    return 0;
  }
  CControlUI* prev = m_PaintManager.FindControl(pager.prev);
  CControlUI* next = m_PaintManager.FindControl(pager.next);
  if (prev && next) {
    prev->SetEnabled(page != 1);
    next->SetEnabled(page != pages);
  }
  return page;
}

void CPageSystemSetting::OpenAlarmEventSettings() {
  if (m_alarmHost.LoginID == -1) {
    Ask(L"服务器主机连接失败！", L"提示");
    return;
  }
  RunAlarmEventSettingsWindow(m_hWnd, m_alarmHost.LoginID, m_alarmHost.ChannelList, m_alarmHost.IP);
}

void CPageSystemSetting::PlayAlarm(TNotifyUI& msg) {
  if (m_alarms.empty() || !msg.pSender) return;
  const std::wstring data = msg.pSender->GetUserData().str();
  const size_t amp = data.find(L'&');
  if (amp == std::wstring::npos) return;
  const int channel = settings::DecimalValue(data.substr(0, amp));
  const std::string time = Narrow(data.substr(amp + 1));
  for (const AlarmInfo& alarm : m_alarms) {
    if (alarm.time != time || alarm.channel != channel) continue;
    AlarmInfo copy = alarm;
    copy.kind = 2;
    // The player finds the recorder by its key, and its strip offers the recorder's channels.
    copy.hostId = m_alarmHost.ID;
    copy.channels.clear();
    auto host = GetRecorderHostMap().find(m_alarmHost.ID);
    if (host != GetRecorderHostMap().end()) {
      for (const CameraInfo& c : host->second.ChannelList) copy.channels.push_back(c.Channel);
    }
    RunAlarmPlayerWindow(m_hWnd, copy);
    return;
  }
}
