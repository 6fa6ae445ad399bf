/*
 * Edits one recorder through a connection that has to succeed before anything can be saved.
 * LoadHost only fills the controls; the host that is saved is always m_host, which ConnectRecorder
 * obtains and SaveHost completes with the form's texts. m_connected says whether m_host may be
 * saved, and m_connectedForm which form its login was made with. Notify starts both paths, and
 * ReleaseLogin ends a login that no save has handed over.
 */
#include "settings/EditServerHost.h"

#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "session/global_singleton.h"
#include "ui/windows/MessageBox.h"
#include "hosts/RecorderHosts.h"
#include "hosts/windows/ServerForms.h"
#include "ui/pages/SettingsMessages.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {


std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }

}  // namespace

// Covers a window that ends without the cancel or close button. After a save m_host no longer
// carries the login, so the map's one is not closed here.
CEditServerHost::~CEditServerHost() { ReleaseLogin(); }

// The flag falls together with the login, so SaveHost cannot send a host whose session is already
// closed.
void CEditServerHost::ReleaseLogin() {
  CloseRecorderLogin(m_host);
  m_connected = false;
}

void CEditServerHost::Prompt(const wchar_t* text) {
  CMessageBox box;
  box.Show(static_cast<HWND>(nullptr), text, L"提示");
}

void CEditServerHost::LoadHost(const std::wstring& id) {
  const OtherVideoServer* host = FindRecorderHost(CommonTools::WStringToString(id));
  if (!host) return;
  const wchar_t* const editNames[] = {L"Edit_ServerHostName", L"Edit_ServerUserName", L"Edit_ServerPort",
                                      L"Edit_ServerAddress",  L"Edit_ServerPassword", L"Edit_Remark"};
  CControlUI* edits[6];
  // Every control is looked up before the first is written, so a skin that lacks one leaves the
  // form untouched instead of half filled.
  for (int i = 0; i < 6; ++i) {
    edits[i] = Find(editNames[i]);
    if (!edits[i]) return;
  }
  auto* brand = static_cast<CComboUI*>(Find(L"Comb_Server_Brand"));
  auto* position = static_cast<CComboUI*>(Find(L"Comb_Server_pos"));
  auto* tiles = static_cast<CTileLayoutUI*>(Find(L"TL_ServerLinkCameras"));
  if (!brand || !position || !tiles) return;
  // Runs in the same order as editNames, since the two are paired by index; index 3 is the
  // address, which is disabled below.
  const std::wstring texts[] = {Wide(host->Name), Wide(host->Account), std::to_wstring(host->Port),
                                Wide(host->IP),   Wide(host->Pwd),     Wide(host->Remark)};
  for (int i = 0; i < 6; ++i) edits[i]->SetText(texts[i].c_str());
  // The combo counts from 0 and brands from kHikvisionBrand, so the items must stand in the order
  // of the brand numbers.
  brand->SelectItem(host->iBrand - kHikvisionBrand);
  serverform::FillPositionCombo(position, m_areas, &host->AreaName);
  serverform::ShowChannelTiles(tiles, host->ChannelList, 28);
  edits[3]->SetEnabled(false);
}

bool CEditServerHost::CheckRecorderForm(hosts::RecorderForm& form) {
  static const serverform::RecorderEdits kEdits = {L"Edit_ServerHostName", L"Edit_ServerAddress",
                                                   L"Edit_ServerPort",     L"Edit_ServerUserName",
                                                   L"Edit_ServerPassword", L"Edit_Remark"};
  std::wstring fault;
  form.module = boost::serialization::singleton<global_singleton>::get_const_instance().StartModule;
  if (serverform::ReadRecorderForm(m_PaintManager, kEdits, form, fault)) return true;
  // A refusal without a text stays silent; the caller only learns false.
  if (!fault.empty()) Prompt(fault.c_str());
  return false;
}

bool CEditServerHost::ConnectRecorder() {
  hosts::RecorderForm form;
  // Comes before the release, so a form that is refused leaves the present connection usable.
  if (!CheckRecorderForm(form)) return false;
  // The login of an earlier connection is superseded: recorders cap their sessions.
  ReleaseLogin();
  const hosts::RecorderConnection connection =
      serverform::ConnectUnderLoadingWindow(m_hWnd, form, m_areas, hosts::RecorderUse::kEdit);
  // Replaces the whole host, also after a failure. The earlier login number is lost here, which is
  // why it had to be closed first.
  m_host = connection.host;
  m_connected = connection.connected;
  // Kept only on success, so SaveHost compares the form with the one the current login really
  // belongs to.
  if (m_connected) m_connectedForm = form;
  if (!m_connected) {
    // A login that came without its channels is of no use to the dialog.
    ReleaseLogin();
  } else if (!m_host.ChannelList.empty()) {
    serverform::ShowChannelTiles(static_cast<CTileLayoutUI*>(Find(L"TL_ServerLinkCameras")), m_host.ChannelList, 25);
  }
  // Shown whatever the outcome: a connection that succeeded can bring a message too.
  if (!connection.fault.empty()) Prompt(connection.fault.c_str());
  return m_connected;
}

void CEditServerHost::SaveHost() {
  // Only the refresh button sets m_tried. After a failed refresh a save does not log in again and
  // ends at the next line, the fault having been shown already.
  if (!m_tried) ConnectRecorder();
  if (!m_connected) return;
  // What is saved is the form as it stands: another device is reached again, and texts edited
  // since the connection are taken into the host.
  hosts::RecorderForm form;
  if (!CheckRecorderForm(form)) return;
  if (!form.SameDevice(m_connectedForm) && !ConnectRecorder()) return;
  hosts::TakeFormTexts(form, m_areas, m_host);
  // On refusal the login and m_connected stay, so the user can press save again.
  if (CPlatformApi().OtherVideoServer_Update(m_host) < 0) {
    Prompt(L"编辑录播主机失败!");
    return;
  }
  SendOperationLog("编辑主机:" + m_host.Name);
  StoreRecorderHost(m_host);
  // The login belongs to the map from now on.
  m_host.LoginID = -1;
  // Both resets must precede Close, or the destructor would close the login the map entry now
  // uses. The other fields stay, so Host() still returns what was saved.
  m_connected = false;
  const HWND page = CurrentMainWindowPages().Settings;
  if (::IsWindow(page)) ::PostMessageW(page, WM_SERVERHOST_SAVED, 0, 2);
  Close(kClosed);
}

void CEditServerHost::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"Btn_CloseServerDialog" || name == L"Btn_ServerCancel") {
      ReleaseLogin();
      Close(kClosed);
      return;
    }
    if (name == L"Btn_ServerSave") {
      CMessageBox box;
      if (box.Show(m_hWnd, L"确定编辑录播服务器吗？", L"提示") == 1) SaveHost();
      return;
    }
    if (name == L"Btn_ServerRefreshCameras") {
      m_tried = true;
      ConnectRecorder();
      return;
    }
    // Clicks on a channel tile end here and do not reach the base class.
    if (name == L"ServerCam") return;
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    const wchar_t* label = name == L"Edit_ServerHostName" ? L"Label_ServerName_Count"
                           : name == L"Edit_Remark"       ? L"Label_remark_count"
                                                          : nullptr;
    // Edits without a counter have no label name and are skipped.
    CControlUI* counter = label ? Find(label) : nullptr;
    if (counter) {
      counter->SetText((std::to_wstring(serverform::CounterLength(msg.pSender->GetText().str())) + L"/30").c_str());
    }
    return;
  }
  WindowImplBase::Notify(msg);
}
