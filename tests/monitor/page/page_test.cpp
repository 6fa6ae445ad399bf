// The monitoring page against the demo school's platform and real streams: the trees of areas,
// floors, cameras and groups with their search and area choice; clicking cameras fills cells
// with video, a split change keeps them playing, stopping a cell unchecks its box, a camera
// that never sends a picture fails after the watchdog while the others go on; the refusals; the
// information popup; reloads that rebuild the tree and never keep a box that is gone.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>

#include "CommonTools/Text.h"
#include "monitor/page/MonitorCamInfoWnd.h"
#include "live/player/LiveMessages.h"
#include "testing/uiscript/UiScript.h"
#include "tests/monitor/page/WallFixture.h"

namespace walltest {
namespace {

using display::test::AdvanceClock;
using display::test::PumpUntilIdle;
using namespace DuiLib;

// The rows of a tree: the node's level and text, or the name of the check box it carries.
std::vector<std::wstring> Rows(CPaintManagerUI& pm, const wchar_t* treeName) {
  std::vector<std::wstring> rows;
  auto* tree = static_cast<CTreeViewUI*>(pm.FindControl(treeName));
  if (!tree) return rows;
  for (int i = 0; i < tree->GetCount(); ++i) {
    auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface(L"TreeNode"));
    if (!node) continue;
    std::wstring row = std::to_wstring(node->GetTreeLevel()) + L":" + node->GetItemText().str();
    for (int j = 0; j < node->GetCount(); ++j) {
      const std::wstring name = node->GetItemAt(j)->GetName().str();
      if (name.rfind(L"cam_", 0) == 0 || name.rfind(L"Monitorplancam_", 0) == 0) row += L"[" + name + L"]";
    }
    rows.push_back(row);
  }
  return rows;
}

bool Has(const std::vector<std::wstring>& rows, const std::wstring& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

CCheckBoxUI* Box(CLoadingMonitorCameraWnd* page, const wchar_t* name) {
  return static_cast<CCheckBoxUI*>(page->m_PaintManager.FindControl(name));
}

class PageTest : public WallTest {
 protected:
  // Both trees from the platform, the groups' rows filled with their cameras.
  static void Reload(CLoadingMonitorCameraWnd* p) {
    p->ReloadMonitorGroups();
    EXPECT_TRUE(display::test::PumpUntil([p] { return !p->GroupCamerasPending(); }));
    PumpUntilIdle();
  }
  // A group without cameras beside the school's group.
  void AddEmptyGroup() {
    std::lock_guard<std::mutex> lock(school->mutex);
    fakeplatform::SchoolPlan empty;
    empty.id = 95;
    empty.name = "空的监视组";
    empty.type = 3;
    empty.splits = 2;
    school->plans.push_back(empty);
  }
  // A third canteen area whose floors are buildings, with one camera on its second.
  void AddBuildingsArea() {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->areas.push_back({1011, "一号楼群", 4, 2, "1-104"});
    fakeplatform::SchoolCamera c;
    c.id = 1101;
    c.areaId = 1011;
    c.name = "楼群大门";
    c.ip = "127.20.9.11";
    c.port = 554;
    c.account = "admin";
    c.pwd = "Demo@2101";
    c.brand = 3;
    c.module = 4;
    c.floor = 2;
    c.position = "大门";
    school->cameras.push_back(c);
  }
};

TEST_F(PageTest, TheTreesShowAreasFloorsCamerasAndGroupsAndFollowSearchAndArea) {
  AddBuildingsArea();
  CLoadingMonitorCameraWnd* p = MakePage();
  Reload(p);
  auto* combo = static_cast<CComboUI*>(p->m_PaintManager.FindControl(L"Comb_area"));
  ASSERT_EQ(combo->GetCount(), 4);
  EXPECT_EQ(combo->GetText().str(), L"全部区域");
  EXPECT_EQ(combo->GetItemAt(1)->GetText().str(), L"一号食堂");

  std::vector<std::wstring> rows = Rows(p->m_PaintManager, L"treePlaylist");
  EXPECT_TRUE(Has(rows, L"0:一号食堂"));
  EXPECT_TRUE(Has(rows, L"1:第1层"));
  EXPECT_TRUE(Has(rows, L"1:第2层"));
  EXPECT_TRUE(Has(rows, L"2:一食堂后厨[cam_101]"));
  EXPECT_TRUE(Has(rows, L"2:一食堂就餐区[cam_104]"));
  EXPECT_TRUE(Has(rows, L"2:二食堂留样柜[cam_204]"));
  EXPECT_TRUE(Has(rows, L"1:2号楼"));  // area 1011 counts buildings
  EXPECT_FALSE(Has(rows, L"1:1号楼"));  // a floor without cameras goes
  EXPECT_FALSE(Has(rows, L"2:A301教室前[cam_301]"));  // campus cameras are not the canteen's
  auto* areaNode = static_cast<CTreeNodeUI*>(
      static_cast<CTreeViewUI*>(p->m_PaintManager.FindControl(L"treePlaylist"))->GetItemAt(0)->GetInterface(L"TreeNode"));
  EXPECT_FALSE(areaNode->IsExpanded());
  CCheckBoxUI* box = Box(p, L"cam_101");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetToolTip().str(), L"摄像头名字:一食堂后厨\r\n摄像头IP:127.20.1.11");
  EXPECT_EQ(box->GetUserData().str(), L"1|101");
  EXPECT_FALSE(box->IsSelected());

  // The canteen's monitor group with its classrooms and the button that plays it.
  const std::vector<std::wstring> groups = Rows(p->m_PaintManager, L"MonitorPlantreePlaylist");
  EXPECT_TRUE(Has(groups, L"0:教室巡视组"));
  EXPECT_TRUE(Has(groups, L"1:[Monitorplancam_4_0&201]"));
  EXPECT_TRUE(Has(groups, L"1:[Monitorplancam_4_1&301]"));
  EXPECT_EQ(Box(p, L"Monitorplancam_4_0&201")->GetUserData().str(), L"2|201");
  EXPECT_EQ(Box(p, L"Monitorplancam_4_1&301")->GetUserData().str(), L"0|301");
  CControlUI* play = p->m_PaintManager.FindControl(L"MonitorplanPlay_btn");
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->IsEnabled());
  EXPECT_EQ(play->GetUserData().str(), L"4");

