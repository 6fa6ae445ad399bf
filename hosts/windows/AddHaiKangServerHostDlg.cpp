/*
 * Runs the dialog that adds a recording host of one of two kinds, told apart by m_kind: an own
 * server with its ticked cameras, or a recorder that must be connected first. Connecting leaves
 * the host and its channels in m_host and the form used in m_connectedForm. Saving checks the form
 * anew, connects again when it names another device, sends the host to the platform and stores it
 * in the host map. The dialog holds the login in m_host until a save hands it over; a new
 * connection, a failed one and the destructor each give it back.
 */
#include "hosts/windows/AddHaiKangServerHostDlg.h"

#include <cstdint>

#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "session/global_singleton.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/SmallWindows.h"
#include "hosts/RecorderHosts.h"
#include "hosts/windows/HostCameraWindows.h"
#include "hosts/windows/ServerForms.h"
#include "ui/pages/SettingsMessages.h"
#include "ui/forms/SettingsRules.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

// These values also travel as the LPARAM of WM_SERVERHOST_SAVED, so changing them changes what the
// settings page receives.
constexpr int kKindOwnServer = 1;
constexpr int kKindRecorder = 2;

std::string Narrow(const std::wstring& text) { return CommonTools::WStringToString(text); }

int StartModule() { return boost::serialization::singleton<global_singleton>::get_const_instance().StartModule; }

}  // namespace

// Covers every way the dialog ends. After a recorder was saved, m_host.LoginID is -1, which marks
// a record without a login, so the map's login is not closed here.
CAddHaiKangServerHostDlg::~CAddHaiKangServerHostDlg() { ReleaseLogin(); }

void CAddHaiKangServerHostDlg::ReleaseLogin() { CloseRecorderLogin(m_host); }

// owned decides whether the box belongs to this dialog or to no window.
int CAddHaiKangServerHostDlg::Prompt(const wchar_t* text, bool owned) {
  CMessageBox box;
  return box.Show(owned ? m_hWnd : nullptr, text, L"提示");
}

void CAddHaiKangServerHostDlg::InitWindow() {
  Find(L"Label_HaiKangTitle");
  // Read once, before the boxes are filled from it. The position combo, the connection and the
  // check of ticked cameras all use this same list.
  m_areas = CPlatformApi().GetAllCameras();
  FillServerCameraBoxes();
}

void CAddHaiKangServerHostDlg::FillServerCameraBoxes() {
  serverform::FillServerCameraBoxes(static_cast<CTileLayoutUI*>(Find(L"ctn_LinkNum")), m_areas, {});
}

void CAddHaiKangServerHostDlg::FillPositionCombo() {
  serverform::FillPositionCombo(static_cast<CComboUI*>(Find(L"Comb_Server_pos")), m_areas, nullptr);
}

void CAddHaiKangServerHostDlg::UpdateCounter(CControlUI* sender) {
  if (!sender) return;
  static const struct {
    const wchar_t* edit;
    const wchar_t* label;
  } kCounters[] = {{L"Edit_HaiKangServerHostName", L"Label_HaiKangServerName_Count"},
                   {L"Edit_Remark", L"lb_remark_count"},
                   {L"Edit_TesmarServerName", L"lb_TesmarserverName_count"},
                   {L"Edit_TesmarRemark", L"lb_Tesmarremark_count"}};
  const CDuiString name = sender->GetName();
  for (const auto& c : kCounters) {
    if (name != c.edit) continue;
    if (CControlUI* label = Find(c.label)) {
      // A counted length of 7 shows as "7/30".
      label->SetText((std::to_wstring(serverform::CounterLength(sender->GetText().str())) + L"/30").c_str());
    }
  }
}

bool CAddHaiKangServerHostDlg::CheckRecorderForm(hosts::RecorderForm& form) {
  static const serverform::RecorderEdits kEdits = {L"Edit_HaiKangServerHostName", L"Edit_HaiKangServerAddress",
                                                   L"Edit_HaiKangServerPort",     L"Edit_HaiKangServerUserName",
                                                   L"Edit_HaiKangServerPassword", L"Edit_Remark"};
  std::wstring fault;
  // Not typed by the user, so it is set here rather than read from an edit.
  form.module = StartModule();
  if (serverform::ReadRecorderForm(m_PaintManager, kEdits, form, fault)) return true;
  // A failure without a text returns false silently.
  if (!fault.empty()) Prompt(fault.c_str(), false);
  return false;
}

