/*
 * Fills the lists of recorders, channels and events, reads the chosen event's settings from a
 * Hikvision or Dahua recorder, shows one day of its weekly schedule, and writes the edits back.
 * Device calls run on a worker thread, and their results return to the page as posted tasks, so
 * tab state is touched on the page's thread alone. Choosing a host, then a channel, starts the
 * reads; each load first clears a "read" flag and sets it when the device has answered. A save
 * edits copies of the blocks, needs the matching flag, and replaces the tab's blocks only with
 * what the device accepted.
 */
#include "hosts/windows/SmartEventTab.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "hosts/DahuaHosts.h"
#include "hosts/DahuaSdk.h"
#include "hosts/EventAbility.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "hosts/SmartEvents.h"
#include "hosts/Tunables.h"
#include "hosts/WeeklySegments.h"
#include "hosts/windows/PlayWndDlg.h"
#include "ui/timepicker/TimeWnd.h"
#include "hosts/windows/WeeklyRows.h"
#include "platform/win32/message.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kCaption = L"提示";
constexpr const wchar_t* kReadFailed = L"读取智能事件配置失败！";
// Written with every region entrance or fast moving save, whatever sensitivity the device
// reported.
constexpr BYTE kDefaultSensitivity = 50;
constexpr int32_t kMotionEntryMask = 1;
constexpr int32_t kMotionRecordLatch = 30;
constexpr int32_t kMotionEventLatch = 60;

std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }

std::vector<smartevents::RowText> RowsOf(CPaintManagerUI& pm) {
  std::vector<smartevents::RowText> rows;
  for (const weekly::RowTexts& r : weekly::ReadRows(pm, CSmartEventTab::kRows)) rows.push_back({r.row, r.start, r.end});
  return rows;
}

// Hosts carry their ID as user data; channels pass an empty string and get none. The combo owns
// the item once it is added, so nothing here deletes it.
void AddListItem(CComboUI* combo, const std::wstring& text, const std::wstring& userData) {
  auto* item = new CListLabelElementUI;
  item->SetText(text.c_str());
  item->SetToolTip(text.c_str());
  if (!userData.empty()) item->SetUserData(userData.c_str());
  item->SetAttribute(L"align", L"center");
  item->SetAttribute(L"textcolor", L"#EFFFFF");
  combo->Add(item);
}

}  // namespace

// The motion block is value-initialised, so its contents say nothing about a device until
// m_motionRead is set.
CSmartEventTab::CSmartEventTab(CPaintManagerUI& pm, HWND page)
    : m_pm(pm), m_page(page), m_motion(new DH_CFG_MOTION_INFO()) {}

// Worker answers may still be on their way here. They hold a weak pointer to m_alive, which
// expires with the tab, and drop themselves when they find it gone.
CSmartEventTab::~CSmartEventTab() { DiscardPreview(); }

// Null means either that the skin has no such control or that it is not an option box, so callers
// test the result before using it.
COptionUI* CSmartEventTab::Box(const wchar_t* name) const {
  CControlUI* c = m_pm.FindControl(name);
  return c ? static_cast<COptionUI*>(c->GetInterface(DUI_CTR_OPTION)) : nullptr;
}

int CSmartEventTab::Prompt(const std::wstring& text) {
  CMessageBox box(0);
  return box.Show(m_page, text.c_str(), kCaption);
}

void CSmartEventTab::ReadFailed() { Prompt(kReadFailed); }

// True while any answer is outstanding: a login, an online state, a read, one or more saves, or a
// preview that is still starting.
bool CSmartEventTab::Asking() const {
  return m_loggingIn || m_askingState || m_reading || m_savesOut > 0 || (m_preview && m_preview->Starting());
}

// `work` runs on the worker and must not touch the tab, so callers hand it copies and shared
// blocks. `done` runs in a task of the page. The weak pointer is tested there, in the same task
// that calls `done`, and not on the worker, where the answer could be out of date by the time the
// task runs.
void CSmartEventTab::RunOnWorker(std::function<bool()> work, std::function<void(bool)> done) {
  std::weak_ptr<char> alive = m_alive;
  const HWND page = m_page;
  RecorderWindowWork().Post([alive, page, work = std::move(work), done = std::move(done)] {
    const bool ok = work();
    win32::PostTask(page, [alive, ok, done] {
      if (!alive.expired()) done(ok);
    });
  });
}

