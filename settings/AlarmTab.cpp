// The device alarm tab: the alarm events a Hikvision recorder wrote to its own log for a day
// and a time range, twenty to a page; an alarm's recording in the alarm recording player, and
// the recorder's alarm-event settings.
#include "CommonTools/Text.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "settings/DeviceLogSearch.h"
#include "ui/forms/ListRows.h"
#include "ui/forms/LoadingWork.h"
#include "ui/forms/Tunables.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"
#include "ui/alarms/AlarmWindows.h"

using namespace DuiLib;

namespace {

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }
std::string Narrow(const std::wstring& text) { return CommonTools::CStringToString(text); }

constexpr const wchar_t* kDim = L"#096BCBC";
constexpr const wchar_t* kBright = L"#FFFFFF";

// The list's height leaves room for the tab's filters and pager.
constexpr int kAlarmListMargin = 140;

const settings::Pager kAlarmPager{L"btn_prev_page", L"btn_next_page", L"current_page",
                                  L"page_count",    L"PageShow",      L"hlsysAlarmNoContent"};

}  // namespace

void CPageSystemSetting::FillAlarmHostCombo() {
  auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Server"));
  if (!combo) return;
  combo->RemoveAll();
  for (const auto& entry : GetRecorderHostMap()) {
    const OtherVideoServer& host = entry.second;
    // The tab searches through SearchHikAlarms, so hosts of these two brands are not offered.
    if (host.iBrand == kOwnServerBrand || host.iBrand == kDahuaBrand) continue;
    AddComboItem(combo, Wide(host.Name), Wide(host.ID));
  }
  combo->SelectItem(0, false);
}

void CPageSystemSetting::SelectAlarmHost() {
  CControlUI* combo = m_PaintManager.FindControl(L"Comb_Server");
  if (!combo) return;
  const std::string name = Narrow(combo->GetText().str());
  // The match is on the name shown in the combo, and the first host in map order with that name is
  // taken. A text that matches no host leaves m_alarmHost as it was.
  for (const auto& entry : GetRecorderHostMap()) {
    if (entry.second.Name != name) continue;
    m_alarmHost = entry.second;
    break;
  }
  // The query must run before the page is shown, because ShowAlarmPage reads only what the query
  // left in m_alarms.
  m_alarmPage = 1;
  QueryDeviceAlarms(true);
  ShowAlarmPage(1);
}

void CPageSystemSetting::SearchAlarmsAgain() {
  m_alarmPage = 1;
  QueryDeviceAlarms();
  ShowAlarmPage(1);
  // Step 0 reads the page box back. ShowAlarmPage(1) has written 1 into it if ShowPager accepted
  // the page; otherwise the box keeps its old text and ReadPageEntry judges that.
  TurnAlarmPage(0);
}

void CPageSystemSetting::QueryDeviceAlarms(bool logInFirst) {
  // Cleared before any early return, so alarms of an earlier recorder or range can't stay on show
  // when this query does not run.
  m_alarms.clear();
  CControlUI* date = m_PaintManager.FindControl(L"dt_start");
  CControlUI* start = m_PaintManager.FindControl(L"btnStartTime");
  CControlUI* end = m_PaintManager.FindControl(L"btnEndTime");
  devicelogs::DayRange range;
  const bool ranged = date && start && end &&
                      devicelogs::ReadDayRange(Narrow(date->GetText().str()), Narrow(start->GetText().str()),
                                               Narrow(end->GetText().str()), &range);
  // The login does not depend on the range: with unreadable times a recorder is still logged in,
  // and the search is skipped. Without a login to make, both a readable range and an existing
  // handle are needed.
  const bool logIn = logInFirst && m_alarmHost.LoginID == -1 &&
                     (m_alarmHost.iBrand == kHikvisionBrand || m_alarmHost.iBrand == kDahuaBrand);
  if (!logIn && (!ranged || m_alarmHost.LoginID == -1)) return;
  // The control texts are copied here because the work below runs on another thread and must not
  // touch the window's controls.
  CControlUI* type = m_PaintManager.FindControl(L"Comb_AlarmType");
  CControlUI* server = m_PaintManager.FindControl(L"Comb_Server");
  const std::wstring typeName = type ? type->GetText().str() : std::wstring();
  const std::string serverName = server ? Narrow(server->GetText().str()) : std::string();
  // A recorder not logged in yet is logged in on a copy, and the device searched, on a worker
  // under the loading sign; the map takes the login on this thread afterwards.
  OtherVideoServer host = m_alarmHost;
  devicelogs::AlarmSearch search;
  AskDeviceUnderLoading([&] {
    if (logIn) LogInRecorder(host);
    // The handle is tested again inside the work, since it is still -1 when LogInRecorder did not
    // succeed.
    if (ranged && host.LoginID != -1) search = devicelogs::SearchHikAlarms(host.LoginID, range, typeName, serverName);
  });
  // If the copy was logged in as 7 and the settled host comes back with 5, the comparison below
  // fails and m_alarms stays empty. Without a login both handles are equal and the result is kept.
  if (logIn) m_alarmHost = SettleRecorderLogin(host, -1);
  // The search went over the copy's login; a login the map did not keep was given back, and
  // what it found is not shown as the recorder's.
  if (m_alarmHost.LoginID != host.LoginID) return;
  m_alarms = std::move(search.alarms);
  // The worker only sets the flag; the message box is opened here, on the window's own thread.
  if (search.badRange) Ask(L"开始时间不得大于或等于结束时间！", L"提示");
}

