// The area strip above the camera list: one option per area, the selected area's cameras in
// the list, the count and the two empty-list placeholders, and the camera search.
#include <string>

#include "CommonTools/Text.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"

using namespace DuiLib;

void CPageSystemSetting::BuildAreaStrip(CDuiString name) {
  // Both lists are emptied and rebuilt from m_areas. Each area gets an option, but only a selected
  // area puts its cameras in the list.
  if (!m_pAreaStrip || !m_pCameraList) return;
  m_pAreaStrip->RemoveAll();
  m_pCameraList->RemoveAll();
  m_pAreaStrip->SetPadding(m_areas.size() > 8 ? RECT{2, 0, 0, 0} : RECT{2, 13, 0, 0});
  const int width = settings::AreaOptionWidth(m_rcPage.right);
  // Stays false when no area matches the name; the camera list is then empty and the placeholder
  // below appears.
  m_areaShown = false;
  for (const AreaCameras& area : m_areas) {
    const std::wstring areaName = CommonTools::StringToCString(area.AreaName);
    auto* option = new COptionUI;
    option->SetText(areaName.c_str());
    option->SetUserData(std::to_wstring(area.AreaID).c_str());
    option->SetAttribute(L"name", areaName.c_str());
    option->SetAttribute(L"height", L"30");
    option->SetAttribute(L"align", L"center");
    option->SetAttribute(L"endellipsis", L"true");
    option->SetAttribute(L"font", L"4");
    option->SetAttribute(L"group", L"caption");
    option->SetAttribute(L"textpadding", L"3,5,3,0");
    option->SetAttribute(L"textcolor", L"0xffffffff");
    option->SetAttribute(L"hottextcolor", L"0xFD8903");
    option->SetAttribute(L"selectedtextcolor", L"0xFD8903");
    option->SetAttribute(L"bkimage", settings::AreaSeparatorImage(width).c_str());
    option->SetToolTip(areaName.c_str());
    // The separator line is drawn at the option's right edge.
    if (width > 0) option->SetFixedWidth(width);
    bool select = false;
    // The first build selects the first area whatever name was passed, and clears the flag so that
    // later builds go by name. With no areas the flag survives until a build that has one.
    if (m_firstStripBuild == 1) {
      select = true;
      m_firstStripBuild = 0;
    } else if (areaName == name.str()) {
      select = true;
    }
    if (select) {
      for (const AreaCamera& camera : area.Cameras) AddCameraRow(m_pCameraList, camera);
      // Marked before it joins the strip, so no "selectchanged" comes of it.
      option->Selected(true);
      m_currentAreaName = area.AreaName;
      m_currentArea = area;
      m_areaShown = true;
    }
    m_pAreaStrip->Add(option);
  }
  ToggleCameraListPlaceholder();
  // With a list given, the label shows its row count and the last argument is not used.
  ShowCameraCount(m_pCameraList, m_pCameraCount, 0);
  FillFloorFilter();
}

void CPageSystemSetting::SelectAreaByName(const std::wstring& name) {
  const std::string wanted = CommonTools::CStringToString(name);
  // The name is checked first because BuildAreaStrip with an unknown name would leave no area
  // selected and the list empty.
  for (const AreaCameras& area : m_areas) {
    if (area.AreaName != wanted) continue;
    BuildAreaStrip(name.c_str());
    return;
  }
}

void CPageSystemSetting::ToggleCameraListPlaceholder() {
  CControlUI* placeholder = m_PaintManager.FindControl(L"hz_AddCameraHoriz");
  if (!placeholder || !m_pCameraList) return;
  const bool empty = m_pCameraList->GetCount() == 0;
  // The placeholder and the list are opposites: exactly one of them is visible after this.
  placeholder->SetVisible(empty);
  m_pCameraList->SetVisible(!empty);
}

void CPageSystemSetting::ShowCameraCount(CListUI* list, CLabelUI* label, int count) {
  CControlUI* noContent = m_PaintManager.FindControl(L"hlCamNoContent");
  if (!noContent) return;
  // A given list is counted itself; only a null list makes the passed count matter.
  if (list) {
    if (!label) return;
    label->SetText(std::to_wstring(list->GetCount()).c_str());
    noContent->SetVisible(list->GetCount() == 0);
    return;
  }
  if (label) label->SetText(std::to_wstring(count).c_str());
  noContent->SetVisible(count == 0);
}

void CPageSystemSetting::SearchCameras() {
  if (!m_pCameraFind) m_pCameraFind = m_PaintManager.FindControl(L"Rich_CamFind");
  if (!m_pCameraFind) return;
  // The search text is set just for the one rebuild of the current area and cleared afterwards, so
  // a later rebuild does not inherit it.
  m_searchText = CommonTools::CStringToString(m_pCameraFind->GetText().str());
  BuildAreaStrip(CommonTools::StringToCString(m_currentAreaName).c_str());
  m_searchText.clear();
}