// The newest read wins. If a day change starts read 5 while read 4 is out, answer 4 finds
// m_readAsk at 5 and leaves without showing anything or clearing m_reading; answer 5 does both. An
// earlier channel's block therefore cannot land on the present one.
void CSmartEventTab::ReadOnWorker(std::function<bool()> read, std::function<void(bool)> show) {
  const unsigned ask = ++m_readAsk;
  m_reading = true;
  RunOnWorker(std::move(read), [this, ask, show = std::move(show)](bool ok) {
    if (ask != m_readAsk) return;
    m_reading = false;
    show(ok);
  });
}

// Saves are counted, not superseded like reads: a later save does not cancel an earlier one, and
// the outcome of each is passed to its `show`.
void CSmartEventTab::SaveOnWorker(std::function<bool()> write, std::function<void(bool)> show) {
  ++m_savesOut;
  RunOnWorker(std::move(write), [this, show = std::move(show)](bool ok) {
    --m_savesOut;
    show(ok);
  });
}

// ---- Routing ---------------------------------------------------------------------------------

void CSmartEventTab::OnTabChosen() {
  // The hosts must be filled first, because the channel list is built from m_host, which is set
  // when a host is selected. With no host or no channel, neither the state nor the live view is
  // started from here.
  if (FillSmartHostCombo() && FillSmartCameraCombo()) {
    ShowSmartCameraState();
    PlaySmartCamera(m_host.ID, m_channel.Channel);
  }
}

void CSmartEventTab::OnTabLeft() { DiscardPreview(); }

// Controls are told apart by their skin names. True means the notice was handled here; false
// leaves it to the caller.
bool CSmartEventTab::Notify(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const std::wstring name = msg.pSender->GetName().str();
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
    // An index of -1 means that no item is selected, so there is no text to look up.
    if (static_cast<int>(msg.wParam) == -1) return false;
    if (name == L"Comb_smartVideoServer") {
      OnHostChosen(msg.pSender->GetText().str());
    } else if (name == L"Comb_smartCamSelect") {
      OnChannelChosen(msg.pSender->GetText().str());
    } else if (name == L"Comb_SmartEvent") {
      SelectSmartEvent(msg.pSender->GetText().str());
    } else if (name == weekly::kDayCombo) {
      OnDayChosen(static_cast<int>(msg.wParam));
    } else {
      return false;
    }
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (IsTimeButton(msg)) {
      ShowTimeWnd(m_page, msg);
      return true;
    }
    if (name == L"Btn_SmartEventSave") {
      SaveClicked();
      return true;
    }
  }
  return false;
}

// The host is found by its displayed name, so of two hosts with the same name the first in map
// order is taken.
void CSmartEventTab::OnHostChosen(const std::wstring& name) {
  RecorderHostMap& map = GetRecorderHostMap();
  auto it = std::find_if(map.begin(), map.end(),
                         [&](const RecorderHostMap::value_type& e) { return Wide(e.second.Name) == name; });
  if (it == map.end()) return;
  // This is a copy of the map's entry. Its login can fall behind the map's, which is why loads and
  // saves go through LoggedInHost.
  m_host = it->second;
  ForgetBlocks();
  // Marks this choice so a slow login cannot disturb a later one. If host A is choice 1 and host B
  // choice 2, A's login still reaches the map, but OnHostLoggedIn(1, ...) then returns without
  // touching the lists.
  const unsigned choice = ++m_hostChoice;
  m_loggingIn = m_host.LoginID == -1 && (m_host.iBrand == kHikvisionBrand || m_host.iBrand == kDahuaBrand);
  // The channel list stays empty until the login is in; the login is made on the worker and
  // handed to the map by a task of the page. One that comes back to a page or tab that is gone
  // is given back.
  FillSmartCameraCombo();
  if (!m_loggingIn) return;
  OtherVideoServer host = m_host;
  std::weak_ptr<char> alive = m_alive;
  const HWND page = m_page;
  RecorderWindowWork().Post([this, alive, page, choice, host]() mutable {
    OtherVideoServer fresh;
    // LogInRecorder works on the lambda's own copy. After a failure `fresh` stays a default
    // record, so the hand-over does not carry a half-filled host.
    if (LogInRecorder(host)) fresh = host;
    auto login = std::make_shared<RecorderLoginInTransit>(fresh);
    win32::PostTask(page, [this, alive, choice, login, id = host.ID] {
      if (alive.expired()) return;
      // The hand-over must come before OnHostLoggedIn, which reads the host back from the map to
      // pick up its new login.
      login->HandOver();
      OnHostLoggedIn(choice, id);
    });
  });
}

void CSmartEventTab::OnHostLoggedIn(unsigned choice, const std::string& id) {
  if (choice != m_hostChoice) return;
  // Cleared after a failed login too, so the tab does not stay in the asking state. The host is
  // then copied again, since the copy taken at selection predates the login.
  m_loggingIn = false;
  if (const OtherVideoServer* entry = FindRecorderHost(id)) m_host = *entry;
  FillSmartCameraCombo();
}

