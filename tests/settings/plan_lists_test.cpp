// The monitor-plan and monitor-group tabs against the demo school: the cards by type, the
// dialogs their buttons open, and the messages by which dialogs and cards report changes.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "plans/MonitorPlanUI.h"
#include "plans/PlanRules.h"
#include "ui/forms/SettingsRules.h"
#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Names = std::vector<std::wstring>;

constexpr const wchar_t* kPlanDialog = L"MonitorPlan";

// The card names of a tile, in order.
Names CardNames(CPaintManagerUI& ui, const wchar_t* tile) {
  Names names;
  auto* t = static_cast<CTileLayoutUI*>(ui.FindControl(tile));
  for (int i = 0; t && i < t->GetCount(); ++i) names.push_back(t->GetItemAt(i)->GetName().str());
  return names;
}

MonitorPlan Plan(int id, const char* name, int type) {
  MonitorPlan plan;
  plan.ID = id;
  plan.Name = name;
  plan.Type = type;
  plan.Duration = 20;
  plan.SpliteCounts = 2;
  return plan;
}

// A control of the card with that name.
CControlUI* OnCard(CPaintManagerUI& ui, const wchar_t* tile, const wchar_t* card, const wchar_t* control) {
  auto* t = static_cast<CTileLayoutUI*>(ui.FindControl(tile));
  for (int i = 0; t && i < t->GetCount(); ++i) {
    if (t->GetItemAt(i)->GetName() == card) return ui.FindSubControlByName(t->GetItemAt(i), control);
  }
  return nullptr;
}

TEST_F(SettingsPageTest, TabsListThePlansAndGroupsOfTheirType) {
  Page();
  ShowTab(L"op_MonitorPlanManager");
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorPlan"), (Names{L"食堂巡查", L"就餐高峰", L"空计划"}));
  EXPECT_EQ(Text(L"lab_monitorPlanCounts"), L"当前共 3 个监视计划");
  EXPECT_FALSE(Visible(L"hlMonitorPlanNoContent"));
  EXPECT_EQ(static_cast<CTileLayoutUI*>(Ui().FindControl(L"tile-MonitorPlan"))->GetColumns(),
            settings::PlanColumns(::GetSystemMetrics(SM_CXSCREEN)));
  ShowTab(L"op_MonitorGroupPlanManager");
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorGroup"), (Names{L"教室巡视组"}));
  EXPECT_EQ(Text(L"lab_monitorGroupCounts"), L"当前共 1 个监视组计划");

  // A school without groups shows the hint.
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->plans.erase(school->plans.begin() + 3);
  }
  ReopenPage();
  ShowTab(L"op_MonitorGroupPlanManager");
  EXPECT_TRUE(CardNames(Ui(), L"tile-MonitorGroup").empty());
  EXPECT_TRUE(Visible(L"hlMonitorGroupPlanNoContent"));
  EXPECT_EQ(Text(L"lab_monitorGroupCounts"), L"当前共 0 个监视组计划");
}

TEST_F(SettingsPageTest, MessagesKeepListAndCardsInStep) {
  CLoadingMonitorCameraWnd& monitor = MonitorPage();
  Page();
  ShowTab(L"op_MonitorPlanManager");
  HWND page = PageWindow();

  // An added plan the page already holds is updated, a new one appended.
  MonitorPlan known = Plan(2, "午餐高峰", 1);
  ::SendMessageW(page, WM_PLAN_ADDED, 0, reinterpret_cast<LPARAM>(&known));
  MonitorPlan fresh = Plan(40, "晚餐巡查", 1);
  ::SendMessageW(page, WM_PLAN_ADDED, 0, reinterpret_cast<LPARAM>(&fresh));
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorPlan"), (Names{L"食堂巡查", L"午餐高峰", L"空计划", L"晚餐巡查"}));
  EXPECT_FALSE(monitor.GroupReloadFlag);

  // A saved plan replaces its card in place; the page frees the posted copy.
  ::PostMessageW(page, WM_PLAN_SAVED, 1, reinterpret_cast<LPARAM>(new MonitorPlan(Plan(2, "高峰巡查", 1))));
  display::test::PumpUntilIdle();
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorPlan"), (Names{L"食堂巡查", L"高峰巡查", L"空计划", L"晚餐巡查"}));
  EXPECT_EQ(Page().Plans().size(), 5u);
  EXPECT_FALSE(monitor.GroupReloadFlag);

  // Deleting: the card at the plan's place goes; the hint waits for the next visit.
  for (int id : {1, 2, 3, 40}) ::PostMessageW(page, WM_PLAN_DELETED, id, 1);
  display::test::PumpUntilIdle();
  EXPECT_TRUE(CardNames(Ui(), L"tile-MonitorPlan").empty());
  EXPECT_EQ(Text(L"lab_monitorPlanCounts"), L"当前共 0 个监视计划");
  EXPECT_FALSE(Visible(L"hlMonitorPlanNoContent"));
  // A plan the page does not hold changes nothing.
  ::PostMessageW(page, WM_PLAN_DELETED, 77, 1);
  ::PostMessageW(page, WM_PLAN_SAVED, 1, reinterpret_cast<LPARAM>(new MonitorPlan(Plan(77, "无", 1))));
  display::test::PumpUntilIdle();
  EXPECT_EQ(Page().Plans().size(), 1u);

  // Groups: an added group is always appended, and every change asks the monitoring page to
  // reload its groups.
  ShowTab(L"op_MonitorGroupPlanManager");
  MonitorPlan group = Plan(50, "实验组", 3);
  ::SendMessageW(page, WM_GROUP_ADDED, 0, reinterpret_cast<LPARAM>(&group));
  ::SendMessageW(page, WM_GROUP_ADDED, 0, reinterpret_cast<LPARAM>(&group));
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorGroup"), (Names{L"教室巡视组", L"实验组", L"实验组"}));
  EXPECT_TRUE(monitor.GroupReloadFlag);
  monitor.GroupReloadFlag = false;
  ::PostMessageW(page, WM_PLAN_SAVED, 3, reinterpret_cast<LPARAM>(new MonitorPlan(Plan(4, "一楼教室组", 3))));
  display::test::PumpUntilIdle();
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorGroup"), (Names{L"一楼教室组", L"实验组", L"实验组"}));
  EXPECT_TRUE(monitor.GroupReloadFlag);
  monitor.GroupReloadFlag = false;
  ::PostMessageW(page, WM_PLAN_DELETED, 50, 3);
  display::test::PumpUntilIdle();
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorGroup"), (Names{L"一楼教室组", L"实验组"}));
  EXPECT_EQ(Text(L"lab_monitorGroupCounts"), L"当前共 2 个监视组计划");
  EXPECT_TRUE(monitor.GroupReloadFlag);
}

