// The camera tab against the demo school: rows, floor filter and search; deleting a camera
// with its bookkeeping; editing it through the camera dialog; refusals that change nothing.
#include <gtest/gtest.h>

#include <functional>

#include "CommonTools/Text.h"
#include "tests/settings/SettingsFixture.h"
#include "webapi/HostRecords.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Names = std::vector<std::wstring>;

// The first area's cameras in list order, numbered from 101, so "一食堂售卖口" is camera 103 and "一食堂仓库"
// 105.
const Names kFirstCanteen = {L"一食堂后厨", L"一食堂备餐间", L"一食堂售卖口", L"一食堂就餐区", L"一食堂仓库", L"一食堂洗消间"};

std::wstring Cell(CControlUI* row, CPaintManagerUI& ui, const wchar_t* name, int nth = 0) {
  std::vector<CControlUI*> found;
  auto* container = static_cast<CContainerUI*>(row);
  for (int i = 0; i < container->GetCount(); ++i) {
    if (CControlUI* c = ui.FindSubControlByName(container->GetItemAt(i), name)) found.push_back(c);
  }
  return nth < static_cast<int>(found.size()) ? found[nth]->GetText().str() : L"<none>";
}

// Item 0 lists all floors, and item n the nth floor.
void ChooseFloor(CPaintManagerUI& ui, int index) { static_cast<CComboUI*>(ui.FindControl(L"Comb_Floor"))->SelectItem(index); }

// A Hikvision recorder and a platform recording server that both carry camera 101.
void SeedHosts() {
  // The two hosts keep their cameras in different lists: the recorder (brand 2) in ChannelList,
  // the platform's server (brand 1) in CameraList. A deletion has to treat each in its own way.
  OtherVideoServer hik;
  hik.ID = "DS-7608NI-K2-001";
  hik.iBrand = 2;
  for (const char* id : {"101", "DS-7608NI-K2-001_34", "103"}) {
    CameraInfo channel;
    channel.CameraID = id;
    channel.AreaID = 1;
    channel.AreaName = "一号食堂";
    channel.CameraIP = std::string(id) == "103" ? "127.20.1.13" : "127.20.1.9";
    channel.CameraName = id;
    hik.ChannelList.push_back(channel);
  }
  OtherVideoServer own;
  own.ID = "2";
  own.iBrand = 1;
  for (const char* id : {"101", "102"}) {
    AreaCamera camera;
    camera.ID = id;
    camera.IP = std::string("127.20.1.1") + id[2];
    own.CameraList.push_back(camera);
  }
  GetRecorderHostMap()[hik.ID] = hik;
  GetRecorderHostMap()[own.ID] = own;
}

// Keeps the order of the channels, since the tests check that a released channel moves to the end.
std::vector<std::string> ChannelIds(const std::string& host) {
  std::vector<std::string> ids;
  for (const CameraInfo& c : GetRecorderHostMap()[host].ChannelList) ids.push_back(c.CameraID);
  return ids;
}

TEST_F(SettingsPageTest, RowsFloorFilterAndSearch) {
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    // The two extra cameras separate the search paths: "cam1" has ".12" in its address alone and
    // "Cam.12" in its name alone. They also differ in case and floor, and both have an empty
    // remark.
    school->cameras.push_back({7001, 1, "cam1", "10.0.0.12", 554, "admin", "p", 2, 4, 2, "", {}});
    school->cameras.push_back({7002, 1, "Cam.12", "10.0.0.5", 554, "admin", "p", 2, 4, 1, "", {}});
  }
  CControlUI* row = nullptr;
  Page();
  // The label found by InRow lies two levels below the row that Cell expects.
  ASSERT_NE(row = InRow(L"一食堂后厨", L"list-id")->GetParent()->GetParent(), nullptr);
  EXPECT_EQ(Cell(row, Ui(), L"list-id"), L"101");
  EXPECT_EQ(Cell(row, Ui(), L"list-NO"), L"1");
  EXPECT_EQ(Cell(row, Ui(), L"list_ip"), L"127.20.1.11");
  EXPECT_EQ(Cell(row, Ui(), L"list-port"), L"554");
  EXPECT_EQ(Cell(row, Ui(), L"list-account"), L"admin");
  EXPECT_EQ(Cell(row, Ui(), L"list-pwd"), L"******");
  EXPECT_EQ(Cell(row, Ui(), L"list-brand", 0), L"第1层");
  EXPECT_EQ(Cell(row, Ui(), L"list-brand", 1), L"朔光");
  EXPECT_EQ(Cell(row, Ui(), L"list-remark"), L"后厨北墙");
  CControlUI* huawei = InRow(L"一食堂洗消间", L"list-id")->GetParent()->GetParent();
  // A brand without a name to show leaves the cell blank, while an empty remark is shown as "--".
  EXPECT_EQ(Cell(huawei, Ui(), L"list-brand", 1), L"");
  EXPECT_EQ(Cell(InRow(L"cam1", L"list-id")->GetParent()->GetParent(), Ui(), L"list-remark"), L"--");
  // The button carries the camera's address as its user data.
  EXPECT_EQ(InRow(L"一食堂后厨", L"btn_CamWeb")->GetUserData().str(), L"127.20.1.11");

  auto* floors = static_cast<CComboUI*>(Ui().FindControl(L"Comb_Floor"));
  // One entry for all floors and one for each of the area's two floors.
  ASSERT_EQ(floors->GetCount(), 3);
  EXPECT_EQ(floors->GetItemAt(0)->GetText().str(), L"全部");
  EXPECT_EQ(floors->GetItemAt(2)->GetText().str(), L"第2层");
  ChooseFloor(Ui(), 2);
  EXPECT_EQ(ListedNames(), (Names{L"一食堂就餐区", L"cam1"}));
  EXPECT_EQ(Text(L"lab_listCounts"), L"2");
  ChooseFloor(Ui(), 0);
  // Six cameras of the demo school and the two added above.
  EXPECT_EQ(ListedNames().size(), 8u);

  // A search lists what matches by name or address, case-sensitive; the next build lists all.
  const std::pair<const wchar_t*, Names> searches[] = {
      {L".12", {L"一食堂备餐间", L"cam1", L"Cam.12"}},
      {L"CAM", {}},
      {L"后厨", {L"一食堂后厨"}},
  };
  // "CAM" finds nothing, yet the search after it does: a search goes through the whole area and
  // not through the rows left by the one before.
  for (const auto& search : searches) {
    Ui().FindControl(L"Rich_CamFind")->SetText(search.first);
    Click(Ui(), L"btn_find");
    EXPECT_EQ(ListedNames(), search.second) << CommonTools::WStringToString(search.first);
  }
  // The return key in the search field does the same as the button.
  Ui().SendNotify(Ui().FindControl(L"Rich_CamFind"), DUI_MSGTYPE_RETURN);
  EXPECT_EQ(ListedNames(), Names{L"一食堂后厨"});
  // Another area is listed in full, although the search text still stands in the field.
  static_cast<COptionUI*>(Ui().FindControl(L"二号食堂"))->Selected(true);
  EXPECT_EQ(ListedNames().size(), 4u);
}

