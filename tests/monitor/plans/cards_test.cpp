// The plan cards on a page against the demo school: their pages, filling and clearing cells,
// saving and deleting, and what they post to the page.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "plans/MonitorPlanUI.h"
#include "plans/PlanRules.h"
#include "platform/win32/window.h"
#include "tests/monitor/plans/PlanFixture.h"

namespace plantest {
namespace {

using namespace DuiLib;

CControlUI* Part(CCounterUI* card, const wchar_t* name) {
  CControlUI* c = card->FindSubControl(name);
  EXPECT_NE(c, nullptr) << CommonTools::WStringToString(name);
  return c;
}

CControlUI* CellPart(CPlanChildUI* cell, const wchar_t* name) { return cell->FindSubControl(name); }

std::wstring PageNumber(CCounterUI* card) {
  auto* bar = static_cast<CContainerUI*>(card->FindSubControl(L"horiz_page"));
  return bar->GetItemAt(1)->GetText().str();
}

std::wstring Total(CCounterUI* card) {
  auto* bar = static_cast<CContainerUI*>(card->FindSubControl(L"horiz_page"));
  return bar->GetItemAt(4)->GetText().str();
}

// What the cells of a page show: "name@id".
std::vector<std::wstring> Cells(CCounterUI* card, int page) {
  std::vector<std::wstring> out;
  for (int i = 0; i < plans::kCellsPerPage; ++i) {
    CPlanChildUI* cell = card->CellAt(page, i);
    out.push_back(cell->CellName() + L"@" + cell->GetUserData().str());
  }
  return out;
}

// Presses a control of a card and answers the message boxes it shows; returns their texts.
std::vector<std::wstring> Press(HWND page, CControlUI* control, std::vector<bool> answers = {true}) {
  Script script(page);
  for (bool ok : answers) script.Answer(ok);
  script.Start();
  Click(control);
  EXPECT_TRUE(script.Finished());
  return script.Boxes();
}

std::vector<std::wstring> Placeholders(int n) { return std::vector<std::wstring>(static_cast<size_t>(n), L"待添加@"); }

TEST_F(PlanWindowsTest, CardsShowTheirCamerasInPagesOfNine) {
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    fakeplatform::SchoolPlan ten{20, "全部食堂", 1, 25, 3, 4, {}};
    for (const char* id : {"101", "102", "103", "104", "105", "106", "201", "202", "203", "204"}) {
      ten.cameras.push_back({id, school->Camera(std::atoi(id))->name, 10});
    }
    school->plans.push_back(ten);
  }
  const MonitorPlan records[] = {PlanOf(3), PlanOf(1), PlanOf(20)};
  server.ClearJournal();
  auto* empty = AddCard<CMonitorPlanUI>(records[0]);
  auto* three = AddCard<CMonitorPlanUI>(records[1]);
  auto* ten = AddCard<CMonitorPlanUI>(records[2]);
  EXPECT_EQ(SentLines(), std::vector<std::string>(3, "GET /m10/api/PlanCam/Get")) << "one read per card";

  EXPECT_EQ(empty->PageCount(), 1);
  EXPECT_EQ(Cells(empty, 0), Placeholders(9));
  EXPECT_EQ(static_cast<CButtonUI*>(CellPart(empty->CellAt(0, 0), L"opt_cam"))->GetTextColor(), 0xFF0277ADu);
  EXPECT_EQ(Total(empty), L"共1页");

  std::vector<std::wstring> expected = {L"一食堂后厨@101", L"一食堂备餐间@102", L"二食堂后厨@201"};
  std::vector<std::wstring> rest = Placeholders(6);
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(Cells(three, 0), expected);
  EXPECT_EQ(static_cast<CButtonUI*>(CellPart(three->CellAt(0, 0), L"opt_cam"))->GetTextColor(), 0xFFFFFFFFu);
  EXPECT_EQ(Part(three, L"btn_MonitorPlanEdit")->GetUserData().str(), L"1");

  // Ten cameras: a second page with the tenth, and that page is the one shown with its number.
  EXPECT_EQ(ten->PageCount(), 2);
  EXPECT_EQ(Cells(ten, 1).front(), L"二食堂留样柜@204");
  EXPECT_EQ(Cells(ten, 1)[1], L"待添加@");
  EXPECT_EQ(ten->ShownPage(), 2);
  EXPECT_EQ(PageNumber(ten), L"2");

