// The recording-host tab of the settings page against the demo school's recorders on the
// simulated network and its own recording servers: the list with logins and states, restarting,
// deleting, and the two dialogs that edit hosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>

#include "CommonTools/Text.h"
#include "app/core/MainFrameLogic.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "platform/devsim/network.h"
#include "ui/pages/SettingsMessages.h"
#include "tests/settings/RecorderFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Names = std::vector<std::wstring>;

constexpr const wchar_t* kHostList = L"HaiKangRecordServerHostListManager";
constexpr const wchar_t* kHik = L"DS-7608NI-K2-001";
constexpr const wchar_t* kDahua = L"DH-NVR4108-003";

struct Device {
  const wchar_t* id;
  const char* address;
  int port;
  const char* logout;
};
constexpr Device kHikDevice{kHik, "127.20.1.200", 8000, "NET_DVR_Logout"};
constexpr Device kDahuaDevice{kDahua, "127.20.2.200", 37777, "CLIENT_Logout"};

class HostTabTest : public RecorderPageTest {
 protected:
  void SetUp() override {
    RecorderPageTest::SetUp();
    pageRect = RECT{0, 0, 1600, 900};
    ::MoveWindow(mainWindow, 0, 0, 1600, 900, TRUE);
    // The platform's own servers join the map at start-up as they do in the program.
    app::PutPlatformRecordingServers();
  }
  Names Cells(const wchar_t* cell) { return Column(kHostList, cell); }
  CControlUI* Button(const std::wstring& id, const wchar_t* name) {
    return InTableRow(kHostList, L"ServerID", id, name);
  }
  std::wstring StateOf(const std::wstring& id) {
    CControlUI* state = Button(id, L"ServerStatus");
    return state ? state->GetText().str() : L"<no row>";
  }
  static OtherVideoServer& Host(const wchar_t* id) { return GetRecorderHostMap()[CommonTools::WStringToString(id)]; }
  // The restart follow-up's tick, and the check it started on its worker until its answer came.
  void TickReboot(int64_t ms) {
    display::test::AdvanceClock(ms);
    ASSERT_TRUE(display::test::PumpUntil([this] { return !Page().RebootCheckUnderWay(); }));
  }
  static void SetDown(const Device& d, bool down) {
    devsim::Faults faults;
    faults.down = down;
    devsim::Network::Get().SetFaults(d.address, d.port, faults);
  }
};

