/*
 * Runs the monitoring page: it lists cameras by area and floor and by monitor group, and plays the
 * clicked ones in the cells of a separate wall window. Loads run on a worker and are taken over on
 * the window's thread, which then rebuilds the trees. m_playing ties each playing camera to its
 * box and its cell; boxes die with each rebuild, so their pointers are cleared before it and set
 * again as new boxes are made. After a change to that map, SyncPlayingToWall must pass it on.
 * Timers drive the restoring of cameras and the folding of sections.
 */
#include "monitor/page/MonitorPage.h"


#include "CommonTools/Camera.h"
#include "CommonTools/Log.h"
#include "CommonTools/LogCommon.h"
#include "CommonTools/SerialQueue.h"
#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "monitor/group/MonitorGroupPlayerWnd.h"
#include "ui/forms/LoadingWork.h"
#include "live/cell/PlayMethod.h"
#include "monitor/page/MonitorCamInfoWnd.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

namespace tun = monitor::tun;

// Serves both as the first entry of the area combo and as the filter value that lets every area
// through in BuildCameraTree.
constexpr wchar_t kAllAreas[] = L"全部区域";
constexpr wchar_t kNoCamera[] = L"未发现摄像头!";
constexpr wchar_t kPlayingImage[] = L"file='哨望屏/左侧/播放中.png' dest='192,3,233,22'";
constexpr wchar_t kGroupPlayingImage[] = L"file='哨望屏/左侧/播放中.png' dest='169,0,210,19'";
// Box names start with one of these two prefixes. Neither is the beginning of the other, so a
// prefix test tells the camera tree's boxes from the group tree's.
constexpr wchar_t kCameraPrefix[] = L"cam_";
constexpr wchar_t kGroupCameraPrefix[] = L"Monitorplancam_";
constexpr int kGroupType = 3;
constexpr int kCanteenBuildings = 1011;  // the area whose floors are buildings
constexpr DWORD kPopupStyle = WS_POPUP | WS_VISIBLE;

std::wstring W(const std::string& s) { return CommonTools::StringToCString(s); }
std::string N(const std::wstring& s) { return CommonTools::CStringToString(s); }

// Searching backwards from position 0 can match at the start only, so the rest of the text is not
// scanned.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The camera id a box stands for: after "cam_", or after the first "&" of a group box.
std::string CameraIdOf(const std::wstring& boxName) {
  // The 4 is the length of "cam_" and must change with it. "cam_c12" and "Monitorplancam_7_0&c12"
  // both give "c12"; a group name without "&" gives an empty id.
  if (StartsWith(boxName, kCameraPrefix)) return N(boxName.substr(4));
  const size_t amp = boxName.find(L'&');
  return amp == std::wstring::npos ? std::string() : N(boxName.substr(amp + 1));
}

CTreeNodeUI* NewNode(const std::wstring& text, const std::wstring& tooltip) {
  auto* node = new CTreeNodeUI();
  node->SetAttribute(L"height", L"35");
  node->SetItemText(text.c_str());
  if (!tooltip.empty()) node->SetToolTip(tooltip.c_str());
  return node;
}

void AreaColours(CTreeNodeUI* node) {
  node->SetAttribute(L"itemtextcolor", L"0xffffffff");
  node->SetAttribute(L"itemhottextcolor", L"0xffff7200");
  node->SetAttribute(L"selitemtextcolor", L"0xffff7200");
}

// The node's icon, drawn at the left of its text (the texts start right of the icons).
void SetNodeIcon(CTreeNodeUI* node, const wchar_t* image) {
  if (CControlUI* item = node->GetItemButton()) item->SetForeImage(image);
}

// A plain row that stands in for the children of an area or group without cameras; its folder
// button has no size, as there is nothing to unfold.
CTreeNodeUI* NoCameraNode() {
  CTreeNodeUI* node = NewNode(kNoCamera, L"");
  node->SetAttribute(L"itemattr", L"padding=\"25,8,0,0\" font=\"0\"");
  node->SetAttribute(L"itemtextcolor", L"0xffCABD07");
  node->SetAttribute(L"itemhottextcolor", L"0xffCABD07");
  node->SetAttribute(L"selitemtextcolor", L"0xffCABD07");
  node->SetAttribute(L"folderattr", L"width=\"0\" height=\"0\"");
  return node;
}

// The worker that reads the groups' cameras for the group tree; it lives as long as the program,
// so closing the page never waits for a read.
CommonTools::SerialQueue& GroupCameraReads() {
  static CommonTools::SerialQueue queue(false);
  return queue;
}