TEST_F(SettingsPageTest, DeletingACameraUpdatesTheListThePlatformTheHostsAndTheMonitoringPage) {
  SeedHosts();
  Page();
  CLoadingMonitorCameraWnd& monitor = MonitorPage();
  Script script(mainWindow);
  script.Answer(true);
  script.Start();
  Click(InRow(L"一食堂后厨", L"btn_CameraDelete"));
  // The deletion runs behind the loading window; the lists and hosts are checked once its result
  // has been handled.
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), Names{L"确定删除 一食堂后厨 吗?"});
  EXPECT_FALSE(LoadingWindowOpen());

  EXPECT_FALSE(SchoolHasCamera(101));
  EXPECT_EQ(Sent("GET", "/m10/api/Camera/Delete").at(0).rawQuery, "camID=101");
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{"删除摄像头，名字-一食堂后厨"});
  EXPECT_EQ(ListedNames(), Names(kFirstCanteen.begin() + 1, kFirstCanteen.end()));
  EXPECT_EQ(Text(L"lab_listCounts"), L"5");
  EXPECT_EQ(SelectedArea(), L"一号食堂");
  EXPECT_EQ(Page().Areas().front().Cameras.size(), 5u);
  // The recorder keeps the channel, outside every area and last; the platform's server drops it.
  EXPECT_EQ(ChannelIds("DS-7608NI-K2-001"), (std::vector<std::string>{"DS-7608NI-K2-001_34", "103", "101"}));
  const CameraInfo& kept = GetRecorderHostMap()["DS-7608NI-K2-001"].ChannelList.back();
  // An area number of -1 with an empty name marks a channel that belongs to no area.
  EXPECT_EQ(kept.AreaID, -1);
  EXPECT_EQ(kept.AreaName, "");
  ASSERT_EQ(GetRecorderHostMap()["2"].CameraList.size(), 1u);
  EXPECT_EQ(GetRecorderHostMap()["2"].CameraList.front().ID, "102");
  EXPECT_TRUE(monitor.TreeReloadFlag);
  // The monitoring page has its own list of areas, which must lose the camera too.
  EXPECT_EQ(monitor.AreaCameraList().front().Cameras.size(), 5u);
}

