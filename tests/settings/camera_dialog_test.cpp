// The camera dialog, opened from the camera tab: its form, its checks in order, the save on the
// platform with the recording hosts' copies, the operation log and the page's list; a refused
// save changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "ui/forms/SettingsRules.h"
#include "tests/settings/SettingsFixture.h"
#include "webapi/HostRecords.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Names = std::vector<std::wstring>;

std::wstring TextIn(CPaintManagerUI& pm, const wchar_t* name) { return pm.FindControl(name)->GetText().str(); }

// Builds a dialog step that fills the given fields in order and presses OK. Fields not named keep
// what an earlier step typed, which lets one test correct a form bit by bit. The texts are copied
// into the step, but the control names stay pointers and must be literals.
Action TypeAndSave(std::vector<std::pair<const wchar_t*, std::wstring>> fields) {
  return [fields](HWND, CPaintManagerUI& pm) {
    for (const auto& f : fields) Type(pm, f.first, f.second);
    Click(pm, L"btn_Ok");
  };
}

// A recorder that carries the camera at 127.20.1.13 as its first channel.
void SeedRecorder() {
  OtherVideoServer hik;
  hik.ID = "DS-7608NI-K2-001";
  hik.iBrand = 2;
  for (const char* ip : {"127.20.1.13", "127.20.1.9"}) {
    CameraInfo channel;
    channel.CameraID = std::string("DS-7608NI-K2-001_") + ip[9];
    channel.CameraIP = ip;
    hik.ChannelList.push_back(channel);
  }
  GetRecorderHostMap()[hik.ID] = hik;
}