// Loads on a worker while a loading window runs modally; past the window's time limit the thread
// goes on handling its messages until the worker is done, and without a worker it loads here.
void LoadUnderWindow(HWND owner, int timeoutMs, SIZE size, const std::function<void()>& fetch) {
  // The callers' fetch functions write into local variables by reference, so this must not return
  // before fetch has finished.
  settings::RunUnderLoadingWindowOrHere(owner, settings::LoadingWindow{timeoutMs, "", size.cx, size.cy}, fetch);
}

}  // namespace

// For floor 3, area 1011 gives "3号楼" and any other area "第3层". The tree and the popup share this
// function so that their labels agree.
std::wstring FloorLabel(int areaId, int floor) {
  return areaId == kCanteenBuildings ? std::to_wstring(floor) + L"号楼" : L"第" + std::to_wstring(floor) + L"层";
}

CLoadingMonitorCameraWnd::CLoadingMonitorCameraWnd() = default;

CLoadingMonitorCameraWnd::~CLoadingMonitorCameraWnd() {
  m_info.reset();
  m_holder.reset();
}

// The wall is created as a child of the page's parent, beside the page and not inside it, so
// ShowPage has to show and hide it separately. If it can't be created m_holder stays null, and the
// page works on without it: the later uses test for that.
void CLoadingMonitorCameraWnd::InitWindow() {
  CLoadingCameraWnd::InitWindow();
  m_holder = std::make_unique<CHoldMonitorPlayerWnd>();
  m_holder->m_rcPlacement = GetHolderRect();
  m_holder->m_mode = 1;
  const HWND parent = ::GetParent(m_hWnd);
  if (!m_holder->Create(parent, L"监控分屏窗口", UI_WNDSTYLE_CHILD, 0, m_holder->m_rcPlacement)) {
    m_holder.reset();
    return;
  }
  m_holder->m_hPage = m_hWnd;
}

// ---- Loading -----------------------------------------------------------------------------------

void CLoadingMonitorCameraWnd::ReloadMonitorGroups() {
  // The areas come first because the group rows look up each camera's area in m_areas.
  LoadCameraTree();
  LoadGroups();
}

void CLoadingMonitorCameraWnd::LoadCameraTree() {
  std::list<AreaCameras> areas;
  // The worker fills a local list, and m_areas is replaced here after the load, so nothing on this
  // thread sees a half-filled list.
  LoadUnderWindow(m_hWnd, tun::kCameraLoadTimeoutMs, SIZE{591, 252},
                  [&areas] { areas = CPlatformApi().GetAllCameras(); });
  m_areas = std::move(areas);
  FillAreas();
}

void CLoadingMonitorCameraWnd::LoadGroups() {
  std::list<MonitorPlan> groups;
  LoadUnderWindow(m_hWnd, tun::kGroupLoadTimeoutMs, SIZE{80, 80},
                  [&groups] { groups = CPlatformApi().Plan_GetByType(kGroupType); });
  m_groups = std::move(groups);
  BuildGroupTree("");
}

void CLoadingMonitorCameraWnd::FillAreas() {
  auto* combo = static_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_area"));
  if (!combo) return;
  combo->RemoveAll();
  auto add = [combo](const std::wstring& text) {
    auto* item = new CListLabelElementUI;
    item->SetText(text.c_str());
    item->SetToolTip(text.c_str());
    item->SetAttribute(L"align", L"center");
    item->SetAttribute(L"textcolor", L"#EFFFFF");
    combo->Add(item);
  };
  add(kAllAreas);
  for (const AreaCameras& area : m_areas) add(W(area.AreaName));
  // The selection builds the tree through "itemselect" when the area changes; a reload that
  // keeps the area builds it here, so removed or changed cameras never stay listed.
  m_treeBuilt = false;
  // Item 0 is the entry for all areas, so a reload also drops the area chosen before it.
  combo->SelectItem(0, false);
  if (!m_treeBuilt) BuildCameraTree("");
}

// Nothing is rebuilt here. The flag makes the next ShowPage(true) load the areas again, which
// replaces this list; until then group rows filled in the meantime use it.
void CLoadingMonitorCameraWnd::SetAreaCameras(std::list<AreaCameras> areas) {
  m_areas = std::move(areas);
  TreeReloadFlag = true;
}

void CLoadingMonitorCameraWnd::ReloadAll() {
  if (!m_hWnd) return;
  LoadCameraTree();
  LoadGroups();
}

// Hiding returns before the reload flags are looked at, so a reload asked for while the page is
// hidden waits for the next show. Each flag is cleared after its load.
void CLoadingMonitorCameraWnd::ShowPage(bool show) {
  ShowWindow(show, false);
  if (show) {
    if (CControlUI* find = m_PaintManager.FindControl(L"btn_Previewfind")) find->SetFocus();
  }
  if (m_holder) m_holder->ShowPlayers(show);
  if (!show) return;
  if (TreeReloadFlag) {
    LoadCameraTree();
    TreeReloadFlag = false;
  }
  if (GroupReloadFlag) {
    LoadGroups();
    GroupReloadFlag = false;
  }
}

