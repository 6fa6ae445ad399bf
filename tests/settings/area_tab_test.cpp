// The area tab against the demo school: the areas brought in line with the management
// centre's buildings (logs before each add and delete), adding an area through the area
// dialog, and deleting an area with all its cameras.
#include <gtest/gtest.h>

#include <json/json.h>

#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Names = std::vector<std::wstring>;

// The requests of the area maintenance and the operation logs, in order.
std::vector<std::string> AreaCalls(const std::vector<std::string>& lines) {
  // The fragment "uilding" has no first letter so that it matches both "buildingFloorRoomInfo" and
  // "getBuildingByFlag". A kept line is cut after its last slash, so the log request
  // "/m10/api/Log/Add" becomes "Add". Order and repeats stay, because the tests check what is sent
  // before what.
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (l.find("/api/Area/") != std::string::npos || l.find("uilding") != std::string::npos ||
        l.find("GetallCam") != std::string::npos || l.find("/api/Log/Add") != std::string::npos) {
      out.push_back(l.substr(l.rfind('/') + 1));
    }
  }
  return out;
}

// Item 0 is the entry for all floors, so index 2 means the second floor. Selecting through the
// combo also refilters the list, as a user's choice would.
void ChooseFloor(CPaintManagerUI& ui, int index) { static_cast<CComboUI*>(ui.FindControl(L"Comb_Floor"))->SelectItem(index); }

// Building 1 has no area and is added, building 2 matches area 2 and renames it, and area 3 has no
// building and is deleted. One load of the page thus takes all three branches.
TEST_F(SettingsPageTest, AreasFollowTheBuildingsAndEachAddOrDeleteIsLoggedFirst) {
  {
    // The demo school is shared state under this mutex. The block ends the lock before Page()
    // sends its requests, and the page reads the school while loading, so the changes must come
    // first.
    std::lock_guard<std::mutex> lock(school->mutex);
    school->buildings = {{1, "新食堂", 1, "104", 3, "", ""}, {2, "二号食堂改", 1, "104", 2, "", ""}};
    school->areas.erase(school->areas.begin());  // the platform has areas 2 and 3
    // After the erase, index 1 is area 3. These values put it among the areas that the refresh
    // compares with the buildings, and it is then deleted.
    school->areas[1].module = 4;
    school->areas[1].type = "1-104";
  }
  Page();
  // "Add" is the log request and comes directly before MonitorArea_Add and MonitorArea_Del. The
  // rename goes out as MonitorArea_Update without a log, and the areas are read a second time
  // before the delete.
  EXPECT_EQ(AreaCalls(SentLines()),
            (std::vector<std::string>{"buildingFloorRoomInfo", "MonitorArea_Get", "Add", "MonitorArea_Add",
                                      "MonitorArea_Update", "MonitorArea_Get", "Add", "MonitorArea_Del", "GetallCam"}));
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{"添加区域-新食堂", "删除区域-教学楼A"}));
  for (const fakeplatform::Request& r : Sent("POST", "/m10/api/Log/Add")) {
    EXPECT_NE(r.body.find("\"strUserName\":\"典藏坊\""), std::string::npos) << r.body;
  }
  // The values come from the building {1, "新食堂", 1, "104", 3}: its number becomes areaID=1, its 3
  // the floor count, and 1 and "104" are joined to AreaType=1-104.
  EXPECT_EQ(Sent("GET", "/m10/api/Area/MonitorArea_Add").at(0).rawQuery,
            "areaName=新食堂&Module=4&floor=3&areaID=1&AreaType=1-104");
  EXPECT_EQ(StripNames(), (Names{L"二号食堂改", L"新食堂"}));
  EXPECT_FALSE(SchoolHasArea(3));

  // A refresh is refused while live video plays; with no building at all nothing changes.
  static_cast<COptionUI*>(Ui().FindControl(L"新食堂"))->Selected(true);
  // The journal still holds the requests of the first load. Without clearing it, the check that
  // the refused refresh sends nothing would fail.
  server.ClearJournal();
  MonitorPage().PlayingCameras.insert("201");
  Script guard(mainWindow);
  guard.Answer();
  guard.Start();
  Click(Ui(), L"Btn_RefreshAreaManagement");
  EXPECT_EQ(guard.Boxes(), Names{L"请先关闭哨控的所有摄像头后再更新!"});
  EXPECT_TRUE(SentLines().empty());
  MonitorPage().PlayingCameras.clear();
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->buildings.clear();
  }
  Click(Ui(), L"Btn_RefreshAreaManagement");
  display::test::PumpUntilIdle();
  EXPECT_FALSE(LoadingWindowOpen());
  // An empty building list leads to a second query, getBuildingByFlag. When that brings none
  // either, areas and cameras are read again but no add, update or delete follows; an empty answer
  // must not wipe the areas.
  EXPECT_EQ(AreaCalls(SentLines()),
            (std::vector<std::string>{"buildingFloorRoomInfo", "getBuildingByFlag", "MonitorArea_Get", "GetallCam"}));
  EXPECT_EQ(StripNames(), (Names{L"二号食堂改", L"新食堂"}));
  // The selection made before the refresh survives the rebuilding of the strip.
  EXPECT_EQ(SelectedArea(), L"新食堂");
}