// Only the flags are reset; the old bytes stay in the blocks. That is enough, because the saves
// refuse to send a block whose flag is down.
void CSmartEventTab::ForgetBlocks() {
  m_lineRead = m_regionRead = m_fastRead = m_motionRead = false;
  m_scheduleOf = Schedule::kNone;
}

void CSmartEventTab::OnChannelChosen(const std::wstring& name) {
  for (const CameraInfo& c : m_host.ChannelList) {
    if (Wide(c.CameraName) == name) m_channel = c;  // the last match wins
  }
  // Drops the blocks of all the events, while the load started by the next call clears just the
  // flag of the event it reads. Without this, a line crossing block of the previous channel could
  // be saved to the new one.
  ForgetBlocks();
  ShowSmartCameraState();
  PlaySmartCamera(m_host.ID, m_channel.Channel);
}

// For Hikvision a day change reads the event from the device again, so unsaved edits give way to
// the device's values. For Dahua the whole week is already in m_motion and another day of it is
// shown without a device call.
void CSmartEventTab::OnDayChosen(int index) {
  if (m_host.iBrand == kHikvisionBrand) {
    CControlUI* events = m_pm.FindControl(L"Comb_SmartEvent");
    const std::wstring event = events ? events->GetText().str() : std::wstring();
    const int day = weekly::ShownDay(m_pm);
    if (event == kFastMoving) {
      LoadFastMovingSchedule(day);
    } else if (event == kRegionEntrance) {
      LoadRegionEntranceSchedule(day);
    } else if (event == kLineCrossing) {
      LoadLineCrossingSchedule(day);
    }
  } else if (m_host.iBrand == kDahuaBrand) {
    ShowMotionDetectSchedule(index);
  }
}

// ---- Hosts, channels, state and live view ----------------------------------------------------

bool CSmartEventTab::FillSmartHostCombo() {
  auto* combo = static_cast<CComboUI*>(m_pm.FindControl(L"Comb_smartVideoServer"));
  if (!combo) return false;
  combo->RemoveAll();
  bool added = false;
  for (const auto& entry : GetRecorderHostMap()) {
    const OtherVideoServer& host = entry.second;
    // Servers of the own brand are left out, so a map that holds nothing else gives an empty list
    // and false.
    if (host.iBrand == kOwnServerBrand) continue;
    AddListItem(combo, Wide(host.Name), Wide(host.ID));
    added = true;
  }
  // Selecting an item raises DuiLib's item-select notice, which Notify routes to OnHostChosen.
  // This is how m_host comes to match the first entry.
  combo->SelectItem(0);
  return added;
}

// The result tells whether the host has channels at present. It is false while a first login is
// pending; OnHostLoggedIn fills the list again later.
bool CSmartEventTab::FillSmartCameraCombo() {
  auto* combo = static_cast<CComboUI*>(m_pm.FindControl(L"Comb_smartCamSelect"));
  if (!combo) return false;
  combo->RemoveAll();
  for (const CameraInfo& c : m_host.ChannelList) AddListItem(combo, Wide(c.CameraName), std::wstring());
  combo->SelectItem(0);
  return !m_host.ChannelList.empty();
}

void CSmartEventTab::ShowSmartCameraState() {
  if (CControlUI* ip = m_pm.FindControl(L"smartcamIP")) {
    ip->SetText(Wide(m_channel.CameraIP).c_str());
    ip->SetToolTip(Wide(m_channel.CameraIP).c_str());
  }
  // Counted up for every brand, even those that are not asked. After a switch from a Hikvision
  // channel to a Dahua one, the late Hikvision answer no longer matches and cannot overwrite the
  // state shown.
  const unsigned ask = ++m_stateAsk;
  m_askingState = m_host.iBrand == kHikvisionBrand;
  if (!m_askingState) {
    // No device is asked here: Dahua channels are shown as online and those of other brands as
    // offline.
    ShowOnline(m_host.iBrand == kDahuaBrand);
  } else {
    // The recorder is asked on the worker; the state stays empty until its answer.
    if (CControlUI* state = m_pm.FindControl(L"smartcamStatue")) {
      state->SetText(L"");
      state->SetToolTip(L"");
    }
    std::weak_ptr<char> alive = m_alive;
    const HWND page = m_page;
    RecorderWindowWork().Post([this, alive, page, ask, host = m_host, channel = m_channel.Channel] {
      const bool online = IsHikChannelOnline(host, channel) == 1;
      win32::PostTask(page, [this, alive, ask, online] {
        if (alive.expired() || ask != m_stateAsk) return;
        m_askingState = false;
        ShowOnline(online);
      });
    });
  }
  CControlUI* label = m_pm.FindControl(L"SmartEventSelectlab");
  CControlUI* events = m_pm.FindControl(L"Comb_SmartEvent");
  // Dahua hosts are handled through a single motion detection configuration, so there is no event
  // to choose and the list is hidden.
  if (m_host.iBrand == kDahuaBrand) {
    if (label) label->SetVisible(false);
    if (events) events->SetVisible(false);
    LoadMotionDetectConfig();
  } else if (m_host.iBrand == kHikvisionBrand) {
    if (label) label->SetVisible(true);
    if (events) events->SetVisible(true);
    LoadFastMovingOfSelectedDay();
  }
}