void CPageSystemSetting::AskDeviceUnderLoading(const std::function<void()>& work) {
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kDeviceSearchTimeoutMs;
  window.width = window.height = settings::tunables::kPlanLoadingSize;
  settings::RunUnderLoadingWindow(m_hWnd, window, work);
}

void CPageSystemSetting::ShowAlarmPage(int page) {
  auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"AlarmInfoList"));
  if (!list) return;
  list->RemoveAll();
  // A page 900 high gives a list of 760.
  list->SetFixedHeight(m_rcPage.bottom - m_rcPage.top - kAlarmListMargin);
  const int count = static_cast<int>(m_alarms.size());
  // Set before the pager is checked, so a search without results still shows its count of 0.
  if (CControlUI* label = m_PaintManager.FindControl(L"lab_AlarmCounts")) {
    label->SetText((L"当前共有" + std::to_wstring(count) + L"条报警信息").c_str());
  }
  if (!ShowPager(kAlarmPager, count, page)) return;
  // Counts the rows really added. An alarm whose row could not be added does not advance it, so
  // the next one takes the same index and the cell button lands on its own row.
  int row = 0;
  devicelogs::ForEachOnPage(m_alarms, page, [&](int position, const AlarmInfo& alarm) {
    const std::wstring time = Wide(alarm.time);
    if (ListAddTextRow(list, row, time, L"ServerID",
                       {{L"ServerNo", std::to_wstring(position + 1), kDim},
                        {L"AlarmTime", time, kBright},
                        {L"AlarmType", alarm.type, kBright},
                        {L"AlarmCam", Wide(devicelogs::ChannelCameraName(m_alarmHost, alarm.channel)), kDim},
                        {L"ServerName", Wide(alarm.hostName), kDim}}) < 0) {
      return;
    }
    // The button's user data is the key PlayAlarm looks the alarm up by: channel 3 gives "3&"
    // followed by the time text. Changing this format means changing the parsing there too.
    ListSetCellButton(list, row, 6, 26, 26, L"40,22,0,0", L"btn_Play",
                      L"大华主机模式录像回放xml/translateWrapperWnd/播放经过.png",
                      L"大华主机模式录像回放xml/translateWrapperWnd/播放原始.png", L"播放",
                      std::to_wstring(alarm.channel) + L"&" + time);
    ++row;
  });
}

void CPageSystemSetting::TurnAlarmPage(int step) {
  // m_alarmPage goes in by reference, so it already holds the new page when the list is filled. On
  // false it is unchanged and the list stays as it is.
  if (TurnPage(kAlarmPager, m_alarmPage, devicelogs::PageCount(static_cast<int>(m_alarms.size())), step)) {
    ShowAlarmPage(m_alarmPage);
  }
}

