// The frame of the settings page against the demo school: the first load, the tab map by start
// module, the messages of the dialogs and the browser jumps.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommonTools/Text.h"
#include "ui/pages/SettingsMessages.h"
#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Names = std::vector<std::wstring>;
using testing_support::ReadFile;

const Names kFirstCanteen = {L"一食堂后厨", L"一食堂备餐间", L"一食堂售卖口", L"一食堂就餐区", L"一食堂仓库", L"一食堂洗消间"};

int ShownPage(CPaintManagerUI& ui) { return static_cast<CTabLayoutUI*>(ui.FindControl(L"tabLayout"))->GetCurSel(); }

void Choose(CPaintManagerUI& ui, const wchar_t* option) {
  auto* o = static_cast<COptionUI*>(ui.FindControl(option));
  ASSERT_NE(o, nullptr);
  o->Selected(true);
}

// The requests of the area maintenance, in order.
std::vector<std::string> AreaCalls(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (l.find("/api/Area/") != std::string::npos || l.find("building") != std::string::npos ||
        l.find("GetallCam") != std::string::npos) {
      out.push_back(l.substr(l.rfind('/') + 1));
    }
  }
  return out;
}

TEST_F(SettingsPageTest, FirstLoadBringsTheAreasInLineAndShowsTheFirst) {
  Page();
  EXPECT_FALSE(LoadingWindowOpen());
  // With a management centre the areas follow its buildings; the demo's match them already.
  EXPECT_EQ(AreaCalls(SentLines()),
            (std::vector<std::string>{"buildingFloorRoomInfo", "MonitorArea_Get", "MonitorArea_Update",
                                      "MonitorArea_Update", "MonitorArea_Get", "GetallCam"}));
  EXPECT_TRUE(LoggedEvents().empty());
  EXPECT_EQ(Page().Plans().size(), 4u);

  EXPECT_EQ(StripNames(), (Names{L"一号食堂", L"二号食堂"}));
  EXPECT_EQ(SelectedArea(), L"一号食堂");
  EXPECT_EQ(ListedNames(), kFirstCanteen);
  EXPECT_EQ(Text(L"lab_listCounts"), L"6");
  EXPECT_FALSE(Visible(L"hlCamNoContent"));
  EXPECT_FALSE(Visible(L"hz_AddCameraHoriz"));
  auto* strip = static_cast<CContainerUI*>(Ui().FindControl(L"hz_Area"));
  EXPECT_EQ(strip->GetPadding().top, 13);
  auto* first = static_cast<COptionUI*>(strip->GetItemAt(0));
  EXPECT_EQ(first->GetUserData().str(), L"1");
  EXPECT_EQ(first->GetFixedWidth(), 159);  // (1920 - 621) / 8 - 3
  EXPECT_EQ(first->GetToolTip().str(), L"一号食堂");

  // The interactive start's tab map; the first load selected the base settings.
  const std::pair<const wchar_t*, int> tabs[] = {
      {L"op_BaseSetting", 0},      {L"op_MonitorDeviceManager", 1}, {L"op_MonitorGroupPlanManager", 2},
      {L"op_MonitorPlanManager", 3}, {L"op_ServerHostManager", 4},  {L"op_VideoPlanManager", 5},
      {L"op_SmartAnalysis", 6},    {L"op_CanteenEmployee", 7},      {L"op_SystemLog", 8},
      {L"op_alarm", 9},            {L"op_ElectricFenceManager", -1}, {L"op_Authority", -1}};
  for (const auto& tab : tabs) {
    EXPECT_EQ(Page().TabIndexOf(tab.first), tab.second) << tab.first;
    // An option the page shows can be chosen.
    CControlUI* option = Ui().FindControl(tab.first);
    if (option != nullptr && option->IsVisible()) {
      EXPECT_TRUE(option->IsEnabled()) << tab.first;
    }
  }
  EXPECT_EQ(ShownPage(Ui()), 0);
  ShowCameraTab();
  EXPECT_EQ(ShownPage(Ui()), 1);
  EXPECT_TRUE(Visible(L"Btn_RefreshAreaManagement"));
  EXPECT_TRUE(Visible(L"Btn_AreaManagement"));
  EXPECT_FALSE(Visible(L"Btn_AddNewArea"));
  EXPECT_FALSE(Visible(L"Btn_DeleteArea"));
  EXPECT_TRUE(Visible(L"op_alarm"));
  EXPECT_TRUE(Visible(L"op_SmartAnalysis"));
  EXPECT_FALSE(Visible(L"op_ElectricFenceManager"));
  EXPECT_FALSE(Visible(L"op_Authority"));
  Choose(Ui(), L"op_alarm");
  EXPECT_EQ(ShownPage(Ui()), 9);

  // An area option shows its cameras.
  Choose(Ui(), L"二号食堂");
  EXPECT_EQ(SelectedArea(), L"二号食堂");
  EXPECT_EQ(ListedNames(), (Names{L"二食堂后厨", L"二食堂面点间", L"二食堂就餐区", L"二食堂留样柜"}));
  EXPECT_EQ(Page().CurrentArea().AreaID, 2);
}