TEST_F(SettingsPageTest, AnAreaIsAddedThroughTheDialogOrRefused) {
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->subSystems.erase("E01");
  }
  Page();
  ShowCameraTab();
  CLoadingMonitorCameraWnd& monitor = MonitorPage();
  std::vector<std::pair<std::wstring, int>> counters;
  // Records the counter's text together with its fixed width, because the label grows with its
  // text: nine characters give "9/10" at 38, ten give "10/10" at 45.
  auto count = [&counters](CPaintManagerUI& pm, const std::wstring& name) {
    Type(pm, L"edit_areaName", name);
    CControlUI* label = pm.FindControl(L"lb_areaname_count");
    counters.emplace_back(label->GetText().str(), label->GetFixedWidth());
  };
  // The returned step runs later, from the script, so it holds copies of both texts. It ignores
  // the window handle, which is why the first step can pass nullptr.
  auto fill = [](const std::wstring& name, const std::wstring& floors) {
    return [name, floors](HWND, CPaintManagerUI& pm) {
      Type(pm, L"edit_areaName", name);
      Type(pm, L"edit_floorNumber", floors);
      Click(pm, L"btn_ok");
    };
  };
  Script script(mainWindow);
  script.On(kAreaDialog, [&](HWND, CPaintManagerUI& pm) {
    count(pm, L"一二三四五六七八九");
    count(pm, L"一二三四五六七八九十");
    fill(L"", L"3")(nullptr, pm);
  });
  // A refused entry leaves the dialog open, so the next step works on the same window. Empty and
  // "0" floors share one message, while "2a" gets the one about digits.
  script.Answer().On(kAreaDialog, fill(L" 三号食堂 ", L"")).Answer();
  script.On(kAreaDialog, fill(L" 三号食堂 ", L"0")).Answer();
  script.On(kAreaDialog, fill(L" 三号食堂 ", L"2a")).Answer();
  // Disabling the window keeps the next step from being played on this closing dialog instead of
  // the second one.
  script.On(kAreaDialog, [&fill](HWND window, CPaintManagerUI& pm) {
    fill(L" 三号食堂 ", L"3")(window, pm);
    ::EnableWindow(window, FALSE);  // saved: its close is on the way
  });
  // A second dialog: a name the school has already.
  script.On(kAreaDialog, fill(L"一号食堂", L"1")).Answer().On(kAreaDialog, [](HWND window, CPaintManagerUI& pm) {
    Click(pm, L"btn_close");
    ::EnableWindow(window, FALSE);
  });
  script.Start();
  // The first click uses the steps up to the accepted name, the second those for the duplicate.
  Click(Ui(), L"Btn_AddNewArea");
  Click(Ui(), L"Btn_AddNewArea");
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(counters, (std::vector<std::pair<std::wstring, int>>{{L"9/10", 38}, {L"10/10", 45}}));
  EXPECT_EQ(script.Boxes(), (Names{L"请输入区域名称！", L"楼层数量大于1！", L"楼层数量大于1！", L"只能输入数字！",
                                   L"新增摄像区域失败,请检查是否已含有同名的区域！"}));

  // The area as typed, spaces and all, with an empty type; logged once, shown and handed on.
  const auto added = Sent("GET", "/m10/api/Area/MonitorArea_Add");
  // Four entries were refused in the dialog and sent nothing. The duplicate name did reach the
  // platform, which makes two requests but one area.
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].rawQuery, "areaName=%20三号食堂%20&Module=4&floor=3&areaID=-1&AreaType=");
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{"新建区域，名为： 三号食堂 "});
  EXPECT_NE(logs->all().find("添加区域失败，错误码为: -1\n"), std::string::npos);
  EXPECT_EQ(StripNames(), (Names{L"一号食堂", L"二号食堂", L" 三号食堂 "}));
  EXPECT_EQ(SelectedArea(), L" 三号食堂 ");
  // The request carried areaID=-1; the area held by the page has a real number, which later
  // requests for it need.
  EXPECT_GT(Page().Areas().back().AreaID, 0);
  EXPECT_EQ(Page().Areas().back().Floor, 3);
  EXPECT_TRUE(ListedNames().empty());
  EXPECT_TRUE(Visible(L"hz_AddCameraHoriz"));
  EXPECT_EQ(Text(L"lab_listCounts"), L"0");
  // The two areas from the start plus the new one: the monitoring page was told as well.
  EXPECT_EQ(monitor.AreaCameraList().size(), 3u);
  // Taken last and held to the end of the test, after the page and its requests are done with the
  // school.
  std::lock_guard<std::mutex> lock(school->mutex);
  EXPECT_EQ(school->areas.back().name, " 三号食堂 ");
  EXPECT_EQ(school->areas.back().floors, 3);
}

