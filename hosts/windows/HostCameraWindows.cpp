/*
 * Fills two read-only windows with a recorder's channels. The table looks its host up in the map
 * of recording hosts and rebuilds its rows on each call, while the details window works from the
 * camera copied in at construction. Both show any online value other than 1 as offline, and both
 * end their modal run through the same close check.
 */
#include "hosts/windows/HostCameraWindows.h"

#include "CommonTools/Text.h"
#include "hosts/RecorderHosts.h"
#include "ui/forms/ListRows.h"

using namespace DuiLib;

namespace {

std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }

bool IsCloseClick(const TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return false;
  const CDuiString name = msg.pSender->GetName();
  return name == L"Btn_Close" || name == L"Btn_OK";
}

}  // namespace

std::wstring HostCameraBrandName(int brand) {
  switch (brand) {
    case 1:
      return L"大华";
    case 2:
      return L"海康";
    case 3:
      return L"朔光";
    case 4:
      return L"暮川";
    default:
      return L"其他";
  }
}

// Needs the window to exist already: before the skin is loaded FindControl finds no controls, and
// nothing would be filled.
void CLookHaiKangServerCamWnd::LoadCameraList(const std::wstring& hostId) {
  // The map is searched by narrow string, so the wide ID is converted back first.
  const OtherVideoServer* host = FindRecorderHost(CommonTools::WStringToString(hostId));
  if (!host) return;
  if (CControlUI* count = m_PaintManager.FindControl(L"lab_listCounts")) {
    count->SetText(std::to_wstring(host->ChannelList.size()).c_str());
  }
  auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"list-cameraInfo"));
  if (!list) return;
  // Clears the rows of an earlier call, so loading again replaces the table instead of adding to
  // it.
  list->RemoveAll();
  for (const CameraInfo& camera : host->ChannelList) {
    // The current count is the position after the last row, so cameras keep the order of
    // ChannelList. A negative result means no row was made, and that camera is skipped.
    const int row = ListAddRow(list, list->GetCount());
    if (row < 0) continue;
    // Row indexes start at 0 and the shown numbers at 1, so the third row, index 2, reads 3. The
    // number follows the table, not the device's channel number.
    ListSetCellText(list, row, 0, std::to_wstring(row + 1), L"list-NO", L"0x96BCBC");
    ListSetCellText(list, row, 1, Wide(camera.CameraName), L"list-name", L"#FFFFFFFF");
    ListSetCellText(list, row, 2, Wide(camera.CameraIP), L"list_ip", L"0xffffffff");
    ListSetCellText(list, row, 3, std::to_wstring(camera.CameraPort), L"list-port", L"0x96BCBC");
    ListSetCellText(list, row, 4, Wide(camera.AccessAccount), L"list-account", L"0x96BCBC");
    if (camera.Online == 1) {
      ListSetCellText(list, row, 5, L"在线", L"list-remark", L"#FFFFFFFF");
    } else {
      ListSetCellText(list, row, 5, L"离线", L"list-remark", L"#D0F70B");
    }
    ListSetCellText(list, row, 6, HostCameraBrandName(camera.Brand), L"list-brand", L"0x96BCBC");
  }
  list->SetAttribute(L"itemlinecolor", L"#1D2C2D");
}

void CLookHaiKangServerCamWnd::Notify(TNotifyUI& msg) {
  // Handled before the base class sees the message, so that the run ends with kClosed.
  if (IsCloseClick(msg)) {
    Close(kClosed);
    return;
  }
  WindowImplBase::Notify(msg);
}

void HaikangCamInfoWnd::InitWindow() {
  const wchar_t* const names[] = {L"CamNameLab",     L"CamIPLab",     L"UserNameLab",
                                  L"PortLab",        L"CamStatusLab", L"CamAreaLab"};
  CControlUI* labels[6];
  for (int i = 0; i < 6; ++i) {
    labels[i] = m_PaintManager.FindControl(names[i]);
    // One missing label leaves the whole window as the skin has it, so the loops below can use the
    // pointers unchecked.
    if (!labels[i]) return;
  }
  // The order has to match the first four entries of names, because text i goes to label i.
  const std::wstring texts[] = {Wide(m_camera.CameraName), Wide(m_camera.CameraIP), Wide(m_camera.AccessAccount),
                                std::to_wstring(m_camera.CameraPort)};
  for (int i = 0; i < 4; ++i) {
    labels[i]->SetText(texts[i].c_str());
    labels[i]->SetToolTip(texts[i].c_str());
  }
  const bool online = m_camera.Online == 1;
  const wchar_t* status = online ? L"在线" : L"离线";
  labels[4]->SetText(status);
  labels[4]->SetToolTip(status);
  // GetInterface gives null for a control that is not a label; it then keeps its text and goes
  // without the colour.
  if (auto* label = static_cast<CLabelUI*>(labels[4]->GetInterface(DUI_CTR_LABEL))) {
    label->SetTextColor(online ? 0xFFFFFFFF : 0xD0F70B);
  }
}

void HaikangCamInfoWnd::Notify(TNotifyUI& msg) {
  if (IsCloseClick(msg)) {
    Close(kClosed);
    return;
  }
  WindowImplBase::Notify(msg);
}