void CSmartEventTab::ShowOnline(bool online) {
  if (CControlUI* state = m_pm.FindControl(L"smartcamStatue")) {
    state->SetText(online ? L"在线" : L"离线");
    state->SetToolTip(online ? L"在线" : L"离线");
  }
}

void CSmartEventTab::DiscardPreview() { CPlayWndDlg::Discard(m_preview); }

// Brand and login come from the map, not from m_host, so a login made since the selection is used.
// An unknown host leaves brand 0 and login -1, and the preview window is still created.
void CSmartEventTab::PlaySmartCamera(const std::string& hostId, int channel) {
  int brand = 0;
  LONG login = -1;
  if (const OtherVideoServer* host = FindRecorderHost(hostId)) {
    brand = host->iBrand;
    login = host->LoginID;
  }
  // The old preview goes before m_preview is overwritten, as the pointer would otherwise be lost
  // and two previews could run at once.
  DiscardPreview();
  RECT rc{};
  ::GetWindowRect(m_page, &rc);
  m_preview = new CPlayWndDlg(rc.left, rc.top, rc.right, rc.bottom, brand);
  if (!m_preview->Create(m_page, L"播放窗口", WS_CHILD, 0)) {
    CPlayWndDlg::Discard(m_preview);
    return;
  }
  m_preview->Play(login, channel);
  m_preview->ShowWindow(true, true);
}

// ---- Hikvision events --------------------------------------------------------------------------

const OtherVideoServer* CSmartEventTab::LoggedInHost() const {
  // The result points into the map, so callers copy the login out of it before posting work and
  // never pass the pointer to the worker.
  const OtherVideoServer* host = FindRecorderHost(m_host.ID);
  return host && host->LoginID != -1 ? host : nullptr;
}

void CSmartEventTab::ShowHikDay(const NET_DVR_SCHEDTIME (&day)[MAX_TIMESEGMENT_V30]) {
  // Rows count from 1 and segments from 0: row 1 shows day[0].
  for (int r = 1; r <= kRows; ++r) {
    const NET_DVR_SCHEDTIME& t = day[r - 1];
    weekly::ShowRow(m_pm, r, t.byStartHour, t.byStartMin, t.byStopHour, t.byStopMin);
  }
}

void CSmartEventTab::LoadLineCrossingSchedule(int day) {
  const OtherVideoServer* host = LoggedInHost();
  // The day is checked before the read starts because the answer uses it as an index into the
  // week's array.
  if (!host || day < 0 || day >= MAX_DAYS) return;
  // Until the read is back the tab holds no block of this channel that a save could send.
  m_lineRead = false;
  // Shared by both steps: the worker fills it, and the page reads it only in the task posted after
  // that, so no lock is needed.
  auto block = std::make_shared<NET_VCA_TRAVERSE_PLANE_DETECTION>();
  const LONG login = host->LoginID;
  const int channel = m_channel.Channel;
  ReadOnWorker(
      [block, login, channel] {
        return smartevents::GetDeviceBlock(login, NET_DVR_GET_TRAVERSE_PLANE_DETECTION, channel, block.get(),
                                           sizeof *block);
      },
      [this, block, day](bool ok) {
        if (!ok) {
          // A zeroed block shown as the device's would be saved back over the device's real one.
          ReadFailed();
          return;
        }
        // Line crossing keeps its enable switch and its whole week in one block, so a single flag
        // covers both.
        m_line = *block;
        m_lineRead = true;
        if (COptionUI* enable = Box(L"Check_SmartPassLineEvent")) enable->Selected(m_line.byEnable != 0);
        ShowHikDay(m_line.struAlarmTime[day]);
      });
}

