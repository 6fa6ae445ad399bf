// The recording-host tab of the settings page: every host of the map of recording hosts with its
// logins and state, and adding, editing, deleting and restarting hosts. The device web page and
// the management centre's jump are in BrowserJumps.cpp.
#include <algorithm>

#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "ui/windows/MessageBox.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "hosts/windows/AddHaiKangServerHostDlg.h"
#include "hosts/windows/HostCameraWindows.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "settings/EditServerHost.h"
#include "ui/forms/ListRows.h"
#include "ui/forms/LoadingWork.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"
#include "ui/forms/Tunables.h"
#include "settings/VideoServerDialog.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

// Keys of the platform's own servers are their numbers, shorter than any recorder's serial.
constexpr size_t kRecorderKeyLength = 5;

constexpr const wchar_t* kHostList = L"HaiKangRecordServerHostListManager";
constexpr const wchar_t* kDim = L"#096BCBC";
constexpr const wchar_t* kBright = L"#FFFFFF";
constexpr const wchar_t* kOfflineColour = L"#D0F70B";

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }

std::string UserData(TNotifyUI& msg) {
  return msg.pSender ? CommonTools::CStringToString(msg.pSender->GetUserData().str()) : std::string();
}

bool IsOwnServerKey(const std::string& id) { return id.size() < kRecorderKeyLength; }

std::wstring BrandName(int brand) {
  if (brand == kOwnServerBrand) return L"塔斯马";
  if (brand == kHikvisionBrand) return L"海康";
  return L"大华";
}

std::wstring OrDashes(const std::string& text) { return text.empty() ? L"--" : Wide(text); }

// A result the user reads without a window to return to.
void Tell(const wchar_t* text) {
  CMessageBox box;
  box.Show(static_cast<HWND>(nullptr), text, L"提示");
}

}  // namespace

// ---- The list ----------------------------------------------------------------------------------

CPageSystemSetting::HostRow CPageSystemSetting::ReadHostRow(OtherVideoServer& host) {
  HostRow row;
  row.id = host.ID;
  row.brand = host.iBrand;
  if (host.iBrand == kOwnServerBrand) {
    row.online = true;
    // A list that holds only the camera "0" is the platform's way of saying "none".
    const auto& cameras = host.CameraList;
    row.cameras = cameras.size() == 1 ? (cameras.front().ID == "0" ? "0" : "1") : std::to_string(cameras.size());
  } else if (host.iBrand == kHikvisionBrand || host.iBrand == kDahuaBrand) {
    if (host.LoginID == -1) LogInRecorder(host);
    row.cameras = std::to_string(host.ChannelList.size());
    row.online = host.iBrand == kHikvisionBrand ? GetHikWorkStatus(host.LoginID) == 0 : IsDahuaLoginOnline(host.LoginID) == 0;
  } else {
    // A brand the program cannot ask is not known to work.
    row.cameras = std::to_string(host.ChannelList.size());
    row.online = false;
  }
  row.name = host.Name;
  row.ip = host.IP;
  row.area = host.AreaName;
  row.remark = host.Remark;
  return row;
}

std::vector<CPageSystemSetting::HostRow> CPageSystemSetting::ReadHostRows(std::list<OtherVideoServer>& hosts) {
  std::vector<HostRow> rows;
  for (auto it = hosts.rbegin(); it != hosts.rend(); ++it) rows.push_back(ReadHostRow(*it));
  return rows;
}

void CPageSystemSetting::AdoptHostLogins(const std::list<OtherVideoServer>& hosts) {
  for (const OtherVideoServer& host : hosts) {
    const OtherVideoServer* entry = FindRecorderHost(host.ID);
    // A login the copy had already is the map's own; only a new one is handed over.
    if (!entry || entry->LoginID != host.LoginID) AdoptRecorderLogin(host);
  }
}