  // Search by name, by address; an area without a match goes.
  p->m_PaintManager.FindControl(L"Rich_CamFind")->SetText(L"后厨");
  uiscript::Click(p->m_PaintManager, L"btn_Previewfind");
  PumpUntilIdle();
  rows = Rows(p->m_PaintManager, L"treePlaylist");
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"0:一号食堂", L"1:第1层", L"2:一食堂后厨[cam_101]", L"0:二号食堂",
                                             L"1:第1层", L"2:二食堂后厨[cam_201]"}));
  p->m_PaintManager.FindControl(L"Rich_CamFind")->SetText(L"127.20.2.1");
  p->m_PaintManager.SendNotify(p->m_PaintManager.FindControl(L"Rich_CamFind"), DUI_MSGTYPE_RETURN);
  PumpUntilIdle();
  rows = Rows(p->m_PaintManager, L"treePlaylist");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], L"0:二号食堂");
  EXPECT_FALSE(Has(rows, L"0:一号食堂"));
  // The group search.
  p->m_PaintManager.FindControl(L"Rich_MonitorPlanFind")->SetText(L"没有这个组");
  uiscript::Click(p->m_PaintManager, L"btn_MonitorPlanfind");
  PumpUntilIdle();
  EXPECT_TRUE(Rows(p->m_PaintManager, L"MonitorPlantreePlaylist").empty());

  // One area.
  combo->SelectItem(2);
  PumpUntilIdle();
  rows = Rows(p->m_PaintManager, L"treePlaylist");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], L"0:二号食堂");
  EXPECT_FALSE(Has(rows, L"0:一号食堂"));
  EXPECT_EQ(p->AreaFilter(), "二号食堂");

  // The information of a cell's camera uses the tree's floor label.
  CSmartPlayerWndEx* cell = p->Holder()->Cells()[0];
  cell->Play(RecordOf("1101"));
  ::PostMessageW(p->GetHWND(), WM_PLAYER_MOUSEHOVER, 0, reinterpret_cast<LPARAM>(cell));
  PumpUntilIdle();
  CMonitorCamInfoWnd* info = p->InfoPopup();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(::IsWindowVisible(info->GetHWND()));
  const struct {
    const wchar_t* label;
    const wchar_t* text;
  } labels[] = {{L"lab_CamName", L"名称: 楼群大门"}, {L"lab_CamIP", L"IP: 127.20.9.11"},
                {L"lab_CamArea", L"位置: 一号楼群"}, {L"lab_Camfloor", L"楼层: 2号楼"},
                {L"lab_CamBrand", L"品牌: 朔光"}};
  for (const auto& l : labels) {
    CControlUI* label = info->m_PaintManager.FindControl(l.label);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText().str(), l.text);
    EXPECT_EQ(label->GetToolTip().str(), l.text);
  }
  EXPECT_FALSE(info->m_PaintManager.FindControl(L"lab_CamVideoTime")->IsVisible());
  RECT rc{};
  ::GetWindowRect(info->GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 170);
  EXPECT_EQ(rc.bottom - rc.top, 130);
  // Leaving the popup with the pointer hides it.
  ::SendMessageW(info->GetHWND(), WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(::IsWindowVisible(info->GetHWND()));
  // Leaving the cell with the pointer elsewhere closes it.
  ::PostMessageW(p->GetHWND(), WM_PLAYER_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(cell));
  PumpUntilIdle();
  EXPECT_EQ(p->InfoPopup(), nullptr);
}