void CSmartEventTab::LoadStdEvent(DWORD base, NET_DVR_EVENT_PARAM& params, bool& paramsRead, Schedule kind,
                                  const wchar_t* enableBox, int day) {
  const OtherVideoServer* host = LoggedInHost();
  if (!host || day < 0 || day >= MAX_DAYS) return;
  // Until the reads are back the tab holds no block of this channel that a save could send.
  paramsRead = false;
  // Region entrance and fast moving share m_schedule, and m_scheduleOf names the event whose
  // schedule it holds. Starting a load of either one makes the shared block unusable for both
  // until the schedule has been read.
  m_scheduleOf = Schedule::kNone;
  struct Read {
    NET_DVR_EVENT_PARAM params{};
    NET_DVR_EVENT_SCHEDULE schedule{};
    bool paramsOk = false;
  };
  auto read = std::make_shared<Read>();
  const LONG login = host->LoginID;
  const int channel = m_channel.Channel;
  ReadOnWorker(
      [read, login, channel, base] {
        // The command is the event's base plus an offset for the operation. The schedule is asked
        // for only after the parameters arrived, so a false result with paramsOk set means that
        // the schedule alone failed.
        read->paramsOk = smartevents::GetStdBlock(login, base + NET_DVR_STD_PARAM_GET, channel, &read->params,
                                                  sizeof read->params);
        return read->paramsOk && smartevents::GetStdBlock(login, base + NET_DVR_STD_SCHEDULE_GET, channel,
                                                          &read->schedule, sizeof read->schedule);
      },
      [this, read, &params, &paramsRead, kind, enableBox, day](bool ok) {
        if (!read->paramsOk) {
          ReadFailed();
          return;
        }
        // `params` and `paramsRead` refer to members of the tab, so they are valid whenever this
        // step runs. The parameters are kept even if the schedule failed: the box then shows the
        // device's state, but a save is still refused because m_scheduleOf stays kNone.
        params = read->params;
        paramsRead = true;
        if (COptionUI* enable = Box(enableBox)) enable->Selected(params.byEnable != 0);
        if (!ok) {
          // The shared block still holds another read: it must not be saved as this event's.
          ReadFailed();
          return;
        }
        m_schedule = read->schedule;
        m_scheduleOf = kind;
        ShowHikDay(m_schedule.struAlarmTime[day]);
      });
}

void CSmartEventTab::LoadRegionEntranceSchedule(int day) {
  LoadStdEvent(NET_DVR_STD_REGION_ENTRANCE, m_regionParams, m_regionRead, Schedule::kRegionEntrance,
               L"Check_SmartRegionalinvasionEvent", day);
}

void CSmartEventTab::LoadFastMovingSchedule(int day) {
  LoadStdEvent(NET_DVR_STD_RAPIDMOVE, m_fastParams, m_fastRead, Schedule::kFastMoving, L"Check_SmartMobileEvent",
               day);
}

void CSmartEventTab::LoadFastMovingOfSelectedDay() { LoadFastMovingSchedule(weekly::ShownDay(m_pm)); }

void CSmartEventTab::SelectSmartEvent(const std::wstring& event) {
  COptionUI* fast = Box(L"Check_SmartMobileEvent");
  COptionUI* region = Box(L"Check_SmartRegionalinvasionEvent");
  COptionUI* line = Box(L"Check_SmartPassLineEvent");
  // All controls are checked before the first one changes, so a skin that lacks one never ends up
  // with the boxes half switched.
  if (!fast || !region || !line || !m_pm.FindControl(weekly::kDayCombo)) return;
  const int day = weekly::ShownDay(m_pm);
  if (event == kFastMoving) {
    fast->SetVisible(true);
    region->SetVisible(false);
    line->SetVisible(false);
    LoadFastMovingSchedule(day);
  } else if (event == kRegionEntrance) {
    fast->SetVisible(false);
    region->SetVisible(true);
    line->SetVisible(false);
    LoadRegionEntranceSchedule(day);
  } else if (event == kLineCrossing) {
    fast->SetVisible(false);
    region->SetVisible(false);
    line->SetVisible(true);
    LoadLineCrossingSchedule(day);
  }
}