bool CAddHaiKangServerHostDlg::ConnectRecorder() {
  hosts::RecorderForm form;
  if (!CheckRecorderForm(form)) {
    // m_host and its login from an earlier connection are kept here; the next attempt or the
    // destructor gives the login back.
    m_connected = false;
    return false;
  }
  // Recorders cap their sessions: the login of an earlier refresh is superseded by this one.
  ReleaseLogin();
  // The device is reached on a worker; what it finds is used here once it is done.
  const hosts::RecorderConnection connection =
      serverform::ConnectUnderLoadingWindow(m_hWnd, form, m_areas, hosts::RecorderUse::kAdd);
  m_connected = connection.connected;
  // Taken even when the connection failed, because ReleaseLogin below works on m_host.
  m_host = connection.host;
  if (m_connected) {
    // Kept so that SaveHost can tell whether the form still names the device that was reached.
    m_connectedForm = form;
  } else {
    // A refused recorder or one whose channels could not be read still gave a login.
    ReleaseLogin();
    // Cleared only after the release: the other order would lose the login that has to be closed.
    // The empty record also makes the tiles below disappear.
    m_host = OtherVideoServer();
  }
  // Comes before the message, so the list already matches the outcome while the box is open.
  ShowChannelTiles();
  if (!connection.fault.empty()) Prompt(connection.fault.c_str(), false);
  return m_connected;
}

void CAddHaiKangServerHostDlg::RefreshChannelsWithLoadingWindow() {
  // Marks that a connection was attempted by hand, so SaveHost relies on its outcome instead of
  // connecting by itself.
  m_tried = true;
  ConnectRecorder();
}

void CAddHaiKangServerHostDlg::ShowChannelTiles() {
  // The tiles are always those of the host the dialog holds: none after a failed connection.
  serverform::ShowChannelTiles(static_cast<CTileLayoutUI*>(Find(L"TileLayout_HaiKangServerLinkCameras")),
                               m_host.ChannelList, 25);
}

void CAddHaiKangServerHostDlg::ShowChannelDetails(CControlUI* tile) {
  // The tile carries the channel's ID as user data, and the details come from m_host, whose
  // channels the tiles show.
  const std::string id = Narrow(tile->GetUserData().str());
  for (const CameraInfo& channel : m_host.ChannelList) {
    if (channel.CameraID != id) continue;
    HaikangCamInfoWnd details(channel);
    if (!details.Create(m_hWnd, L"摄像头详情", 0, 0)) continue;
    details.CenterWindow();
    // The window object lives on the stack, so it is run modally and has ended before the object
    // goes out of scope.
    details.ShowModal();
  }
}

bool CAddHaiKangServerHostDlg::CheckServerForm(VideoServer& server) {
  static const serverform::ServerEdits kEdits = {L"Edit_TesmarServerName", L"Edit_TesmarServerIP", L"Edit_ServerPort",
                                                 L"Edit_TesmarRemark", L"请输入服务器IP!"};
  std::wstring fault;
  if (!serverform::ReadServerForm(m_PaintManager, kEdits, server, fault)) {
    if (!fault.empty()) Prompt(fault.c_str(), true);
    return false;
  }
  // A ticked camera is the whole platform record, found through every area.
  for (AreaCamera& ticked : server.CameraList) {
    // The first record with the ID wins, and the flag keeps later areas from replacing it. An ID
    // found in no area leaves the entry as the form gave it.
    bool matched = false;
    for (const AreaCameras& area : m_areas) {
      for (const AreaCamera& camera : area.Cameras) {
        if (!matched && camera.ID == ticked.ID) {
          ticked = camera;
          matched = true;
        }
      }
    }
  }
  return true;
}

