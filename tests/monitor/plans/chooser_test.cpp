// The chooser of cameras and classrooms against the demo school: what it offers, how the search
// and the area narrow it, and the limits of a choice.
#include <gtest/gtest.h>

#include "plans/PlanCameraEditorWnd.h"
#include "tests/monitor/plans/PlanFixture.h"

namespace plantest {
namespace {

using namespace DuiLib;

// Lists the area names from top to bottom. A position in the result is also the index SelectItem
// takes, so in the list of the first test 0 is 全部 and 5 is 操场.
std::vector<std::wstring> ComboTexts(CPaintManagerUI& pm) {
  std::vector<std::wstring> out;
  auto* combo = static_cast<CComboUI*>(pm.FindControl(L"Comb_Area"));
  for (int i = 0; i < combo->GetCount(); ++i) out.push_back(combo->GetItemAt(i)->GetText().str());
  return out;
}

// Walks the rows of chosen cameras and returns the remove button of the one with this id. It
// counts on the button being the second child of its row and on its user data holding the camera's
// id; a change to the row layout breaks it. An id that was not chosen gives nullptr.
CControlUI* ChosenRemoveButton(CPaintManagerUI& pm, const std::wstring& id) {
  auto* tile = static_cast<CContainerUI*>(pm.FindControl(L"TileLayout_Selected"));
  for (int i = 0; i < tile->GetCount(); ++i) {
    auto* row = static_cast<CContainerUI*>(tile->GetItemAt(i));
    CControlUI* remove = row->GetItemAt(1);
    if (remove->GetUserData().str() == id) return remove;
  }
  return nullptr;
}

TEST_F(PlanWindowsTest, CamerasByAreaAndSearchUpToNine) {
  // The area list depends on this value: the single choice test below leaves it unset and sees
  // only the two canteens.
  Session().StartModule = 1;  // every area of the school
  CPlanCameraEditorWnd chooser;
  // Entries have the form "id|name". The second has no separator, so it must hide no camera and do
  // no harm; only 101 drops out of the offer.
  chooser.SetPlanCameras({"101|一食堂后厨", "no id here"});
  Script script(helper);
  // The steps are queued before the modal run and taken in order: pick in the chooser, answer the
  // box of the tenth pick, then go on in the same chooser with the nine picks still there.
  script
      .On(kChooser,
          [](HWND, CPaintManagerUI& pm) {
            EXPECT_EQ(ComboTexts(pm), (std::vector<std::wstring>{L"全部", L"一号食堂", L"二号食堂", L"教学楼A",
                                                                 L"教学楼B", L"操场", L"校门", L"行政楼"}));
            EXPECT_EQ(Offered(pm).size(), 23u) << "the plan's own camera is not offered again";
            EXPECT_EQ(OfferedWithId(pm, L"101"), nullptr);
            EXPECT_EQ(pm.FindControl(L"CamNum")->GetText().str(), L"23");
            CControlUI* first = Offered(pm).front();
            EXPECT_EQ(first->GetToolTip().str(), L"名字:一食堂备餐间\r\nIP:127.20.1.12\r\n区域:一号食堂");

            // The search matches a name or an address, within the area chosen.
            Type(pm, L"Rich_CamFind", L"127.20.2.");  // 二食堂后厨 is on loopback (the demo steers it)
            EXPECT_EQ(OfferedTexts(pm), (std::vector<std::wstring>{L"二食堂面点间", L"二食堂就餐区", L"二食堂留样柜"}));
            // 一食堂后厨 would match too, but it is camera 101, which the plan already holds.
            Type(pm, L"Rich_CamFind", L"后厨");
            EXPECT_EQ(OfferedTexts(pm), std::vector<std::wstring>{L"二食堂后厨"});
            // The text is set directly here and the find button does the search, so the button has
            // a check of its own.
            pm.FindControl(L"Rich_CamFind")->SetText(L"校门");
            Click(pm, L"btn_find");
            EXPECT_EQ(OfferedTexts(pm), (std::vector<std::wstring>{L"校门入口", L"校门出口"}));
            // Neither playground camera matches 校门, so a search still in force would leave this
            // list empty.
            static_cast<CComboUI*>(pm.FindControl(L"Comb_Area"))->SelectItem(5);
            EXPECT_EQ(OfferedTexts(pm), (std::vector<std::wstring>{L"操场东", L"操场西"})) << "an area clears the search";
            EXPECT_EQ(pm.FindControl(L"CamNum")->GetText().str(), L"2");
            // Back to all areas: the playground has two cameras, and the loop below needs at least
            // ten.
            static_cast<CComboUI*>(pm.FindControl(L"Comb_Area"))->SelectItem(0);

            // Nine at most; the tenth is refused.
            std::vector<CControlUI*> offered = Offered(pm);
            // The first nine clicks take 102 to 106 and 201 to 204. The tenth changes neither the
            // count nor the rows and brings the box answered in the next step.
            for (int i = 0; i < 10; ++i) Click(offered[static_cast<size_t>(i)]);
            EXPECT_EQ(pm.FindControl(L"SelectCamNum")->GetText().str(), L"9");
            EXPECT_EQ(static_cast<CContainerUI*>(pm.FindControl(L"TileLayout_Selected"))->GetCount(), 9);
          })
      .Answer()
      .On(kChooser, [](HWND, CPaintManagerUI& pm) {
        // A removed camera frees its place; a camera picked twice counts once.
        Click(ChosenRemoveButton(pm, L"104"));
        EXPECT_EQ(pm.FindControl(L"SelectCamNum")->GetText().str(), L"8");
        Click(OfferedWithId(pm, L"102"));
        EXPECT_EQ(pm.FindControl(L"SelectCamNum")->GetText().str(), L"8");
        // This takes the place 104 gave up: 9 - 1 + 1 = 9. The limit is reached but not passed, so
        // no second box appears.
        Click(OfferedWithId(pm, L"701"));
        EXPECT_EQ(pm.FindControl(L"SelectCamNum")->GetText().str(), L"9");
        Click(pm, L"Btn_Save");
      });
  script.Start();
  EXPECT_EQ(chooser.Run(helper), 1);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"一次最多可选择9个摄像头!"});
  std::vector<std::wstring> ids;
  // The cameras come in the order of their ids, not of the clicks: 701 is last and the removed 104
  // is missing.
  for (const auto& [id, name] : chooser.ChosenCameras()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"102", L"103", L"105", L"106", L"201", L"202", L"203", L"204", L"701"}));
  EXPECT_EQ(chooser.ChosenCameras()[L"701"], L"行政楼大厅");
}