// The page's half of a save: it gathers everything from the controls so that the worker needs none
// of them. Here kSmartEventWritten means ready to be written; nothing has been sent yet. A bad
// segment is reported ahead of a missing login or an unread block.
SmartEventSaveResult CSmartEventTab::PrepareHikSave(HikSave& save) {
  auto* events = m_pm.FindControl(L"Comb_SmartEvent");
  if (!Box(weekly::kAllWeekBox) || !events || !m_pm.FindControl(weekly::kDayCombo)) return kSmartEventControlMissing;
  const int day = weekly::ShownDay(m_pm);
  save.event = events->GetText().str();
  const wchar_t* boxName = save.event == kFastMoving       ? L"Check_SmartMobileEvent"
                           : save.event == kRegionEntrance ? L"Check_SmartRegionalinvasionEvent"
                           : save.event == kLineCrossing   ? L"Check_SmartPassLineEvent"
                                                           : nullptr;
  COptionUI* enable = boxName ? Box(boxName) : nullptr;
  // A known event without its box is a missing control. An unknown event has no box name, passes
  // this test and ends as not written further down.
  if (boxName && !enable) return kSmartEventControlMissing;
  const std::string mask = weekly::TargetDayMaskOf(m_pm, day);
  const std::vector<smartevents::RowText> rows = RowsOf(m_pm);
  save.channel = m_channel.Channel;
  const OtherVideoServer* host = LoggedInHost();
  save.login = host ? host->LoginID : -1;

  // The edits go into copies; the tab's blocks take them once the device did, so a refused or
  // failed save leaves nothing behind that a later save would send along.
  if (save.event == kLineCrossing) {
    save.line = m_line;
    save.line.byEnable = enable->IsSelected() ? 1 : 0;
    save.refusal = smartevents::WriteRows(save.line.struAlarmTime, rows, mask);
    if (!save.refusal.empty()) return kSmartEventSegmentRefused;
    return host && m_lineRead ? kSmartEventWritten : kSmartEventNotWritten;
  }
  if (save.event != kFastMoving && save.event != kRegionEntrance) return kSmartEventNotWritten;
  const bool fastMoving = save.event == kFastMoving;
  save.params = fastMoving ? m_fastParams : m_regionParams;
  save.params.byEnable = enable->IsSelected() ? 1 : 0;
  save.schedule = m_schedule;
  save.refusal = smartevents::WriteRows(save.schedule.struAlarmTime, rows, mask);
  if (!save.refusal.empty()) return kSmartEventSegmentRefused;
  const Schedule kind = fastMoving ? Schedule::kFastMoving : Schedule::kRegionEntrance;
  const bool read = fastMoving ? m_fastRead : m_regionRead;
  // Both blocks must be this event's own. If fast moving was read and then region entrance was
  // loaded, m_scheduleOf no longer says fast moving, so a fast moving save is refused although
  // m_fastRead is still set.
  if (!host || !read || m_scheduleOf != kind) return kSmartEventNotWritten;
  // The device's region and sensitivity are replaced by the defaults on each save, not merely
  // filled in when empty.
  smartevents::SetDefaultPolygon(save.params.struRegion);
  save.params.bySensitivity = kDefaultSensitivity;
  // The SDK expects a structure to state its own size.
  save.schedule.dwSize = sizeof save.schedule;
  return kSmartEventWritten;
}

// Runs on the worker and touches only `save`. The parameters go first, and a failure there stops
// the schedule. If the schedule then fails, the parameters are already on the device, so each
// block has its own written flag.
bool CSmartEventTab::WriteHikSave(HikSave& save) {
  if (save.event == kLineCrossing) {
    save.lineWritten = smartevents::SetDeviceBlock(save.login, NET_DVR_SET_TRAVERSE_PLANE_DETECTION, save.channel,
                                                   &save.line, sizeof save.line);
    return save.lineWritten;
  }
  const DWORD base = save.event == kFastMoving ? NET_DVR_STD_RAPIDMOVE : NET_DVR_STD_REGION_ENTRANCE;
  save.paramsWritten = smartevents::SetStdBlock(save.login, base + NET_DVR_STD_PARAM_SET, save.channel, &save.params,
                                                sizeof save.params);
  if (!save.paramsWritten) return false;
  save.scheduleWritten = smartevents::SetStdBlock(save.login, base + NET_DVR_STD_SCHEDULE_SET, save.channel,
                                                  &save.schedule, sizeof save.schedule);
  return save.scheduleWritten;
}