// Area and floor rows: the expander, the icon and the text stand on the row's middle line.
TEST_F(PageTest, AreaAndFloorRowsCentreTheirExpanderIconAndText) {
  CLoadingMonitorCameraWnd* p = MakePage();
  Reload(p);
  auto* tree = static_cast<CTreeViewUI*>(p->m_PaintManager.FindControl(L"treePlaylist"));
  tree->SetItemExpand(true, nullptr);
  PumpUntilIdle();
  auto middle = [](int top, int bottom) { return (top + bottom) / 2; };
  int checked = 0;
  for (int i = 0; i < tree->GetCount() && checked < 2; ++i) {
    auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface(L"TreeNode"));
    if (!node || node->GetTreeLevel() > 1) continue;
    SCOPED_TRACE(CommonTools::WStringToString(node->GetItemText().str()));
    ++checked;
    const RECT folder = node->GetFolderButton()->GetPos();
    COptionUI* item = node->GetItemButton();
    const RECT text = item->GetPos();
    const RECT pad = item->GetTextPadding();
    const std::wstring icon = item->GetForeImage();
    struct {
      int left = 0, top = 0, right = 0, bottom = 0;
    } dest;
    ASSERT_EQ(std::swscanf(icon.c_str() + icon.find(L"dest='") + 6, L"%d,%d,%d,%d", &dest.left, &dest.top,
                           &dest.right, &dest.bottom), 4);
    const int row = middle(text.top + pad.top, text.bottom - pad.bottom);
    EXPECT_NEAR(middle(folder.top, folder.bottom), row, 2);
    EXPECT_NEAR(text.top + middle(dest.top, dest.bottom), row, 2);
    EXPECT_LE(text.top + dest.bottom, node->GetPos().bottom);
  }
  EXPECT_EQ(checked, 2);
}