void CLoadingMonitorCameraWnd::SetCpuAndTime(const std::wstring& cpu, const std::wstring& time) {
  m_cpu = cpu;
  m_time = time;
  if (m_holder) m_holder->SetCpuAndTime(cpu, time);
}

// ---- Trees -------------------------------------------------------------------------------------

CCheckBoxUI* CLoadingMonitorCameraWnd::MakeCameraBox(const std::wstring& name, const std::wstring& text,
                                                     const std::wstring& tooltip, const std::wstring& userData,
                                                     const wchar_t* pos, const wchar_t* selectedImage) {
  auto* box = new CCheckBoxUI;
  // The name is the box's identity: CameraIdOf takes the camera id from it, ForgetBoxes goes by
  // its prefix, and RestoreStep finds the box by it after a rebuild.
  box->SetName(name.c_str());
  box->SetText(text.c_str());
  box->SetToolTip(tooltip.c_str());
  box->SetUserData(userData.c_str());
  box->SetAttribute(L"hottextcolor", L"#1DC31D");
  box->SetAttribute(L"textpadding", L"0,0,45,0");
  box->SetAttribute(L"align", L"left");
  box->SetAttribute(L"width", L"263");
  box->SetAttribute(L"height", L"35");
  box->SetAttribute(L"float", L"true");
  box->SetAttribute(L"pos", pos);
  box->SetAttribute(L"endellipsis", L"true");
  box->SetAttribute(L"textcolor", L"#FFFFFFFF");
  box->SetAttribute(L"selectedimage", selectedImage);
  // A camera playing from exactly this box shows it checked; the map's entry holds the new box.
  auto playing = m_playing.find(CameraIdOf(name));
  // One camera can have a box in the camera tree and others in several groups. Comparing the whole
  // name checks the one it was started from and leaves the others unchecked.
  if (playing != m_playing.end() && playing->second.NodeName == name) {
    box->Selected(true);
    playing->second.CheckBox = box;
  }
  return box;
}

// Must run before the tree's RemoveAll. The entries themselves stay, since the cameras go on
// playing; MakeCameraBox gives an entry its pointer back when the same box is made again.
void CLoadingMonitorCameraWnd::ForgetBoxes(const std::wstring& prefix) {
  // The tree's controls go; no entry may keep a pointer to a box that is no more.
  for (auto& entry : m_playing) {
    if (StartsWith(entry.second.NodeName, prefix.c_str())) entry.second.CheckBox = nullptr;
  }
}