// The cases run on one page in this order, and what a case prepares can stay for the next. Each
// expects its boxes and the number of delete requests that reach the server; the checks at the end
// of the loop are the same for all.
TEST_F(SettingsPageTest, DeletionsThatDoNotHappenChangeNothing) {
  const struct {
    const char* what;
    std::function<void()> prepare;
    bool answer;
    Names boxes;
    size_t requests;
  } cases[] = {
      {"not confirmed", [] {}, false, {L"确定删除 一食堂后厨 吗?"}, 0},
      {"refused", [this] { server.Fail("GET", "/m10/api/Camera/Delete", fakeplatform::Failure::kMinusOne); },
       true, {L"确定删除 一食堂后厨 吗?"}, 1},
      {"unknown to the platform",
       [this] {
         // The platform no longer has camera 101, but the page still lists it. The request is sent
         // and fails, and the row stays.
         std::lock_guard<std::mutex> lock(school->mutex);
         school->cameras.erase(school->cameras.begin());
       },
       true, {L"确定删除 一食堂后厨 吗?"}, 1},
      {"unreachable", [this] { MakeApiUnreachable(); }, true, {L"确定删除 一食堂后厨 吗?"}, 0},
      {"no camera in the row",
       [this] { InRow(L"一食堂后厨", L"list-id")->SetText(L""); }, true, {}, 0},
      // Last: the guard stays up for the rest of the test.
      {"live video plays", [this] { MonitorPage().PlayingCameras.insert("201"); }, true,
       {L"请先关闭哨控的所有摄像头后再删除!"}, 0},
  };
  SeedHosts();
  Page();
  const RecorderHostMap hosts = GetRecorderHostMap();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Failures and journal are reset before prepare, so that a refusal set for one case does not
    // act in the next and the requests are counted per case.
    server.ClearFailures();
    server.ClearJournal();
    c.prepare();
    Script script(mainWindow);
    // An answer that no box uses up would leave the script unfinished, so it is added just where a
    // box is expected.
    if (!c.boxes.empty()) script.Answer(c.answer);
    script.Start();
    Click(InRow(L"一食堂后厨", L"btn_CameraDelete"));
    display::test::PumpUntilIdle();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Boxes(), c.boxes);
    EXPECT_FALSE(LoadingWindowOpen());
    EXPECT_EQ(Sent("GET", "/m10/api/Camera/Delete").size(), c.requests);
    EXPECT_TRUE(LoggedEvents().empty());
    EXPECT_EQ(ListedNames(), kFirstCanteen);
    EXPECT_EQ(Page().Areas().front().Cameras.size(), 6u);
    // A deletion would have moved this channel to the end, so its first place shows that the
    // recorder was not touched.
    EXPECT_EQ(ChannelIds("DS-7608NI-K2-001").front(), "101");
    EXPECT_EQ(GetRecorderHostMap()["2"].CameraList.size(), 2u);
  }
}

TEST_F(SettingsPageTest, ADeletionOutlastingItsLoadingWindowStillFinishes) {
  Page();
  // One request is held back for 800 ms of real time, long enough for the loading window to be
  // open when the script's step runs.
  server.Fail("GET", "/m10/api/Camera/Delete", fakeplatform::Failure::kSlow, 1, std::chrono::milliseconds(800));
  // The platform answers late: the window's time limit passes while the worker still waits.
  bool closedByItself = false;
  Script script(mainWindow);
  script.Answer(true).On(kLoading, [&closedByItself](HWND, CPaintManagerUI&) {
    // Moves the test clock by 30 seconds instead of waiting, which passes the window's limit while
    // the answer is still due. The window is then looked up by its title to see that it has gone.
    display::test::AdvanceClock(30000);
    closedByItself = ::FindWindowW(nullptr, L"LoadGift") == nullptr;
  });
  script.Start();
  Click(InRow(L"一食堂后厨", L"btn_CameraDelete"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(closedByItself);
  EXPECT_FALSE(LoadingWindowOpen());
  // The window's end does not cancel the work: the platform's late answer is still handled and the
  // row removed.
  EXPECT_FALSE(SchoolHasCamera(101));
  EXPECT_EQ(ListedNames().size(), 5u);
}

TEST_F(SettingsPageTest, AddingCamerasKeepsItsGuardsAndOpensTheDialogForTheSelectedArea) {
  Page();
  ShowCameraTab();
  EXPECT_TRUE(Visible(L"btn_addCamera"));
  EXPECT_TRUE(Ui().FindControl(L"btn_addCamera")->IsEnabled());
  int floors = -1;
  Script script(mainWindow);
  // The first two answers are for the guards' boxes, and the dialog step can run only at the third
  // click, when nothing plays any more.
  script.Answer().Answer().On(L"添加摄像头", [&floors](HWND, DuiLib::CPaintManagerUI& pm) {
    floors = static_cast<DuiLib::CComboUI*>(pm.FindControl(L"Comb_FloorByServerAdd"))->GetCount();
    Click(pm, L"btn_close");
  });
  script.Start();
  MonitorPage().PlayingCameras.insert("101");
  Click(Ui(), L"btn_addCamera");
  MonitorPage().PlayingCameras.clear();
  // Live video is cleared first, so that this click meets the replay guard alone and brings its
  // own message.
  ReplayPage().SetPlaying("101", true);
  Click(Ui(), L"btn_addCamera");
  ReplayPage().SetPlaying("101", false);
  Click(Ui(), L"btn_addCamera");
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (Names{L"请先关闭哨控的所有摄像头后再添加!", L"请先停止所有录像后再添加！"}));
  EXPECT_EQ(SelectedArea(), L"一号食堂");
  // The dialog's box offers the two floors without an entry for all, unlike the filter above the
  // list, which has three items.
  EXPECT_EQ(floors, 2);  // the selected area's floors
}

}  // namespace
}  // namespace settingstest