TEST_F(PageTest, ClickedCamerasPlayInTheWallAndAFailingOneLeavesTheOthersPlaying) {
  SetConfig(L"SystemSetting", L"SplitScreen", L"2");
  CLoadingMonitorCameraWnd* p = MakePage();
  Reload(p);
  CHoldMonitorPlayerWnd* w = p->Holder();
  ASSERT_NE(w, nullptr);
  const std::vector<std::string> ids = {"101", "105", "106", "201"};
  for (const std::string& id : ids) ClickBox(Box(p, (L"cam_" + CommonTools::StringToWString(id)).c_str()));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    CSmartPlayerWndEx* cell = w->Cells()[i];
    EXPECT_EQ(cell->GetPlayerUrl().url[kCameraId], ids[i]);
    EXPECT_TRUE(AwaitPicture(cell, ids[i]));
    EXPECT_TRUE(Box(p, (L"cam_" + CommonTools::StringToWString(ids[i])).c_str())->IsSelected());
  }
  EXPECT_EQ(p->PlayingCameras, (std::set<std::string>{"101", "105", "106", "201"}));
  EXPECT_EQ(w->GetPlayingMap().size(), 4u);
  EXPECT_EQ(w->GetPlayingMap().at("106").Cell, w->Cells()[2]);
  // A picture of the page: the first area unfolded with its playing cameras marked, the wall.
  auto* tree = static_cast<CTreeViewUI*>(p->m_PaintManager.FindControl(L"treePlaylist"));
  tree->SetItemExpand(true, static_cast<CTreeNodeUI*>(tree->GetItemAt(0)->GetInterface(L"TreeNode")));
  for (int i = 1; i < tree->GetCount(); ++i) {
    auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface(L"TreeNode"));
    if (node->GetTreeLevel() == 1 && node->GetParentNode() == tree->GetItemAt(0)) tree->SetItemExpand(true, node);
  }
  PumpUntilIdle();
  uiscript::Picture(main, "monitoring_page.png");

  // The wall is full: one more camera is refused; a playing camera is refused from another box.
  const struct {
    const wchar_t* box;
    const wchar_t* text;
  } refusals[] = {{L"cam_102", L"当前已达播放上限!"}, {L"Monitorplancam_4_0&201", L"该摄像头已在播放!"}};
  for (const auto& r : refusals) {
    uiscript::Script script(main);
    script.Answer(true).Start();
    ClickBox(Box(p, r.box));
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{r.text});
  }
  EXPECT_FALSE(Box(p, L"cam_102")->IsSelected());
  EXPECT_FALSE(Box(p, L"Monitorplancam_4_0&201")->IsSelected());
  EXPECT_EQ(p->PlayingCameras.size(), 4u);

  // A larger split keeps the playing cells; the fifth cell takes a camera that never sends a
  // picture, which fails after the watchdog while the others go on.
  SelectOption(w->m_PaintManager, L"op_3");
  EXPECT_EQ(ShownCells(w).size(), 9u);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(w->Cells()[i]->IsPlaying());
  ClickBox(Box(p, L"cam_102"));
  CSmartPlayerWndEx* fifth = w->Cells()[4];
  EXPECT_EQ(fifth->GetPlayerUrl().url[kCameraId], "102");
  EXPECT_TRUE(Box(p, L"cam_102")->IsSelected());
  // The watchdog starts with the play, once the camera's record came.
  ASSERT_TRUE(display::test::PumpUntil([&] { return !fifth->AwaitingRecord(); }));
  AdvanceClock(5000);
  ASSERT_TRUE(display::test::PumpUntil([&] { return p->PlayingCameras.count("102") == 0; }));
  EXPECT_EQ(StatusText(fifth), L"一食堂备餐间加载失败");
  EXPECT_FALSE(Box(p, L"cam_102")->IsSelected());
  EXPECT_NE(std::wstring(Box(p, L"cam_102")->GetForeImage()).find(L"加载失败_39.png"), std::wstring::npos);
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_TRUE(w->Cells()[i]->IsPlaying());
    EXPECT_TRUE(AwaitPicture(w->Cells()[i], ids[i]));
  }

  // A click on a playing camera's own box stops its cell; the report unchecks the box.
  ClickBox(Box(p, L"cam_105"));
  ASSERT_TRUE(display::test::PumpUntil([&] { return p->PlayingCameras.count("105") == 0; }));
  EXPECT_FALSE(Box(p, L"cam_105")->IsSelected());
  EXPECT_FALSE(w->Cells()[1]->IsPlaying());
  EXPECT_EQ(StatusText(w->Cells()[1]), L"该窗口已关闭");
  EXPECT_EQ(w->GetPlayingMap().count("105"), 0u);

  // The freed cell takes the next camera; playing it again clears the failure mark.
  ClickBox(Box(p, L"cam_102"));
  EXPECT_EQ(w->Cells()[1]->GetPlayerUrl().url[kCameraId], "102");
  EXPECT_EQ(std::wstring(Box(p, L"cam_102")->GetForeImage()), L"");
}