void CLoadingMonitorCameraWnd::BuildCameraTree(const std::string& search) {
  // Set even if the function returns early below, so FillAreas does not call it a second time
  // after the combo's selection has already led here.
  m_treeBuilt = true;
  CControlUI* tip = m_PaintManager.FindControl(L"Pic_NoCameraTip");
  if (!tip || !m_pTree) return;
  tip->SetVisible(m_areas.empty());
  m_pTree->SetVisible(!m_areas.empty());
  ForgetBoxes(kCameraPrefix);
  m_pTree->RemoveAll();
  const bool allAreas = m_areaFilter == N(kAllAreas);
  for (const AreaCameras& area : m_areas) {
    if (!allAreas && area.AreaName != m_areaFilter) continue;
    CTreeNodeUI* areaNode = NewNode(W(area.AreaName), W(area.AreaName));
    areaNode->SetAttribute(L"padding", L"5,10,0,0");
    areaNode->SetBkColor(0xff274747);
    // Expander, icon and text share the row's middle line.
    areaNode->SetAttribute(L"itemattr", L"padding=\"33,0,0,0\" textpadding=\"30,0,0,0\" align=\"left\" font=\"0\"");
    areaNode->SetAttribute(L"folderattr",
                           L"padding=\"5,4,10,0\" width=\"26\" height=\"26\" "
                           L"normalimage=\"file='系统设置/减.png' source='0,0,26,26'\" "
                           L"selectedimage=\"file='系统设置/加.png' source='0,0,26,26'\"");
    AreaColours(areaNode);
    SetNodeIcon(areaNode, L"file='系统设置/房子.png' dest='5,5,30,30'");
    m_pTree->Add(areaNode);
    // An area without cameras leaves the loop here, before the search check at the end, so it
    // keeps its row during a search too.
    if (area.Cameras.empty()) {
      areaNode->AddChildNode(NoCameraNode());
      continue;
    }
    bool anyPassed = false;
    // Floors count from 1 to area.Floor, and a camera with a floor outside that range gets no row.
    // With 3 floors and cameras on 1 and 3, the node for floor 2 is added and then taken out
    // again.
    for (int floor = 1; floor <= area.Floor; ++floor) {
      CTreeNodeUI* floorNode = NewNode(FloorLabel(area.AreaID, floor), L"");
      floorNode->SetAttribute(L"folderattr",
                              L"padding=\"0,9,13,0\" width=\"16\" height=\"16\" "
                              L"normalimage=\"file='课巡/左侧/减.png' source='0,0,16,16'\" "
                              L"selectedimage=\"file='课巡/左侧/加.png' source='0,0,16,16'\"");
      floorNode->SetAttribute(L"itemattr", L"padding=\"15,0,0,0\" textpadding=\"34,0,0,0\" align=\"left\" font=\"0\"");
      AreaColours(floorNode);
      SetNodeIcon(floorNode, L"file='系统设置/楼层.png' dest='10,7,30,27'");
      areaNode->AddChildNode(floorNode);
      bool anyHere = false;
      for (const AreaCamera& camera : area.Cameras) {
        if (camera.floor != floor) continue;
        // A camera passes if the search text occurs anywhere in its name or its address; upper and
        // lower case count as different.
        if (!search.empty() && camera.Name.find(search) == std::string::npos &&
            camera.IP.find(search) == std::string::npos) {
          continue;
        }
        CTreeNodeUI* cameraNode = NewNode(W(camera.Name), L"");
        cameraNode->SetAttribute(L"folderattr", L"padding=\"0,0,0,0\" width=\"2\" height=\"2\"");
        cameraNode->SetAttribute(L"itemattr", L"padding=\"5,7,0,0\" textpadding=\"40,0,0,0\" align=\"left\" font=\"0\"");
        AreaColours(cameraNode);
        SetNodeIcon(cameraNode, L"file='系统设置/摄像头3.png' dest='20,10,36,26'");
        const std::wstring tooltip = L"摄像头名字:" + W(camera.Name) + L"\r\n摄像头IP:" + W(camera.IP);
        // The user data is the area id and the camera id joined by "|", in the same form as in the
        // group tree.
        const std::wstring userData = std::to_wstring(area.AreaID) + L"|" + W(camera.ID);
        cameraNode->Add(MakeCameraBox(kCameraPrefix + W(camera.ID), L"", tooltip, userData, L"10,6,0,0", kPlayingImage));
        floorNode->AddChildNode(cameraNode);
        anyHere = true;
      }
      if (!anyHere) areaNode->RemoveChildNode(floorNode);
      anyPassed = anyPassed || anyHere;
    }
    // Only a search removes an area whose floors all came out empty; the full tree keeps it.
    if (!search.empty() && !anyPassed) m_pTree->Remove(areaNode);
  }
  m_pTree->SetFixedHeight(m_rcPage.bottom - 255);
  // The full tree starts folded. After a search the rows are left as built, so the hits are not
  // folded away.
  if (search.empty()) m_pTree->SetItemExpand(false, nullptr);
  // The wall's copy holds the boxes too: it gets the new ones, and none that went.
  SyncPlayingToWall();
}

void CLoadingMonitorCameraWnd::BuildGroupTree(const std::string& search) {
  // A newer build or search makes the answers of an older one stale: they find its rows gone.
  const unsigned build = ++m_groupBuild;
  // The rows hold plain pointers to tree nodes, so they are dropped before RemoveAll deletes those
  // nodes, and also when the function returns early.
  m_groupRows.clear();
  m_groupReadsLeft = 0;
  CControlUI* tip = m_PaintManager.FindControl(L"Pic_NoCameraTip");
  if (!tip || !m_pPlanTree) return;
  tip->SetVisible(m_groups.empty());
  m_pPlanTree->SetVisible(!m_groups.empty());
  ForgetBoxes(kGroupCameraPrefix);
  m_pPlanTree->RemoveAll();
  for (const MonitorPlan& group : m_groups) {
    // The search looks at group names only; the cameras are not read yet at this point.
    if (!search.empty() && group.Name.find(search) == std::string::npos) continue;
    CTreeNodeUI* groupNode = NewNode(W(group.Name), W(group.Name));
    groupNode->SetAttribute(L"padding", L"5,15,0,0");
    groupNode->SetBkColor(0xff274747);
    groupNode->SetAttribute(L"itemattr",
                            L"padding=\"33,8,0,0\" width=\"190\" textpadding=\"32,-1,30,0\" endellipsis=\"true\" "
                            L"align=\"left\" font=\"0\"");
    groupNode->SetAttribute(L"folderattr",
                            L"padding=\"0,5,5,0\" width=\"26\" endellipsis=\"true\" height=\"26\" "
                            L"normalimage=\"file='系统设置/减.png' source='0,0,26,26'\" "
                            L"selectedimage=\"file='系统设置/加.png' source='0,0,26,26'\"");
    AreaColours(groupNode);
    SetNodeIcon(groupNode, L"file='系统设置/监视.png' dest='5,5,30,30'");
    auto* play = new CButtonUI;
    play->SetName(L"MonitorplanPlay_btn");
    play->SetAttribute(L"width", L"220");
    play->SetAttribute(L"height", L"35");
    play->SetAttribute(L"float", L"true");
    play->SetAttribute(L"pos", L"2,2,0,0");
    play->SetAttribute(L"normalimage", L"file='系统设置/三角形1.png' dest='185,-2,220,33'");
    play->SetAttribute(L"hotimage", L"file='系统设置/三角形经过1.png' dest='185,-2,220,33'");
    play->SetToolTip(W(group.Name).c_str());
    // OpenGroupPlayer gets the group back from this id, not from the button's tooltip or its place
    // in the tree.
    play->SetUserData(std::to_wstring(group.ID).c_str());
    groupNode->Add(play);
    m_pPlanTree->Add(groupNode);
    m_groupRows.emplace_back(group.ID, groupNode);
    m_pPlanTree->SetFixedHeight(m_rcPage.bottom - 210);
  }
  if (search.empty()) m_pPlanTree->SetItemExpand(false, nullptr);
  SyncPlayingToWall();
  ReadGroupCameras(build);
}