// Step 0 jumps to the page typed in the box; another step moves from the current page by that
// amount. The caller fills the list when this returns true.
bool CPageSystemSetting::TurnPage(const settings::Pager& pager, int& page, int pages, int step) {
  CControlUI* prev = m_PaintManager.FindControl(pager.prev);
  CControlUI* next = m_PaintManager.FindControl(pager.next);
  if (step == 0) {
    CControlUI* box = m_PaintManager.FindControl(pager.current);
    int entered = 0;
    const devicelogs::PageEntry entry =
        devicelogs::ReadPageEntry(box ? box->GetText().str() : std::wstring(), pages, &entered);
    // A refused entry leaves page untouched, and some refusals have no message to show.
    if (entry != devicelogs::PageEntry::kGo) {
      const std::wstring message = devicelogs::PageEntryMessage(entry);
      if (!message.empty()) Ask(message, L"提示");
      return false;
    }
    page = entered;
    if (prev && next) {
      prev->SetEnabled(page != 1);
      next->SetEnabled(page != pages);
    }
    return true;
  }
  if (!prev && !next) return false;
  // The sum is not clamped: the range rests on the buttons being disabled at both ends and on
  // ShowPager refusing a page outside 1 to pages. With 3 pages, going from 2 to 3 enables the
  // previous button and disables the next one.
  page += step;
  if (step > 0) {
    if (page > 0) {
      if (prev) prev->SetEnabled(true);
      if (next && page == pages) next->SetEnabled(false);
    }
  } else if (page == 1) {
    // Back on page 1 the next button stays enabled unless that is the only page.
    if (prev) prev->SetEnabled(false);
    if (next) next->SetEnabled(pages != 1);
  } else if (next) {
    next->SetEnabled(true);
  }
  return true;
}

bool CPageSystemSetting::ShowPager(const settings::Pager& pager, int rows, int page) {
  // The pager and the empty-list sign are switched before the range check, so they are right even
  // when no page can be shown.
  if (CControlUI* shown = m_PaintManager.FindControl(pager.container)) shown->SetVisible(rows > 0);
  if (CControlUI* empty = m_PaintManager.FindControl(pager.empty)) empty->SetVisible(rows == 0);
  const int pages = devicelogs::PageCount(rows);
  // False tells the caller to add no rows. With 45 rows at twenty to a page there are 3 pages:
  // page 3 passes and disables the next button, page 4 is refused.
  if (page > pages || page < 1) return false;
  if (CControlUI* prev = m_PaintManager.FindControl(pager.prev)) prev->SetEnabled(page != 1);
  if (CControlUI* next = m_PaintManager.FindControl(pager.next)) next->SetEnabled(page != pages);
  if (CControlUI* current = m_PaintManager.FindControl(pager.current)) current->SetText(std::to_wstring(page).c_str());
  if (CControlUI* total = m_PaintManager.FindControl(pager.total)) {
    total->SetText((L"共" + std::to_wstring(pages) + L"页").c_str());
  }
  return true;
}

void CPageSystemSetting::OpenAlarmEventSettings() {
  // The settings window works over the recorder's login handle, so it is not opened without one.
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
  // A sender whose user data lacks the separator is not one of the list's play buttons and is
  // ignored.
  if (amp == std::wstring::npos) return;
  const int channel = settings::DecimalValue(data.substr(0, amp));
  const std::string time = Narrow(data.substr(amp + 1));
  // Channel and time together identify the alarm; if two entries share both, the first is played.
  for (const AlarmInfo& alarm : m_alarms) {
    if (alarm.time != time || alarm.channel != channel) continue;
    // The player's extra fields are filled on a copy, so the list's own entries stay as the search
    // returned them.
    AlarmInfo copy = alarm;
    copy.kind = kHikvisionBrand;
    // The player finds the recorder by its key, and its strip offers the recorder's channels.
    copy.hostId = m_alarmHost.ID;
    copy.channels.clear();
    // The channels come from the map's current entry, not from the tab's copy. If the recorder is
    // no longer in the map, the player opens with an empty channel list.
    auto host = GetRecorderHostMap().find(m_alarmHost.ID);
    if (host != GetRecorderHostMap().end()) {
      for (const CameraInfo& c : host->second.ChannelList) copy.channels.push_back(c.Channel);
    }
    RunAlarmPlayerWindow(m_hWnd, copy);
    return;
  }
}