TEST_F(PageTest, ReloadsRebuildTheTreeAndNoEntryKeepsABoxThatIsGone) {
  CLoadingMonitorCameraWnd* p = MakePage();
  Reload(p);
  ClickBox(Box(p, L"cam_101"));
  ASSERT_EQ(p->PlayingCameras.count("101"), 1u);

  // A reload of the same area still builds anew: the removed camera goes, the playing one stays
  // checked in its new box.
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->cameras.erase(std::remove_if(school->cameras.begin(), school->cameras.end(),
                                         [](const fakeplatform::SchoolCamera& c) { return c.id == 106; }),
                          school->cameras.end());
  }
  p->SetAreaCameras({});
  EXPECT_TRUE(p->TreeReloadFlag);
  p->ShowPage(true);
  PumpUntilIdle();
  EXPECT_FALSE(p->TreeReloadFlag);
  EXPECT_EQ(Box(p, L"cam_106"), nullptr);
  CCheckBoxUI* rebuilt = Box(p, L"cam_101");
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_TRUE(rebuilt->IsSelected());
  EXPECT_EQ(p->Holder()->GetPlayingMap().at("101").CheckBox, rebuilt);

  // A search that drops the playing camera's box leaves its entry without a box; the cell's stop
  // report then touches nothing that is gone.
  p->m_PaintManager.FindControl(L"Rich_CamFind")->SetText(L"二食堂");
  uiscript::Click(p->m_PaintManager, L"btn_Previewfind");
  PumpUntilIdle();
  EXPECT_EQ(Box(p, L"cam_101"), nullptr);
  EXPECT_EQ(p->Holder()->GetPlayingMap().at("101").CheckBox, nullptr);
  p->Holder()->Cells()[0]->Stop(true);
  ASSERT_TRUE(display::test::PumpUntil([&] { return p->PlayingCameras.empty(); }));
  // The group tree is read again when asked for.
  const size_t before = Sent("GET", "/m10/api/Plan/Get").size();
  p->GroupReloadFlag = true;
  p->ShowPage(true);
  PumpUntilIdle();
  EXPECT_EQ(Sent("GET", "/m10/api/Plan/Get").size(), before + 1);
  EXPECT_FALSE(p->GroupReloadFlag);
}

// The group's play button asks the platform for the group's cameras: a slow platform leaves the
// page answering, and what follows the answer (the player, or the refusal of an empty group)
// still follows it.
TEST_F(PageTest, AGroupsPlayButtonNeverHoldsThePageOnASlowPlatform) {
  AddEmptyGroup();
  CLoadingMonitorCameraWnd* p = MakePage();
  Reload(p);
  const struct {
    const wchar_t* group;
    bool opens;
  } cases[] = {{L"4", true}, {L"95", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(CommonTools::WStringToString(c.group));
    // The button's request only: the group player reads the group again as it opens.
    PlatformTest::server.Fail("GET", "/m10/api/PlanCam/Get", fakeplatform::Failure::kSlow, 1,
                              std::chrono::milliseconds(600));
    CControlUI* play = nullptr;
    auto* tree = static_cast<CTreeViewUI*>(p->m_PaintManager.FindControl(L"MonitorPlantreePlaylist"));
    for (int i = 0; i < tree->GetCount() && !play; ++i) {
      auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface(L"TreeNode"));
      for (int j = 0; node && j < node->GetCount(); ++j) {
        CControlUI* item = node->GetItemAt(j);
        if (item->GetName() == L"MonitorplanPlay_btn" && item->GetUserData() == c.group) play = item;
      }
    }
    ASSERT_NE(play, nullptr);
    bool opened = false;
    uiscript::Script script(main);
    if (c.opens) {
      script.On(L"哨望屏组计划", [&](HWND player, CPaintManagerUI&) {
        opened = true;
        ::PostMessageW(player, WM_CLOSE, 0, 0);
      });
    } else {
      script.Answer(true);
    }
    EXPECT_EQ(uiscript::StallsWhile([&] {
                script.Start();
                uiscript::Click(play);
              }),
              0u);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(opened, c.opens);
    EXPECT_EQ(script.Boxes(), c.opens ? std::vector<std::wstring>{}
                                      : std::vector<std::wstring>{L"当前监视组未添加摄像头，请先添加摄像头!"});
  }
}