void CPageSystemSetting::ShowHostRows(const std::vector<HostRow>& rows) {
  auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(kHostList));
  if (!list) return;
  list->RemoveAll();
  if (CControlUI* empty = m_PaintManager.FindControl(L"hlServerNoContent")) {
    empty->SetVisible(rows.empty());
    list->SetVisible(!rows.empty());
  }
  for (const HostRow& host : rows) {
    const int row = ListAddRow(list, list->GetCount());
    if (row < 0) continue;
    const std::wstring id = Wide(host.id);
    const bool recorder = host.brand != kOwnServerBrand;
    ListSetIdCell(list, row, id, L"ServerID");
    ListSetCellText(list, row, 1, std::to_wstring(row + 1), L"ServerNo", kDim);
    ListSetCellText(list, row, 2, Wide(host.name), L"ServerName", kBright);
    ListSetCellText(list, row, 3, Wide(host.ip), L"ServerIP", kBright);
    ListSetCellText(list, row, 4, Wide(host.cameras), L"ServerCamNum", kBright);
    if (recorder) {
      ListSetCellButton(list, row, 4, 17, 18, L"75,20,0,0", L"btn_LookServerCamDetail", L"录像计划UI/查看pass.png",
                        L"录像计划UI/查看.png", L"查看摄像头详情", id);
    }
    ListSetCellText(list, row, 5, BrandName(host.brand), L"brand", kDim);
    ListSetCellText(list, row, 6, host.online ? L"在线" : L"离线", L"ServerStatus", host.online ? kBright : kOfflineColour);
    ListSetCellText(list, row, 7, OrDashes(host.area), L"position", kDim);
    ListSetCellText(list, row, 8, OrDashes(host.remark), L"ServerRemark", kDim);
    if (recorder) {
      ListSetCellButton(list, row, 9, 22, 24, L"5,23,0,0", L"btn_GoServeraddress", L"系统设置/网页跳转经过.png",
                        L"系统设置/网页跳转.png", L"跳转录播主机网页", Wide(host.ip));
    }
    ListSetCellButton(list, row, 9, 22, 24, L"35,22,0,0", L"btn_EditorServerHost", L"系统设置/修改经过.png",
                      L"系统设置/修改原始.png", L"编辑", id);
    ListSetCellButton(list, row, 9, 22, 24, L"65,22,0,0", L"btn_DeleteServerHost", L"系统设置/删除经过.png",
                      L"系统设置/删除原始.png", L"删除", id);
    if (recorder) {
      ListSetCellButton(list, row, 9, 20, 24, L"95,22,30,0", L"btn_RebootServerHost", L"录像计划UI/安全重启经过.png",
                        L"录像计划UI/安全重启.png", L"安全重启", id);
    }
  }
}

void CPageSystemSetting::LoadRecordingHostList() {
  if (!m_PaintManager.FindControl(kHostList)) return;
  // The worker logs in and asks copies under the loading sign; the map takes their logins on this
  // thread afterwards.
  std::list<OtherVideoServer> hosts = CopyRecorderHosts();
  std::vector<HostRow> rows;
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kHostListTimeoutMs;
  window.text = "硬盘录像机加载中,请稍等...";
  settings::RunUnderLoadingWindow(m_hWnd, window, [&rows, &hosts] { rows = ReadHostRows(hosts); });
  AdoptHostLogins(hosts);
  ShowHostRows(rows);
}

void CPageSystemSetting::FirstLoadRecordingHostList() {
  if (m_hostListLoaded) return;
  m_hostListLoaded = true;
  LoadRecordingHostList();
}

void CPageSystemSetting::OnServerHostSaved() {
  LoadRecordingHostList();
  if (RecordedVideoPageLink* replay = CurrentMainWindowPages().Replay) replay->ReloadHostsWhenShown();
}

// ---- Adding, editing, deleting -------------------------------------------------------------------