void CLoadingMonitorCameraWnd::ReadGroupCameras(unsigned build) {
  // The rows stand (with their play buttons) while a worker reads each group's cameras; each
  // answer comes back as a task of the page's window and fills its group's row.
  std::vector<int> ids;
  for (const auto& row : m_groupRows) ids.push_back(row.first);
  // The count is set before any read starts, because each answer takes one off it and an answer
  // that finds it at 0 is ignored.
  m_groupReadsLeft = ids.size();
  if (ids.empty()) return;
  const HWND page = m_hWnd;
  // The posted task may run after the page object has gone. It tests this weak pointer before it
  // touches the page; the worker itself uses only the copied window handle and ids.
  std::weak_ptr<int> alive = m_alive;
  auto read = [this, page, alive, build, ids] {
    for (int id : ids) {
      // Each group gets a list of its own, shared with the posted task, so it outlives this pass
      // of the loop and is not written again once posted.
      auto cameras = std::make_shared<std::list<PlanCamera>>();
      CPlatformApi().PlanCam_Get(id, *cameras);
      win32::PostTask(page, [this, alive, build, id, cameras] {
        if (!alive.expired()) FillGroupRow(build, id, *cameras);
      });
    }
  };
  // If the queue does not take the work, the reads run here and hold up the window meanwhile;
  // their answers still arrive as posted tasks, by the same path.
  if (!GroupCameraReads().Post(read)) read();
}

void CLoadingMonitorCameraWnd::FillGroupRow(unsigned build, int groupId, const std::list<PlanCamera>& cameras) {
  // An answer of build 4 that arrives after a search has started build 5 ends here: the row it was
  // read for is deleted, and the new build reads its groups itself.
  if (build != m_groupBuild || m_groupReadsLeft == 0) return;
  --m_groupReadsLeft;
  CTreeNodeUI* groupNode = nullptr;
  for (const auto& row : m_groupRows) {
    if (row.first == groupId) groupNode = row.second;
  }
  // The answer has been counted by now, so a group without a row does not leave the count too
  // high.
  if (!groupNode) return;
  // Rows added below a folded group stay hidden, as when the tree was built with them.
  if (cameras.empty()) {
    groupNode->AddChildNode(NoCameraNode());
  } else {
    int i = 0;
    for (const PlanCamera& camera : cameras) {
      // The area comes from the loaded areas, the first one that lists the camera winning. A
      // camera found in none of them keeps area 0.
      int areaId = 0;
      for (const AreaCameras& area : m_areas) {
        bool found = false;
        for (const AreaCamera& c : area.Cameras) found = found || c.ID == camera.CamID;
        if (found) {
          areaId = area.AreaID;
          break;
        }
      }
      CTreeNodeUI* cameraNode = NewNode(L"", L"");
      cameraNode->SetAttribute(L"folderattr", L"padding=\"5,10,0,0\"  width=\"2\" height=\"2\"");
      cameraNode->SetAttribute(L"itemattr",
                               L"padding=\"2,8,0,0\" itemendellipsis=\"true\" width=\"2\" align=\"left\" font=\"0\"");
      cameraNode->SetAttribute(L"itemtextcolor", L"0xffffffff");
      cameraNode->SetAttribute(L"itemhottextcolor", L"0xff00ff00");
      cameraNode->SetAttribute(L"selitemtextcolor", L"0xff00ff00");
      SetNodeIcon(cameraNode, L"file='系统设置/摄像头3.png' dest='15,11,31,27'");
      // The third camera of group 7 with id c12 is named "Monitorplancam_7_2&c12". The running
      // index keeps the names apart even if a group lists the same camera twice.
      const std::wstring name = kGroupCameraPrefix + std::to_wstring(groupId) + L"_" + std::to_wstring(i) + L"&" +
                                W(camera.CamID);
      cameraNode->Add(MakeCameraBox(name, W(camera.CamName), L"摄像头名字:" + W(camera.CamName),
                                    std::to_wstring(areaId) + L"|" + W(camera.CamID), L"35,8,0,0",
                                    kGroupPlayingImage));
      groupNode->AddChildNode(cameraNode);
      ++i;
    }
  }
  // MakeCameraBox may have put new box pointers into m_playing, and the wall's copy needs them
  // too.
  SyncPlayingToWall();
}

