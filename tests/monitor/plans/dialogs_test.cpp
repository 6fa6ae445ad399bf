// The plan and group dialogs against the demo school: what they refuse, what they send to the
// platform and to their owner, and how their modal run ends.
#include <gtest/gtest.h>

#include "plans/PlanDialogs.h"
#include "plans/PlanRules.h"
#include "tests/monitor/plans/PlanFixture.h"

namespace plantest {
namespace {

using namespace DuiLib;

// Builds a step that runs later, when the script reaches the dialog, so both texts are captured by
// value. The window handle is not used, which lets other steps call the result directly with
// nullptr.
Action Fill(const std::wstring& name, const std::wstring& time) {
  return [name, time](HWND, CPaintManagerUI& pm) {
    Type(pm, L"edit_dlgname", name);
    Type(pm, L"edit_time", time);
    Click(pm, L"Btn_Save");
  };
}

// The counterpart of Fill for the group dialogs: it enters a name and leaves the stay time alone.
Action Rename(const std::wstring& name) {
  return [name](HWND, CPaintManagerUI& pm) {
    Type(pm, L"edit_dlgname", name);
    Click(pm, L"Btn_Save");
  };
}

// Needed after a refusal: the dialog stays open then, and ShowModal returns only once something
// closes it. Closing this way makes it return 2.
Action Close() {
  return [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_close"); };
}

// Keeps the queries as they were sent, so the escapes in a name can be compared too.
std::vector<std::string> Queries(const std::vector<fakeplatform::Request>& sent) {
  std::vector<std::string> out;
  for (const auto& r : sent) out.push_back(r.rawQuery);
  return out;
}

// Brings a dialog to the point where ShowModal can follow. The mode is set before the window is
// created and the plan is given after it, when the controls exist to be filled. Mode 1 adds and
// needs no plan; mode 2 edits the one passed. The function returns void because ASSERT_TRUE
// requires it.
template <class Dialog>
void Open(Dialog& dialog, HWND owner, int mode, const MonitorPlan* plan = nullptr) {
  dialog.SetMode(mode);
  ASSERT_TRUE(dialog.Create(owner, kDialog, 0x90000000, 0));
  if (plan) dialog.SetPlan(*plan);
  dialog.CenterWindow();
}

TEST_F(PlanWindowsTest, PlanDialogRefusesBadInputAndAddsThePlanWithItsNameEncoded) {
  CAddPlanDlgEx dialog(helper);
  dialog.SetPlanType(plans::kPlanType);
  Open(dialog, helper, 1);
  std::wstring counted;
  Script script(helper);
  // Each refusal leaves the dialog open for the next try, so one modal run covers them all. 9 is
  // just below the lowest stay time and 1001 just above the highest. 4294967306 is 2^32 + 10: cut
  // to 32 bits it would become 10 and pass, so it must be refused as too long. Letters are no
  // number, while an empty time counts as too short.
  script.On(kDialog, Fill(L"夜班 & 早班", L"9"))
      .Answer()
      .On(kDialog,
          [&](HWND, CPaintManagerUI& pm) {
            // Read in the second try, when the name from the first is in the box. 夜班 & 早班 has
            // seven characters, with the spaces and the & counted.
            counted = pm.FindControl(L"Label_Name_Count")->GetText().str();
            Fill(L"夜班 & 早班", L"1001")(nullptr, pm);
          })
      .Answer()
      .On(kDialog, Fill(L"夜班 & 早班", L"4294967306"))
      .Answer()
      .On(kDialog, Fill(L"夜班 & 早班", L"abc"))
      .Answer()
      .On(kDialog, Fill(L"夜班 & 早班", L""))
      .Answer()
      .On(kDialog, Fill(L"", L"abc"))  // the stay time is judged before the name
      .Answer()
      .On(kDialog, Fill(L"", L"30"))
      .Answer()
      .On(kDialog, [](HWND, CPaintManagerUI& pm) {
        // The item at index 2 stands for split 3, the value expected in the request and in the
        // plan.
        static_cast<CComboUI*>(pm.FindControl(L"combo_splitScreen"))->SelectItem(2);
        // 1000 is the highest stay time accepted, one below the value refused earlier.
        Fill(L"夜班 & 早班", L"1000")(nullptr, pm);
      });
  script.Start();
  EXPECT_EQ(dialog.ShowModal(), 1u);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (std::vector<std::wstring>{L"停留时长不能低于10秒", L"停留时长不能超过1000秒",
                                                       L"停留时长不能超过1000秒", L"停留时长必须为数字",
                                                       L"停留时长不能低于10秒", L"停留时长必须为数字", L"名字不能为空!"}));
  EXPECT_EQ(counted, L"7/20");

  // One request, after the refusals; the name travels encoded.
  const auto added = Sent("GET", "/m10/api/Plan/Add");
  ASSERT_EQ(added.size(), 1u);
  // A bare & in the name would end the parameter, so it becomes %26 and each space %20. The
  // Chinese characters go out as they are.
  EXPECT_EQ(added[0].rawQuery, "name=夜班%20%26%20早班&type=1&duration=1000&spliteCounts=3&Module=4");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, WM_PLAN_ADDED);
  const MonitorPlan& plan = told[0].second;
  EXPECT_EQ(plan.Name, "夜班 & 早班");
  // The request carries no id, so a positive one shows that the plan took the platform's answer
  // before the owner was told. The dialog's own plan must carry the same id.
  EXPECT_GT(plan.ID, 0);
  EXPECT_EQ(plan.Type, 1);
  EXPECT_EQ(plan.Duration, 1000);
  EXPECT_EQ(plan.SpliteCounts, 3);
  EXPECT_EQ(dialog.GetPlan().ID, plan.ID);
  std::lock_guard<std::mutex> lock(school->mutex);
  ASSERT_NE(school->Plan(plan.ID), nullptr);
  EXPECT_EQ(school->Plan(plan.ID)->name, "夜班 & 早班");
}

TEST_F(PlanWindowsTest, RefusedNamesKeepTheDialogsOpenAndClosingIsNoSuccess) {
  // A new plan and a new group named like a plan the school has; then an edit to such a name.
  CAddPlanDlgEx plan(helper);
  Open(plan, helper, 1);
  Script planScript(helper);
  planScript.On(kDialog, Fill(L"食堂巡查", L"30")).Answer().On(kDialog, Close());
  planScript.Start();
  EXPECT_EQ(plan.ShowModal(), 2u);
  EXPECT_EQ(planScript.Boxes(), std::vector<std::wstring>{plans::kNameTakenOrBad});

  CAddMonitorGroupDlgEx group(helper);
  Open(group, helper, 1);
  Script groupScript(helper);
  // 空计划 is the name of a plan, not of a group: the two kinds share one set of names.
  groupScript.On(kDialog, Rename(L"空计划")).Answer().On(kDialog, Close());
  groupScript.Start();
  EXPECT_EQ(group.ShowModal(), 2u);
  EXPECT_EQ(groupScript.Boxes(), std::vector<std::wstring>{plans::kNameTakenOrBad});

  const MonitorPlan existing = PlanOf(4);
  CAddMonitorGroupDlgEx edit(helper);
  Open(edit, helper, 2, &existing);
  Script editScript(helper);
  editScript.On(kDialog, Rename(L"食堂巡查")).Answer().On(kDialog, Close());
  editScript.Start();
  EXPECT_EQ(edit.ShowModal(), 2u);
  EXPECT_EQ(editScript.Boxes(), std::vector<std::wstring>{plans::kNameTakenOrBad});

  EXPECT_TRUE(told.empty());
  // The refused names did reach the platform, two as additions and one as an edit. Only an empty
  // name or a bad stay time is stopped in the dialog.
  EXPECT_EQ(Sent("GET", "/m10/api/Plan/Add").size(), 2u);
  EXPECT_EQ(Sent("GET", "/m10/api/Plan/Update").size(), 1u);
}

TEST_F(PlanWindowsTest, PlanDialogEditsThePlanItWasGiven) {
  const MonitorPlan existing = PlanOf(2);  // "就餐高峰", 20 s, 3 x 3
  CAddPlanDlgEx dialog(helper);
  Open(dialog, helper, 2, &existing);
  // The controls are read before ShowModal, so the plan's values must be in place as soon as
  // SetPlan returns.
  CPaintManagerUI& pm = dialog.m_PaintManager;
  EXPECT_EQ(pm.FindControl(L"edit_dlgname")->GetText().str(), L"就餐高峰");
  EXPECT_EQ(pm.FindControl(L"edit_time")->GetText().str(), L"20");
  EXPECT_EQ(static_cast<CComboUI*>(pm.FindControl(L"combo_splitScreen"))->GetCurSel(), 2);
  EXPECT_EQ(pm.FindControl(L"lab_title")->GetText().str(), L"编辑计划");
  EXPECT_EQ(pm.FindControl(L"Label_Name_Count")->GetText().str(), L"4/20");

  Script script(helper);
  script.On(kDialog, Fill(L"午餐高峰", L"45"));
  script.Start();
  EXPECT_EQ(dialog.ShowModal(), 1u);
  // The split was not touched, so the selected index 2 goes back out as 3.
  EXPECT_EQ(Queries(Sent("GET", "/m10/api/Plan/Update")),
            std::vector<std::string>{"iplanID=2&name=午餐高峰&duration=45&spliteCounts=3"});
  EXPECT_TRUE(told.empty()) << "an edit is not announced as a new plan";
  EXPECT_EQ(dialog.GetPlan().Name, "午餐高峰");
  EXPECT_EQ(dialog.GetPlan().Duration, 45);
  EXPECT_EQ(dialog.GetPlan().ID, 2);
  std::lock_guard<std::mutex> lock(school->mutex);
  EXPECT_EQ(school->Plan(2)->name, "午餐高峰");
  EXPECT_EQ(school->Plan(2)->duration, 45);
}

// A split the list does not offer shows none and is kept by a save that leaves the list alone.
TEST_F(PlanWindowsTest, ASplitTheListDoesNotOfferIsKeptBySaving) {
  MonitorPlan existing = PlanOf(2);
  // No item stands for 7, so nothing is selected. A save that worked the split out from the index
  // -1 would overwrite it; the request must repeat the 7 from the plan.
  existing.SpliteCounts = 7;
  CAddPlanDlgEx dialog(helper);
  Open(dialog, helper, 2, &existing);
  EXPECT_EQ(static_cast<CComboUI*>(dialog.m_PaintManager.FindControl(L"combo_splitScreen"))->GetCurSel(), -1);
  Script script(helper);
  script.On(kDialog, Fill(L"午餐高峰", L"45"));
  script.Start();
  EXPECT_EQ(dialog.ShowModal(), 1u);
  EXPECT_EQ(Queries(Sent("GET", "/m10/api/Plan/Update")),
            std::vector<std::string>{"iplanID=2&name=午餐高峰&duration=45&spliteCounts=7"});
}

TEST_F(PlanWindowsTest, GroupDialogAddsWithoutAndEditsWithTheStayTimeThePlatformKeeps) {
  CAddMonitorGroupDlgEx add(helper);
  Open(add, helper, 1);
  Script addScript(helper);
  // The empty name is refused first. The next step then reads the counter, which shows a limit of
  // 10 for groups against 20 for plans.
  addScript.On(kDialog, Rename(L"")).Answer().On(kDialog, [](HWND, CPaintManagerUI& pm) {
    EXPECT_EQ(pm.FindControl(L"Label_Name_Count")->GetText().str(), L"0/10");
    Rename(L"晚餐 #2")(nullptr, pm);
  });
  addScript.Start();
  EXPECT_EQ(add.ShowModal(), 1u);
  EXPECT_EQ(addScript.Boxes(), std::vector<std::wstring>{L"名字不能为空!"});
  // An unescaped # would start a fragment and cut off the rest of the query, so it is sent as %23.
  EXPECT_EQ(Queries(Sent("GET", "/m10/api/Plan/Add")),
            std::vector<std::string>{"name=晚餐%20%232&type=3&duration=0&spliteCounts=2&Module=4"});
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, WM_GROUP_ADDED);
  EXPECT_EQ(told[0].second.Type, 3);
  EXPECT_EQ(told[0].second.Duration, 0);