// The group tree's rows stand at once while each group's cameras are read off the page's
// thread: building it (a reload, the search button, the search box's return key) never holds
// the page on a slow platform, and the rows fill as they did when the reads held the page.
TEST_F(PageTest, TheGroupTreeReadsItsGroupsCamerasOffThePagesThread) {
  AddEmptyGroup();
  CLoadingMonitorCameraWnd* p = MakePage();
  Reload(p);
  const std::vector<std::wstring> filled = {L"0:教室巡视组", L"1:[Monitorplancam_4_0&201]",
                                            L"1:[Monitorplancam_4_1&301]", L"0:空的监视组", L"1:未发现摄像头!"};
  ASSERT_EQ(Rows(p->m_PaintManager, L"MonitorPlantreePlaylist"), filled);
  CControlUI* find = p->m_PaintManager.FindControl(L"Rich_MonitorPlanFind");
  const struct {
    const char* road;
    std::function<void()> act;
  } roads[] = {
      {"reload", [p] { p->ReloadMonitorGroups(); }},
      {"search button",
       [p, find] {
         find->SetText(L"组");
         uiscript::Click(p->m_PaintManager, L"btn_MonitorPlanfind");
       }},
      {"return key",
       [p, find] {
         find->SetText(L"");
         p->m_PaintManager.SendNotify(find, DUI_MSGTYPE_RETURN);
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    SlowPlatform("/m10/api/PlanCam/Get");
    EXPECT_EQ(uiscript::StallsWhile(road.act), 0u);
    // The rows and their play buttons are there before the cameras.
    EXPECT_NE(p->m_PaintManager.FindControl(L"MonitorplanPlay_btn"), nullptr);
    EXPECT_TRUE(Has(Rows(p->m_PaintManager, L"MonitorPlantreePlaylist"), L"0:教室巡视组"));
    ASSERT_TRUE(display::test::PumpUntil([p] { return !p->GroupCamerasPending(); }));
    PumpUntilIdle();
    PlatformTest::server.ClearFailures();
    EXPECT_EQ(Rows(p->m_PaintManager, L"MonitorPlantreePlaylist"), filled);
    EXPECT_EQ(Box(p, L"Monitorplancam_4_0&201")->GetUserData().str(), L"2|201");
  }
  // Filled rows below a folded group stay folded.
  auto* tree = static_cast<CTreeViewUI*>(p->m_PaintManager.FindControl(L"MonitorPlantreePlaylist"));
  EXPECT_FALSE(static_cast<CTreeNodeUI*>(tree->GetItemAt(0)->GetInterface(L"TreeNode"))->IsExpanded());
  EXPECT_FALSE(tree->GetItemAt(1)->IsVisible());
}

// An answer for a tree that was built again meanwhile is dropped. The reads run one after the
// other, so once the newer build's rows are filled the older answers have come back too.
TEST_F(PageTest, AGroupTreeBuiltAgainDropsTheOlderAnswers) {
  AddEmptyGroup();
  CLoadingMonitorCameraWnd* p = MakePage();
  Reload(p);
  CControlUI* find = p->m_PaintManager.FindControl(L"Rich_MonitorPlanFind");
  auto search = [&](const wchar_t* text) {
    find->SetText(text);
    uiscript::Click(p->m_PaintManager, L"btn_MonitorPlanfind");
  };
  const struct {
    const wchar_t* first;
    const wchar_t* second;
    std::vector<std::wstring> rows;
  } cases[] = {
      // Both groups asked for, then only the empty one: the first group's cameras go nowhere.
      {L"", L"空的", {L"0:空的监视组", L"1:未发现摄像头!"}},
      // The same rows built twice: they hold their cameras once.
      {L"教室", L"巡视", {L"0:教室巡视组", L"1:[Monitorplancam_4_0&201]", L"1:[Monitorplancam_4_1&301]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CommonTools::WStringToString(c.second));
    PlatformTest::server.Fail("GET", "/m10/api/PlanCam/Get", fakeplatform::Failure::kHeld);
    search(c.first);
    ASSERT_TRUE(PlatformTest::server.AwaitHeld(1));
    EXPECT_TRUE(p->GroupCamerasPending());
    search(c.second);
    PlatformTest::server.ClearFailures();
    PlatformTest::server.ReleaseHeld();
    ASSERT_TRUE(display::test::PumpUntil([p] { return !p->GroupCamerasPending(); }));
    PumpUntilIdle();
    EXPECT_EQ(Rows(p->m_PaintManager, L"MonitorPlantreePlaylist"), c.rows);
  }
  // A search that finds no group asks for nothing.
  search(L"没有这个组");
  EXPECT_FALSE(p->GroupCamerasPending());
  EXPECT_TRUE(Rows(p->m_PaintManager, L"MonitorPlantreePlaylist").empty());
}

}  // namespace
}  // namespace walltest
