#include "hosts/windows/AddHaiKangServerHostDlg.h"

#include <cstdint>

#include "CommonTools/Text.h"
#include "app/pages/Pages.h"
#include "app/session/global_singleton.h"
#include "app/ui/MessageBox.h"
#include "app/ui/SmallWindows.h"
#include "hosts/windows/HostCameraWindows.h"
#include "settings/LoadingWork.h"
#include "settings/SettingsMessages.h"
#include "settings/SettingsRules.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

constexpr int kKindOwnServer = 1;
constexpr int kKindRecorder = 2;
constexpr int kBrandOwnServer = 1;
constexpr int kTypeLive480 = 0x05;
constexpr int kTypeLive1080 = 0x09;
constexpr int kTypeRecord = 0x42;
constexpr int kConnectTimeoutMs = 30000;
constexpr int kLoadingSize = 50;

std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }
std::string Narrow(const std::wstring& text) { return CommonTools::WStringToString(text); }

// Characters as the counters count them: UTF-16 code units.
int TextLength(const std::wstring& text) {
  int n = 0;
  for (wchar_t c : text) n += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
  return n;
}

int StartModule() { return boost::serialization::singleton<global_singleton>::get_const_instance().StartModule; }

bool IsTicked(CControlUI* control) {
  auto* box = control ? static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION)) : nullptr;
  return box && box->IsSelected();
}

}  // namespace

int CAddHaiKangServerHostDlg::ServerType(bool live480, bool live1080, bool record) {
  return (live480 ? kTypeLive480 : 0) | (live1080 ? kTypeLive1080 : 0) | (record ? kTypeRecord : 0);
}

int CAddHaiKangServerHostDlg::Prompt(const wchar_t* text, bool owned) {
  CMessageBox box;
  return box.Show(owned ? m_hWnd : nullptr, text, L"提示");
}

void CAddHaiKangServerHostDlg::InitWindow() {
  Find(L"Label_HaiKangTitle");
  m_areas = CPlatformApi().GetAllCameras();
  FillServerCameraBoxes();
}

void CAddHaiKangServerHostDlg::FillServerCameraBoxes() {
  auto* tile = static_cast<CTileLayoutUI*>(Find(L"ctn_LinkNum"));
  if (!tile) return;
  tile->RemoveAll();
  tile->SetColumns(4);
  for (const AreaCameras& area : m_areas) {
    for (const AreaCamera& camera : area.Cameras) {
      auto* box = new CCheckBoxUI;
      box->ApplyAttributeList(
          L"padding=\"0,12,0,0\" textpadding=\"25,4,0,0\" "
          L"textcolor=\"#FFFFFF\" font=\"5\" align=\"left\" "
          L"endellipsis=\"true\" height=\"30\"");
      box->SetAttribute(L"selectedimage", L"file='系统设置/弹出框/已打钩.png' dest='0,6,22,28'");
      box->SetAttribute(L"hotimage", L"file='系统设置/弹出框/未打钩经过.png' dest='0,6,22,28'");
      box->SetAttribute(L"normalimage", L"file='系统设置/弹出框/未打钩.png' dest='0,6,22,28'");
      box->SetToolTip(Wide(camera.Name).c_str());
      box->SetText(Wide(camera.Name).c_str());
      box->SetUserData(Wide(camera.ID).c_str());
      tile->Add(box);
    }
  }
}

void CAddHaiKangServerHostDlg::FillPositionCombo() {
  auto* combo = static_cast<CComboUI*>(Find(L"Comb_Server_pos"));
  if (!combo) return;
  combo->RemoveAll();
  for (const AreaCameras& area : m_areas) {
    auto* item = new CListLabelElementUI;
    item->SetText(Wide(area.AreaName).c_str());
    item->SetToolTip(Wide(area.AreaName).c_str());
    item->SetUserData(std::to_wstring(area.AreaID).c_str());
    item->SetAttribute(L"align", L"center");
    item->SetAttribute(L"textcolor", L"#EFFFFF");
    combo->Add(item);
  }
  combo->SelectItem(0);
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
      label->SetText((std::to_wstring(TextLength(sender->GetText().str())) + L"/30").c_str());
    }
  }
}