TEST_F(SettingsPageTest, WithoutManagementCentreOrInteractiveStartFewerTabsAndTheAreaButtons) {
  Session().StartModule = 1;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->subSystems.erase("E01");
    school->areas.push_back({8, "食堂楼", 1, 2, "1-106"});
    school->areas.push_back({9, "实验楼", 1, 6, "1-107"});
  }
  Page();
  ShowCameraTab();
  EXPECT_EQ(AreaCalls(SentLines()), std::vector<std::string>{"GetallCam"});
  EXPECT_FALSE(Visible(L"Btn_RefreshAreaManagement"));
  EXPECT_FALSE(Visible(L"Btn_AreaManagement"));
  EXPECT_TRUE(Visible(L"Btn_AddNewArea"));
  EXPECT_TRUE(Visible(L"Btn_DeleteArea"));
  EXPECT_EQ(StripNames().size(), 9u);
  EXPECT_EQ(static_cast<CContainerUI*>(Ui().FindControl(L"hz_Area"))->GetPadding().top, 0);

  for (const wchar_t* unmapped : {L"op_BaseSetting", L"op_SmartAnalysis", L"op_CanteenEmployee", L"op_SystemLog"}) {
    EXPECT_EQ(Page().TabIndexOf(unmapped), -1) << unmapped;
  }
  EXPECT_EQ(Page().TabIndexOf(L"op_alarm"), 9);
  EXPECT_EQ(ShownPage(Ui()), 1);
  Choose(Ui(), L"op_SystemLog");
  EXPECT_EQ(ShownPage(Ui()), 1);
}

TEST_F(SettingsPageTest, DialogMessagesUpdateTheAreasAndTheOtherPages) {
  Page();
  ShowCameraTab();
  CLoadingMonitorCameraWnd& monitor = MonitorPage();
  CLoadingReplayCameraWnd& replay = ReplayPage();
  EXPECT_EQ(::SendMessageW(PageWindow(), WM_CAMERA_ADDED, 0, 0), 0);

  // A camera dialog changed the second area: only cameras with an identifier above 0 get a row.
  auto* changed = new AreaCameras(Page().Areas().back());
  changed->Cameras.resize(4);
  const char* ids[] = {"0", "", "abc", "7"};
  int n = 0;
  for (AreaCamera& camera : changed->Cameras) {
    camera.ID = ids[n];
    camera.Name = "cam" + std::to_string(n++);
  }
  ASSERT_TRUE(::PostMessageW(PageWindow(), WM_CAMERA_ADDED, 0, reinterpret_cast<LPARAM>(changed)));
  display::test::PumpUntilIdle();
  EXPECT_EQ(SelectedArea(), L"二号食堂");
  EXPECT_EQ(ListedNames(), Names{L"cam3"});
  EXPECT_EQ(Page().Areas().back().Cameras.size(), 4u);
  EXPECT_TRUE(monitor.TreeReloadFlag);
  EXPECT_EQ(monitor.AreaCameraList().back().Cameras.front().Name, "cam0");
  EXPECT_TRUE(replay.ReloadFlag);

  // An area the page does not hold: nothing is added and no area is shown.
  auto* unknown = new AreaCameras;
  unknown->AreaID = 99;
  unknown->AreaName = "别处";
  ASSERT_TRUE(::PostMessageW(PageWindow(), WM_CAMERA_ADDED, 0, reinterpret_cast<LPARAM>(unknown)));
  display::test::PumpUntilIdle();
  EXPECT_EQ(Page().Areas().size(), 2u);
  EXPECT_EQ(SelectedArea(), L"");
  EXPECT_TRUE(ListedNames().empty());
  EXPECT_TRUE(Visible(L"hz_AddCameraHoriz"));
  EXPECT_TRUE(Visible(L"hlCamNoContent"));
  EXPECT_EQ(Text(L"lab_listCounts"), L"0");
  EXPECT_EQ(static_cast<CComboUI*>(Ui().FindControl(L"Comb_Floor"))->GetCount(), 0);
  EXPECT_EQ(Page().CurrentArea().AreaID, 2);

  // The area dialog's new area is appended and shown, and the monitoring page gets the list.
  monitor.TreeReloadFlag = false;
  AreaCameras added;
  added.AreaID = 50;
  added.AreaName = "三号食堂";
  added.Floor = 3;
  EXPECT_EQ(::SendMessageW(PageWindow(), WM_AREA_ADDED, 0, reinterpret_cast<LPARAM>(&added)), 0);
  EXPECT_EQ(StripNames(), (Names{L"一号食堂", L"二号食堂", L"三号食堂"}));
  EXPECT_EQ(SelectedArea(), L"三号食堂");
  EXPECT_EQ(monitor.AreaCameraList().size(), 3u);
  EXPECT_TRUE(monitor.TreeReloadFlag);
  EXPECT_EQ(static_cast<CComboUI*>(Ui().FindControl(L"Comb_Floor"))->GetCount(), 4);

  // The area synchronisation reloads the areas as the platform has them.
  replay.ReloadFlag = false;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->buildings[1].name = "二号食堂新楼";
  }
  EXPECT_EQ(::SendMessageW(PageWindow(), WM_SYNC_AREAS, 0, 0), 0);
  EXPECT_EQ(StripNames(), (Names{L"一号食堂", L"二号食堂新楼"}));
  EXPECT_EQ(SelectedArea(), L"");
  EXPECT_TRUE(replay.ReloadFlag);
}