  // The page bar stops at both ends.
  struct Step {
    const wchar_t* button;
    int shown;
  };
  for (const Step& step : {Step{L"btn_PrePage", 1}, Step{L"btn_PrePage", 1}, Step{L"btn_NextPage", 2},
                           Step{L"btn_NextPage", 2}, Step{L"btn_PrePage", 1}}) {
    Click(Part(ten, step.button));
    EXPECT_EQ(ten->ShownPage(), step.shown) << CommonTools::WStringToString(step.button);
    EXPECT_EQ(PageNumber(ten), std::to_wstring(step.shown));
  }
  // A page added while the first is shown is the page shown next, with its own number.
  Click(Part(ten, L"btn_AddPage"));
  EXPECT_EQ(ten->PageCount(), 3);
  EXPECT_EQ(ten->ShownPage(), 3);
  EXPECT_EQ(PageNumber(ten), L"3");
  EXPECT_EQ(Total(ten), L"共3页");
  EXPECT_EQ(Cells(ten, 2), Placeholders(9));

  // Below 1920 pixels of screen a card is a little wider and lower.
  EXPECT_EQ(empty->GetFixedWidth(), 396);
  win32::SetScreen(1919, 1080, RECT{0, 0, 1919, 1040});
  CMonitorPlanUI narrow;
  narrow.BuildLayout();
  EXPECT_EQ(narrow.GetFixedWidth(), 400);
  EXPECT_EQ(narrow.GetFixedHeight(), 360);
}

TEST_F(PlanWindowsTest, PlanCardFillsClearsAndSavesItsCameras) {
  auto* card = AddCard<CMonitorPlanUI>(PlanOf(3));  // "空计划", 15 s, 2 x 2
  Script fill(Page().GetHWND());
  fill.On(kChooser, [](HWND, CPaintManagerUI& pm) {
    EXPECT_TRUE(pm.FindControl(L"lab_camcounts")->IsVisible());
    for (const wchar_t* id : {L"203", L"102", L"105"}) Click(OfferedWithId(pm, id));
    Click(pm, L"Btn_Save");
  });
  fill.Start();
  Click(Part(card, L"btn_MuitiAdd"));
  ASSERT_TRUE(fill.Finished());
  std::vector<std::wstring> cells = Cells(card, 0);
  cells.resize(4);
  EXPECT_EQ(cells, (std::vector<std::wstring>{L"一食堂备餐间@102", L"一食堂仓库@105", L"二食堂就餐区@203", L"待添加@"}));

  Click(CellPart(card->CellAt(0, 1), L"btn_delete"));
  EXPECT_EQ(Cells(card, 0)[1], L"待添加@");

  EXPECT_EQ(Press(Page().GetHWND(), Part(card, L"btn_OK")), std::vector<std::wstring>{L"保存成功!"});
  const auto sent = Sent("GET", "/m10/api/PlanCam/Update");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawQuery,
            "id=3&sPlanName=空计划&duration=15&camInfo=102,一食堂备餐间|203,二食堂就餐区|&splitScreen=2");
  display::test::PumpUntilIdle();
  ASSERT_EQ(Page().saved.size(), 1u);
  EXPECT_EQ(Page().saved[0].type, 1);
  EXPECT_EQ(Page().saved[0].plan.ID, 3);
  EXPECT_EQ(Page().saved[0].plan.Name, "空计划");
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    ASSERT_EQ(school->Plan(3)->cameras.size(), 2u);
    EXPECT_EQ(school->Plan(3)->cameras[1].camName, "二食堂就餐区");
  }

  // A refusal and a lost platform: the card keeps its edits and posts nothing.
  struct Failure {
    fakeplatform::Failure kind;
    const wchar_t* message;
  };
  for (const Failure& f : {Failure{fakeplatform::Failure::kMinusOne, L"已存在同名计划，请重新命名！"},
                           Failure{fakeplatform::Failure::kClose, L"请检查网络连接或计划名称格式是否有误！"}}) {
    server.Fail("GET", "/m10/api/PlanCam/Update", f.kind, 1);
    EXPECT_EQ(Press(Page().GetHWND(), Part(card, L"btn_OK")), std::vector<std::wstring>{f.message});
  }
  display::test::PumpUntilIdle();
  EXPECT_EQ(Page().saved.size(), 1u);
  EXPECT_EQ(Cells(card, 0)[0], L"一食堂备餐间@102");
}