void CPageSystemSetting::AddRecordingHost() {
  if (RefuseWhileRecordedVideoPlays(L"请先停止所有录像后再添加！")) return;
  // A saved host comes back as WM_SERVERHOST_SAVED.
  CAddHaiKangServerHostDlg dialog;
  if (!dialog.Create(m_hWnd, L"添加海康服务器", 0, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CPageSystemSetting::EditRecordingHost(TNotifyUI& msg) {
  const std::string id = UserData(msg);
  if (IsOwnServerKey(id)) {
    EditOwnRecordingServer(id);
  } else {
    EditRecorderHost(id);
  }
}

void CPageSystemSetting::EditOwnRecordingServer(const std::string& id) {
  VideoServer server;
  if (const OtherVideoServer* host = FindRecorderHost(id)) {
    server.ID = settings::DecimalValue(host->ID);
    server.Name = host->Name;
    server.IP = host->IP;
    server.Port = host->Port;
    server.Remark = host->Remark;
    server.Type = host->ServerType;
    server.CameraList = host->CameraList;
  }
  CAddVideoServerDlg dialog;
  dialog.SetAreas(m_areas);
  dialog.SetServer(server);
  if (!dialog.Create(m_hWnd, L"编辑服务器", 0, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CPageSystemSetting::EditRecorderHost(const std::string& id) {
  if (RefuseWhileRecordedVideoPlays(L"请先停止所有录像后再编辑！")) return;
  CEditServerHost dialog;
  dialog.SetAreas(m_areas);
  if (!dialog.Create(m_hWnd, L"编辑务器", 0, 0)) return;
  dialog.CenterWindow();
  dialog.LoadHost(Wide(id));
  dialog.ShowModal();
}

void CPageSystemSetting::DeleteRecordingHost(TNotifyUI& msg) {
  if (RefuseWhileRecordedVideoPlays(L"请先停止所有录像后再删除！")) return;
  if (RefuseWhileLiveVideoPlays(L"请先关闭哨控的所有摄像头后再删除!")) return;
  if (Ask(L"确定删除该录播服务器吗?", L"警告", 1) != 1) return;
  const std::string id = UserData(msg);
  const bool ownServer = IsOwnServerKey(id);
  // A failed request is -1; the platform answers an own server's delete with the count deleted.
  const int result = ownServer ? CPlatformApi().VideoDelete(settings::DecimalValue(id))
                               : CPlatformApi().OtherVideoServer_Delete(id);
  if (ownServer ? result > 0 : result >= 0) {
    RecorderHostMap& map = GetRecorderHostMap();
    auto it = map.find(id);
    if (it != map.end()) {
      WriteOperationLog("删除" + it->second.Name);
      // No video plays (the guards above), so nothing uses the host's login any more.
      CloseRecorderLogin(it->second);
      map.erase(it);
    }
    if (!ownServer) m_fenceCameras = CPlatformApi().GetElectricFenceCamera();
    Tell(L"刪除成功！");
  } else {
    Tell(L"刪除失败！");
  }
  LoadRecordingHostList();
  if (RecordedVideoPageLink* replay = CurrentMainWindowPages().Replay) replay->ReloadHostsWhenShown();
}

void CPageSystemSetting::ShowHostCameraDetails(TNotifyUI& msg) {
  CLookHaiKangServerCamWnd window;
  if (!window.Create(m_hWnd, L"查看摄像头详情", 0, 0)) return;
  window.CenterWindow();
  window.LoadCameraList(Wide(UserData(msg)));
  window.ShowModal();
}

// ---- Restarting a recorder -------------------------------------------------------------------

void CPageSystemSetting::RebootRecordingHost(TNotifyUI& msg) {
  if (Ask(L"确定重启该录播服务器吗?", L"警告") != 1) return;
  const std::string id = UserData(msg);
  const OtherVideoServer* host = FindRecorderHost(id);
  if (!host || !RebootRecorder(*host)) return;
  Ask(L"重启成功！", L"提示");
  m_rebootedHosts[id] = win32::NowMs();
  ::SetTimer(m_hWnd, settings::tunables::kRebootTimerId, settings::tunables::kRebootRefreshMs, nullptr);
}

void CPageSystemSetting::RefreshRebootedHosts() {
  // One check at a time: a tick that comes while the recorders are still being asked waits for
  // the next.
  if (m_rebootCheckBusy) return;
  std::list<OtherVideoServer> hosts;
  for (auto it = m_rebootedHosts.begin(); it != m_rebootedHosts.end();) {
    if (std::optional<OtherVideoServer> host = CopyRecorderHost(it->first)) {
      hosts.push_back(std::move(*host));
      ++it;
    } else {
      it = m_rebootedHosts.erase(it);
    }
  }
  if (hosts.empty()) {
    ::KillTimer(m_hWnd, settings::tunables::kRebootTimerId);
    return;
  }
  // The recorders are asked on a worker; each answer comes back as a task of this window. A
  // login made for a window that is gone by then is given back.
  const HWND window = m_hWnd;
  m_rebootCheckBusy = m_rebootChecks.Post([this, window, hosts]() mutable {
    auto checked = std::make_shared<std::vector<RebootCheck>>();
    for (OtherVideoServer& host : hosts) {
      RebootCheck check;
      const bool hadLogin = host.LoginID != -1;
      check.row = ReadHostRow(host);
      bool fresh = !hadLogin && host.LoginID != -1;
      if (!check.row.online && hadLogin) {
        // A restarted recorder forgets its logins: the old one is given back and a new one made.
        check.staleLogin = host.LoginID;
        GiveBackRecorderLogin(host);
        host.LoginID = -1;
        check.row = ReadHostRow(host);
        fresh = host.LoginID != -1;
      }
      // Only a login made here travels; one the map holds already stays the map's.
      if (!fresh) host.LoginID = -1;
      check.login = std::make_shared<RecorderLoginInTransit>(host);
      checked->push_back(std::move(check));
    }
    win32::PostTask(window, [this, checked] { OnRebootChecked(*checked); });
  });
}

void CPageSystemSetting::OnRebootChecked(std::vector<RebootCheck>& checks) {
  m_rebootCheckBusy = false;
  const int64_t now = win32::NowMs();
  for (RebootCheck& check : checks) {
    if (check.staleLogin != -1) {
      // The map's entry lets go of the login given back, unless someone replaced it meanwhile.
      OtherVideoServer* entry = FindRecorderHost(check.row.id);
      if (entry && entry->LoginID == check.staleLogin) entry->LoginID = -1;
    }
    check.login->HandOver();
    ShowHostRowState(check.row);
    auto watched = m_rebootedHosts.find(check.row.id);
    if (watched == m_rebootedHosts.end()) continue;
    if (check.row.online || now - watched->second >= settings::tunables::kRebootWatchMs) m_rebootedHosts.erase(watched);
  }
  if (m_rebootedHosts.empty()) ::KillTimer(m_hWnd, settings::tunables::kRebootTimerId);
}

void CPageSystemSetting::ShowHostRowState(const HostRow& host) {
  auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(kHostList));
  const std::wstring id = Wide(host.id);
  for (int i = 0; list && i < list->GetCount(); ++i) {
    CControlUI* row = list->GetItemAt(i);
    CControlUI* key = m_PaintManager.FindSubControlByName(row, L"ServerID");
    if (!key || key->GetText().str() != id) continue;
    if (CControlUI* state = m_PaintManager.FindSubControlByName(row, L"ServerStatus")) {
      const wchar_t* text = host.online ? L"在线" : L"离线";
      state->SetText(text);
      state->SetToolTip(text);
      state->SetAttribute(L"textcolor", host.online ? kBright : kOfflineColour);
    }
    if (CControlUI* cameras = m_PaintManager.FindSubControlByName(row, L"ServerCamNum")) {
      cameras->SetText(Wide(host.cameras).c_str());
      cameras->SetToolTip(Wide(host.cameras).c_str());
    }
  }
}