// ---- Playing -----------------------------------------------------------------------------------

void CLoadingMonitorCameraWnd::SyncPlayingToWall() {
  // Both copies are rebuilt in full from m_playing, so a camera that has left the map leaves them
  // as well. Changes to m_playing reach the wall through this call, so each one has to be followed
  // by it.
  PlayingCameras.clear();
  for (const auto& entry : m_playing) PlayingCameras.insert(entry.first);
  if (m_holder) m_holder->SetPlayingMap(m_playing);
}

// A click has one of three results: it stops the camera if this box started it, refuses it if
// another box did, or starts it in a free cell. A camera therefore has one entry at most, under
// its id.
void CLoadingMonitorCameraWnd::PlayClickedCamera(TNotifyUI& msg) {
  auto* box = static_cast<CCheckBoxUI*>(msg.pSender->GetInterface(DUI_CTR_CHECKBOX));
  if (!m_holder || !box) return;
  const std::wstring name = box->GetName().str();
  const std::string id = CameraIdOf(name);
  // The kit flips the box after this notification: a box that must end unchecked is checked here.
  auto playing = m_playing.find(id);
  if (playing != m_playing.end()) {
    // The entry's cell can be null, in which case there is nothing to stop and just the box is
    // unchecked.
    if (playing->second.NodeName == name) {
      if (playing->second.Cell) playing->second.Cell->Stop(true);
    } else {
      ShowMessage(L"该摄像头已在播放!", L"提示");
    }
    box->Selected(true);
    return;
  }
  CSmartPlayerWndEx* cell = m_holder->GetFreeCell();
  if (!cell) {
    ShowMessage(L"当前已达播放上限!", L"提示");
    box->Selected(true);
    return;
  }
  box->SetForeImage(L"");
  // The cell offered as free may still be playing something, which has to stop before the new
  // camera takes its place.
  if (cell->IsPlaying()) cell->Stop(true);
  cell->SetCameraName(box->GetText().str());
  CSmartPlayerPlayMethod().PlayWhenRead(id, cell);
  // The entry is made as soon as play is asked for, without waiting for a picture, so a second
  // click already counts as a stop. The box is left unchecked here for the kit to check.
  m_playing[id] = PlayingCamera{id, name, box, cell};
  SyncPlayingToWall();
}

void CLoadingMonitorCameraWnd::RestorePlaying() {
  if (!m_holder) return;
  m_restoring.clear();
  // The entries are copied into a queue first because each restore step writes the wall's map anew
  // through SyncPlayingToWall.
  for (const auto& entry : m_holder->GetPlayingMap()) m_restoring.push_back(entry.second);
  m_restoreIndex = 0;
  ::KillTimer(m_hWnd, kTimerRestore);
  // The first camera starts at once, the others one at a time by the timer, which spreads the load
  // of starting them.
  RestoreStep();
}

void CLoadingMonitorCameraWnd::RestoreStep() {
  if (m_restoring.empty() || !m_holder) {
    ::KillTimer(m_hWnd, kTimerRestore);
    return;
  }
  PlayingCamera entry = m_restoring.front();
  m_restoring.pop_front();
  // Cameras go to the cells in the order of the queue. If there is no cell at this index the
  // camera is dropped and the index still moves on.
  if (CSmartPlayerWndEx* cell = m_holder->GetShownCell(m_restoreIndex)) {
    CSmartPlayerPlayMethod().PlayWhenRead(entry.CameraId, cell);
    // The tree may have been built anew since: the box is found again by its name.
    auto* box = static_cast<CCheckBoxUI*>(m_PaintManager.FindControl(entry.NodeName.c_str()));
    if (box) box->Selected(true);
    // The box is null if the tree does not list the camera now, for example during a search. The
    // entry is kept under the box's name, so a later build can link it again.
    m_playing[entry.CameraId] = PlayingCamera{entry.CameraId, entry.NodeName, box, cell};
    SyncPlayingToWall();
  }
  ++m_restoreIndex;
  if (m_restoring.empty()) {
    ::KillTimer(m_hWnd, kTimerRestore);
  } else {
    ::SetTimer(m_hWnd, kTimerRestore, tun::kRestoreStepMs, nullptr);
  }
}

