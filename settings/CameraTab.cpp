// The camera tab: the rows of the selected area's cameras, the floor filter, and editing and
// deleting a camera with the bookkeeping a deletion does in the page, the recording-host map
// and the monitoring page.
#include <algorithm>

#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "hosts/windows/AddCamerabyServer.h"
#include "settings/CameraDialog.h"
#include "ui/forms/ListRows.h"
#include "ui/forms/LoadingWork.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"
#include "ui/forms/Tunables.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }

// What sets one button of a camera row apart from the others. The three buttons share column 10,
// and the position's first number places them side by side, at 10, 40 and 66.
struct RowButton {
  const wchar_t* name;
  const wchar_t* position;
  const wchar_t* normalImage;
  const wchar_t* hotImage;
  const wchar_t* tooltip;
};

constexpr RowButton kWebButton{L"btn_CamWeb", L"10,22,0,0", L"系统设置/网页跳转.png", L"系统设置/网页跳转经过.png",
                               L"跳转摄像头网页"};
constexpr RowButton kEditButton{L"btn_CameraEditor", L"40,22,0,0", L"系统设置/修改原始.png", L"系统设置/修改经过.png",
                                L""};
constexpr RowButton kDeleteButton{L"btn_CameraDelete", L"66,22,0,0", L"系统设置/删除原始.png",
                                  L"系统设置/删除经过.png", L""};

void AddRowButton(CListUI* list, int row, const RowButton& button, const std::wstring& userData) {
  // The helper takes the hot image before the normal one, the reverse of the order in RowButton.
  ListSetCellButton(list, row, 10, 22, 24, button.position, button.name, button.hotImage, button.normalImage,
                    button.tooltip, userData);
}

// A deleted camera leaves every recording host: a platform recording server drops it from its
// cameras; a recorder keeps the channel, which then belongs to no area and goes last.
void ForgetCameraInHosts(const std::string& id) {
  for (auto& entry : GetRecorderHostMap()) {
    OtherVideoServer& host = entry.second;
    if (host.iBrand == kOwnServerBrand) {
      // Own servers are matched by the camera's own identifier, recorders by the CameraID of their
      // channels. In either case only the first match of a host is handled.
      auto it = std::find_if(host.CameraList.begin(), host.CameraList.end(),
                             [&id](const AreaCamera& camera) { return camera.ID == id; });
      if (it != host.CameraList.end()) host.CameraList.erase(it);
      continue;
    }
    auto it = std::find_if(host.ChannelList.begin(), host.ChannelList.end(),
                           [&id](const CameraInfo& channel) { return channel.CameraID == id; });
    if (it == host.ChannelList.end()) continue;
    // Copied before the erase invalidates the iterator. CameraID is left as it is; only the area
    // fields are reset.
    CameraInfo channel = *it;
    channel.AreaID = -1;
    channel.AreaName.clear();
    host.ChannelList.erase(it);
    host.ChannelList.push_back(channel);
  }
}

}  // namespace

// Appends one row and returns 1, or returns 0 when the camera is filtered out by the search text,
// has no identifier of at least 1, or the row cannot be added. An empty search text lets every
// camera through to the next check.
int CPageSystemSetting::AddCameraRow(CListUI* list, const AreaCamera& camera) {
  if (!m_searchText.empty() &&
      !settings::CameraMatchesSearch(Wide(m_searchText), Wide(camera.Name), Wide(camera.IP))) {
    return 0;
  }
  if (settings::DecimalValue(camera.ID) < 1) return 0;
  // The count before the insertion is the new row's index; the visible number is one higher, so
  // the first row shows 1.
  const int index = list ? list->GetCount() : 0;
  if (ListAddRow(list, index) < 0) return 0;
  // GetRowCamera reads this cell and the name cell back by column (0 and 2) and by label name
  // ("list-id", "list-name"). A change to either has to be made in both places.
  ListSetIdCell(list, index, Wide(camera.ID), L"list-id");
  ListSetCellText(list, index, 1, std::to_wstring(index + 1), L"list-NO", L"0x96BCBC");
  ListSetCellText(list, index, 2, Wide(camera.Name), L"list-name", L"#FFFFFFFF");
  ListSetCellText(list, index, 3, Wide(camera.IP), L"list_ip", L"0xffffffff");
  ListSetCellText(list, index, 4, std::to_wstring(camera.Port), L"list-port", L"0x96BCBC");
  ListSetCellText(list, index, 5, Wide(camera.Account), L"list-account", L"0x96BCBC");
  // The same six stars stand in every row, so neither the password nor its length can be read from
  // the list.
  ListSetCellText(list, index, 6, L"******", L"list-pwd", L"0x96BCBC");
  ListSetCellText(list, index, 7, settings::FloorText(camera.AreaID, camera.floor), L"list-brand", L"#FFFFFFFF");
  ListSetCellText(list, index, 8, BrandText(camera.Brand), L"list-brand", L"0x96BCBC");
  ListSetCellText(list, index, 9, camera.Position.empty() ? L"--" : Wide(camera.Position), L"list-remark",
                  L"#FFFFFFFF");
  // Only the web button carries data, the address that OpenDeviceWebPage takes from its sender.
  // Edit and delete find their camera through the row they sit in.
  AddRowButton(list, index, kWebButton, Wide(camera.IP));
  AddRowButton(list, index, kEditButton, L"");
  AddRowButton(list, index, kDeleteButton, L"");
  list->SetAttribute(L"itemlinecolor", L"#1D2C2D");
  return 1;
}