TEST_F(PlanWindowsTest, CellsChooseOneCameraAndShowTheirDeleteButtonUnderThePointer) {
  auto* card = AddCard<CMonitorPlanUI>(PlanOf(1));
  CPlanChildUI* filled = card->CellAt(0, 0);
  CPlanChildUI* empty = card->CellAt(0, 3);
  HWND page = Page().GetHWND();
  auto centre = [](CControlUI* c) {
    const RECT r = c->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  CControlUI* remove = CellPart(filled, L"btn_delete");
  display::test::MoveMouse(page, centre(filled));
  EXPECT_TRUE(remove->IsVisible());
  display::test::MoveMouse(page, centre(remove));
  EXPECT_TRUE(remove->IsVisible()) << "the button is part of the cell";
  display::test::MoveMouse(page, centre(empty));
  EXPECT_FALSE(remove->IsVisible());
  EXPECT_FALSE(CellPart(empty, L"btn_delete")->IsVisible()) << "a placeholder has nothing to delete";

  // One camera for one cell; the plan's own cameras are not offered.
  Script choose(page);
  choose
      .On(kChooser,
          [](HWND, CPaintManagerUI& pm) {
            EXPECT_FALSE(pm.FindControl(L"lab_camcounts")->IsVisible());
            EXPECT_EQ(OfferedWithId(pm, L"101"), nullptr);
            Click(OfferedWithId(pm, L"106"));
            Click(OfferedWithId(pm, L"204"));
          })
      .Answer()
      .On(kChooser, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Save"); });
  choose.Start();
  Click(CellPart(empty, L"opt_cam"));
  EXPECT_EQ(choose.Boxes(), std::vector<std::wstring>{L"只能选择一个摄像头!"});
  EXPECT_EQ(Cells(card, 0)[3], L"一食堂洗消间@106");
  EXPECT_EQ(static_cast<CButtonUI*>(CellPart(empty, L"opt_cam"))->GetTextColor(), 0xFFFFFFFFu);

  // Confirmed without a pick, the cell keeps its camera.
  Script none(page);
  none.On(kChooser, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Save"); });
  none.Start();
  Click(CellPart(filled, L"opt_cam"));
  EXPECT_TRUE(none.Finished());
  EXPECT_EQ(Cells(card, 0)[0], L"一食堂后厨@101");
}

TEST_F(PlanWindowsTest, GroupCardChoosesClassroomsAndSavesWithoutAStayTime) {
  auto* card = AddCard<CMonitorGroupPlanUI>(PlanOf(4));  // rooms 201, 301
  Script fill(Page().GetHWND());
  fill.On(kChooser, [](HWND, CPaintManagerUI& pm) {
    EXPECT_EQ(pm.FindControl(L"lab_title")->GetText().str(), L"编辑教室");
    // The rooms the group holds are not offered again.
    EXPECT_EQ(OfferedTexts(pm), (std::vector<std::wstring>{L"三年二班", L"阅览室"}));
    static_cast<COptionUI*>(OfferedWithId(pm, L"302"))->Selected(true);
    static_cast<COptionUI*>(OfferedWithId(pm, L"303"))->Selected(true);
    Click(pm, L"Btn_Save");
  });
  fill.Start();
  Click(Part(card, L"btn_MuitiAdd"));
  std::vector<std::wstring> cells = Cells(card, 0);
  cells.resize(4);
  EXPECT_EQ(cells, (std::vector<std::wstring>{L"三年二班@302", L"阅览室@303", L"待添加@", L"待添加@"}));

  // One classroom for one cell: the boxes exclude each other.
  Script choose(Page().GetHWND());
  choose.On(kChooser, [](HWND, CPaintManagerUI& pm) {
    EXPECT_FALSE(pm.FindControl(L"lab_camcounts")->IsVisible());
    static_cast<COptionUI*>(OfferedWithId(pm, L"303"))->Selected(true);
    static_cast<COptionUI*>(OfferedWithId(pm, L"302"))->Selected(true);
    EXPECT_FALSE(static_cast<COptionUI*>(OfferedWithId(pm, L"303"))->IsSelected());
    Click(pm, L"Btn_Save");
  });
  choose.Start();
  Click(CellPart(card->CellAt(0, 3), L"opt_cam"));
  EXPECT_EQ(Cells(card, 0)[3], L"三年二班@302");

  EXPECT_EQ(Press(Page().GetHWND(), Part(card, L"btn_OK")), std::vector<std::wstring>{L"保存成功!"});
  const auto sent = Sent("GET", "/m10/api/PlanCam/Update");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawQuery,
            "id=4&sPlanName=教室巡视组&duration=0&camInfo=302,三年二班|303,阅览室|302,三年二班|&splitScreen=2");
  display::test::PumpUntilIdle();
  ASSERT_EQ(Page().saved.size(), 1u);
  EXPECT_EQ(Page().saved[0].type, 3);
  EXPECT_EQ(Page().saved[0].plan.Type, 3);
}

TEST_F(PlanWindowsTest, DeletingTellsThePageOnlyWhenThePlatformDeleted) {
  auto* card = AddCard<CMonitorPlanUI>(PlanOf(2));
  struct Attempt {
    bool confirm;
    bool refused;
    std::vector<std::wstring> boxes;
  };
  const Attempt attempts[] = {
      {false, false, {L"确定要删除此计划吗？"}},
      {true, true, {L"确定要删除此计划吗？", L"删除计划失败，请检查网络连接后重试！"}},
      {true, false, {L"确定要删除此计划吗？"}},
  };
  for (const Attempt& a : attempts) {
    if (a.refused) server.Fail("GET", "/m10/api/Plan/Del", fakeplatform::Failure::kMinusOne, 1);
    std::vector<bool> answers = {a.confirm};
    if (a.refused) answers.push_back(true);
    EXPECT_EQ(Press(Page().GetHWND(), Part(card, L"btn_delete"), answers), a.boxes);
    display::test::PumpUntilIdle();
    EXPECT_EQ(Page().deleted.size(), (a.confirm && !a.refused) ? 1u : 0u);
  }
  EXPECT_EQ(Page().deleted.front(), (std::pair<int, int>{2, 1}));
  EXPECT_EQ(Sent("GET", "/m10/api/Plan/Del").size(), 2u);
  std::vector<std::string> failures;
  for (const std::string& line : logs->queued()) {
    if (line.rfind("[Plan_Del", 0) == 0) failures.push_back(line);
  }
  EXPECT_EQ(failures, std::vector<std::string>{"[Plan_Del 失败，错误码:]-1"});

  // A group card reports its deletion to the same page.
  auto* group = AddCard<CMonitorGroupPlanUI>(PlanOf(4));
  Press(Page().GetHWND(), Part(group, L"btn_delete"));
  display::test::PumpUntilIdle();
  EXPECT_EQ(Page().deleted.back(), (std::pair<int, int>{4, 3}));
  std::lock_guard<std::mutex> lock(school->mutex);
  EXPECT_EQ(school->Plan(2), nullptr);
  EXPECT_EQ(school->Plan(4), nullptr);
}

// A card's camera chooser, save and deletion ask the platform under the loading sign: a slow
// platform leaves the page answering, and each message still follows its answer.
TEST_F(PlanWindowsTest, ASlowPlatformNeverHoldsACardsChooserSaveOrDeletion) {
  auto* card = AddCard<CMonitorPlanUI>(PlanOf(2));
  for (const char* path : {"/m10/api/Camera/GetallCam", "/m10/api/PlanCam/Update", "/m10/api/Plan/Del"}) {
    server.Fail("GET", path, fakeplatform::Failure::kSlow, -1, std::chrono::milliseconds(600));
  }
  std::vector<std::wstring> offered;
  Script choose(Page().GetHWND());
  choose.On(kChooser, [&](HWND, CPaintManagerUI& pm) {
    offered = OfferedTexts(pm);
    Click(pm, L"btn_close");
  });
  EXPECT_EQ(uiscript::StallsWhile([&] {
              choose.Start();
              Click(Part(card, L"btn_MuitiAdd"));
            }),
            0u);
  EXPECT_TRUE(choose.Finished());
  EXPECT_FALSE(offered.empty());

  std::vector<std::wstring> saved, deleted;
  EXPECT_EQ(uiscript::StallsWhile([&] { saved = Press(Page().GetHWND(), Part(card, L"btn_OK")); }), 0u);
  EXPECT_EQ(saved, std::vector<std::wstring>{L"保存成功!"});
  EXPECT_EQ(uiscript::StallsWhile([&] { deleted = Press(Page().GetHWND(), Part(card, L"btn_delete")); }), 0u);
  EXPECT_EQ(deleted, std::vector<std::wstring>{L"确定要删除此计划吗？"});
  display::test::PumpUntilIdle();
  EXPECT_EQ(Page().saved.size(), 1u);
  EXPECT_EQ(Page().deleted, (std::vector<std::pair<int, int>>{{2, 1}}));
}

// A card reads its plan's cameras on a worker once it is placed: a slow platform never holds
// the page, and the pages show the same cameras once they come. Until then the card has no
// page to fill or save, and a card taken off the page meanwhile drops its answer.
TEST_F(PlanWindowsTest, CardsReadTheirCamerasOffThePagesThread) {
  auto place = [this](CCounterUI* card, const MonitorPlan& plan) {
    card->BuildLayout();
    card->SetKind(plan.Type);
    card->SetName(L"card");
    card->SetPlan(plan);
    Page().Tile()->Add(card);
    return card;
  };
  Page();
  // The plans as the page has them (their reads ask for the plans' cameras too).
  const MonitorPlan plans[] = {PlanOf(1), PlanOf(2), PlanOf(4)};
  server.Fail("GET", "/m10/api/PlanCam/Get", fakeplatform::Failure::kSlow, -1, std::chrono::milliseconds(600));
  CCounterUI* three = nullptr;
  EXPECT_EQ(uiscript::StallsWhile([&] { three = place(new CMonitorPlanUI, plans[0]); }), 0u);
  ASSERT_TRUE(display::test::PumpUntil([three] { return three->PageCount() > 0; }));
  std::vector<std::wstring> expected = {L"一食堂后厨@101", L"一食堂备餐间@102", L"二食堂后厨@201"};
  std::vector<std::wstring> rest = Placeholders(6);
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(Cells(three, 0), expected);
  EXPECT_EQ(three->PageCount(), 1);
  EXPECT_EQ(Total(three), L"共1页");

  server.Fail("GET", "/m10/api/PlanCam/Get", fakeplatform::Failure::kHeld);
  CCounterUI* waiting = place(new CMonitorPlanUI, plans[1]);
  ASSERT_TRUE(server.AwaitHeld(1));
  display::test::PumpUntilIdle();
  EXPECT_EQ(waiting->PageCount(), 0);
  EXPECT_EQ(Total(waiting), L"读取中");
  for (const wchar_t* button : {L"btn_OK", L"btn_AddPage", L"btn_NextPage"}) Click(Part(waiting, button));
  EXPECT_EQ(waiting->PageCount(), 0);
  EXPECT_TRUE(Sent("GET", "/m10/api/PlanCam/Update").empty());
  // Taken off the page before its answer; the next card's answer comes after it.
  Page().Tile()->Remove(waiting);
  server.ClearFailures();
  server.ReleaseHeld();
  CCounterUI* next = place(new CMonitorGroupPlanUI, plans[2]);
  ASSERT_TRUE(display::test::PumpUntil([next] { return next->PageCount() > 0; }));
  EXPECT_EQ(Cells(next, 0)[1], L"三年一班@301");
  EXPECT_EQ(Page().Tile()->GetCount(), 2);
}

TEST_F(PlanWindowsTest, CardsOfPlansWithCamerasOutsideTheUsersAreasNeitherSaveNorDelete) {
  Session().AllAreas = 0;
  Session().Areas.Set(1, 1);
  Session().Areas.Set(3, 1);  // plan 1 also holds a camera of area 2, group 4 a room of area 4
  for (CCounterUI* card : {static_cast<CCounterUI*>(AddCard<CMonitorPlanUI>(PlanOf(1))),
                           static_cast<CCounterUI*>(AddCard<CMonitorGroupPlanUI>(PlanOf(4)))}) {
    ASSERT_EQ(card->GetPlan().cameraState, 0);
    for (const wchar_t* button : {L"btn_OK", L"btn_delete"}) {
      EXPECT_EQ(Press(Page().GetHWND(), Part(card, button)), std::vector<std::wstring>{plans::kNoEditRight});
    }
  }
  EXPECT_TRUE(Sent("GET", "/m10/api/PlanCam/Update").empty());
  EXPECT_TRUE(Sent("GET", "/m10/api/Plan/Del").empty());
}

}  // namespace
}  // namespace plantest