bool CAddHaiKangServerHostDlg::CheckRecorderForm(hosts::RecorderForm& form) {
  const wchar_t* const editNames[] = {L"Edit_HaiKangServerHostName", L"Edit_HaiKangServerAddress",
                                      L"Edit_HaiKangServerUserName", L"Edit_HaiKangServerPort",
                                      L"Edit_HaiKangServerPassword", L"Edit_Remark"};
  CControlUI* edits[6];
  for (int i = 0; i < 6; ++i) {
    edits[i] = Find(editNames[i]);
    if (!edits[i]) return false;
  }
  auto* brand = static_cast<CComboUI*>(Find(L"Comb_Server_Brand"));
  auto* position = static_cast<CComboUI*>(Find(L"Comb_Server_pos"));
  if (!brand || !position) return false;
  std::string* values[] = {&form.name, &form.address, &form.account, &form.port, &form.password, &form.remark};
  for (int i = 0; i < 6; ++i) *values[i] = Narrow(edits[i]->GetText().str());
  form.position = Narrow(position->GetText().str());
  form.brand = brand->GetCurSel();
  form.module = StartModule();
  const std::pair<const std::string*, const wchar_t*> checks[] = {
      {&form.name, L"请为服务器命名！"},        {&form.address, L"请填写服务器IP！"},
      {&form.account, L"请填写服务器登录名！"}, {&form.port, L"请填写服务器端口号！"},
      {&form.password, L"请填写服务器密码！"},  {&form.position, L"位置为空，请先新建区域！"}};
  for (const auto& check : checks) {
    if (check.first->empty()) {
      Prompt(check.second, false);
      return false;
    }
  }
  return true;
}

bool CAddHaiKangServerHostDlg::ConnectRecorder() {
  hosts::RecorderForm form;
  if (!CheckRecorderForm(form)) {
    m_connected = false;
    return false;
  }
  // The device is reached on a worker; what it finds is used here once it is done.
  hosts::RecorderConnection connection;
  settings::LoadingWindow loading;
  loading.timeoutMs = kConnectTimeoutMs;
  loading.width = loading.height = kLoadingSize;
  const std::list<AreaCameras> areas = m_areas;
  settings::RunUnderLoadingWindow(
      m_hWnd, loading, [&connection, &form, &areas] { connection = hosts::ConnectNewRecorder(form, areas); });
  m_connected = connection.connected;
  m_host = m_connected ? connection.host : OtherVideoServer();
  if (m_connected) m_connectedForm = form;
  ShowChannelTiles();
  if (!connection.fault.empty()) Prompt(connection.fault.c_str(), false);
  return m_connected;
}

void CAddHaiKangServerHostDlg::RefreshChannelsWithLoadingWindow() {
  m_tried = true;
  ConnectRecorder();
}

void CAddHaiKangServerHostDlg::ShowChannelTiles() {
  auto* tile = static_cast<CTileLayoutUI*>(Find(L"TileLayout_HaiKangServerLinkCameras"));
  if (!tile) return;
  // The tiles are always those of the host the dialog holds: none after a failed connection.
  tile->RemoveAll();
  tile->SetColumns(6);
  for (const CameraInfo& channel : m_host.ChannelList) {
    auto* button = new CButtonUI;
    button->SetFixedWidth(80);
    button->SetFixedHeight(22);
    button->SetFont(6);
    button->SetTextColor(0x96BCBC);
    button->SetNormalImage(L"file='系统设置/摄像头.png' dest='0,0,22,19'");
    button->SetHotImage(L"file='系统设置/摄像头经过.png' dest='0,0,22,19'");
    button->SetTextPadding(RECT{25, 0, 0, 0});
    button->SetText(Wide(channel.CameraName).c_str());
    button->SetName(L"ServerCam");
    button->SetToolTip(Wide(channel.CameraName).c_str());
    button->SetUserData(Wide(channel.CameraID).c_str());
    button->SetAttribute(L"hottextcolor", L"#0B8BF7");
    button->SetAttribute(L"endellipsis", L"true");
    button->SetAttribute(L"align", L"left");
    tile->Add(button);
  }
}

void CAddHaiKangServerHostDlg::ShowChannelDetails(CControlUI* tile) {
  const std::string id = Narrow(tile->GetUserData().str());
  for (const CameraInfo& channel : m_host.ChannelList) {
    if (channel.CameraID != id) continue;
    HaikangCamInfoWnd details(channel);
    if (!details.Create(m_hWnd, L"摄像头详情", 0, 0)) continue;
    details.CenterWindow();
    details.ShowModal();
  }
}