TEST_F(PlanWindowsTest, SingleChoiceTakesOneCameraAndClosingTakesNone) {
  CPlanCameraEditorWnd single;
  single.SetMultiple(false);
  Script script(helper);
  script
      .On(kChooser,
          [](HWND, CPaintManagerUI& pm) {
            EXPECT_EQ(ComboTexts(pm), (std::vector<std::wstring>{L"全部", L"一号食堂", L"二号食堂"}));
            EXPECT_FALSE(pm.FindControl(L"lab_camcounts")->IsVisible());
            Click(OfferedWithId(pm, L"203"));
            // The second click is refused and does not replace the first, so 203 is the camera
            // that is saved.
            Click(OfferedWithId(pm, L"204"));
          })
      .Answer()
      .On(kChooser, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Save"); });
  script.Start();
  EXPECT_EQ(single.Run(helper), 1);
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"只能选择一个摄像头!"});
  EXPECT_EQ(single.ChosenCameras(), (std::map<std::wstring, std::wstring>{{L"203", L"二食堂就餐区"}}));

  CPlanCameraEditorWnd closed;
  Script closing(helper);
  closing.On(kChooser, [](HWND, CPaintManagerUI& pm) {
    // A pick is made first to show that it does not count as a confirmation: closing still returns
    // 2, where saving returns 1.
    Click(OfferedWithId(pm, L"203"));
    Click(pm, L"btn_close");
  });
  closing.Start();
  EXPECT_EQ(closed.Run(helper), 2);
}

TEST_F(PlanWindowsTest, ClassroomsUpToNineTicks) {
  AddClassrooms(9);  // 13 classrooms in all
  CPlanCameraEditorWnd chooser;
  chooser.SetCameraMode(false);
  // 13 rooms less these two leave the 11 expected below. Compared as text, "0302" would miss room
  // 302 and 12 would be offered.
  chooser.SetExistingClassrooms({"301|三年一班", "0302|三年二班"});  // ids compare as numbers
  Script script(helper);
  script
      .On(kChooser,
          [](HWND, CPaintManagerUI& pm) {
            EXPECT_EQ(pm.FindControl(L"lab_title")->GetText().str(), L"编辑教室");
            EXPECT_EQ(pm.FindControl(L"lab_camcounts")->GetText().str(), L"最多添加9间教室");
            EXPECT_FALSE(pm.FindControl(L"hz_camTools")->IsVisible());
            std::vector<CControlUI*> rooms = Offered(pm);
            // The ticks here and in the next step reach up to index 10, so a shorter list has to
            // end this step before it is indexed.
            ASSERT_EQ(rooms.size(), 11u);
            EXPECT_EQ(rooms[0]->GetText().str(), L"阅览室");
            EXPECT_EQ(rooms[0]->GetUserData().str(), L"303");
            for (size_t i = 0; i < 10; ++i) static_cast<COptionUI*>(rooms[i])->Selected(true);
          })
      .Answer()
      .On(kChooser, [](HWND, CPaintManagerUI& pm) {
        std::vector<CControlUI*> rooms = Offered(pm);
        EXPECT_FALSE(static_cast<COptionUI*>(rooms[9])->IsSelected()) << "the tenth is unticked again";
        // Unticking the first room makes way for the eleventh. The rooms at 1 to 8 and at 10
        // remain, nine in all, which is why the picks begin with 401 and end with 201.
        static_cast<COptionUI*>(rooms[0])->Selected(false);
        static_cast<COptionUI*>(rooms[10])->Selected(true);
        Click(pm, L"Btn_Save");
      });
  script.Start();
  EXPECT_EQ(chooser.Run(helper), 1);
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"最多选择9个摄像头!"});
  const auto picks = chooser.ChosenClassrooms();
  ASSERT_EQ(picks.size(), 9u);
  EXPECT_EQ(picks.front(), (std::pair<std::wstring, std::wstring>{L"401", L"四年1班"}));
  EXPECT_EQ(picks.back(), (std::pair<std::wstring, std::wstring>{L"201", L"计算机教室"}));
  EXPECT_TRUE(Sent("GET", "/m10/api/Camera/GetallCam").empty()) << "classrooms come from the classroom service";
  EXPECT_EQ(Sent("GET", "/e00/WebService/Mgr_Classroom_PC.asmx/WS_ZEPH_Room_Get_WithCameras").size(), 1u);
}

}  // namespace
}  // namespace plantest