  const MonitorPlan existing = PlanOf(4);
  CAddMonitorGroupDlgEx edit(helper);
  Open(edit, helper, 2, &existing);
  Script editScript(helper);
  editScript.On(kDialog, Rename(L"后厨组"));
  editScript.Start();
  EXPECT_EQ(edit.ShowModal(), 1u);
  // The edit sends a duration of 10, although the addition above sent 0 and the dialog's plan
  // still reports 0 afterwards. The value in the request is therefore not the one GetPlan returns.
  EXPECT_EQ(Queries(Sent("GET", "/m10/api/Plan/Update")),
            std::vector<std::string>{"iplanID=4&name=后厨组&duration=10&spliteCounts=2"});
  EXPECT_EQ(edit.GetPlan().Name, "后厨组");
  EXPECT_EQ(edit.GetPlan().Duration, 0);
  // The one message is from the addition; the edit added none.
  EXPECT_EQ(told.size(), 1u);
}

// Both dialogs save under the loading sign: a slow platform leaves the windows answering, and
// the dialog closes once the platform answered.
TEST_F(PlanWindowsTest, ASlowPlatformNeverHoldsThePlanOrGroupDialogsSave) {
  // Plans and groups are added through the same path, so this one delay covers both dialogs.
  server.Fail("GET", "/m10/api/Plan/Add", fakeplatform::Failure::kSlow, -1, std::chrono::milliseconds(600));
  CAddPlanDlgEx plan(helper);
  plan.SetPlanType(plans::kPlanType);
  Open(plan, helper, 1);
  CAddMonitorGroupDlgEx group(helper);
  Open(group, helper, 1);
  const struct {
    CPlanDialogBase* dialog;
    Action save;
  } cases[] = {{&plan, Fill(L"晚班", L"30")}, {&group, Rename(L"晚班组")}};
  for (const auto& c : cases) {
    Script script(helper);
    script.On(kDialog, c.save);
    unsigned code = 0;
    // The script starts inside the measured call, so typing, saving and the wait for the answer
    // are all watched for stalls. The exit code is carried out by reference.
    EXPECT_EQ(uiscript::StallsWhile([&] {
                script.Start();
                code = c.dialog->ShowModal();
              }),
              0u);
    EXPECT_EQ(code, 1u);
    EXPECT_GT(c.dialog->GetPlan().ID, 0);
  }
  EXPECT_EQ(told.size(), 2u);
}