// An unknown brand gives an empty text. The lookup uses find because operator[] would insert an
// entry and is not available on a const map.
std::wstring CPageSystemSetting::BrandText(int brand) const {
  auto it = m_brandNames.find(brand);
  return it == m_brandNames.end() ? std::wstring() : it->second;
}

void CPageSystemSetting::FillFloorFilter() {
  auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Floor"));
  if (!combo) return;
  combo->RemoveAll();
  // With no area shown there is nothing to filter: the list stays empty.
  if (!m_areaShown) return;
  const int floors = std::min(m_currentArea.Floor, settings::kMaxFloors);
  // The index in the list is the floor number, with 0 for all floors, and FilterByFloor relies on
  // that. An area of 3 floors gets 4 entries; a floor count of 0 or less still gets the first one.
  for (int n = 0; n <= std::max(floors, 0); ++n) {
    const std::wstring text = n == 0 ? L"全部" : settings::FloorText(m_currentArea.AreaID, n);
    AddComboItem(combo, text);
  }
  // The kit answers with "itemselect", which lists the area's cameras of every floor.
  combo->SelectItem(0, false);
}

// Rebuilds the list from m_currentArea, so the rows are numbered from 1 again after each change of
// floor. The search text still applies on top of the floor, because AddCameraRow tests it for each
// camera.
void CPageSystemSetting::FilterByFloor() {
  auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Floor"));
  if (!combo || !m_pCameraList) return;
  m_pCameraList->RemoveAll();
  const int floor = combo->GetCurSel();
  for (const AreaCamera& camera : m_currentArea.Cameras) {
    // Entry 2 keeps the cameras whose floor is 2. With nothing selected the index is -1, which
    // does not mean all floors.
    if (floor != 0 && floor != camera.floor) continue;
    AddCameraRow(m_pCameraList, camera);
  }
  ShowCameraCount(m_pCameraList, m_pCameraCount, 0);
}