void CSmartEventTab::SaveClicked() {
  if (m_host.iBrand == kDahuaBrand) {
    SaveMotionDetectSchedule();
    return;
  }
  if (m_host.iBrand != kHikvisionBrand || !m_pm.FindControl(L"Comb_SmartEvent")) return;
  auto save = std::make_shared<HikSave>();
  // Done before the work is posted, since the controls may be read only on the page's thread.
  const SmartEventSaveResult prepared = PrepareHikSave(*save);
  // The channel's abilities are asked, and the blocks written, on the worker; the messages come
  // in the order the checks are made: abilities, segments, the device's answer.
  const LONG abilityLogin = m_host.LoginID;
  const int channel = m_channel.Channel;
  SaveOnWorker(
      [save, prepared, abilityLogin, channel] {
        // Asked even when the preparation failed, because an unsupported event is reported ahead
        // of a refused segment. Region entrance has no ability test here; a device that rejects it
        // leads to the general failure message.
        const EventAbilityFlags flags = GetHikEventAbility(abilityLogin, channel);
        if (save->event == kFastMoving && flags[kAbilityFastMoving] == 0) {
          save->unsupported = L"设置失败,所选摄像头不支持快速移动！";
        } else if (save->event == kLineCrossing && flags[kAbilityLineCrossing] == 0) {
          save->unsupported = L"设置失败,所选摄像头不支持越界侦测！";
        }
        return save->unsupported.empty() && prepared == kSmartEventWritten && WriteHikSave(*save);
      },
      [this, save, prepared](bool written) {
        if (!save->unsupported.empty()) {
          Prompt(save->unsupported);
          return;
        }
        if (prepared == kSmartEventSegmentRefused) {
          Prompt(save->refusal);
          return;
        }
        if (prepared == kSmartEventControlMissing) return;
        // Each block is taken over by itself. If the parameters were written but the schedule
        // failed, the parameters become the tab's, m_schedule keeps its earlier contents, and the
        // failure message is shown.
        if (save->lineWritten) m_line = save->line;
        if (save->paramsWritten) (save->event == kFastMoving ? m_fastParams : m_regionParams) = save->params;
        if (save->scheduleWritten) m_schedule = save->schedule;
        Prompt(written ? L"设置成功！" : L"设置失败,所选摄像头不支持该智能事件！");
      });
}

// ---- Dahua motion detection ------------------------------------------------------------------

void CSmartEventTab::LoadMotionDetectConfig() {
  const OtherVideoServer* host = LoggedInHost();
  if (!host) return;
  // Until the read is back the tab holds no configuration of this channel that a save could send.
  m_motionRead = false;
  auto block = std::make_shared<DH_CFG_MOTION_INFO>();
  const LLONG login = host->LoginID;
  const int channel = m_channel.Channel;
  ReadOnWorker(
      [block, login, channel] {
        const DahuaSdkFunctions& sdk = DahuaSdk();
        // The configuration travels as text: GetNewDevConfig fetches it into this buffer and
        // ParseData turns it into the structure. An SDK function that is not available makes the
        // read fail before any call.
        std::vector<char> text(DH_CFG_TEXT_BUFFER, '\0');
        // A local array, because the SDK takes the command name as a non-const char pointer.
        char name[] = CFG_CMD_MOTIONDETECT;
        int error = 0;
        DWORD length = 0;
        return sdk.GetNewDevConfig && sdk.ParseData &&
               sdk.GetNewDevConfig(login, name, channel, text.data(), DH_CFG_TEXT_BUFFER, &error,
                                   hosts::tunables::kDahuaMotionReadWaitMs) &&
               sdk.ParseData(CFG_CMD_MOTIONDETECT, text.data(), block.get(), sizeof *block, &length);
      },
      [this, block](bool ok) {
        if (!ok) {
          ReadFailed();
          return;
        }
        *m_motion = *block;
        m_motionRead = true;
        if (COptionUI* enable = Box(L"Check_SmartMobileEvent")) enable->Selected(m_motion->bEnable != 0);
        ShowMotionDetectSchedule(weekly::ShownDay(m_pm));
      });
}

void CSmartEventTab::ShowMotionDetectSchedule(int dayIndex) {
  // DahuaDayOf turns the list's day index into the configuration's. The save uses the same
  // conversion, so both reach the same day.
  if (dayIndex < 0 || dayIndex >= weekly::kDays) return;
  const DH_CFG_TIME_SECTION(&day)[DH_CFG_DAY_SECTIONS] = m_motion->stuTimeSection[weekly::DahuaDayOf(dayIndex)];
  for (int r = 1; r <= kRows; ++r) {
    const DH_CFG_TIME_SECTION& s = day[r - 1];
    weekly::ShowRow(m_pm, r, s.nBeginHour, s.nBeginMin, s.nEndHour, s.nEndMin);
  }
}