bool CAddHaiKangServerHostDlg::CheckServerForm(VideoServer& server) {
  CControlUI* name = Find(L"Edit_TesmarServerName");
  CControlUI* address = Find(L"Edit_TesmarServerIP");
  CControlUI* remark = Find(L"Edit_TesmarRemark");
  CControlUI* port = Find(L"Edit_ServerPort");
  if (!name || !address || !remark || !port) return false;
  const std::wstring texts[] = {settings::TrimInput(name->GetText().str()),
                                settings::TrimInput(address->GetText().str()),
                                settings::TrimInput(port->GetText().str())};
  const wchar_t* const faults[] = {L"请输入服务器名称", L"请输入服务器IP!", L"请输入服务器端口号!"};
  for (int i = 0; i < 3; ++i) {
    if (texts[i].empty()) {
      Prompt(faults[i], true);
      return false;
    }
  }
  server.Name = Narrow(texts[0]);
  server.IP = Narrow(texts[1]);
  server.Remark = Narrow(settings::TrimInput(remark->GetText().str()));
  server.Port = settings::DecimalValue(texts[2]);

  CControlUI* boxes[] = {Find(L"cb_servertype_live480"), Find(L"cb_servertype_live1080"),
                         Find(L"cb_servertype_record")};
  const int type =
      (boxes[0] && boxes[1] && boxes[2]) ? ServerType(IsTicked(boxes[0]), IsTicked(boxes[1]), IsTicked(boxes[2])) : 0;
  if (type == 0) {
    Prompt(L"请选择服务器类型", true);
    return false;
  }
  server.Type = type;
  if (auto* tile = static_cast<CContainerUI*>(Find(L"ctn_LinkNum"))) {
    for (int i = 0; i < tile->GetCount(); ++i) {
      CControlUI* box = tile->GetItemAt(i);
      if (!IsTicked(box)) continue;
      const std::string id = Narrow(box->GetUserData().str());
      AreaCamera found;
      found.ID = id;
      bool matched = false;
      for (const AreaCameras& area : m_areas) {
        for (const AreaCamera& camera : area.Cameras) {
          if (!matched && camera.ID == id) {
            found = camera;
            matched = true;
          }
        }
      }
      server.CameraList.push_back(found);
    }
  }
  return true;
}

void CAddHaiKangServerHostDlg::SaveHost() {
  int result = -1;
  OtherVideoServer host;
  if (m_kind == kKindRecorder) {
    if (!m_tried) ConnectRecorder();
    if (!m_connected) return;
    // Edits made since the connection are what is saved; another device is reached again.
    hosts::RecorderForm form;
    if (!CheckRecorderForm(form)) return;
    if (!form.SameDevice(m_connectedForm) && !ConnectRecorder()) return;
    hosts::TakeFormTexts(form, m_areas, m_host);
    host = m_host;
    result = CPlatformApi().OtherVideoServer_Add(host);
  } else {
    VideoServer server;
    if (!CheckServerForm(server)) return;
    std::string camIds;
    for (const AreaCamera& camera : server.CameraList) camIds += camera.ID + "|";
    if (!camIds.empty()) camIds.pop_back();
    result = CPlatformApi().VideoAdd(server.Type, server.Name, server.IP, server.Port, server.Remark, camIds);
    // A server is known by a positive ID; 0 is no server.
    if (result == 0) result = -1;
    host.ID = std::to_string(result);
    host.iBrand = kBrandOwnServer;
    host.Name = server.Name;
    host.IP = server.IP;
    host.Port = server.Port;
    host.Remark = server.Remark;
    host.iModule = StartModule();
    host.ServerType = server.Type;
    host.CameraList = server.CameraList;
  }
  if (result < 0) {
    Prompt(L"添加录播主机失败!", false);
    return;
  }
  SendOperationLog("添加主机-" + host.Name);
  RecorderHostMap& map = GetRecorderHostMap();
  map.erase(host.ID);
  map.emplace(host.ID, host);
  const HWND page = CurrentMainWindowPages().Settings;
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
      if (!own || !other) return;
      const bool ownServer = name == L"op_Tesmar";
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