// Five clicks share one script: declined, refused by the platform, then the first, the last and
// the only area deleted. Each relies on the strip left by the click before.
TEST_F(SettingsPageTest, DeletingAnAreaCountsAllItsCamerasAndShowsItsNeighbour) {
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->subSystems.erase("E01");
    school->areas.push_back({10, "空区域", 4, 1, "1-104"});
  }
  Page();
  ShowCameraTab();
  CLoadingMonitorCameraWnd& monitor = MonitorPage();
  // The floor filter leaves one camera in the list, yet the question must speak of 6, since the
  // delete takes the cameras of every floor.
  ChooseFloor(Ui(), 2);
  ASSERT_EQ(ListedNames().size(), 1u);
  const std::wstring askFirst = L"确定要删除 一号食堂 （当前区域包含6个摄像头也一并移除）吗?";
  Script script(mainWindow);
  script.Answer(false).Answer(true).Answer(true).Answer(true).Answer(true);
  script.Start();
  Click(Ui(), L"Btn_DeleteArea");  // not confirmed
  // The failure is limited to one request, so the next click on the same area succeeds.
  server.Fail("GET", "/m10/api/Area/MonitorArea_Del", fakeplatform::Failure::kMinusOne, 1);
  Click(Ui(), L"Btn_DeleteArea");  // refused
  EXPECT_NE(logs->all().find("[DeleteCameraArea]操作数据库失败...\n"), std::string::npos);
  EXPECT_EQ(StripNames().size(), 3u);
  EXPECT_TRUE(SchoolHasArea(1));
  // Neither a declined nor a refused delete may ask the monitoring page to rebuild its tree.
  EXPECT_FALSE(monitor.TreeReloadFlag);

  Click(Ui(), L"Btn_DeleteArea");  // the first area: the one after it is shown
  EXPECT_FALSE(SchoolHasArea(1));
  EXPECT_FALSE(SchoolHasCamera(104));
  EXPECT_EQ(StripNames(), (Names{L"二号食堂", L"空区域"}));
  EXPECT_EQ(SelectedArea(), L"二号食堂");
  // The neighbour's cameras are listed in full, although a floor was chosen for the deleted area.
  EXPECT_EQ(ListedNames().size(), 4u);
  EXPECT_EQ(monitor.AreaCameraList().size(), 2u);
  EXPECT_TRUE(monitor.TreeReloadFlag);

  static_cast<COptionUI*>(Ui().FindControl(L"空区域"))->Selected(true);
  Click(Ui(), L"Btn_DeleteArea");  // the last area: the one before it is shown
  EXPECT_EQ(StripNames(), Names{L"二号食堂"});
  EXPECT_EQ(SelectedArea(), L"二号食堂");
  Click(Ui(), L"Btn_DeleteArea");  // the only area
  EXPECT_TRUE(StripNames().empty());
  EXPECT_TRUE(ListedNames().empty());
  EXPECT_TRUE(Visible(L"hz_AddCameraHoriz"));
  EXPECT_EQ(Text(L"lab_listCounts"), L"0");
  EXPECT_TRUE(Page().Areas().empty());

  EXPECT_TRUE(script.Finished());
  // The part about cameras is left out for an area that has none.
  EXPECT_EQ(script.Boxes(), (Names{askFirst, askFirst, askFirst, L"确定要删除 空区域 吗?",
                                   L"确定要删除 二号食堂 （当前区域包含4个摄像头也一并移除）吗?"}));
  // Unlike the refresh, a delete by button writes no operation log.
  EXPECT_TRUE(LoggedEvents().empty());
}

}  // namespace
}  // namespace settingstest
