/*
 * Runs a modal window in which the user picks cameras or classrooms to add to a plan. The lists of
 * what the plan already holds must be set before Run, because entries found there are left out of
 * the offer. InitWindow then takes one of two paths: camera mode fetches the areas once and
 * refilters them locally, with each choice kept in m_chosen, while classroom mode offers check
 * boxes whose ticks are the choice until saving. Notify drives both paths, and saving gathers the
 * ticked classrooms before the window closes.
 */
#include "plans/PlanCameraEditorWnd.h"

#include <algorithm>
#include <cstdlib>

#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "plans/PlanRules.h"
#include "webapi/Classroom.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;
using CommonTools::StringToCString;

namespace {

constexpr wchar_t kCameraButtonLook[] =
    L"textcolor=\"0xffffff\" endellipsis=\"true\" font=\"1\" align=\"left\" textpadding=\"27,5,10,5\" "
    L"padding=\"4,4,0,0\" height=\"35\" foreimage=\"file='系统设置/摄像头1.png' dest='4,8,24,28'\"";
constexpr wchar_t kClassroomBoxLook[] =
    L"textcolor=\"0xffffff\" endellipsis=\"true\" font=\"1\" align=\"left\" textpadding=\"20,5,10,5\" "
    L"padding=\"4,4,0,0\" height=\"30\" foreimage=\"file='系统设置/弹出框/椭圆1.png' dest='10,12,16,18'\" "
    L"selectedimage=\"系统设置/弹出框/监视组已选择背景.png\"";
constexpr wchar_t kChosenRowLook[] = L"bkcolor=\"0xff303a3a\" width=\"160\" height=\"40\"";
// The name takes what the row leaves beside its remove button.
constexpr wchar_t kChosenNameLook[] =
    L"padding=\"5,0,0,0\" textcolor=\"0xffffff\" font=\"1\" endellipsis=\"true\" textpadding=\"25,8,10,5\" "
    L"bkimage=\"file='系统设置/摄像头1.png' dest='2,10,22,30'\" width=\"128\" height=\"40\"";
// The widths of a chosen row add up to its 160: the name takes 5 + 128 and this button 4 + 18 + 5.
// Change one and the others must follow, or the button no longer fits beside the name.
constexpr wchar_t kChosenRemoveLook[] =
    L"width=\"18\" height=\"18\" font=\"2\" padding=\"4,11,5,0\" tooltip=\"移除\" "
    L"normalimage=\"20210609哨望补充切图/删除原始.png\" hotimage=\"20210609哨望补充切图/删除经过.png\"";

bool Holds(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// Keeps bare IDs, which is what ShowCameras compares with. Calls add to the list; they don't
// replace it.
void CPlanCameraEditorWnd::SetExistingCameras(const std::vector<std::string>& entries) {
  for (std::string& id : plans::IdsOf(entries)) m_existingCameras.push_back(std::move(id));
}

void CPlanCameraEditorWnd::SetExistingClassrooms(const std::vector<std::string>& entries) {
  for (std::string& id : plans::IdsOf(entries)) m_existingClassrooms.push_back(std::move(id));
}

// Returns 1 after saving, IDCANCEL (2) after closing and 0 when the window could not be created.
// Test for 1, since a cancelled choice is not zero either.
int CPlanCameraEditorWnd::Run(HWND owner) {
  if (!Create(owner, L"编辑摄像头", 0x90000000, 0)) return 0;
  CenterWindow();
  const int result = static_cast<int>(ShowModal());
  // The modal loop can end with the window already destroyed, hence the check.
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  return result;
}

// A control absent from the layout leaves its pointer null, so every use of these four is guarded.
void CPlanCameraEditorWnd::InitWindow() {
  m_pArea = static_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Area"));
  m_pFind = m_PaintManager.FindControl(L"Rich_CamFind");
  m_pChosenCount = m_PaintManager.FindControl(L"SelectCamNum");
  m_pOfferedCount = m_PaintManager.FindControl(L"CamNum");
  if (m_bCameraMode) {
    LoadAreas();
  } else {
    ShowClassrooms();
  }
}

void CPlanCameraEditorWnd::LoadAreas() {
  std::list<AreaCameras> areas;
  if (!plans::AskPlatformOver(m_hWnd, [&areas] { areas = CPlatformApi().GetAllCameras(); })) return;
  // Must be in place before the first area is selected below, because that selection lists cameras
  // from m_areas. After a failed request the combo stays empty.
  m_areas = std::move(areas);
  if (!m_pArea) return;
  auto addItem = [this](const std::wstring& text, bool tooltip) {
    auto* item = new CListLabelElementUI;
    item->SetText(text.c_str());
    if (tooltip) item->SetToolTip(text.c_str());
    item->SetAttribute(L"align", L"center");
    item->SetAttribute(L"textcolor", L"#EFFFFF");
    m_pArea->Add(item);
  };
  addItem(plans::kAllAreas, false);
  for (const AreaCameras& area : m_areas) addItem(StringToCString(area.AreaName), true);
  // Its "itemselect" fills the camera list.
  m_pArea->SelectItem(0, false);
}

// Rebuilds the offer from m_areas without asking the platform again. A camera must pass the area
// filter and the text filter and not be in the plan yet: of five matching cameras with two already
// held, three are offered and counted. Cameras in m_chosen stay listed.
void CPlanCameraEditorWnd::ShowCameras(const std::wstring& filter) {
  auto* view = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"vtc_camview"));
  if (!view) return;
  view->RemoveAll();
  if (!m_bMultiple) {
    if (CControlUI* limit = m_PaintManager.FindControl(L"lab_camcounts")) limit->SetVisible(false);
  }
  int offered = 0;
  for (const AreaCameras& area : m_areas) {
    const std::wstring areaName = StringToCString(area.AreaName);
    // Areas are told apart by name, so areas sharing a name are listed together.
    if (m_areaFilter != plans::kAllAreas && areaName != m_areaFilter) continue;
    for (const AreaCamera& camera : area.Cameras) {
      const std::wstring name = StringToCString(camera.Name);
      const std::wstring address = StringToCString(camera.IP);
      if (!plans::MatchesFilter(name, address, filter) || Holds(m_existingCameras, camera.ID)) continue;
      auto* button = new CButtonUI;
      button->SetName(L"btn_All");
      button->ApplyAttributeList(kCameraButtonLook);
      button->SetText(name.c_str());
      button->SetToolTip((L"名字:" + name + L"\r\nIP:" + address + L"\r\n区域:" + areaName).c_str());
      // ChooseCamera reads the ID back from here as the key of the choice.
      button->SetUserData(StringToCString(camera.ID).c_str());
      view->Add(button);
      ++offered;
    }
  }
  if (m_pOfferedCount) m_pOfferedCount->SetText(std::to_wstring(offered).c_str());
}

