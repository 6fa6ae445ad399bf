/*
 * Fills a form from a copy of one server, reads it back on save and carries the result to the
 * platform, the host map and the settings page. The owner sets the areas and the server first,
 * since the form is filled as the window initialises. A save runs strictly in order: form check,
 * address check, platform update, then the local map, log and message to the page. Each failure
 * returns early with a prompt, so nothing local changes unless the platform took the edit.
 */
#include "settings/VideoServerDialog.h"

#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "session/global_singleton.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/SmallWindows.h"
#include "hosts/RecorderHosts.h"
#include "hosts/windows/ServerForms.h"
#include "ui/pages/SettingsMessages.h"
#include "ui/forms/SettingsRules.h"
#include "webapi/HostRecords.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {


std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }

// The server's own address: an IPv4 address or a host name. Its port has a box of its own, so a
// colon, a blank or anything the query could read as a key of its own is refused.
bool IsServerAddress(const std::string& text) {
  // The colon test also refuses IPv6 addresses, which are written with colons.
  return text.find(':') == std::string::npos && settings::IsDeviceAddress(text);
}

}  // namespace

void CAddVideoServerDlg::Prompt(const wchar_t* text) {
  CMessageBox box;
  box.Show(m_hWnd, text, L"提示");
}

void CAddVideoServerDlg::InitWindow() {
  if (CControlUI* title = m_PaintManager.FindControl(L"lab_title")) title->SetText(L"编辑服务器");
  FillServerForm();
}

// A control that the skin does not contain is passed over in the loop, and the remaining texts are
// still set.
void CAddVideoServerDlg::FillServerForm() {
  const std::pair<const wchar_t*, std::wstring> texts[] = {{L"Edit_CameraName", Wide(m_server.Name)},
                                                           {L"Edit_Remark", Wide(m_server.Remark)},
                                                           {L"Edit_TesmarServerIP", Wide(m_server.IP)},
                                                           {L"Edit_ServerPort", std::to_wstring(m_server.Port)}};
  for (const auto& [name, text] : texts) {
    if (CControlUI* edit = m_PaintManager.FindControl(name)) edit->SetText(text.c_str());
  }
  serverform::FillServerCameraBoxes(static_cast<CTileLayoutUI*>(m_PaintManager.FindControl(L"ctn_LinkNum")), m_areas,
                                    m_server.CameraList);
  serverform::TickServerType(m_PaintManager, m_server.Type);
}

void CAddVideoServerDlg::SaveServer() {
  static const serverform::ServerEdits kEdits = {L"Edit_CameraName", L"Edit_TesmarServerIP", L"Edit_ServerPort",
                                                 L"Edit_Remark", L"请输入服务器IP地址"};
  VideoServer server;
  std::wstring fault;
  if (!serverform::ReadServerForm(m_PaintManager, kEdits, server, fault)) {
    // A refusal without a text of its own is shown as the missing server name.
    Prompt(fault.empty() ? L"请输入服务器名称" : fault.c_str());
    return;
  }
  if (!IsServerAddress(server.IP)) {
    Prompt(L"请输入正确的服务器IP地址");
    return;
  }
  // The number comes from m_server, as the form does not carry it; the other values are the edited
  // ones. A negative result counts as failure, zero or more as success.
  const int result = CPlatformApi().VideoUpdate(m_server.ID, server.Type, server.Name, server.IP, server.Port,
                                                server.Remark, serverform::CameraIdsText(server.CameraList));
  if (result < 0) {
    Prompt(L"编辑服务器失败！");
    return;
  }
  // Built afresh rather than taken from the map, so fields not set below, such as the login, hold
  // the defaults of OtherVideoServer when it is stored.
  OtherVideoServer host;
  host.ID = std::to_string(m_server.ID);
  host.iBrand = kOwnServerBrand;
  host.Name = server.Name;
  host.IP = server.IP;
  host.Port = server.Port;
  host.Remark = server.Remark;
  host.iModule = boost::serialization::singleton<global_singleton>::get_const_instance().StartModule;
  host.ServerType = server.Type;
  host.CameraList = server.CameraList;
  StoreRecorderHost(host);
  SendOperationLog("编辑主机-" + host.Name);
  const HWND page = CurrentMainWindowPages().Settings;
  // Posted, not sent, so the dialog goes on to its toast and closes without waiting for the page
  // to handle the message.
  if (::IsWindow(page)) ::PostMessageW(page, WM_VIDEOSERVER_SAVED, 0, 0);
  ShowFeedbackToast(L"编辑成功!", 3);
  Close(kClosed);
}

// The handled clicks and all text changes end here; other notifications go on to the base class.
void CAddVideoServerDlg::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"Btn_CloseDialog" || name == L"Btn_Cancel") {
      Close(kClosed);
      return;
    }
    if (name == L"Btn_Save") {
      SaveServer();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    const wchar_t* label = name == L"Edit_CameraName" ? L"lb_serverName_count"
                           : name == L"Edit_Remark"   ? L"lb_remark_count"
                                                      : nullptr;
    CControlUI* counter = label ? m_PaintManager.FindControl(label) : nullptr;
    if (counter) {
      // pSender is not null here: a counter is found only when the name matched one of two edits,
      // and without a sender the name is empty. The 30 is display text and does not limit the
      // input.
      counter->SetText((std::to_wstring(serverform::CounterLength(msg.pSender->GetText().str())) + L"/30").c_str());
    }
    return;
  }
  WindowImplBase::Notify(msg);
}