TEST_F(SettingsPageTest, ButtonsOpenThePlanAndGroupDialogs) {
  Page();
  ShowTab(L"op_MonitorPlanManager");

  // A new plan: the dialog tells the page, which shows its card.
  Script add(mainWindow);
  add.On(kPlanDialog, [](HWND, CPaintManagerUI& pm) {
    Type(pm, L"edit_dlgname", L"夜间巡查");
    Type(pm, L"edit_time", L"30");
    Click(pm, L"Btn_Save");
  });
  add.Start();
  Click(Ui(), L"btn_AddMonitorPlan");
  EXPECT_TRUE(add.Finished());
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorPlan"), (Names{L"食堂巡查", L"就餐高峰", L"空计划", L"夜间巡查"}));

  // Editing: the dialog shows the plan of the button's user data; the list is read again.
  std::wstring shown;
  Script edit(mainWindow);
  edit.On(kPlanDialog, [&](HWND, CPaintManagerUI& pm) {
    shown = pm.FindControl(L"edit_dlgname")->GetText().str();
    Type(pm, L"edit_dlgname", L"早餐巡查");
    Click(pm, L"Btn_Save");
  });
  server.ClearJournal();
  // Reading the list asks for each plan's cameras: a slow platform never holds the page.
  server.Fail("GET", "/m10/api/PlanCam/Get", fakeplatform::Failure::kSlow, -1, std::chrono::milliseconds(300));
  EXPECT_EQ(uiscript::StallsWhile([&] {
              edit.Start();
              Click(OnCard(Ui(), L"tile-MonitorPlan", L"食堂巡查", L"btn_MonitorPlanEdit"));
            }),
            0u);
  server.ClearFailures();
  EXPECT_TRUE(edit.Finished());
  EXPECT_EQ(shown, L"食堂巡查");
  EXPECT_EQ(Sent("GET", "/m10/api/Plan/Get").size(), 1u);
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorPlan"), (Names{L"早餐巡查", L"就餐高峰", L"空计划", L"夜间巡查"}));

  // A key the page does not hold opens an empty plan.
  CButtonUI stray;
  stray.SetName(L"btn_MonitorPlanEdit");
  stray.SetUserData(L"999");
  Script unknown(mainWindow);
  unknown.On(kPlanDialog, [&](HWND, CPaintManagerUI& pm) {
    shown = pm.FindControl(L"edit_dlgname")->GetText().str();
    Click(pm, L"btn_close");
  });
  unknown.Start();
  Ui().SendNotify(&stray, DUI_MSGTYPE_CLICK);
  EXPECT_TRUE(unknown.Finished());
  EXPECT_EQ(shown, L"");

  // Groups: a new one through its dialog, an edit through the group card's button.
  ShowTab(L"op_MonitorGroupPlanManager");
  Script group(mainWindow);
  group
      .On(L"创建计划",
          [](HWND, CPaintManagerUI& pm) {
            Type(pm, L"edit_dlgname", L"二楼教室");
            Click(pm, L"Btn_Save");
          })
      .On(kPlanDialog, [](HWND, CPaintManagerUI& pm) {
        Type(pm, L"edit_dlgname", L"一楼教室");
        Click(pm, L"Btn_Save");
      });
  group.Start();
  Click(Ui(), L"btn_AddMonitorGroup");
  Click(OnCard(Ui(), L"tile-MonitorGroup", L"教室巡视组", L"btn_MonitorGroupPlanEdit"));
  EXPECT_TRUE(group.Finished());
  EXPECT_EQ(CardNames(Ui(), L"tile-MonitorGroup"), (Names{L"一楼教室", L"二楼教室"}));
}

}  // namespace
}  // namespace settingstest