// Saves either kind, but both meet in one host record, so storing, notifying and closing are
// shared. Each early return leaves the dialog open for another try.
void CAddHaiKangServerHostDlg::SaveHost() {
  int result = -1;
  OtherVideoServer host;
  if (m_kind == kKindRecorder) {
    // Without a refresh, each save connects by itself. After one, its outcome stands, and a failed
    // refresh stops the save on the next line.
    if (!m_tried) ConnectRecorder();
    if (!m_connected) return;
    // Edits made since the connection are what is saved; another device is reached again.
    hosts::RecorderForm form;
    // Read again because the edits stay open to changes after the connection.
    if (!CheckRecorderForm(form)) return;
    // While SameDevice holds, the present login is kept and only texts are renewed. Otherwise
    // ConnectRecorder replaces m_host, which is why the texts are taken afterwards: the other
    // order would lose them.
    if (!form.SameDevice(m_connectedForm) && !ConnectRecorder()) return;
    hosts::TakeFormTexts(form, m_areas, m_host);
    // The copy includes the LoginID, which goes into the map with StoreRecorderHost.
    host = m_host;
    result = CPlatformApi().OtherVideoServer_Add(host);
  } else {
    VideoServer server;
    if (!CheckServerForm(server)) return;
    const std::string camIds = serverform::CameraIdsText(server.CameraList);
    result = CPlatformApi().VideoAdd(server.Type, server.Name, server.IP, server.Port, server.Remark, camIds);
    // A server is known by a positive ID; 0 is no server.
    if (result == 0) result = -1;
    // The platform's answer is the new server's ID. After a failure the record is filled too, but
    // the test below returns before it is stored.
    host.ID = std::to_string(result);
    host.iBrand = kOwnServerBrand;
    host.Name = server.Name;
    host.IP = server.IP;
    host.Port = server.Port;
    host.Remark = server.Remark;
    host.iModule = StartModule();
    host.ServerType = server.Type;
    host.CameraList = server.CameraList;
  }
  // A recorder fails only with a negative result; an own server's 0 was turned into -1 above. The
  // login stays in m_host, so the dialog still gives it back.
  if (result < 0) {
    Prompt(L"添加录播主机失败!", false);
    return;
  }
  SendOperationLog("添加主机-" + host.Name);
  StoreRecorderHost(host);
  // A saved recorder's login belongs to the map from now on; the login of a recorder refreshed
  // before an own server was chosen stays the dialog's, to be given back at its end.
  if (m_kind == kKindRecorder) m_host.LoginID = -1;
  const HWND page = CurrentMainWindowPages().Settings;
  // Posted, not sent, so the save does not wait for the page. Without a page only this message is
  // skipped; the host is in the map already.
  if (::IsWindow(page)) ::PostMessageW(page, WM_SERVERHOST_SAVED, 0, m_kind);
  ShowFeedbackToast(L"添加主机成功!", 3);
  Close(kClosed);
}

void CAddHaiKangServerHostDlg::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"Btn_CloseHaiKangServerDialog" || name == L"Btn_HaiKangServerCancel") {
      Close(kClosed);
      return;
    }
    if (name == L"Btn_HaiKangServerSave") {
      CMessageBox box;
      // Only the answer 1 saves; any other result leaves the dialog as it was.
      if (box.Show(m_hWnd, L"确定添加录播服务器吗？", L"提示") == 1) SaveHost();
      return;
    }
    if (name == L"Btn_HaiKangServerRefreshCameras") {
      RefreshChannelsWithLoadingWindow();
      return;
    }
    if (name == L"ServerCam") {
      ShowChannelDetails(msg.pSender);
      return;
    }
    if (name == L"op_Tesmar" || name == L"op_other") {
      CControlUI* own = Find(L"TesmarvideoServer");
      CControlUI* other = Find(L"otherbrandvideoServer");
      // If either panel is missing, m_kind keeps its value and nothing is switched.
      if (!own || !other) return;
      const bool ownServer = name == L"op_Tesmar";
      // Switching the kind leaves m_host and its login alone, so a connected recorder is still
      // there when the user switches back.
      m_kind = ownServer ? kKindOwnServer : kKindRecorder;
      own->SetVisible(ownServer);
      other->SetVisible(!ownServer);
      if (ownServer) {
        FillServerCameraBoxes();
      } else {
        FillPositionCombo();
      }
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    UpdateCounter(msg.pSender);
    return;
  }
  WindowImplBase::Notify(msg);
}