// Five faulty saves and one good one run in the same open dialog. Each step repairs the fault of
// the one before and brings the next, so the boxes prove the order of the checks: name, port, port
// range, account, password.
TEST_F(SettingsPageTest, ADoubleClickedCameraIsEditedAndSaved) {
  SeedRecorder();
  Page();
  CLoadingMonitorCameraWnd& monitor = MonitorPage();
  ShowCameraTab();

  std::map<std::wstring, std::wstring> form;
  bool addressLocked = false, passwordMasked = false;
  int brand = -1, floors = -1, floor = -1;
  Script script(mainWindow);
  script
      .On(kCameraDialog,
          [&](HWND, CPaintManagerUI& pm) {
            // The form is read before anything is typed, and checked after the dialog has closed.
            for (const wchar_t* name : {L"lab_title", L"Edit_CameraName", L"Edit_Address", L"Edit_Port", L"Edit_Account",
                                        L"Edit_Pwd", L"Edit_Remark", L"lb_camNameCount", L"lb_camIPCount"}) {
              form[name] = TextIn(pm, name);
            }
            addressLocked = !pm.FindControl(L"Edit_Address")->IsEnabled();
            passwordMasked = static_cast<CEditUI*>(pm.FindControl(L"Edit_Pwd"))->IsPasswordMode();
            brand = static_cast<CComboUI*>(pm.FindControl(L"Comb_Brand"))->GetCurSel();
            floors = static_cast<CComboUI*>(pm.FindControl(L"Comb_Floor"))->GetCount();
            floor = static_cast<CComboUI*>(pm.FindControl(L"Comb_Floor"))->GetCurSel();
            // Blanks and a carriage return are trimmed away, so this counts as an empty name.
            TypeAndSave({{L"Edit_CameraName", L"  \r"}})(nullptr, pm);
          })
      .Answer()
      .On(kCameraDialog, TypeAndSave({{L"Edit_CameraName", L" 前厅 & 后厨 \r"}, {L"Edit_Port", L" "}}))
      .Answer()
      .On(kCameraDialog, TypeAndSave({{L"Edit_Port", L"80ab"}}))
      .Answer()
      .On(kCameraDialog, TypeAndSave({{L"Edit_Port", L"80"}, {L"Edit_Account", L""}}))
      .Answer()
      .On(kCameraDialog, TypeAndSave({{L"Edit_Account", L"root"}, {L"Edit_Pwd", L""}}))
      .Answer()
      .On(kCameraDialog, [&form](HWND, CPaintManagerUI& pm) {
        // The counter takes the text as typed: " 前厅 & 后厨 \r" has 10 characters with its blanks and
        // the carriage return, though the trimmed name that is saved has 7.
        form[L"counted"] = TextIn(pm, L"lb_camNameCount");
        // Both boxes send their index plus one: item 0 becomes brand=1 and, for the floor, item 1
        // becomes floor=2.
        static_cast<CComboUI*>(pm.FindControl(L"Comb_Brand"))->SelectItem(0);
        static_cast<CComboUI*>(pm.FindControl(L"Comb_Floor"))->SelectItem(1);
        TypeAndSave({{L"Edit_Pwd", L"Secret#1"}, {L"Edit_Remark", L"东 门"}})(nullptr, pm);
      });
  script.Start();
  // A double click on the row, as its row tells the page (the rows' own test covers the mouse).
  Ui().SendNotify(InRow(L"一食堂售卖口", L"list-name"), L"dbclick");
  // The save goes on after the dialog has closed; the checks below need its answer handled and the
  // loading window gone.
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(LoadingWindowOpen());

  EXPECT_EQ(form[L"lab_title"], L"编辑摄像头");
  EXPECT_EQ(form[L"Edit_CameraName"], L"一食堂售卖口");
  EXPECT_EQ(form[L"Edit_Address"], L"127.20.1.13");
  EXPECT_EQ(form[L"Edit_Port"], L"8000");
  EXPECT_EQ(form[L"Edit_Pwd"], L"Demo@1103");
  EXPECT_EQ(form[L"Edit_Remark"], L"售卖窗口上方");
  EXPECT_EQ(form[L"lb_camNameCount"], L"6/30");
  EXPECT_EQ(form[L"lb_camIPCount"], L"11/15");
  EXPECT_EQ(form[L"counted"], L"10/30");
  EXPECT_TRUE(addressLocked);
  EXPECT_TRUE(passwordMasked);
  EXPECT_EQ(brand, 1);  // 海康
  EXPECT_EQ(floors, 2);
  EXPECT_EQ(floor, 0);
  EXPECT_EQ(script.Boxes(), (Names{L"请输入摄像头名称", L"请输入摄像头端口", settings::kPortRangeFault, L"请输入账号",
                                  L"请输入密码"}));

  // One update with every text value encoded; the platform keeps the new values.
  const auto updates = Sent("GET", "/m10/api/Camera/Update");
  ASSERT_EQ(updates.size(), 1u);
  // The "&" in the name must go out as %26 and the "#" in the password as %23. Unencoded, the
  // first would start a new parameter and the second would end the query.
  EXPECT_EQ(updates[0].rawQuery,
            "camID=103&areaID=1&camName=前厅%20%26%20后厨&ip=127.20.1.13&port=80&account=root&pwd=Secret%231"
            "&brand=1&position=东%20门&Module=4&floor=2");
  {
    // The lock covers this block alone, so it is free again before the page is used further.
    std::lock_guard<std::mutex> lock(school->mutex);
    const fakeplatform::SchoolCamera* saved = school->Camera(103);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->name, "前厅 & 后厨");
    EXPECT_EQ(saved->pwd, "Secret#1");
    EXPECT_EQ(saved->floor, 2);
  }
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{"编辑\"前厅 & 后厨\"摄像头"});

  // The page lists the changed camera in its place; the media servers of the camera stay.
  EXPECT_EQ(ListedNames()[2], L"前厅 & 后厨");
  // The found label sits two levels below its row: label, column, row.
  CControlUI* row = InRow(L"前厅 & 后厨", L"list-id")->GetParent()->GetParent();
  // The floor cell and the brand cell are both named "list-brand", so the brand is reached through
  // its column, item 8, and not by name from the row.
  EXPECT_EQ(Ui().FindSubControlByName(static_cast<CContainerUI*>(row)->GetItemAt(8), L"list-brand")->GetText().str(),
            L"大华");
  const AreaCamera& held = *std::next(Page().Areas().front().Cameras.begin(), 2);
  EXPECT_EQ(held.Port, 80);
  // The dialog does not show the media servers. A save that replaced the held camera with the
  // form's values alone would lose them.
  EXPECT_EQ(held.Servers.size(), 2u);
  EXPECT_TRUE(monitor.TreeReloadFlag);

  // The recorder's channel at that address follows, named by the camera's identifier, last.
  const CameraInfo& channel = GetRecorderHostMap()["DS-7608NI-K2-001"].ChannelList.back();
  // The entry was the first channel, with the suffix _1. The save finds it by address, gives it
  // the camera's number, name, area and brand, and moves it to the end of the list.
  EXPECT_EQ(channel.CameraIP, "127.20.1.13");
  EXPECT_EQ(channel.CameraID, "103");
  EXPECT_EQ(channel.CameraName, "前厅 & 后厨");
  EXPECT_EQ(channel.AreaID, 1);
  EXPECT_EQ(channel.AreaName, "一号食堂");
  // This is the brand chosen for the camera; the recorder's own brand in the seed is 2.
  EXPECT_EQ(channel.Brand, 1);
  // The request carries the password, but no part of it may reach the program's log.
  EXPECT_EQ(logs->all().find("Secret"), std::string::npos);
}