void CPlanCameraEditorWnd::ShowClassrooms() {
  if (CControlUI* limit = m_PaintManager.FindControl(L"lab_camcounts")) {
    if (m_bMultiple) {
      limit->SetText(L"最多添加9间教室");
    } else {
      limit->SetVisible(false);
    }
  }
  if (CControlUI* title = m_PaintManager.FindControl(L"lab_title")) title->SetText(L"编辑教室");
  // The search and the list of chosen cameras belong to the camera choice.
  for (const wchar_t* part : {L"hz_camTools", L"hz_camCount", L"vl_chosen"}) {
    if (CControlUI* c = m_PaintManager.FindControl(part)) c->SetVisible(false);
  }
  std::list<BuildingRooms> buildings;
  if (!plans::AskPlatformOver(m_hWnd, [&buildings] { buildings = GetSchoolRoomCamerasInfo(); })) return;
  auto* view = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"vtc_camview"));
  if (!view) return;
  std::vector<int> existing;
  // Room IDs are integers on the platform's side, so the plan's text IDs are converted once before
  // comparing; "12" matches room 12.
  for (const std::string& id : m_existingClassrooms) existing.push_back(std::atoi(id.c_str()));
  for (const BuildingRooms& building : buildings) {
    for (const RoomInfo& room : building.rooms) {
      if (std::find(existing.begin(), existing.end(), room.roomId) != existing.end()) continue;
      auto* box = new CCheckBoxUI;
      box->ApplyAttributeList(kClassroomBoxLook);
      // Boxes in one group untick each other, which limits the choice to one room without any
      // counting.
      if (!m_bMultiple) box->SetGroup(L"camGroup");
      box->SetText(StringToCString(room.roomName).c_str());
      box->SetUserData(std::to_wstring(room.roomId).c_str());
      view->Add(box);
    }
  }
}

void CPlanCameraEditorWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  const CDuiString name = sender ? sender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_close") {
      Close(IDCANCEL);
    } else if (name == L"Btn_Save") {
      // The ticks live only in the check boxes, so they are copied out before the window goes.
      KeepClassroomChoice();
      Close(1);
    } else if (name == L"btn_All") {
      ChooseCamera(sender);
    } else if (name == L"btn_Selected") {
      m_chosen.erase(sender->GetUserData().str());
      ShowChosen();
    } else if (name == L"btn_find") {
      ShowCameras(m_pFind ? m_pFind->GetText().str() : std::wstring());
    } else {
      WindowImplBase::Notify(msg);
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && sender && sender == m_pFind) {
    ShowCameras(sender->GetText().str());
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && sender && sender == m_pArea) {
    m_areaFilter = m_pArea->GetText().str();
    // A newly selected area is listed in full, without a text filter.
    ShowCameras(std::wstring());
  } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_bMultiple && !m_bCameraMode && sender &&
             sender->GetParent() == m_PaintManager.FindControl(L"vtc_camview")) {
    // The cast relies on the parent check above: the children of that view are the check boxes
    // added by ShowClassrooms.
    OnClassroomTicked(static_cast<COptionUI*>(sender));
  }
}

// At the limit the click is refused and m_chosen stays as it was. In single mode a second camera
// doesn't replace the first, which must be removed with its own button.
void CPlanCameraEditorWnd::ChooseCamera(CControlUI* button) {
  if (!m_bMultiple && !m_chosen.empty()) {
    Prompt(L"只能选择一个摄像头!");
    return;
  }
  if (m_bMultiple && static_cast<int>(m_chosen.size()) >= plans::kMaxChosen) {
    Prompt(L"一次最多可选择9个摄像头!");
    return;
  }
  m_chosen.emplace(button->GetUserData().str(), button->GetText().str());
  ShowChosen();
}

// Redraws the count and all rows from m_chosen, so call it after each change to that map.
void CPlanCameraEditorWnd::ShowChosen() {
  if (m_pChosenCount) m_pChosenCount->SetText(std::to_wstring(m_chosen.size()).c_str());
  auto* tile = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"TileLayout_Selected"));
  if (!tile) return;
  tile->RemoveAll();
  for (const auto& [id, name] : m_chosen) {
    auto* row = new CHorizontalLayoutUI;
    row->ApplyAttributeList(kChosenRowLook);
    auto* label = new CLabelUI;
    label->ApplyAttributeList(kChosenNameLook);
    label->SetText(name.c_str());
    label->SetToolTip(name.c_str());
    auto* remove = new CButtonUI;
    remove->SetName(L"btn_Selected");
    remove->ApplyAttributeList(kChosenRemoveLook);
    // A click on the button erases the entry with this ID.
    remove->SetUserData(id.c_str());
    row->Add(label);
    row->Add(remove);
    tile->Add(row);
  }
}

// Keeps m_nChosenClassrooms equal to the number of accepted ticks. It runs after the box has
// changed, so a tick over the limit has to be taken back.
void CPlanCameraEditorWnd::OnClassroomTicked(COptionUI* box) {
  if (!box->IsSelected()) {
    --m_nChosenClassrooms;
    return;
  }
  if (m_nChosenClassrooms < plans::kMaxChosen) {
    ++m_nChosenClassrooms;
    return;
  }
  // The second false suppresses the change notification. Otherwise the refused tenth tick would
  // come back as an untick and lower the count to eight with nine boxes still ticked.
  box->Selected(false, false);
  Prompt(L"最多选择9个摄像头!");
}

// Clears the earlier result first, so camera mode always ends with no classrooms. The rooms are
// kept in the order shown.
void CPlanCameraEditorWnd::KeepClassroomChoice() {
  m_chosenClassrooms.clear();
  auto* view = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"vtc_camview"));
  if (m_bCameraMode || !view) return;
  for (int i = 0; i < view->GetCount(); ++i) {
    // GetInterface gives null for a child that is not an option, and such a child is skipped.
    auto* box = static_cast<COptionUI*>(view->GetItemAt(i)->GetInterface(DUI_CTR_OPTION));
    if (box && box->IsSelected()) m_chosenClassrooms.emplace_back(box->GetUserData().str(), box->GetText().str());
  }
}

// The answer is not used: callers have refused the choice whatever the user presses.
void CPlanCameraEditorWnd::Prompt(const std::wstring& text) {
  CMessageBox box(0);
  box.Show(m_hWnd, text.c_str(), plans::kCaption);
}