void CSmartEventTab::SaveMotionDetectSchedule() {
  COptionUI* enableBox = Box(L"Check_SmartMobileEvent");
  if (!enableBox) return;
  // Edits go into a copy, so a refused or failed save leaves m_motion as it was last read or
  // written.
  std::unique_ptr<DH_CFG_MOTION_INFO> block(new DH_CFG_MOTION_INFO(*m_motion));
  block->bEnable = enableBox->IsSelected() ? 1 : 0;
  // With the box off the rows are neither checked nor copied, and the schedule goes back to the
  // device as it was read.
  if (block->bEnable) {
    std::vector<weekly::Segment> entries;
    for (const weekly::RowTexts& r : weekly::ReadRows(m_pm, kRows)) {
      // Blank rows are skipped and the rest numbered without gaps: with rows 1 and 3 filled, the
      // entries are 1 and 2 and land in sections 0 and 1.
      if (r.Empty()) continue;
      entries.push_back({static_cast<int>(entries.size()) + 1, weekly::ParseTimeText(r.start),
                         weekly::ParseTimeText(r.end)});
    }
    const std::wstring refusal = weekly::CheckSegments(entries, weekly::Order::kEndAfterStart);
    if (!refusal.empty()) {
      Prompt(refusal);
      return;
    }
    const int shown = weekly::ShownDay(m_pm);
    const std::string mask = weekly::TargetDayMaskOf(m_pm, shown);
    for (int d = 0; d < weekly::kDays; ++d) {
      if (!weekly::MaskChoosesDay(mask, d)) continue;
      DH_CFG_TIME_SECTION(&day)[DH_CFG_DAY_SECTIONS] = block->stuTimeSection[weekly::DahuaDayOf(d)];
      for (int s = 0; s < DH_CFG_DAY_SECTIONS; ++s) {
        // Each section is cleared first, so old ones do not survive. If a day had three sections
        // and two are entered, the third becomes empty.
        day[s] = DH_CFG_TIME_SECTION{};
        if (s >= static_cast<int>(entries.size())) continue;
        const weekly::Segment& e = entries[static_cast<size_t>(s)];
        day[s] = DH_CFG_TIME_SECTION{kMotionEntryMask, e.start.hour, e.start.minute, 0, e.end.hour, e.end.minute, 0};
      }
    }
  }
  block->byRecordEnable = 1;
  // The per-channel table has room for the configuration's channels only.
  if (m_channel.Channel >= 0 && m_channel.Channel < DH_CFG_MAX_CHANNELS) block->nRecordChannels[m_channel.Channel] = 1;
  block->bySnapshotEnable = 1;
  block->nRecordLatch = kMotionRecordLatch;
  block->nEventLatch = kMotionEventLatch;
  // The grid size comes from the device's configuration, so it is limited to the array before the
  // loop writes. A grid of 18 by 22 within that limit gets 22 ones in each of 18 rows, which turns
  // the whole picture into the detection area.
  const int rows = std::clamp(block->nMotionRow, 0, DH_CFG_GRID_SIDE);
  const int cols = std::clamp(block->nMotionCol, 0, DH_CFG_GRID_SIDE);
  for (int r = 0; r < rows; ++r) std::memset(block->byRegion[r], 1, static_cast<size_t>(cols));

  const OtherVideoServer* host = LoggedInHost();
  if (!host) return;
  // A configuration that was never read would be sent as zeros over the device's own.
  if (!m_motionRead) {
    Prompt(L"设置失败！");
    return;
  }
  const LLONG login = host->LoginID;
  const int channel = m_channel.Channel;
  // Ownership moves to a shared pointer because both steps use the block and std::function needs
  // captures that can be copied.
  std::shared_ptr<DH_CFG_MOTION_INFO> sent(block.release());
  SaveOnWorker(
      [sent, login, channel] {
        const DahuaSdkFunctions& sdk = DahuaSdk();
        std::vector<char> text(DH_CFG_TEXT_BUFFER, '\0');
        // PacketData is the reverse of ParseData: it turns the structure into the text that
        // SetNewDevConfig sends. If it fails, nothing reaches the device.
        if (!sdk.PacketData || !sdk.SetNewDevConfig ||
            !sdk.PacketData(CFG_CMD_MOTIONDETECT, sent.get(), sizeof *sent, text.data(), DH_CFG_TEXT_BUFFER)) {
          return false;
        }
        char name[] = CFG_CMD_MOTIONDETECT;
        int error = 0, restart = 0;
        return sdk.SetNewDevConfig(login, name, channel, text.data(), DH_CFG_TEXT_BUFFER, &error, &restart,
                                   hosts::tunables::kDahuaConfigWriteWaitMs) != FALSE;
      },
      [this, sent](bool written) {
        // On failure m_motion is left alone; only a configuration the device accepted becomes the
        // base of the next save.
        if (!written) {
          Prompt(L"设置失败！");
          return;
        }
        *m_motion = *sent;
        Prompt(L"设置成功！");
      });
}