TEST_F(PlanWindowsTest, EditorsRefuseAPlanWithCamerasOutsideTheUsersAreas) {
  // The areas are narrowed before PlanOf is called, and both plans must then have cameraState 0;
  // otherwise the refusals below would prove nothing.
  Session().AllAreas = 0;
  Session().Areas.Set(1, 1);
  Session().Areas.Set(3, 1);  // plan 1 also holds a camera of area 2, group 4 a room of area 4
  const MonitorPlan plan = PlanOf(1);
  const MonitorPlan group = PlanOf(4);
  ASSERT_EQ(plan.cameraState, 0);
  ASSERT_EQ(group.cameraState, 0);

  // The script has no step for the dialog itself, only an answer to one box. The dialog must
  // therefore refuse and end with 2 on its own. The script starts after Open, so the box is
  // expected during ShowModal.
  auto refusedOnOpen = [this](CPlanDialogBase& dialog, const MonitorPlan& given) {
    Open(dialog, helper, 2, &given);
    Script script(helper);
    script.Answer();
    script.Start();
    EXPECT_EQ(dialog.ShowModal(), 2u);
    EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{plans::kNoEditRight});
  };
  CAddPlanDlgEx planDialog(helper);
  refusedOnOpen(planDialog, plan);
  CAddMonitorGroupDlgEx groupDialog(helper);
  refusedOnOpen(groupDialog, group);
  EXPECT_TRUE(Sent("GET", "/m10/api/Plan/Update").empty());
}

}  // namespace
}  // namespace plantest