TEST_F(HostTabTest, EveryHostIsListedWithItsLoginsAndStateLastIdFirst) {
  // A host of a brand the program cannot ask comes right after an online recorder.
  OtherVideoServer other;
  other.ID = "A0000";
  other.iBrand = 5;
  other.Name = "其他录像机";
  other.IP = "127.20.9.9";
  GetRecorderHostMap()[other.ID] = other;

  ShowTab(L"op_ServerHostManager");
  EXPECT_EQ(Cells(L"ServerID"), (Names{kHik, kDahua, L"A0000", L"3", L"2"}));
  EXPECT_EQ(Cells(L"ServerNo"), (Names{L"1", L"2", L"3", L"4", L"5"}));
  EXPECT_EQ(Cells(L"ServerName"),
            (Names{L"一食堂海康录像机", L"二食堂大华录像机", L"其他录像机", L"食堂标清服务器", L"食堂直播服务器"}));
  EXPECT_EQ(Cells(L"brand"), (Names{L"海康", L"大华", L"大华", L"塔斯马", L"塔斯马"}));
  // Not another host's state: a brand that cannot be asked is not known to work.
  EXPECT_EQ(Cells(L"ServerStatus"), (Names{L"在线", L"在线", L"离线", L"在线", L"在线"}));
  EXPECT_EQ(Cells(L"ServerCamNum"), (Names{L"4", L"4", L"0", L"3", L"4"}));
  EXPECT_EQ(Cells(L"ServerRemark"), (Names{L"一楼弱电间", L"--", L"--", L"480P", L"1080P"}));
  EXPECT_GE(Host(kHik).LoginID, 0);
  EXPECT_GE(Host(kDahua).LoginID, 0);
  EXPECT_FALSE(Visible(L"hlServerNoContent"));

  // Recorders carry the web page, camera and restart buttons; own servers only edit and delete.
  for (const wchar_t* button : {L"btn_LookServerCamDetail", L"btn_GoServeraddress", L"btn_EditorServerHost",
                                L"btn_DeleteServerHost", L"btn_RebootServerHost"}) {
    EXPECT_NE(Button(kHik, button), nullptr) << CommonTools::WStringToString(button);
    const bool ownServerHasIt = std::wstring(button) == L"btn_EditorServerHost" ||
                                std::wstring(button) == L"btn_DeleteServerHost";
    EXPECT_EQ(Button(L"2", button) != nullptr, ownServerHasIt) << CommonTools::WStringToString(button);
  }
  Click(Button(kHik, L"btn_GoServeraddress"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.back(), (std::vector<std::string>{"xdg-open", "http://127.20.1.200"}));
  uiscript::Picture(mainWindow, "host_tab.png", 20);

  // A second choice shows the list as it stands: no device is asked again.
  devsim::Network::Get().ClearCalls();
  ShowTab(L"op_MonitorPlanManager");
  ShowTab(L"op_ServerHostManager");
  EXPECT_TRUE(devsim::Network::Get().Calls().empty());
  EXPECT_EQ(Cells(L"ServerID").size(), 5u);

  // An empty map: the placeholder alone.
  GetRecorderHostMap().clear();
  Click(Ui(), L"Btn_RefreshServerHost");
  EXPECT_TRUE(Cells(L"ServerID").empty());
  EXPECT_TRUE(Visible(L"hlServerNoContent"));
}

TEST_F(HostTabTest, AddedRecordersJoinTheListWithTheirChannelsAndState) {
  // Two recorders the platform does not know yet, on the network beside the school's.
  std::vector<devsim::Device> devices = DemoDevices();
  for (const auto& [brand, address, port, serial] :
       {std::tuple<const char*, const char*, int, const char*>{"hikvision", "127.20.5.200", 8000, "DS-7604NI-K1-009"},
        {"dahua", "127.20.5.201", 37777, "DH-NVR2104-010"}}) {
    devsim::Device d;
    d.brand = brand;
    d.address = address;
    d.port = port;
    d.serial = serial;
    d.accounts = {{"admin", "New@2026"}};
    d.ipChannelStart = 33;
    d.ipChannelSlots = 4;
    for (int i = 0; i < 2; ++i) {
      devsim::Channel c;
      c.number = (d.brand == "dahua" ? 1 : 33) + i;
      c.ip = true;
      c.name = "新通道" + std::to_string(i + 1);
      c.remote = {"127.20.5." + std::to_string(11 + i + (d.brand == "dahua" ? 10 : 0)), 8000, "admin", "secret",
                  "hikvision", true};
      d.channels.push_back(c);
    }
    devices.push_back(d);
  }
  UseDevices(devices);
  app::PutPlatformRecordingServers();
  ShowTab(L"op_ServerHostManager");
  for (const auto& [brand, address, port] :
       {std::tuple<int, const wchar_t*, const wchar_t*>{0, L"127.20.5.200", L"8000"}, {1, L"127.20.5.201", L"37777"}}) {
    Script script(mainWindow);
    script
        .On(L"添加海康服务器",
            [brand = brand, address = address, port = port](HWND, CPaintManagerUI& pm) {
              Click(pm, L"op_other");
              static_cast<CComboUI*>(pm.FindControl(L"Comb_Server_Brand"))->SelectItem(brand);
              Type(pm, L"Edit_HaiKangServerHostName", brand == 0 ? L"三食堂海康录像机" : L"三食堂大华录像机");
              Type(pm, L"Edit_HaiKangServerAddress", address);
              Type(pm, L"Edit_HaiKangServerPort", port);
              Type(pm, L"Edit_HaiKangServerUserName", L"admin");
              Type(pm, L"Edit_HaiKangServerPassword", L"New@2026");
              Click(pm, L"Btn_HaiKangServerSave");
            })
        .Answer();
    script.Start();
    Click(Ui(), L"Btn_AddServerHost");
    display::test::PumpUntilIdle();
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(Cells(L"ServerID"), (Names{L"DS-7608NI-K2-001", L"DS-7604NI-K1-009", L"DH-NVR4108-003", L"DH-NVR2104-010",
                                       L"3", L"2"}));
  EXPECT_EQ(StateOf(L"DS-7604NI-K1-009"), L"在线");
  EXPECT_EQ(StateOf(L"DH-NVR2104-010"), L"在线");
  EXPECT_EQ(Button(L"DS-7604NI-K1-009", L"ServerCamNum")->GetText().str(), L"2");
  EXPECT_EQ(Button(L"DH-NVR2104-010", L"ServerCamNum")->GetText().str(), L"2");

  // The camera details of a new recorder list its channels.
  int rows = -1;
  Script details(mainWindow);
  details.On(L"查看摄像头详情", [&rows](HWND, CPaintManagerUI& pm) {
    if (auto* list = dynamic_cast<CListUI*>(pm.FindControl(L"list-cameraInfo"))) rows = list->GetCount();
    Click(pm, L"Btn_Close");
  });
  details.Start();
  Click(Button(L"DS-7604NI-K1-009", L"btn_LookServerCamDetail"));
  EXPECT_TRUE(details.Finished());
  EXPECT_EQ(rows, 2);
}

TEST_F(HostTabTest, ARestartedRecorderShowsOfflineUntilItAnswersAgain) {
  ShowTab(L"op_ServerHostManager");
  for (const Device& d : {kHikDevice, kDahuaDevice}) {
    SCOPED_TRACE(d.address);
    Script script(mainWindow);
    script.Answer().Answer();
    script.Start();
    Click(Button(d.id, L"btn_RebootServerHost"));
    EXPECT_EQ(script.Boxes(), (Names{L"确定重启该录播服务器吗?", L"重启成功！"}));
    EXPECT_EQ(devsim::Network::Get().BootCount(d.address, d.port), 1);
    // The recorder takes a while to come back: offline on the next tick, online once it answers.
    SetDown(d, true);
    TickReboot(3000);
    EXPECT_EQ(StateOf(d.id), L"离线");
    SetDown(d, false);
    TickReboot(3000);
    EXPECT_EQ(StateOf(d.id), L"在线");
    EXPECT_GE(Host(d.id).LoginID, 0);
    // It answered: the watch is over, the devices are left alone.
    devsim::Network::Get().ClearCalls();
    display::test::AdvanceClock(30000);
    EXPECT_TRUE(devsim::Network::Get().Calls().empty());
  }

  // A recorder that does not come back is watched for two minutes, then left offline.
  Script script(mainWindow);
  script.Answer().Answer();
  script.Start();
  Click(Button(kHik, L"btn_RebootServerHost"));
  SetDown(kHikDevice, true);
  for (int s = 0; s < 120000; s += 3000) TickReboot(3000);
  EXPECT_EQ(StateOf(kHik), L"离线");
  devsim::Network::Get().ClearCalls();
  display::test::AdvanceClock(30000);
  EXPECT_TRUE(devsim::Network::Get().Calls().empty());
}

// A recorder that answers slowly after its restart: the watch's tick asks it on a worker, and the
// page's thread goes on at once; the row follows once the recorder answered.
TEST_F(HostTabTest, TheRestartWatchNeverHoldsThePage) {
  ShowTab(L"op_ServerHostManager");
  Script script(mainWindow);
  script.Answer().Answer();
  script.Start();
  Click(Button(kHik, L"btn_RebootServerHost"));
  ASSERT_TRUE(script.Finished());
  devsim::Faults slow;
  slow.slowMs = 1500;
  devsim::Network::Get().SetFaults(kHikDevice.address, kHikDevice.port, slow);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  display::test::AdvanceClock(3000);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::printf("the restart watch's tick held the page %lld ms\n", static_cast<long long>(ms));
  EXPECT_LT(ms, 250);
  ASSERT_TRUE(display::test::PumpUntil([this] { return !Page().RebootCheckUnderWay(); }));
  EXPECT_EQ(StateOf(kHik), L"在线");
  devsim::Network::Get().SetFaults(kHikDevice.address, kHikDevice.port, devsim::Faults());
}

// A saved host rebuilds the list: a slow recorder is logged in and asked on a worker under the
// loading sign, the page goes on taking its messages, and the rows show what the recorders said.
TEST_F(HostTabTest, RebuildingTheListAfterASaveNeverHoldsThePage) {
  ShowTab(L"op_ServerHostManager");
  CloseRecorderLogin(Host(kHik));
  ASSERT_TRUE(WaitForRecorderLogouts(5000));
  devsim::Faults slow;
  slow.slowMs = 600;
  devsim::Network::Get().SetFaults(kHikDevice.address, kHikDevice.port, slow);
  EXPECT_EQ(StallsWhile([&] { ::SendMessageW(Page().GetHWND(), WM_SERVERHOST_SAVED, 0, 2); }), 0u);
  devsim::Network::Get().SetFaults(kHikDevice.address, kHikDevice.port, devsim::Faults());
  EXPECT_GE(Host(kHik).LoginID, 0);
  EXPECT_EQ(devsim::Network::Get().SessionCount(kHikDevice.address, kHikDevice.port), 1);
  EXPECT_EQ(Cells(L"ServerID"), (Names{kHik, kDahua, L"3", L"2"}));
  EXPECT_EQ(StateOf(kHik), L"在线");
  EXPECT_EQ(Button(kHik, L"ServerCamNum")->GetText().str(), L"4");
}

TEST_F(HostTabTest, ARefusedRestartShowsNothingAndStartsNoWatch) {
  ShowTab(L"op_ServerHostManager");
  // The recorder's login is gone (its session ended without the program): the command fails.
  devsim::Network::Get().Reboot("127.20.1.200", 8000);
  Script script(mainWindow);
  script.Answer();
  script.Start();
  Click(Button(kHik, L"btn_RebootServerHost"));
  EXPECT_EQ(script.Boxes(), Names{L"确定重启该录播服务器吗?"});
  devsim::Network::Get().ClearCalls();
  display::test::AdvanceClock(9000);
  EXPECT_TRUE(devsim::Network::Get().Calls().empty());
}

TEST_F(HostTabTest, DeletingARecorderGivesItsLoginBackAndAFailedDeleteKeepsEverything) {
  ReplayPage();
  ShowTab(L"op_ServerHostManager");
  for (const Device& d : {kHikDevice, kDahuaDevice}) {
    SCOPED_TRACE(d.address);
    const int login = Host(d.id).LoginID;
    const std::string name = Host(d.id).Name;
    devsim::Network::Get().ClearCalls();
    const size_t events = LoggedEvents().size();
    // The platform cannot be reached, or answers with an error page: a failure, however the
    // transport failed.
    for (fakeplatform::Failure failure : {fakeplatform::Failure::kClose, fakeplatform::Failure::kServerError}) {
      server.Fail("POST", "/m10/api/Other_VideoServer/Delete", failure);
      Script failed(mainWindow);
      failed.Answer().Answer();
      failed.Start();
      Click(Button(d.id, L"btn_DeleteServerHost"));
      EXPECT_EQ(failed.Boxes(), (Names{L"确定删除该录播服务器吗?", L"刪除失败！"}));
      EXPECT_EQ(Host(d.id).LoginID, login);
      EXPECT_TRUE(CallsOf(d.logout).empty());
      EXPECT_NE(StateOf(d.id), L"<no row>");
      server.ClearFailures();
    }
    EXPECT_EQ(LoggedEvents().size(), events);

    Script deleted(mainWindow);
    deleted.Answer().Answer();
    deleted.Start();
    Click(Button(d.id, L"btn_DeleteServerHost"));
    EXPECT_EQ(deleted.Boxes(), (Names{L"确定删除该录播服务器吗?", L"刪除成功！"}));
    EXPECT_EQ(GetRecorderHostMap().count(CommonTools::WStringToString(d.id)), 0u);
    const std::vector<devsim::Call> logouts = CallsOf(d.logout);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_TRUE(logouts[0].ok);
    EXPECT_EQ(logouts[0].device, devsim::DeviceKey(d.address, d.port));
    EXPECT_EQ(devsim::Network::Get().SessionCount(d.address, d.port), 0);
    EXPECT_EQ(LoggedEvents().back(), "删除" + name);
    EXPECT_EQ(StateOf(d.id), L"<no row>");
    EXPECT_TRUE(ReplayPage().ReloadFlag);
  }
  // An own server: the platform answers with the count it deleted, so an unknown server's 0 is a
  // failure.
  GetRecorderHostMap()["9"] = GetRecorderHostMap()["3"];
  GetRecorderHostMap()["9"].ID = "9";
  Click(Ui(), L"Btn_RefreshServerHost");
  Script own(mainWindow);
  own.Answer().Answer().Answer().Answer();
  own.Start();
  Click(Button(L"9", L"btn_DeleteServerHost"));
  Click(Button(L"3", L"btn_DeleteServerHost"));
  EXPECT_EQ(own.Boxes(), (Names{L"确定删除该录播服务器吗?", L"刪除失败！", L"确定删除该录播服务器吗?", L"刪除成功！"}));
  EXPECT_EQ(Cells(L"ServerID"), (Names{L"9", L"2"}));
}

TEST_F(HostTabTest, ChangesWaitForTheVideoThatPlays) {
  ShowTab(L"op_ServerHostManager");
  MonitorPage().PlayingCameras.insert("101");
  ReplayPage();
  Script script(mainWindow);
  script.Answer().Answer();
  script.On(L"编辑服务器", [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  script.Start();
  Click(Button(kHik, L"btn_DeleteServerHost"));  // live video plays
  ReplayPage().SetPlaying("101", true);
  Click(Button(kHik, L"btn_EditorServerHost"));  // recorded video plays
  Click(Button(L"2", L"btn_EditorServerHost"));  // an own server opens all the same
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (Names{L"请先关闭哨控的所有摄像头后再删除!", L"请先停止所有录像后再编辑！"}));
  EXPECT_EQ(GetRecorderHostMap().count(CommonTools::WStringToString(kHik)), 1u);
}

// ---- The own recording-server dialog ------------------------------------------------------------

Names TickedBoxes(CPaintManagerUI& pm) {
  Names ids;
  auto* tile = static_cast<CContainerUI*>(pm.FindControl(L"ctn_LinkNum"));
  for (int i = 0; tile && i < tile->GetCount(); ++i) {
    if (static_cast<COptionUI*>(tile->GetItemAt(i))->IsSelected()) ids.push_back(tile->GetItemAt(i)->GetUserData().str());
  }
  return ids;
}

void Tick(CPaintManagerUI& pm, const Names& ids) {
  auto* tile = static_cast<CContainerUI*>(pm.FindControl(L"ctn_LinkNum"));
  for (int i = 0; tile && i < tile->GetCount(); ++i) {
    const std::wstring id = tile->GetItemAt(i)->GetUserData().str();
    static_cast<COptionUI*>(tile->GetItemAt(i))->Selected(std::find(ids.begin(), ids.end(), id) != ids.end());
  }
}

bool Ticked(CPaintManagerUI& pm, const wchar_t* box) {
  return static_cast<COptionUI*>(pm.FindControl(box))->IsSelected();
}

TEST_F(HostTabTest, AnOwnServerIsEditedAndTheListFollowsTheSave) {
  ReplayPage();
  ShowTab(L"op_ServerHostManager");
  std::wstring title, name, address, port;
  bool live480 = true, live1080 = false, record = true;
  Names ticked;
  Script script(mainWindow);
  script
      .On(L"编辑服务器",
          [&](HWND, CPaintManagerUI& pm) {
            title = pm.FindControl(L"lab_title")->GetText().str();
            name = pm.FindControl(L"Edit_CameraName")->GetText().str();
            address = pm.FindControl(L"Edit_TesmarServerIP")->GetText().str();
            port = pm.FindControl(L"Edit_ServerPort")->GetText().str();
            live480 = Ticked(pm, L"cb_servertype_live480");
            live1080 = Ticked(pm, L"cb_servertype_live1080");
            record = Ticked(pm, L"cb_servertype_record");
            ticked = TickedBoxes(pm);
            // An address that would carry keys of its own into the request.
            Type(pm, L"Edit_TesmarServerIP", L"127.0.0.1&type=0");
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .On(L"编辑服务器",
          [](HWND, CPaintManagerUI& pm) {
            Type(pm, L"Edit_TesmarServerIP", L" 127.20.0.9 \r");
            Type(pm, L"Edit_CameraName", L"  食堂直播&录播\r\r");
            static_cast<COptionUI*>(pm.FindControl(L"cb_servertype_record"))->Selected(true);
            Tick(pm, {L"104", L"102"});
            Click(pm, L"Btn_Save");
          });
  script.Start();
  Click(Button(L"2", L"btn_EditorServerHost"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(title, L"编辑服务器");
  EXPECT_EQ(name, L"食堂直播服务器");
  EXPECT_EQ(address, L"127.0.0.1");
  EXPECT_EQ(port, L"1935");
  EXPECT_FALSE(live480);  // type 9: live 1080p alone
  EXPECT_TRUE(live1080);
  EXPECT_FALSE(record);
  EXPECT_EQ(ticked, (Names{L"101", L"102", L"103", L"104"}));
  EXPECT_EQ(script.Boxes(), Names{L"请输入正确的服务器IP地址"});

  const std::vector<fakeplatform::Request> updates = Sent("GET", "/m10/api/VideoServer/Update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].Param("id"), "2");
  EXPECT_EQ(updates[0].Param("type"), std::to_string(0x09 | 0x42));
  EXPECT_EQ(updates[0].Param("name"), "食堂直播&录播");
  EXPECT_EQ(updates[0].Param("ip"), "127.20.0.9");
  EXPECT_EQ(updates[0].Param("camIDs"), "102|104");  // in the order of the boxes
  const OtherVideoServer& saved = GetRecorderHostMap()["2"];
  EXPECT_EQ(saved.iBrand, 1);
  EXPECT_EQ(saved.Name, "食堂直播&录播");
  EXPECT_EQ(saved.ServerType, 0x4B);
  ASSERT_EQ(saved.CameraList.size(), 2u);
  EXPECT_EQ(saved.CameraList.back().ID, "104");
  EXPECT_EQ(LoggedEvents().back(), "编辑主机-食堂直播&录播");
  // The dialog's own message rebuilds the list as a host dialog's does.
  EXPECT_EQ(Cells(L"ServerName").back(), L"食堂直播&录播");
  EXPECT_EQ(Cells(L"ServerCamNum").back(), L"2");
  EXPECT_TRUE(ReplayPage().ReloadFlag);
}

TEST_F(HostTabTest, AnOwnServerWithoutCamerasAndARefusedSave) {
  ShowTab(L"op_ServerHostManager");
  Script script(mainWindow);
  script
      .On(L"编辑服务器",
          [this](HWND, CPaintManagerUI& pm) {
            Tick(pm, {});
            server.Fail("GET", "/m10/api/VideoServer/Update", fakeplatform::Failure::kMinusOne, 1);
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .On(L"编辑服务器", [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Save"); });
  script.Start();
  Click(Button(L"3", L"btn_EditorServerHost"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), Names{L"编辑服务器失败！"});
  const std::vector<fakeplatform::Request> updates = Sent("GET", "/m10/api/VideoServer/Update");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[1].Param("camIDs"), "");
  EXPECT_TRUE(GetRecorderHostMap()["3"].CameraList.empty());
  EXPECT_EQ(Cells(L"ServerCamNum")[2], L"0");
}

// ---- The recorder edit dialog ----------------------------------------------------------------

Names ChannelTiles(CPaintManagerUI& pm) {
  Names names;
  auto* tile = static_cast<CContainerUI*>(pm.FindControl(L"TL_ServerLinkCameras"));
  for (int i = 0; tile && i < tile->GetCount(); ++i) names.push_back(tile->GetItemAt(i)->GetText().str());
  return names;
}

TEST_F(HostTabTest, ARecorderIsEditedOverAFreshLoginThatTakesTheMapsPlace) {
  ShowTab(L"op_ServerHostManager");
  const int mapLogin = Host(kHik).LoginID;
  devsim::Network::Get().ClearCalls();
  std::wstring name, address;
  bool addressEnabled = true, masked = false;
  Names shown, first, second;
  Script script(mainWindow);
  script
      .On(L"编辑务器",
          [&](HWND, CPaintManagerUI& pm) {
            name = pm.FindControl(L"Edit_ServerHostName")->GetText().str();
            address = pm.FindControl(L"Edit_ServerAddress")->GetText().str();
            addressEnabled = pm.FindControl(L"Edit_ServerAddress")->IsEnabled();
            masked = static_cast<CEditUI*>(pm.FindControl(L"Edit_ServerPassword"))->IsPasswordMode();
            shown = ChannelTiles(pm);
            Click(pm, L"Btn_ServerRefreshCameras");
          })
      .On(L"编辑务器",
          [&](HWND, CPaintManagerUI& pm) {
            first = ChannelTiles(pm);
            Click(pm, L"Btn_ServerRefreshCameras");
          })
      .On(L"编辑务器",
          [&](HWND, CPaintManagerUI& pm) {
            second = ChannelTiles(pm);
            Type(pm, L"Edit_ServerHostName", L"一食堂新录像机");
            Click(pm, L"Btn_ServerSave");
          })
      .Answer();
  script.Start();
  Click(Button(kHik, L"btn_EditorServerHost"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(name, L"一食堂海康录像机");
  EXPECT_EQ(address, L"127.20.1.200");
  EXPECT_FALSE(addressEnabled);
  EXPECT_TRUE(masked);
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_EQ(first, shown);
  EXPECT_EQ(second, shown);  // each channel once
  EXPECT_EQ(script.Boxes(), Names{L"确定编辑录播服务器吗？"});

  // The first refresh's login went back at the second, the map's old one at the save; the SDK
  // was never cleaned up.
  EXPECT_TRUE(WaitForRecorderLogouts(5000));
  EXPECT_EQ(CallsOf("NET_DVR_Logout").size(), 2u);
  EXPECT_TRUE(CallsOf("NET_DVR_Cleanup").empty());
  EXPECT_EQ(devsim::Network::Get().SessionCount("127.20.1.200", 8000), 1);
  const OtherVideoServer& host = Host(kHik);
  EXPECT_NE(host.LoginID, mapLogin);
  EXPECT_EQ(host.Name, "一食堂新录像机");
  ASSERT_EQ(host.ChannelList.size(), 4u);
  // A channel the platform knows shows its name and keeps the recorder's own identifier.
  EXPECT_EQ(host.ChannelList.front().CameraID, "DS-7608NI-K2-001_33");
  EXPECT_EQ(host.ChannelList.front().CameraName, "一食堂售卖口");
  EXPECT_EQ(LoggedEvents().back(), "编辑主机:一食堂新录像机");
  EXPECT_EQ(Cells(L"ServerName").front(), L"一食堂新录像机");
  EXPECT_EQ(StateOf(kHik), L"在线");
}

// The recorder's dialog takes the areas the page holds: opening it asks the platform nothing,
// so a slow platform never holds the window while it opens.
TEST_F(HostTabTest, TheRecordersDialogOpensWithThePagesAreasWithoutAskingThePlatform) {
  ShowTab(L"op_ServerHostManager");
  server.Fail("GET", "/m10/api/Camera/GetallCam", fakeplatform::Failure::kSlow, -1, std::chrono::milliseconds(600));
  const size_t asked = server.Requests("GET", "/m10/api/Camera/GetallCam").size();
  std::wstring area;
  Script script(mainWindow);
  script.On(L"编辑务器", [&](HWND, CPaintManagerUI& pm) {
    area = pm.FindControl(L"Comb_Server_pos")->GetText().str();
    Click(pm, L"Btn_ServerCancel");
  });
  EXPECT_EQ(StallsWhile([&] {
              script.Start();
              Click(Button(kHik, L"btn_EditorServerHost"));
            }),
            0u);
  server.ClearFailures();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(area, CommonTools::StringToWString(Host(kHik).AreaName));
  EXPECT_EQ(server.Requests("GET", "/m10/api/Camera/GetallCam").size(), asked);
}

TEST_F(HostTabTest, FailedLoginsAndRefusedSavesLeaveNoLoginBehind) {
  ShowTab(L"op_ServerHostManager");
  devsim::Network::Get().ClearCalls();
  Script hik(mainWindow);
  hik.On(L"编辑务器",
         [](HWND, CPaintManagerUI& pm) {
           Type(pm, L"Edit_ServerPassword", L"wrong");
           Click(pm, L"Btn_ServerRefreshCameras");
         })
      .Answer()
      // After a failed refresh a save does nothing.
      .On(L"编辑务器", [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_ServerSave"); })
      .Answer()
      .On(L"编辑务器",
          [](HWND, CPaintManagerUI& pm) {
            Type(pm, L"Edit_ServerPassword", L"Hik@2024");
            Click(pm, L"Btn_ServerRefreshCameras");
          })
      .On(L"编辑务器", [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_ServerCancel"); });
  hik.Start();
  Click(Button(kHik, L"btn_EditorServerHost"));
  EXPECT_TRUE(hik.Finished());
  EXPECT_EQ(hik.Boxes(), (Names{L"连接服务器失败,请检查服务器信息填写是否正确！", L"确定编辑录播服务器吗？"}));

  // A Dahua recorder saved without a refresh connects first; the platform refuses.
  Script dahua(mainWindow);
  dahua
      .On(L"编辑务器",
          [this](HWND, CPaintManagerUI& pm) {
            server.Fail("POST", "/m10/api/Other_VideoServer/Update", fakeplatform::Failure::kMinusOne, 1);
            Click(pm, L"Btn_ServerSave");
          })
      .Answer()
      .Answer()
      .On(L"编辑务器", [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_ServerCancel"); });
  dahua.Start();
  Click(Button(kDahua, L"btn_EditorServerHost"));
  EXPECT_TRUE(dahua.Finished());
  EXPECT_EQ(dahua.Boxes(), (Names{L"确定编辑录播服务器吗？", L"编辑录播主机失败!"}));

  // A failed login cleans nothing up: the map's logins still work.
  EXPECT_TRUE(CallsOf("NET_DVR_Cleanup").empty());
  EXPECT_EQ(GetHikHostWorkStatus(kHikRecorder), 0);
  // The dialogs' logins went back: each recorder holds the map's login alone.
  EXPECT_EQ(CallsOf("NET_DVR_Logout").size(), 1u);
  EXPECT_EQ(CallsOf("CLIENT_Logout").size(), 1u);
  EXPECT_EQ(devsim::Network::Get().SessionCount("127.20.1.200", 8000), 1);
  EXPECT_EQ(devsim::Network::Get().SessionCount("127.20.2.200", 37777), 1);
  EXPECT_EQ(Host(kDahua).Name, "二食堂大华录像机");
}

TEST_F(SettingsPageTest, AddingARecordingHostWaitsForRecordedVideoThenOpensTheHostDialog) {
  Page();
  // The tab's own controls come with its list; the add button's route is the page's.
  auto* add = new DuiLib::CButtonUI;
  add->SetName(L"Btn_AddServerHost");
  static_cast<DuiLib::CContainerUI*>(Ui().GetRoot())->Add(add);
  bool bothPanels = false;
  Script script(mainWindow);
  script.Answer().On(L"添加海康服务器", [&bothPanels](HWND, DuiLib::CPaintManagerUI& pm) {
    bothPanels = pm.FindControl(L"otherbrandvideoServer") != nullptr && pm.FindControl(L"TesmarvideoServer") != nullptr;
    Click(pm, L"Btn_HaiKangServerCancel");
  });
  script.Start();
  ReplayPage().SetPlaying("101", true);
  Click(add);
  ReplayPage().SetPlaying("101", false);
  Click(add);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (Names{L"请先停止所有录像后再添加！"}));
  EXPECT_TRUE(bothPanels);
}

}  // namespace
}  // namespace settingstest
