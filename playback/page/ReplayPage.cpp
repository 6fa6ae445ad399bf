#include "playback/page/ReplayPage.h"

#include <set>
#include <utility>

#include "CommonTools/Log.h"
#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "hosts/DahuaHosts.h"
#include "hosts/RecorderHosts.h"
#include "live/player/LiveMessages.h"
#include "playback/search/HostChoice.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"
#include "ui/forms/LoadingWork.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kNoCellLeft[] = L"当前已达播放上限!";
constexpr wchar_t kNoDisk[] = L"加载录像资源失败，录播主机未安装硬盘！";
constexpr int kFirstLoadWidth = 591;
constexpr int kFirstLoadHeight = 252;

bool StartsWith(const std::wstring& name, const wchar_t* prefix) {
  return name.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

CLoadingReplayCameraWnd::CLoadingReplayCameraWnd() = default;

CLoadingReplayCameraWnd::~CLoadingReplayCameraWnd() {
  if (!m_wall) return;
  // The wall ends with its page, before the program lets go of the SDKs: its cells stop their
  // recorder playbacks and wait for their captures, its download list stops its transfers.
  m_wall->m_hPage = nullptr;
  if (::IsWindow(m_wall->GetHWND())) ::DestroyWindow(m_wall->GetHWND());
  delete m_wall;
  m_wall = nullptr;
}

void CLoadingReplayCameraWnd::InitWindow() {
  CLoadingCameraWnd::InitWindow();
  m_wall = new CHoldReplayPlayerWnd;
  m_wall->m_rcPlacement = GetHolderRect();
  m_wall->m_hPage = m_hWnd;
  if (!m_wall->Create(::GetParent(m_hWnd), L"监控分屏窗口", UI_WNDSTYLE_CHILD, 0)) {
    delete m_wall;
    m_wall = nullptr;
  }
}

// ---- Loading and searching ---------------------------------------------------------------

void CLoadingReplayCameraWnd::LoadWithLoadingGif() {
  // The host list comes from the map of recording hosts that start-up filled; the worker only
  // takes its snapshot, the controls are filled here once it is done.
  settings::LoadingWindow window{kFirstLoadTimeoutMs, "", kFirstLoadWidth, kFirstLoadHeight};
  settings::RunUnderLoadingWindow(m_hWnd, window, [] {});
  LoadCameras();
  ShowDownloadByTime();
}

void CLoadingReplayCameraWnd::LoadCameras() {
  FindControls();
  FillHostList();
}

void CLoadingReplayCameraWnd::FindControls() {
  m_pDate = m_PaintManager.FindControl(L"dt_date");
  m_pHostList = static_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_VideoServer"));
  m_pCameraList = static_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Cam"));
  m_pRecordingTree = static_cast<CTreeViewUI*>(m_PaintManager.FindControl(L"tree_ReplayCamList"));
  m_pNoHost = m_PaintManager.FindControl(L"lb_novideo");
}

void CLoadingReplayCameraWnd::FillHostList() {
  if (!m_pNoHost || !m_pHostList || !m_pRecordingTree) return;
  m_pHostList->RemoveAll();
  m_pRecordingTree->RemoveAll();
  for (auto& entry : m_playing) entry.second.CheckBox = nullptr;
  const std::vector<const OtherVideoServer*> hosts = recsearch::HostsInListOrder();
  if (hosts.empty()) {
    m_pNoHost->SetVisible(true);
    return;
  }
  m_pNoHost->SetVisible(false);
  for (const OtherVideoServer* host : hosts) {
    auto* item = new CListLabelElementUI;
    const std::wstring name = CommonTools::StringToCString(host->Name);
    item->SetText(name.c_str());
    item->SetToolTip(name.c_str());
    item->SetUserData(CommonTools::StringToCString(host->ID).c_str());
    item->SetAttribute(L"align", L"center");
    item->SetAttribute(L"textcolor", L"#EFFFFF");
    m_pHostList->Add(item);
  }
  // Reported with the previous index -1: nothing is searched until the user chooses a host or
  // asks for a search, which asks the host the list shows.
  m_pHostList->SelectItem(0, false);
  m_chosenHostName = m_pHostList->GetText().str();
  const std::string shownId = recsearch::HostIdByName(CommonTools::CStringToString(m_chosenHostName));
  if (const OtherVideoServer* shown = FindRecorderHost(shownId)) {
    // Not logged in yet: the download by time waits for the search that logs it in.
    m_currentHost = *shown;
    ShowDownloadButton(false);
  }
}

void CLoadingReplayCameraWnd::MakeCurrent(const OtherVideoServer& host) {
  m_currentHost = host;
  if (!m_wall) return;
  if (m_currentHost.iBrand == kHikvisionBrand) {
    ShowDownloadButton(true);
    m_wall->m_recordingHost = m_currentHost;
  } else {
    ShowDownloadButton(false);
  }
}

void CLoadingReplayCameraWnd::ShowDownloadButton(bool show) {
  if (!m_wall) return;
  if (CControlUI* button = m_wall->m_PaintManager.FindControl(L"btn_DownloadByTime")) button->SetVisible(show);
}

// Offered for a Hikvision recorder that a host choice or a search has logged in for the wall.
void CLoadingReplayCameraWnd::ShowDownloadByTime() {
  ShowDownloadButton(m_currentHost.iBrand == kHikvisionBrand && m_wall && m_wall->m_recordingHost.ID == m_currentHost.ID);
}

void CLoadingReplayCameraWnd::OnHostSelected() {
  const std::wstring text = m_pHostList ? m_pHostList->GetText().str() : std::wstring();
  if (recsearch::SameHostName(text, m_chosenHostName)) return;
  m_chosenHostName = text;
  const std::string id = recsearch::HostIdByName(CommonTools::CStringToString(text));
  if (!id.empty()) {
    // Logging a recorder in waits on the network: it runs on a worker under the loading window,
    // on a copy whose login the map takes here afterwards.
    const OtherVideoServer before = CopyRecorderHost(id).value_or(OtherVideoServer());
    OtherVideoServer host = before;
    settings::LoadingWindow window{kSearchTimeoutMs, "", 0, 0};
    if (!settings::RunUnderLoadingWindow(m_hWnd, window, [&host] { host = recsearch::PrepareHost(host); })) {
      host = recsearch::PrepareHost(host);
    }
    host = SettleRecorderLogin(host, before.LoginID);
    if (!host.ID.empty()) m_currentHost = host;
  }
  MakeCurrent(m_currentHost);
  SearchWithLoadingGif();
}

void CLoadingReplayCameraWnd::ClearTree() {
  if (!m_pRecordingTree) return;
  m_pRecordingTree->RemoveAll();
  m_recordings.clear();
  for (auto& entry : m_playing) entry.second.CheckBox = nullptr;
}

void CLoadingReplayCameraWnd::OnDayChanged() {
  // The tree lists one day's recordings: another day searches again what the last search
  // covered (the chosen host, or every host for a find text). Before any search the tree stays
  // empty, as after the first load.
  ClearTree();
  if (m_searched) RunSearch(m_searchedAllHosts);
}

void CLoadingReplayCameraWnd::ShowCurrentHostInList() {
  if (!m_pHostList) return;
  const std::wstring id = CommonTools::StringToCString(m_currentHost.ID);
  for (int i = 0; !id.empty() && i < m_pHostList->GetCount(); ++i) {
    CControlUI* item = m_pHostList->GetItemAt(i);
    if (item->GetUserData().str() != id) continue;
    // The name first, so that selecting it is no new choice.
    m_chosenHostName = item->GetText().str();
    m_pHostList->SelectItem(i, false);
    if (const OtherVideoServer* host = recsearch::HostById(m_currentHost.ID)) m_currentHost = *host;
    return;
  }
  // The host is gone: the list's first host shows, and nothing is current until one is chosen.
  m_currentHost = OtherVideoServer();
  m_chosenHostName.clear();
  ClearTree();
}

void CLoadingReplayCameraWnd::FindCameras() {
  if (!m_pRecordingTree) return;
  ClearTree();
  if (!m_pFind) m_pFind = m_PaintManager.FindControl(L"Rich_VidoeCamFind");
  m_filter = m_pFind ? CommonTools::CStringToString(m_pFind->GetText().str()) : std::string();
  if (m_filter.empty()) {
    SearchWithLoadingGif();
  } else {
    SearchAllHostsWithLoadingGif();
  }
}

void CLoadingReplayCameraWnd::SearchWithLoadingGif() { RunSearch(false); }

void CLoadingReplayCameraWnd::SearchAllHostsWithLoadingGif() { RunSearch(true); }

std::string CLoadingReplayCameraWnd::DayText() const {
  return m_pDate ? CommonTools::CStringToString(m_pDate->GetText().str()) : std::string();
}

void CLoadingReplayCameraWnd::RunSearch(bool allHosts) {
  const std::string day = DayText();
  const std::string filter = m_filter;
  OtherVideoServer host = m_currentHost;
  const int hostLoginBefore = host.LoginID;
  std::vector<recsearch::SearchResult> results;
  // The worker gets copies of the hosts; their new logins go into the map here afterwards.
  const std::list<OtherVideoServer> before = allHosts ? CopyRecorderHosts() : std::list<OtherVideoServer>();
  std::list<OtherVideoServer> hosts = before;
  auto work = [&] {
    if (allHosts) {
      results = recsearch::SearchAllHosts(hosts, day, filter);
    } else {
      // The host the list showed on opening is not logged in yet.
      if (host.LoginID == -1 && !host.ID.empty()) host = recsearch::PrepareHost(host);
      results.push_back(recsearch::SearchHost(host, day, filter));
    }
  };
  m_searched = true;
  m_searchedAllHosts = allHosts;
  settings::LoadingWindow window{kSearchTimeoutMs, "", 0, 0};
  const bool ran = settings::RunUnderLoadingWindow(m_hWnd, window, work);
  recsearch::SettleHostLogins(before, hosts);
  // A login the worker made for the shown host goes into the map here, on the map's thread.
  if (!allHosts && !host.ID.empty() && host.LoginID != hostLoginBefore) host = SettleRecorderLogin(host, hostLoginBefore);
  if (!ran) return;
  if (!allHosts && host.ID == m_currentHost.ID) MakeCurrent(host);
  ShowResults(results);
}

void CLoadingReplayCameraWnd::ShowResults(const std::vector<recsearch::SearchResult>& results) {
  if (!m_pRecordingTree) return;
  m_pRecordingTree->RemoveAll();
  m_recordings.clear();
  std::set<std::string> playing;
  for (auto& entry : m_playing) {
    entry.second.CheckBox = nullptr;
    playing.insert(entry.first);
  }
  bool noDisk = false;
  for (const recsearch::SearchResult& result : results) {
    recsearch::AddToTree(m_pRecordingTree, result, playing, m_recordings);
    noDisk = noDisk || result.NoDisk;
  }
  // The new tree's boxes of the recordings that still play take over their entries.
  for (auto& entry : m_playing) {
    entry.second.CheckBox = static_cast<CCheckBoxUI*>(m_PaintManager.FindControl(entry.second.NodeName.c_str()));
  }
  m_pRecordingTree->SetItemExpand(false, nullptr);
  if (noDisk) ShowMessage(kNoDisk);
}

// ---- Playing and stopping -----------------------------------------------------------------

bool CLoadingReplayCameraWnd::StopIfPlaying(const std::string& key) {
  if (m_playing.find(key) == m_playing.end()) return false;
  // The entry goes when the cell reports its stop.
  if (m_wall) m_wall->StopRecording(key);
  return true;
}

void CLoadingReplayCameraWnd::PlayOwnRecording(TNotifyUI& msg) {
  auto* box = static_cast<CCheckBoxUI*>(msg.pSender);
  const std::string key = CommonTools::CStringToString(box->GetName().str().substr(4));
  if (m_recordings.find(key) == m_recordings.end()) return;
  if (StopIfPlaying(key)) return;
  StartInCell(box, key, CommonTools::CStringToString(box->GetText().str()), kOwnServerBrand);
}

void CLoadingReplayCameraWnd::PlayRecorderRecording(TNotifyUI& msg, size_t prefixLength, int kind) {
  auto* box = static_cast<CCheckBoxUI*>(msg.pSender);
  const std::wstring data = box->GetUserData().str();
  const std::string key = data.size() > prefixLength ? CommonTools::CStringToString(data.substr(prefixLength)) : "";
  if (m_recordings.find(key) == m_recordings.end()) {
    if (kind == kHikvisionBrand) {
      CommonTools::GetLog().write(CommonTools::kLogError, "[播放失败:]%s,%d\n", key.c_str(),
                                  static_cast<int>(m_recordings.size()));
    }
    StopIfPlaying(key);
    return;
  }
  if (StopIfPlaying(key)) return;
  StartInCell(box, key, std::string(), kind);
}

void CLoadingReplayCameraWnd::StartInCell(CCheckBoxUI* box, const std::string& key, const std::string& title,
                                          int kind) {
  CReplayPlayer* cell = m_wall ? m_wall->FirstFreeReplayCell() : nullptr;
  if (!cell) {
    box->Selected(false);
    ShowMessage(kNoCellLeft);
    return;
  }
  const ResourceInfo& record = m_recordings.at(key);
  // A recorder plays a recording by its own file name; the page's key also names the recorder.
  bool started = false;
  if (kind == kHikvisionBrand) {
    started = cell->HaiKang_Play(record, record.HikKey);
  } else if (kind == kDahuaBrand) {
    started = cell->DaHua_Play(record, record.DahuaKey);
  } else {
    started = cell->vlc_Play(record, title);
  }
  // A start that failed said so already; the recording is not playing and may be tried again.
  if (!started) {
    box->Selected(false);
    return;
  }
  PlayingCamera& entry = m_playing[key];
  entry.CameraId = key;
  entry.NodeName = box->GetName().str();
  entry.CheckBox = box;
}

void CLoadingReplayCameraWnd::OnRecordingStopped(const std::string& key, int kind) {
  auto playing = m_playing.find(key);
  if (playing == m_playing.end()) return;
  auto record = m_recordings.find(key);
  if (record != m_recordings.end() && m_pRecordingTree) {
    const wchar_t* prefix = recsearch::kOwnPrefix;
    if (kind == kHikvisionBrand && !record->second.HikKey.empty()) prefix = recsearch::kHikPrefix;
    if (kind == kDahuaBrand && !record->second.DahuaKey.empty()) prefix = recsearch::kDahuaPrefix;
    const std::wstring name = prefix + CommonTools::StringToCString(key);
    if (auto* box = static_cast<CCheckBoxUI*>(m_PaintManager.FindControl(name.c_str()))) box->Selected(false);
  }
  m_playing.erase(playing);
}

// ---- Downloads ----------------------------------------------------------------------------

CDownloadList* CLoadingReplayCameraWnd::GetDownloadList() {
  if (!m_wall || !m_wall->GetDownloadList()) return nullptr;
  return m_wall->GetDownloadList()->List();
}

size_t CLoadingReplayCameraWnd::DownloadTaskCount() {
  CDownloadList* list = GetDownloadList();
  return list ? list->TaskCount() : 0;
}

void CLoadingReplayCameraWnd::ClearDownloadList() {
  if (m_wall) m_wall->ClearDownloads();
}

// ---- The page's window ------------------------------------------------------------------

void CLoadingReplayCameraWnd::ShowPage(bool show) {
  ShowWindow(show, false);
  if (show) {
    if (CControlUI* find = m_PaintManager.FindControl(L"btn_Replayfind")) find->SetFocus();
  }
  if (m_wall) m_wall->ShowPlayers(show);
  // The list is a pop-up of its own: it would stay over the other tabs.
  if (CDownloadList* list = GetDownloadList()) list->SetTabVisible(show);
  if (show && ReloadFlag) {
    ReloadFlag = false;
    // Filling the list makes its first host current; the tree still holds the recordings of the
    // host that was current, so that one is shown again (or nothing, when it went away).
    const OtherVideoServer ofTheTree = m_currentHost;
    FillHostList();
    if (!ofTheTree.ID.empty()) m_currentHost = ofTheTree;
    ShowCurrentHostInList();
    FindCameras();
  }
}

void CLoadingReplayCameraWnd::SetCpuAndTime(const std::wstring& cpu, const std::wstring& time) {
  m_cpu = cpu;
  m_time = time;
  if (m_wall) m_wall->SetCpuAndTime(cpu, time);
}

void CLoadingReplayCameraWnd::ToggleSection(CControlUI* sender) {
  CControlUI* parent = sender->GetParent();
  m_pSection = parent ? parent->GetParent() : nullptr;
  if (!m_pSection) return;
  m_sectionCollapsed = m_pSection->GetFixedHeight() > 30;
  ::SetTimer(m_hWnd, kTimerSection, kSectionDelayMs, nullptr);
}

void CLoadingReplayCameraWnd::OnSectionTimer() {
  if (m_pSection) {
    const int height = m_sectionCollapsed ? 30 : std::wcstol(m_pSection->GetUserData().str().c_str(), nullptr, 10);
    m_pSection->SetFixedHeight(height);
  }
  ::KillTimer(m_hWnd, kTimerSection);
  m_pSection = nullptr;
}

LRESULT CLoadingReplayCameraWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_PLAYER_STOPPED && lParam) {
    // The text stays the base's to log and free.
    OnRecordingStopped(reinterpret_cast<const char*>(lParam), static_cast<int>(wParam));
  } else if (uMsg == WM_TIMER && wParam == kTimerSection) {
    OnSectionTimer();
    return 0;
  }
  return CLoadingCameraWnd::HandleMessage(uMsg, wParam, lParam);
}

void CLoadingReplayCameraWnd::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == L"BtnUp") {
    if (StartsWith(name, recsearch::kOwnPrefix)) {
      OnCameraClick(msg);
    } else if (StartsWith(name, recsearch::kHikPrefix)) {
      PlayRecorderRecording(msg, std::wcslen(recsearch::kHikPrefix), kHikvisionBrand);
    } else if (StartsWith(name, recsearch::kDahuaPrefix)) {
      PlayRecorderRecording(msg, std::wcslen(recsearch::kDahuaPrefix), kDahuaBrand);
    } else if (name == L"btn_Replayfind") {
      FindCameras();
    } else if (StartsWith(name, L"area_")) {
      ToggleSection(msg.pSender);
    }
  } else if (msg.sType == L"itemselect") {
    if (name == L"Comb_VideoServer" && msg.lParam != -1) {
      OnHostSelected();
    } else if (name == L"Comb_Cam") {
      SearchWithLoadingGif();
    }
  } else if (msg.sType == L"return" && name == L"Rich_VidoeCamFind") {
    FindCameras();
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && name == L"dt_date") {
    OnDayChanged();
  }
  CLoadingCameraWnd::Notify(msg);
}