// ---- Information popup -------------------------------------------------------------------------

void CLoadingMonitorCameraWnd::OnHover(CSmartPlayerWndEx* cell) {
  // The pointer comes from a message parameter, so it is looked up among the wall's cells before
  // it is used.
  if (!m_holder || m_holder->CellIndex(cell) < 0) return;
  const PlayerUrl url = cell->GetPlayerUrl();
  // The popup is created on the first hover and reused until OnLeave removes it. A failed creation
  // leaves m_info null, so the next hover tries again.
  if (!m_info) {
    m_info = std::make_unique<CMonitorCamInfoWnd>();
    if (!m_info->Create(m_hWnd, L"摄像头信息", kPopupStyle, 0)) {
      CommonTools::GetLog().write(CommonTools::kLogError, "[内存分配失败!]\n");
      m_info.reset();
      return;
    }
  }
  POINT pt{};
  ::GetCursorPos(&pt);
  ::MoveWindow(m_info->GetHWND(), pt.x, pt.y, CMonitorCamInfoWnd::kWidth, CMonitorCamInfoWnd::kHeight, TRUE);
  // Shown without taking the focus, so typing in a search field is not interrupted.
  m_info->ShowWindow(true, false);
  m_info->SetCamName(W(url.url[kCameraName]));
  m_info->SetCamIP(W(url.url[kCameraIp]));
  m_info->SetCamArea(W(url.url[kAreaName]));
  // The same label as the camera's floor node in the tree.
  int areaId = 0;
  // stoi throws on text that isn't a number and on one too large for an int. Either way area 0 is
  // used, which gives the ordinary floor label.
  try {
    areaId = url.url[kAreaId].empty() ? 0 : std::stoi(url.url[kAreaId]);
  } catch (const std::exception&) {
    areaId = 0;
  }
  m_info->SetCamFloor(FloorLabel(areaId, url.Floor));
  m_info->SetCamBrand(CommonTools::BrandName(url.Brand));
}

void CLoadingMonitorCameraWnd::OnLeave() {
  if (!m_info) return;
  POINT pt{};
  ::GetCursorPos(&pt);
  RECT rc{};
  ::GetWindowRect(m_info->GetHWND(), &rc);
  // The popup opens with its corner at the pointer, so it covers the cell there and the cell can
  // report a leave at once. Without this test the popup would vanish as soon as it appeared.
  if (::IsWindowVisible(m_info->GetHWND()) && ::PtInRect(&rc, pt)) return;
  m_info.reset();
}

// ---- Folding sections --------------------------------------------------------------------------

void CLoadingMonitorCameraWnd::StartFold(CControlUI* sender) {
  // One section folds at a time; clicks during the movement are ignored until FoldStep clears the
  // pointer.
  if (m_pFolding) return;
  // The section is the grandparent of the clicked control, so the skin must keep that nesting.
  CControlUI* parent = sender->GetParent();
  CControlUI* section = parent ? parent->GetParent() : nullptr;
  if (!section) return;
  m_pFolding = section;
  // The direction follows from the present height: anything taller than the folded height closes,
  // the rest opens.
  m_collapse = section->GetFixedHeight() > tun::kFoldedHeight;
  ::SetTimer(m_hWnd, kTimerFold, tun::kFoldStepMs, nullptr);
}

void CLoadingMonitorCameraWnd::FoldStep() {
  if (!m_pFolding) {
    ::KillTimer(m_hWnd, kTimerFold);
    return;
  }
  const int height = m_pFolding->GetFixedHeight();
  bool done = false;
  if (m_collapse) {
    // The last step is cut short so the height ends exactly on its goal. With a step of 10 and a
    // target of 95, opening goes from 80 to 90 and then to 95, not 100.
    if (height - tun::kFoldStepPx > tun::kFoldedHeight) {
      m_pFolding->SetFixedHeight(height - tun::kFoldStepPx);
    } else {
      m_pFolding->SetFixedHeight(tun::kFoldedHeight);
      done = true;
    }
  } else {
    // The open height is the number in the section's user data. Text without a number reads as 0,
    // and the section would then end at height 0.
    const int target = static_cast<int>(std::wcstol(m_pFolding->GetUserData().str().c_str(), nullptr, 10));
    if (height + tun::kFoldStepPx < target) {
      m_pFolding->SetFixedHeight(height + tun::kFoldStepPx);
    } else {
      m_pFolding->SetFixedHeight(target);
      done = true;
    }
  }
  if (done) {
    ::KillTimer(m_hWnd, kTimerFold);
    // Cleared together with the timer; if it stayed set, StartFold would ignore every later click.
    m_pFolding = nullptr;
  }
}

