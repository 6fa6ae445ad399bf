// The area tab: the areas mirror the management centre's buildings when the platform has one,
// otherwise areas are added through the area dialog and deleted with their cameras.
#include <algorithm>

#include "CommonTools/Log.h"
#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "platform/win32/message.h"
#include "settings/AreaDialog.h"
#include "ui/forms/LoadingWork.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"
#include "ui/forms/Tunables.h"
#include "webapi/PlatformApi.h"
#include "webapi/Tunables.h"

using namespace DuiLib;

namespace {

// The operation logs of the synchronisation name the module, not the signed-in user.
constexpr const char* kSyncUser = "典藏坊";

}  // namespace

std::list<AreaCameras> CPageSystemSetting::SyncAreasWithBuildings() {
  CPlatformApi api;
  std::list<BuildingInfo> buildings = api.GetBuildingFloorRoomInfo();
  if (buildings.empty()) buildings = api.GetBuildingByFlag();
  std::list<MonitorArea> areas = api.MonitorArea_Get();
  if (!buildings.empty()) {
    // The log of an add or a delete goes out before the change itself, whatever its result: this
    // worker waits for it (within a bound) before it makes the change.
    for (const BuildingInfo& building : buildings) {
      const bool known = std::any_of(areas.begin(), areas.end(),
                                     [&building](const MonitorArea& area) { return area.AreaID == building.buildingId; });
      const std::string type = settings::AreaTypeOf(building);
      if (known) {
        api.MonitorArea_Update(building.buildingId, building.buildingName, building.floorNumber, type);
      } else {
        SendOperationLogAs(kSyncUser, "添加区域-" + building.buildingName);
        FlushOperationLogs(webapi::kOperationLogFlushMs);
        api.MonitorArea_Add(building.buildingName, building.floorNumber, type, building.buildingId);
      }
    }
    for (const MonitorArea& area : api.MonitorArea_Get()) {
      const bool building = std::any_of(buildings.begin(), buildings.end(),
                                        [&area](const BuildingInfo& b) { return b.buildingId == area.AreaID; });
      if (building) continue;
      SendOperationLogAs(kSyncUser, "删除区域-" + area.AreaName);
      FlushOperationLogs(webapi::kOperationLogFlushMs);
      api.MonitorArea_Del(area.AreaID);
    }
  }
  return api.GetAllCameras();
}

void CPageSystemSetting::RefreshAreas() {
  // Asked here, before the worker starts: message boxes belong to this thread.
  if (RefuseWhileLiveVideoPlays(L"请先关闭哨控的所有摄像头后再更新!")) return;
  std::list<AreaCameras> areas;
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kAreaRefreshTimeoutMs;
  if (!settings::RunUnderLoadingWindow(m_hWnd, window, [&areas] { areas = SyncAreasWithBuildings(); })) return;
  m_areas = std::move(areas);
  // The strip follows once the current message is handled; a page gone by then builds nothing.
  win32::PostTask(m_hWnd, [this] { RebuildCurrentArea(); });
}

void CPageSystemSetting::RebuildCurrentArea() { BuildAreaStrip(CommonTools::StringToCString(m_currentAreaName).c_str()); }

void CPageSystemSetting::AddArea() {
  if (RefuseWhileLiveVideoPlays(L"请先关闭哨控的所有摄像头后再添加!")) return;
  CAddNewAreaDlg dialog(m_hWnd);
  if (!dialog.Create(m_hWnd, L"添加新区域", 0, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CPageSystemSetting::DeleteArea() {
  if (RefuseWhileLiveVideoPlays(L"请先关闭哨控的所有摄像头后再删除!")) return;
  COptionUI* option = SelectedAreaOption();
  if (!m_pCameraList || !option) return;
  const int areaId = settings::DecimalValue(option->GetUserData().str());
  const std::wstring name = option->GetName().str();
  // The question counts every camera that goes with the area, also those a floor filter or a
  // search hides from the list now.
  const size_t count = AreaCopy(areaId).Cameras.size();
  const std::wstring text = count != 0 ? L"确定要删除 " + name + L" （当前区域包含" + std::to_wstring(count) +
                                             L"个摄像头也一并移除）吗?"
                                       : L"确定要删除 " + name + L" 吗?";
  if (Ask(text, L"警告", 1) != 1) return;
  if (CPlatformApi().MonitorArea_Del(areaId) < 1) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[DeleteCameraArea]操作数据库失败...\n");
    return;
  }
  auto held = std::find_if(m_areas.begin(), m_areas.end(), [areaId](const AreaCameras& a) { return a.AreaID == areaId; });
  if (held != m_areas.end()) m_areas.erase(held);

  int index = -1;
  for (int i = 0; i < m_pAreaStrip->GetCount() && index < 0; ++i) {
    if (m_pAreaStrip->GetItemAt(i)->GetName().str() == name) index = i;
  }
  if (index < 0) return;
  m_pAreaStrip->RemoveAt(index);
  // The area before the deleted one is shown next, else the one after it; with neither the
  // strip, the list and the count show that no area is left.
  CDuiString next;
  if (index > 0) {
    next = m_pAreaStrip->GetItemAt(index - 1)->GetName();
  } else if (index < m_pAreaStrip->GetCount()) {
    next = m_pAreaStrip->GetItemAt(index)->GetName();
  }
  TellMonitoringPage();
  BuildAreaStrip(next);
}