// An error page is no answer: the edit stays in the dialog and nothing is logged or listed.
TEST_F(SettingsPageTest, AnEditAnsweredWithAnErrorPageIsAFailure) {
  Page();
  server.Fail("GET", "/m10/api/Camera/Update", fakeplatform::Failure::kServerError);
  std::wstring kept;
  Script script(mainWindow);
  script
      .On(kCameraDialog,
          [](HWND, CPaintManagerUI& pm) {
            Type(pm, L"Edit_CameraName", L"改名");
            Click(pm, L"btn_Ok");
          })
      .Answer()
      .On(kCameraDialog, [&kept](HWND window, CPaintManagerUI& pm) {
        // Read after the message box has been answered: the dialog is still there and holds the
        // typed name, so the user can try again.
        kept = pm.FindControl(L"Edit_CameraName")->GetText().str();
        Click(pm, L"btn_close");
        ::EnableWindow(window, FALSE);
      });
  script.Start();
  Click(InRow(L"一食堂售卖口", L"btn_CameraEditor"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  // The error page leads to the same message as the platform's own refusal with -1.
  EXPECT_EQ(script.Boxes(), Names{L"编辑摄像头失败，请检查IP是否重复"});
  EXPECT_EQ(kept, L"改名");
  // A failed update is not repeated by itself.
  EXPECT_EQ(Sent("GET", "/m10/api/Camera/Update").size(), 1u);
  EXPECT_TRUE(LoggedEvents().empty());
  const Names listed = ListedNames();
  EXPECT_NE(std::find(listed.begin(), listed.end(), L"一食堂售卖口"), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), L"改名"), listed.end());
}

TEST_F(SettingsPageTest, ARefusedOrInvalidEditChangesNothing) {
  SeedRecorder();
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    // The last part is above 255, which makes the address invalid. It has to be set before Page(),
    // because the dialog locks the address field and the test cannot type it there.
    school->Camera(105)->ip = "192.168.1.256";
  }
  Page();
  server.Fail("GET", "/m10/api/Camera/Update", fakeplatform::Failure::kMinusOne);
  // A closed dialog takes no more steps (its window goes once its close is handled).
  const Action close = [](HWND window, CPaintManagerUI& pm) {
    Click(pm, L"btn_close");
    ::EnableWindow(window, FALSE);
  };
  const Action save = [](HWND, CPaintManagerUI& pm) {
    Type(pm, L"Edit_CameraName", L"改名");
    Click(pm, L"btn_Ok");
  };
  Script script(mainWindow);
  // Three clicks follow: camera 103 is refused by the platform, camera 105 by the address check,
  // and the third click by the live video guard. That last one has no dialog step, since its
  // message comes instead of the dialog.
  script.On(kCameraDialog, save).Answer().On(kCameraDialog, close);
  script.On(kCameraDialog, save).Answer().On(kCameraDialog, close);
  script.Answer();
  script.Start();
  Click(InRow(L"一食堂售卖口", L"btn_CameraEditor"));
  Click(InRow(L"一食堂仓库", L"btn_CameraEditor"));
  MonitorPage().PlayingCameras.insert("101");
  Click(InRow(L"一食堂售卖口", L"btn_CameraEditor"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(),
            (Names{L"编辑摄像头失败，请检查IP是否重复", L"IP地址格式错误", L"请先关闭哨控的所有摄像头后再编辑!"}));
  EXPECT_FALSE(LoadingWindowOpen());
  // The one request is that of camera 103; the bad address and the guard stop before anything is
  // sent.
  EXPECT_EQ(Sent("GET", "/m10/api/Camera/Update").size(), 1u);
  EXPECT_TRUE(LoggedEvents().empty());
  EXPECT_NE(logs->all().find("编辑摄像头失败，错误码为: -1\n"), std::string::npos);
  const Names listed = ListedNames();
  EXPECT_NE(std::find(listed.begin(), listed.end(), L"一食堂售卖口"), listed.end());
  // The channel is still first and keeps its address; a save that went through would have moved it
  // to the end.
  EXPECT_EQ(GetRecorderHostMap()["DS-7608NI-K2-001"].ChannelList.front().CameraIP, "127.20.1.13");
  EXPECT_FALSE(MonitorPage().TreeReloadFlag);
  std::lock_guard<std::mutex> lock(school->mutex);
  EXPECT_EQ(school->Camera(103)->name, "一食堂售卖口");
}

// A brand the box does not offer (5) shows no brand, and a save that leaves the box alone keeps
// it: the box must not turn it into its last item.
TEST_F(SettingsPageTest, ABrandTheBoxDoesNotOfferIsKeptBySaving) {
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->Camera(103)->brand = 5;
  }
  Page();
  // Starts at -2 so that a step that never ran cannot be taken for -1, the combo's value for no
  // selection.
  int shown = -2;
  Script script(mainWindow);
  script.On(kCameraDialog, [&shown](HWND, CPaintManagerUI& pm) {
    shown = static_cast<CComboUI*>(pm.FindControl(L"Comb_Brand"))->GetCurSel();
    Click(pm, L"btn_Ok");
  });
  script.Start();
  Click(InRow(L"一食堂售卖口", L"btn_CameraEditor"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(shown, -1);
  const auto updates = Sent("GET", "/m10/api/Camera/Update");
  ASSERT_EQ(updates.size(), 1u);
  // The separators on both sides make sure the whole value is 5 and not just its first digit.
  EXPECT_NE(updates[0].rawQuery.find("&brand=5&"), std::string::npos) << updates[0].rawQuery;
  std::lock_guard<std::mutex> lock(school->mutex);
  EXPECT_EQ(school->Camera(103)->brand, 5);
}

}  // namespace
}  // namespace settingstest
