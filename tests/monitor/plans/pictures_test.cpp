// Pictures of the plan windows as a user sees them: the camera chooser with cameras chosen, the
// classroom chooser, the plan dialog and a page of plan cards. Written to "shots/" beside the
// test; each must show the program's look, not an empty window.
#include <gtest/gtest.h>

#include "plans/PlanCameraEditorWnd.h"
#include "plans/PlanDialogs.h"
#include "tests/monitor/plans/PlanFixture.h"

namespace plantest {
namespace {

using namespace DuiLib;
using uiscript::Picture;

TEST_F(PlanWindowsTest, PicturesOfThePlanWindows) {
  CPlanCameraEditorWnd cameras;
  cameras.SetPlanCameras({"101|一食堂后厨"});
  Script pickCameras(helper);
  pickCameras.On(kChooser, [](HWND window, CPaintManagerUI& pm) {
    for (const wchar_t* id : {L"102", L"104", L"106", L"201", L"203"}) Click(OfferedWithId(pm, id));
    Picture(window, "plan_camera_editor.png");
    Click(pm, L"Btn_Save");
  });
  pickCameras.Start();
  EXPECT_EQ(cameras.Run(helper), 1);

  AddClassrooms(6);
  CPlanCameraEditorWnd classrooms;
  classrooms.SetCameraMode(false);
  Script pickClassrooms(helper);
  pickClassrooms.On(kChooser, [](HWND window, CPaintManagerUI& pm) {
    for (const wchar_t* id : {L"302", L"402", L"403"}) static_cast<COptionUI*>(OfferedWithId(pm, id))->Selected(true);
    Picture(window, "classroom_picker.png");
    Click(pm, L"Btn_Save");
  });
  pickClassrooms.Start();
  EXPECT_EQ(classrooms.Run(helper), 1);

  const MonitorPlan plan = PlanOf(2);
  CAddPlanDlgEx dialog(helper);
  dialog.SetMode(2);
  ASSERT_TRUE(dialog.Create(helper, kDialog, 0x90000000, 0));
  dialog.SetPlan(plan);
  dialog.CenterWindow();
  Script edit(helper);
  edit.On(kDialog, [](HWND window, CPaintManagerUI& pm) {
    Picture(window, "plan_dialog.png");
    Click(pm, L"btn_close");
  });
  edit.Start();
  EXPECT_EQ(dialog.ShowModal(), 2u);

  {
    std::lock_guard<std::mutex> lock(school->mutex);
    fakeplatform::SchoolPlan many{20, "全天巡查", 1, 30, 3, 4, {}};
    for (const fakeplatform::SchoolCamera& c : school->cameras) {
      if (c.areaId <= 2) many.cameras.push_back({std::to_string(c.id), c.name, 10});
    }
    school->plans.push_back(many);
  }
  AddCard<CMonitorPlanUI>(PlanOf(1));
  AddCard<CMonitorGroupPlanUI>(PlanOf(4));
  AddCard<CMonitorPlanUI>(PlanOf(20));
  Picture(Page().GetHWND(), "plan_cards.png");
}

}  // namespace
}  // namespace plantest