void CPageSystemSetting::AddCamera() {
  if (RefuseWhileLiveVideoPlays(L"请先关闭哨控的所有摄像头后再添加!")) return;
  if (RefuseWhileRecordedVideoPlays(L"请先停止所有录像后再添加！")) return;
  if (m_pAreaStrip && m_pAreaStrip->GetCount() == 0) {
    Ask(L"请先添加区域！", L"提示");
    return;
  }
  // The strip can hold buttons without an area behind them, so having entries is not enough: the
  // button's user data must read as an area identifier of at least 1.
  COptionUI* option = SelectedAreaOption();
  if (!option || settings::DecimalValue(option->GetUserData().str()) < 1) {
    Ask(L"请先添加区域", L"提示");
    return;
  }
  CAddCamerabyServer dialog;
  if (!dialog.Create(m_hWnd, L"添加海康摄像头", 0x90000000, 0)) return;
  // Here the area is handed over after Create, unlike in EditCamera.
  dialog.SetArea(AreaCopy(settings::DecimalValue(option->GetUserData().str())));
  dialog.FillFloorCombo(1);
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CPageSystemSetting::EditCamera(TNotifyUI& msg) {
  if (RefuseWhileLiveVideoPlays(L"请先关闭哨控的所有摄像头后再编辑!")) return;
  COptionUI* option = SelectedAreaOption();
  if (!option) return;
  const int areaId = settings::DecimalValue(option->GetUserData().str());
  if (areaId < 1) return;
  std::wstring name;
  const int cameraId = settings::DecimalValue(GetRowCamera(msg, name));
  if (cameraId < 1) return;
  CAddCameraDialog dialog;
  // This must come before Create: the dialog's InitWindow runs while the window is being created
  // and fills the fields from the camera set here. AreaCopy hands over a copy, so the dialog
  // cannot change the page's own areas.
  dialog.SetEditCamera(cameraId, AreaCopy(areaId));
  if (!dialog.Create(m_hWnd, L"编辑摄像头", 0x90000000, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CPageSystemSetting::DeleteCamera(TNotifyUI& msg) {
  if (RefuseWhileLiveVideoPlays(L"请先关闭哨控的所有摄像头后再删除!")) return;
  std::wstring name;
  const std::wstring id = GetRowCamera(msg, name);
  const int cameraId = settings::DecimalValue(id);
  // A row without a camera identifier deletes nothing and asks nothing.
  if (id.empty() || cameraId < 1) return;
  if (Ask(L"确定删除 " + name + L" 吗?", L"警告", 1) != 1) return;

  int result = -1;
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kCameraChangeTimeoutMs;
  window.width = window.height = settings::tunables::kSmallLoadingSize;
  settings::RunUnderLoadingWindow(m_hWnd, window, [&result, cameraId] { result = CPlatformApi().DeleteCamera(cameraId); });
  // Only a positive result counts as deleted. Since result starts at -1, no answer from the worker
  // leaves the page's lists and the host map untouched.
  if (result <= 0) return;

  WriteOperationLog("删除摄像头，名字-" + CommonTools::CStringToString(name));
  const std::string id8 = CommonTools::CStringToString(id);
  // The local copies are cleaned before the strip is rebuilt and the monitoring page is told, so
  // that neither works from lists that still hold the camera.
  for (AreaCameras& area : m_areas) {
    auto it = std::find_if(area.Cameras.begin(), area.Cameras.end(),
                           [&id8](const AreaCamera& camera) { return camera.ID == id8; });
    if (it != area.Cameras.end()) area.Cameras.erase(it);
  }
  ForgetCameraInHosts(id8);
  // Fence cameras keep the identifier as a number, so it is turned into text for the comparison:
  // 12 matches "12".
  auto fence = std::find_if(m_fenceCameras.begin(), m_fenceCameras.end(),
                            [&id8](const FenceCamera& camera) { return std::to_string(camera.CamID) == id8; });
  if (fence != m_fenceCameras.end()) m_fenceCameras.erase(fence);

  COptionUI* option = SelectedAreaOption();
  if (!option) return;
  BuildAreaStrip(option->GetName());
  TellMonitoringPage();
}

void CPageSystemSetting::OnListDblClick(TNotifyUI& msg) {
  CControlUI* list = msg.pSender;
  // The sender is a control inside a cell. Two steps up is the row, as in GetRowCamera, and two
  // more reach the list itself. A shorter chain ends in null and is ignored.
  for (int up = 0; list && up < 4; ++up) list = list->GetParent();
  if (list && list == m_pCameraList) EditCamera(msg);
}

// The button named like the current area wins; only if none has that name does the one the kit
// marks as selected count. Null means neither was found, and callers have to test for it.
COptionUI* CPageSystemSetting::SelectedAreaOption() {
  if (!m_pAreaStrip) return nullptr;
  const std::wstring current = Wide(m_currentAreaName);
  for (int i = 0; i < m_pAreaStrip->GetCount(); ++i) {
    auto* option = dynamic_cast<COptionUI*>(m_pAreaStrip->GetItemAt(i));
    if (option && option->GetName().str() == current) return option;
  }
  for (int i = 0; i < m_pAreaStrip->GetCount(); ++i) {
    auto* option = dynamic_cast<COptionUI*>(m_pAreaStrip->GetItemAt(i));
    if (option && option->IsSelected()) return option;
  }
  return nullptr;
}

// Returns the identifier text of the row the sender sits in and puts the camera's name into
// `name`. An empty result means no row was found, and `name` is then left as it was.
std::wstring CPageSystemSetting::GetRowCamera(TNotifyUI& msg, std::wstring& name) {
  if (!m_pCameraList || !msg.pSender || !msg.pSender->GetParent()) return std::wstring();
  CControlUI* holder = msg.pSender->GetParent()->GetParent();
  // GetInterface gives null for a control that is not a list item, so a click from elsewhere in
  // the window ends at the next check.
  auto* item = holder ? static_cast<IListItemUI*>(holder->GetInterface(DUI_CTR_LISTITEM)) : nullptr;
  // Only a row of the camera list carries a camera.
  if (!item || item->GetOwner() != static_cast<IListOwnerUI*>(m_pCameraList)) return std::wstring();
  auto* row = dynamic_cast<CContainerUI*>(m_pCameraList->GetItemAt(item->GetIndex()));
  CControlUI* nameCell = row ? row->GetItemAt(2) : nullptr;
  CControlUI* idCell = row ? row->GetItemAt(0) : nullptr;
  CControlUI* nameLabel = nameCell ? m_PaintManager.FindSubControlByName(nameCell, L"list-name") : nullptr;
  CControlUI* idLabel = idCell ? m_PaintManager.FindSubControlByName(idCell, L"list-id") : nullptr;
  if (!nameLabel || !idLabel) return std::wstring();
  name = nameLabel->GetText().str();
  return idLabel->GetText().str();
}

// An unknown identifier gives a default-constructed area, not an error.
AreaCameras CPageSystemSetting::AreaCopy(int areaId) const {
  for (const AreaCameras& area : m_areas) {
    if (area.AreaID == areaId) return area;
  }
  return AreaCameras();
}