// Areas are named by users: an area that bears the name of one of the page's controls is an
// area like any other, and choosing it does nothing that control does.
TEST_F(SettingsPageTest, AnAreaNamedLikeAControlOnlySelectsItself) {
  const Names names = {L"cb_autoStart", L"Btn_AreaManagement", L"btn_DeleteServerHost", L"btn_EmployeeDelete",
                       L"cb_MainStream", L"cb_ReLoading",       L"op_BaseSetting",       L"cb_OpenSound"};
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->buildings.clear();
    for (size_t i = 0; i < names.size(); ++i) {
      fakeplatform::SchoolBuilding b;
      b.id = static_cast<int>(i) + 11;
      b.name = CommonTools::WStringToString(names[i]);
      b.type = "104";
      school->buildings.push_back(b);
    }
  }
  Page();
  ShowCameraTab();
  ASSERT_EQ(StripNames(), names);
  const int tab = ShownPage(Ui());
  const std::string config = ReadFile(ProgramDir() + "/Config.ini");
  const size_t events = LoggedEvents().size();
  // Each choice is a step on the main window: a question the choice wrongly asked would hold
  // the next step until the script gives up.
  Names selected;
  std::vector<int> tabs;
  Script script(mainWindow);
  for (const std::wstring& name : names) {
    script.On(L"膳安", [&, name](HWND, CPaintManagerUI&) {
      auto* strip = static_cast<CContainerUI*>(Ui().FindControl(L"hz_Area"));
      for (int i = 0; i < strip->GetCount(); ++i) {
        auto* option = static_cast<COptionUI*>(strip->GetItemAt(i));
        if (option->GetName() != name.c_str()) continue;
        Ui().SendNotify(option, DUI_MSGTYPE_CLICK);  // reported before the option flips
        option->Selected(true);
        break;
      }
      selected.push_back(SelectedArea());
      tabs.push_back(ShownPage(Ui()));
    });
  }
  script.Start();
  display::test::PumpUntil([&] { return script.Finished(); }, 120000);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(selected, names);
  EXPECT_EQ(tabs, std::vector<int>(names.size(), tab));
  EXPECT_EQ(script.Boxes(), Names{});
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(ReadFile(ProgramDir() + "/Config.ini"), config);
  EXPECT_FALSE(std::filesystem::exists(ConfigHome() + "/autostart"));
  EXPECT_EQ(LoggedEvents().size(), events);
}

TEST_F(SettingsPageTest, BrowserJumpsHandTheOpenerOneArgumentAndLogNoToken) {
  Page();
  const std::string token = "tk-admin01-7f3a9c";
  Click(InRow(L"一食堂后厨", L"btn_CamWeb"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.back(), (std::vector<std::string>{"xdg-open", "http://127.20.1.11"}));

  Click(Ui(), L"Btn_AreaManagement");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened.back(), (std::vector<std::string>{"xdg-open", base + "e01/?tz_tk=" + token + "&tz_ic=IC1001"}));

  // The canteen buttons live on the canteen staff tab; their clicks are sent as the kit does.
  CButtonUI mealwise, addEmployee;
  mealwise.SetName(L"Btn_Mealwise");
  addEmployee.SetName(L"Btn_AddEmploye");
  Ui().SendNotify(&mealwise, DUI_MSGTYPE_CLICK);
  Ui().SendNotify(&addEmployee, DUI_MSGTYPE_CLICK);
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[2].back(), base + "e54/?tz_tk=" + token);
  EXPECT_EQ(opened[3].back(), base + "e54/?tz_tk=" + token + "#6|-1|0");

  // Refusals: an address that is not one host, a browser that does not start, no canteen address.
  InRow(L"一食堂备餐间", L"btn_CamWeb")->SetUserData(L"--help x");
  Script script(mainWindow);
  script.Answer().Answer().Answer();
  script.Start();
  Click(InRow(L"一食堂备餐间", L"btn_CamWeb"));
  openerWorks = false;
  Ui().SendNotify(&mealwise, DUI_MSGTYPE_CLICK);
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->subSystems.erase("E54");
  }
  Ui().SendNotify(&mealwise, DUI_MSGTYPE_CLICK);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (Names{L"打开网址失败！", L"跳转慧膳网址失败！", L"未获取到慧膳网址！"}));
  EXPECT_EQ(opened.size(), 5u);  // only the browser that did not start was asked

  EXPECT_EQ(logs->all().find(token), std::string::npos);
}

}  // namespace
}  // namespace settingstest