// ---- Messages and notifications ----------------------------------------------------------------

LRESULT CLoadingMonitorCameraWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The page's own timers and the messages from cells end here; everything else, other timers
  // included, goes on to the base class.
  switch (uMsg) {
    case WM_TIMER:
      if (wParam == kTimerFold) {
        FoldStep();
        return 0;
      }
      if (wParam == kTimerRestore) {
        RestoreStep();
        return 0;
      }
      break;
    case WM_PLAYER_MOUSEHOVER:
      OnHover(reinterpret_cast<CSmartPlayerWndEx*>(lParam));
      return 0;
    case WM_PLAYER_MOUSELEAVE:
      OnLeave();
      return 0;
    case WM_RESTORE_PLAYING:
      RestorePlaying();
      return 0;
    default:
      break;
  }
  // The base must run first, because the map is passed on in the state it leaves behind.
  const LRESULT result = CLoadingCameraWnd::HandleMessage(uMsg, wParam, lParam);
  // The base emptied the map for a patrol: the wall and the settings page hear of it.
  if (uMsg == WM_AUTOSPLIT_START) SyncPlayingToWall();
  return result;
}

void CLoadingMonitorCameraWnd::Notify(TNotifyUI& msg) {
  // A notification without a sender gets an empty name, which matches no branch below, so the
  // branches can use msg.pSender without testing it.
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (StartsWith(name, kCameraPrefix) || StartsWith(name, kGroupCameraPrefix)) {
      OnCameraClick(msg);
    } else if (StartsWith(name, L"area_")) {
      StartFold(msg.pSender);
    } else if (name == L"Preview" || name == L"MonitorPlan") {
      const bool preview = name == L"Preview";
      if (m_pPreview) m_pPreview->SetVisible(preview);
      if (m_pPlanBox) m_pPlanBox->SetVisible(!preview);
    } else if (name == L"MonitorplanPlay_btn") {
      OpenGroupPlayer(msg.pSender);
    } else if (name == L"btn_Previewfind") {
      CControlUI* text = m_PaintManager.FindControl(L"Rich_CamFind");
      BuildCameraTree(text ? N(text->GetText().str()) : std::string());
    } else if (name == L"btn_MonitorPlanfind") {
      CControlUI* text = m_PaintManager.FindControl(L"Rich_MonitorPlanFind");
      BuildGroupTree(text ? N(text->GetText().str()) : std::string());
    }
  } else if (msg.sType == DUI_MSGTYPE_RETURN) {
    if (name == L"Rich_CamFind") {
      BuildCameraTree(N(msg.pSender->GetText().str()));
    } else if (name == L"Rich_MonitorPlanFind") {
      BuildGroupTree(N(msg.pSender->GetText().str()));
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"Comb_area") {
    const std::string text = N(msg.pSender->GetText().str());
    // Selecting the same area again builds nothing, which is why FillAreas checks m_treeBuilt
    // after its own selection. A change of area also drops the search text from the tree.
    if (text != m_areaFilter) {
      m_areaFilter = text;
      BuildCameraTree("");
    }
  }
  CLoadingCameraWnd::Notify(msg);
}

// ---- The monitor-group player ------------------------------------------------------------------

void CLoadingMonitorCameraWnd::OpenGroupPlayer(CControlUI* button) {
  const int id = static_cast<int>(std::wcstol(button->GetUserData().str().c_str(), nullptr, 10));
  MonitorPlan group;
  for (const MonitorPlan& g : m_groups) {
    if (g.ID == id) group = g;
  }
  // The group's cameras as they are now, asked under the loading sign; the page may be gone when
  // the answer comes (the program ended meanwhile).
  std::list<PlanCamera> cameras;
  // The handle is copied to a local because the page may be destroyed during the load; after it,
  // the handle is tested before any member is used.
  const HWND page = m_hWnd;
  LoadUnderWindow(page, tun::kGroupLoadTimeoutMs, SIZE{80, 80},
                  [id, &cameras] { CPlatformApi().PlanCam_Get(id, cameras); });
  if (!::IsWindow(page)) return;
  if (cameras.empty()) {
    CMessageBox box;
    box.Show(::GetParent(m_hWnd), L"当前监视组未添加摄像头，请先添加摄像头!", L"提示");
    return;
  }
  if (m_holder) m_holder->ShowTransitionBriefly();
  // The player lives on the stack, which works because ShowModal returns only when the window is
  // closed and its OnFinalMessage does not delete the object.
  CMonitorGroupPlayerWnd player(0, 0, m_rcPage.right, m_rcPage.bottom);
  if (!player.Create(m_hWnd, L"哨望屏组计划", WS_POPUP | WS_VISIBLE, 0)) return;
  player.SetGroup(m_groups, group);
  player.CenterWindow();
  player.ShowModal();
}
