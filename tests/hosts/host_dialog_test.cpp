// The dialog that adds a recording host: a new Hikvision or Dahua recorder of the simulated network
// with its channels (then imported into an area from the camera dialog), refusals that leave the
// other hosts' logins alone, and one of the platform's own recording servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CommonTools/Text.h"
#include "hosts/HikHosts.h"
#include "hosts/NewRecorders.h"
#include "hosts/windows/AddCamerabyServer.h"
#include "hosts/windows/AddHaiKangServerHostDlg.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

using namespace DuiLib;
using uiscript::Click;
using uiscript::Type;
using Names = std::vector<std::wstring>;

// Script steps find their window by its title, so this has to match the title that Run passes to
// Create.
constexpr const wchar_t* kTitle = L"添加海康服务器";
// The serial number becomes the host's id once the recorder is saved: the platform's list and the
// host map are both searched by it.
constexpr const char* kNewHik = "DS-7604NI-K1-005";
constexpr const char* kNewHikAddress = "127.20.5.200";
constexpr const char* kNewDahua = "DH-NVR4104-006";
constexpr const char* kNewDahuaAddress = "127.20.7.200";
constexpr const char* kBigHikAddress = "127.20.8.200";
// The area id expected in saved records after FillRecorder has picked the area by its label.
constexpr int kCanteenTwo = 2;  // 二号食堂

// Builds one IP channel as the simulated recorder would report it. All of them get the same camera
// password, and the online flag keeps its default unless a test changes it afterwards.
devsim::Channel Camera(int number, const std::string& name, const std::string& address, const std::string& protocol,
                       int port = 8000, const std::string& user = "admin") {
  devsim::Channel c;
  c.number = number;
  c.ip = true;
  c.name = name;
  c.remote = {address, port, user, "secret", protocol, true};
  return c;
}

// Each test scripts the dialog's steps, runs them through Run, and then compares up to three
// places that must agree: the platform's stored hosts, the program's map of recorder hosts, and
// the sessions still open on the simulated devices.
class HostDialogTest : public HostWindowsTest {
 protected:
  // A Hikvision recorder with gaps between its channels (34 is offline; two carry one name) and a
  // Dahua recorder, neither known to the platform yet.
  std::vector<devsim::Device> Devices() override {
    devsim::Device hik;
    hik.brand = "hikvision";
    hik.address = kNewHikAddress;
    hik.port = 8000;
    hik.serial = kNewHik;
    // The one account this device accepts. Tests that need a refusal use another password.
    hik.accounts = {{"admin", "New@2026"}};
    // Eight slots from 33 cover channels 33 to 40, of which four are filled. A channel number
    // therefore can't be worked out from a position in the list.
    hik.ipChannelStart = 33;
    hik.ipChannelSlots = 8;
    hik.channels = {Camera(33, "售卖口", "127.20.1.13", "hikvision",
                           8001),  // the platform's camera 103
                    Camera(35, "窗口", "127.20.9.51", "hikvision"), Camera(36, "窗口", "127.20.9.52", "dahua"),
                    Camera(38, "后门", "127.20.9.53", "own", 9000)};
    // Index 3 is the list position of channel 38. Adding or reordering channels above would switch
    // off a different one.
    hik.channels[3].online = false;

    devsim::Device dahua;
    dahua.brand = "dahua";
    dahua.address = kNewDahuaAddress;
    dahua.port = 37777;
    dahua.serial = kNewDahua;
    dahua.accounts = {{"admin", "Dh@2026"}};
    dahua.ipChannelSlots = 4;
    // The second channel has an empty login name and a port of its own, and the third a port of
    // 80. The save without a refresh checks what becomes of each.
    dahua.channels = {Camera(1, "面点间", "127.20.2.12", "hikvision",
                             8000),  // the platform's camera 202
                      Camera(2, "操场北", "127.20.9.61", "dahua", 37778, ""),
                      Camera(3, "操场南", "127.20.9.62", "own", 80)};
    // A recorder that states more IP channels than one group holds, every one of them in use.
    devsim::Device big = hik;
    // Brand, port 8000, account and first channel 33 stay as copied. Address and serial must
    // differ, since the network finds a device by address and the host id comes from the serial.
    big.address = kBigHikAddress;
    big.serial = "DS-9680NI-I8-007";
    big.ipChannelSlots = 80;
    big.channels.clear();
    for (int i = 0; i < 80; ++i) big.channels.push_back(Camera(33 + i, "", "127.20.10." + std::to_string(i + 1), "own"));
    // The fixture's own two recorders stay on the network for the tests that need a host already
    // logged in.
    return {HikRecorder(), DahuaRecorder(), hik, dahua, big};
  }

  // Starts the script before ShowModal, which blocks until a step closes the dialog. The dialog is
  // local, so it is already destroyed when Run returns, and session counts read afterwards include
  // whatever its destruction gave back.
  UINT Run(Script& script) {
    CAddHaiKangServerHostDlg dialog;
    EXPECT_TRUE(dialog.Create(owner, kTitle, 0, 0));
    dialog.CenterWindow();
    script.Start();
    const UINT result = dialog.ShowModal();
    EXPECT_TRUE(script.Finished());
    return result;
  }

  // The recorder form, filled as a user would after choosing the recorder kind.
  static void FillRecorder(CPaintManagerUI& pm, int brand, const char* address, const wchar_t* password) {
    // The recorder form is chosen first; the fields filled below belong to it, not to the form for
    // the platform's own servers.
    ClickOn(pm.FindControl(L"op_other"));
    // Here brand is the position in the combo box, 0 for Hikvision and 1 for Dahua. The platform
    // stores other numbers for them: 2 and 3.
    static_cast<CComboUI*>(pm.FindControl(L"Comb_Server_Brand"))->SelectItem(brand);
    auto* position = static_cast<CComboUI*>(pm.FindControl(L"Comb_Server_pos"));
    // The area is found by its label, so its position in the list doesn't matter. If the label
    // were absent the selection would stay as it was, and the checks on areaId would show it.
    for (int i = 0; i < position->GetCount(); ++i) {
      if (position->GetItemAt(i)->GetText().str() == L"二号食堂") position->SelectItem(i);
    }
    Type(pm, L"Edit_HaiKangServerHostName", L"新录像机");
    Type(pm, L"Edit_HaiKangServerAddress", CommonTools::StringToWString(address));
    Type(pm, L"Edit_HaiKangServerPort", brand == 0 ? L"8000" : L"37777");
    Type(pm, L"Edit_HaiKangServerUserName", L"admin");
    Type(pm, L"Edit_HaiKangServerPassword", password);
    Type(pm, L"Edit_Remark", L"东门");
  }

  static Names Tiles(CPaintManagerUI& pm) {
    Names names;
    auto* tile = static_cast<CContainerUI*>(pm.FindControl(L"TileLayout_HaiKangServerLinkCameras"));
    for (int i = 0; i < tile->GetCount(); ++i) names.push_back(tile->GetItemAt(i)->GetText().str());
    return names;
  }

  // Finds a tile by the camera id in its user data, made of the serial, an underscore and the
  // channel number, such as "DS-7604NI-K1-005_38". The visible name would not do, because two
  // channels share one. Returns null when there is no such tile.
  static CControlUI* TileOf(CPaintManagerUI& pm, const std::string& cameraId) {
    auto* tile = static_cast<CContainerUI*>(pm.FindControl(L"TileLayout_HaiKangServerLinkCameras"));
    for (int i = 0; i < tile->GetCount(); ++i) {
      if (tile->GetItemAt(i)->GetUserData().str() == CommonTools::StringToWString(cameraId)) return tile->GetItemAt(i);
    }
    return nullptr;
  }

  // Returns a pointer into the host's own list, valid only while that list is unchanged. A missing
  // channel is reported as a failure here and gives null, so callers still have to stop before
  // following it.
  static const CameraInfo* ChannelAt(const OtherVideoServer& host, const std::string& ip) {
    for (const CameraInfo& c : host.ChannelList) {
      if (c.CameraIP == ip) return &c;
    }
    ADD_FAILURE() << "no channel at " << ip;
    return nullptr;
  }

  // Reads the platform's hosts under its lock and copies the match out, so the caller can look at
  // it after the lock is released. When nothing matches, out is left untouched.
  bool PlatformHasHost(const std::string& id, fakeplatform::SchoolHost* out = nullptr) const {
    std::lock_guard<std::mutex> lock(school->mutex);
    for (const auto& h : school->hosts) {
      if (h.id != id) continue;
      if (out) *out = h;
      return true;
    }
    return false;
  }
};

// Follows a recorder through its whole life: two refreshes, a late rename, a look at one channel,
// the save, and then the import of its channels from another dialog. The later checks depend on
// the state left by the earlier steps.
TEST_F(HostDialogTest, HikRecorderIsAddedWithItsChannelsAndTheyJoinAnAreaFromTheCameraDialog) {
  Names tiles, secondTiles;
  bool masked = false;
  std::wstring status;
  Script script(owner);
  script
      .On(kTitle,
          [&](HWND, CPaintManagerUI& pm) {
            FillRecorder(pm, 0, kNewHikAddress, L"New@2026");
            masked = static_cast<CEditUI*>(pm.FindControl(L"Edit_HaiKangServerPassword"))->IsPasswordMode();
            Click(pm, L"Btn_HaiKangServerRefreshCameras");
          })
      .On(kTitle,
          [&](HWND, CPaintManagerUI& pm) {
            // The tiles are read before the click, as the second refresh rebuilds them.
            tiles = Tiles(pm);
            Click(pm, L"Btn_HaiKangServerRefreshCameras");
          })
      .On(kTitle,
          [&](HWND window, CPaintManagerUI& pm) {
            secondTiles = Tiles(pm);
            // Edits made after the refresh are the ones saved.
            Type(pm, L"Edit_HaiKangServerHostName", L"二食堂新录像机");
            uiscript::Picture(window, "host_dialog_channels.png");
            // Channel 38 is the one switched off in Devices, so its details must show the offline
            // state.
            Click(TileOf(pm, std::string(kNewHik) + "_38"));
          })
      .On(L"摄像头详情",
          [&](HWND, CPaintManagerUI& pm) {
            status = Text(pm, L"CamStatusLab");
            Click(pm, L"Btn_Close");
          })
      .On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_HaiKangServerSave"); })
      .Answer();
  EXPECT_EQ(Run(script), CAddHaiKangServerHostDlg::kClosed);

  EXPECT_TRUE(masked);
  const Names expected{L"一食堂售卖口", L"窗口", L"窗口", L"后门"};
  EXPECT_EQ(tiles, expected);
  EXPECT_EQ(secondTiles, expected);  // a second refresh replaces the tiles
  // Channel 38's own entry says offline, whatever the entry of its place among the configured
  // channels says.
  EXPECT_EQ(status, L"离线");
  EXPECT_EQ(script.Boxes(), (Names{L"确定添加录播服务器吗？"}));

  fakeplatform::SchoolHost saved;
  // The fields below are read from the copy, so the test stops here if the host was not saved.
  ASSERT_TRUE(PlatformHasHost(kNewHik, &saved));
  EXPECT_EQ(saved.name, "二食堂新录像机");
  EXPECT_EQ(saved.ip, kNewHikAddress);
  EXPECT_EQ(saved.port, 8000);
  EXPECT_EQ(saved.account, "admin");
  EXPECT_EQ(saved.pwd, "New@2026");
  EXPECT_EQ(saved.areaId, kCanteenTwo);
  // Combo position 0 is stored as 2. The channels' brands further down follow a separate
  // numbering.
  EXPECT_EQ(saved.brand, 2);
  EXPECT_EQ(saved.startChannel, 33);
  EXPECT_EQ(saved.remark, "东门");

  const OtherVideoServer& host = Host(kNewHik);
  // Zero is a valid login for the Hikvision SDK, which reports failure as -1. The Dahua test asks
  // for more than zero, since there zero means failure.
  EXPECT_GE(host.LoginID, 0);
  // The recorder holds the saved host's login alone: the first refresh's went back at the second.
  EXPECT_EQ(devsim::Network::Get().SessionCount(kNewHikAddress, 8000), 1);
  EXPECT_EQ(host.Name, "二食堂新录像机");
  EXPECT_EQ(host.AreaName, "二号食堂");
  ASSERT_EQ(host.ChannelList.size(), 4u);
  struct Expect {
    const char* ip;
    int brand, port, online;
  };
  // Protocol "hikvision" gives brand 2, "dahua" 1 and "own" 3. The Dahua camera was set up with
  // port 8000 on this recorder and yet must come out with 37777, while the 9000 of the "own"
  // camera is kept.
  const Expect channels[] = {{"127.20.9.51", 2, 8000, 1}, {"127.20.9.52", 1, 37777, 1}, {"127.20.9.53", 3, 9000, 0}};
  for (const Expect& e : channels) {
    const CameraInfo* c = ChannelAt(host, e.ip);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Brand, e.brand) << e.ip;
    EXPECT_EQ(c->CameraPort, e.port) << e.ip;
    EXPECT_EQ(c->Online, e.online) << e.ip;
    EXPECT_EQ(c->HostID, kNewHik) << e.ip;
    // New channels belong to no area until they are imported, even though the host itself was
    // given one.
    EXPECT_EQ(c->AreaID, -1) << e.ip;
  }
  // Matched to the platform's camera by address, so it carries that camera's id.
  const CameraInfo* known = ChannelAt(host, "127.20.1.13");
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->CameraID, "103");
  EXPECT_EQ(known->CameraPort, 8001);  // the recorder's, not the platform's
  const auto events = LoggedEvents();
  EXPECT_NE(std::find(events.begin(), events.end(), "添加主机-二食堂新录像机"), events.end());

  // The camera tab's dialog offers the three unknown channels of the new host; all three join the
  // area.
  Script import(owner);
  // The dialog is declared outside the steps because the waiting condition below asks it whether
  // the worker is still reading.
  CAddCamerabyServer cameras;
  import.On(L"添加摄像头", [](HWND, CPaintManagerUI& pm) {
    // The host is picked by the id in the item's user data. Selecting it starts the reading that
    // the next step waits for.
    auto* hosts = static_cast<CComboUI*>(pm.FindControl(L"Comb_VideoServer"));
  for (int i = 0; i < hosts->GetCount(); ++i) {
    if (hosts->GetItemAt(i)->GetUserData().str() == CommonTools::StringToWString(kNewHik)) hosts->SelectItem(i);
  }
  });
  // The host's login and the platform's cameras are read on a worker; its rows follow.
  import.On(L"添加摄像头", [&cameras] { return !cameras.ReadingChannels(); }, [](HWND, CPaintManagerUI& pm) {
  // Ticking and typing before the worker has finished would find no rows, which is why this step
  // has a condition.
  ClickOn(pm.FindControl(L"ALLselect"));
  for (size_t i : {1, 2, 3}) pm.FindControl((CAddCamerabyServer::ChannelPasswordName(i)).c_str())->SetText(L"Cam@5");
  Click(pm, L"btn_Ok");
});
ASSERT_TRUE(cameras.Create(owner, L"添加海康摄像头", 0x90000000, 0));
AreaCameras area;
area.AreaID = kCanteenTwo;
area.AreaName = "二号食堂";
// The area set here is the one the imported cameras must carry, both on the platform and in the
// host's channel list.
cameras.SetArea(area);
cameras.FillFloorCombo(1);
import.Start();
EXPECT_EQ(cameras.ShowModal(), CAddCamerabyServer::kAdded);
int added = 0;
{
  std::lock_guard<std::mutex> lock(school->mutex);
  for (const auto& c : school->cameras) {
    if (c.ip.rfind("127.20.9.5", 0) == 0 && c.areaId == kCanteenTwo) ++added;
  }
}
EXPECT_EQ(added, 3);
for (const char* ip : {"127.20.9.51", "127.20.9.52", "127.20.9.53"}) {
  // The host is looked up again after the import: the same channels that had area -1 above must
  // now have area 2.
  const CameraInfo* c = ChannelAt(Host(kNewHik), ip);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->AreaID, kCanteenTwo) << ip;
}
}  // namespace

// Three refusals in one dialog: a wrong password, a recorder the platform already has, and an
// impossible port. An existing login is open throughout and has to survive them all.
TEST_F(HostDialogTest, RefusedRecordersLeaveTheOtherLoginsAndSaveNothing) {
  LoginHikHost(kHik);
  const int login = Host(kHik).LoginID;
  ASSERT_GE(login, 0);
  // Cleared after the fixture's own login, so the calls counted at the end are the dialog's.
  devsim::Network::Get().ClearCalls();
  Script script(owner);
  script
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            FillRecorder(pm, 0, kNewHikAddress, L"wrong");
            Click(pm, L"Btn_HaiKangServerRefreshCameras");
          })
      .Answer()
      // After a failed refresh a save shows nothing and sends nothing.
      .On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_HaiKangServerSave"); })
      .Answer()
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            // Only address and password change; the account and port typed earlier stay. The login
            // itself succeeds this time, and the refusal comes from the host being known already.
            Type(pm, L"Edit_HaiKangServerAddress", CommonTools::StringToWString(kHikAddress));
            Type(pm, L"Edit_HaiKangServerPassword", L"Hik@2024");
            Click(pm, L"Btn_HaiKangServerRefreshCameras");
          })
      .Answer()
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            // Ports end at 65535, so 70000 has to be refused before the SDK is called. That keeps
            // the login count below at two.
            Type(pm, L"Edit_HaiKangServerPort", L"70000");
            Click(pm, L"Btn_HaiKangServerRefreshCameras");
          })
      .Answer()
      .On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_HaiKangServerCancel"); });
  EXPECT_EQ(Run(script), CAddHaiKangServerHostDlg::kClosed);

  // One entry for each Answer above. The second is the question asked by the save, and no further
  // box follows it because no connection was held.
  EXPECT_EQ(script.Boxes(), (Names{L"连接服务器失败,请检查服务器信息填写是否正确！", L"确定添加录播服务器吗？",
                                   L"该录播主机已经存在！", L"连接服务器失败,请检查服务器信息填写是否正确！"}));
  // NET_DVR_Cleanup shuts the SDK down for the whole process, so calling it after a failed login
  // would end the other hosts' sessions too.
  EXPECT_TRUE(CallsOf("NET_DVR_Cleanup").empty());
  // Only the two good ports were tried; the port no device can have reached none.
  EXPECT_EQ(CallsOf("NET_DVR_Login_V30").size(), 2u);
  EXPECT_EQ(Host(kHik).LoginID, login);
  EXPECT_EQ(GetHikHostWorkStatus(kHik), 0);  // its login still answers
  // The refused recorder's second login went back; the map's stays the only one.
  EXPECT_EQ(devsim::Network::Get().SessionCount(kHikAddress, kHikPort), 1);
  EXPECT_FALSE(PlatformHasHost(kNewHik));
  EXPECT_EQ(GetRecorderHostMap().count(kNewHik), 0u);
}

// Each refresh opens a login of its own, and a recorder accepts a limited number of them. The same
// steps run for both brands, since each logs in and out through its own SDK.
TEST_F(HostDialogTest, EachRefreshGivesBackTheLoginBeforeItAndACancelGivesBackTheLast) {
  struct Case {
    int brand;
    const char* address;
    int port;
    const wchar_t* password;
  };
  const Case cases[] = {{0, kNewHikAddress, 8000, L"New@2026"}, {1, kNewDahuaAddress, 37777, L"Dh@2026"}};
  for (const Case& c : cases) {
    // Starts at a value that no session count can have, so a step that never ran can't pass for a
    // result.
    int afterRefreshes = -1;
    Script script(owner);
    script
        .On(kTitle,
            [&c](HWND, CPaintManagerUI& pm) {
              FillRecorder(pm, c.brand, c.address, c.password);
              Click(pm, L"Btn_HaiKangServerRefreshCameras");
            })
        .On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_HaiKangServerRefreshCameras"); })
        .On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_HaiKangServerRefreshCameras"); })
        .On(kTitle, [&](HWND, CPaintManagerUI& pm) {
          // Read after three refreshes and before the cancel: one open session means the first two
          // logins were given back.
          afterRefreshes = devsim::Network::Get().SessionCount(c.address, c.port);
          Click(pm, L"Btn_HaiKangServerCancel");
        });
    EXPECT_EQ(Run(script), CAddHaiKangServerHostDlg::kClosed);
    EXPECT_EQ(afterRefreshes, 1) << c.address;
    EXPECT_EQ(devsim::Network::Get().SessionCount(c.address, c.port), 0) << c.address;
  }
}

// The connection from a refresh counts only for the login it was made with. Saving it with a
// changed password would store a password that had never been tried.
TEST_F(HostDialogTest, ALoginChangedAfterTheRefreshIsTriedAgainAtTheSave) {
  Names tilesAfterFailure;
  Script script(owner);
  script
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            FillRecorder(pm, 0, kNewHikAddress, L"New@2026");
            Click(pm, L"Btn_HaiKangServerRefreshCameras");
          })
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            // The refresh before this succeeded and its login is still open, yet the save has to
            // connect again with the new text and fail.
            Type(pm, L"Edit_HaiKangServerPassword", L"wrong");
            Click(pm, L"Btn_HaiKangServerSave");
          })
      .Answer()
      .Answer()
      .On(kTitle,
          [&tilesAfterFailure](HWND, CPaintManagerUI& pm) {
            tilesAfterFailure = Tiles(pm);
            // Putting the right password back is not enough: the failed attempt dropped the
            // connection and the tiles, so this save ends after its question.
            Type(pm, L"Edit_HaiKangServerPassword", L"New@2026");
            Click(pm, L"Btn_HaiKangServerSave");  // nothing until a refresh succeeds
          })
      .Answer()
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            Click(pm, L"Btn_HaiKangServerRefreshCameras");
            Click(pm, L"Btn_HaiKangServerSave");
          })
      .Answer();
  EXPECT_EQ(Run(script), CAddHaiKangServerHostDlg::kClosed);
  // The first save gives the question and the failure, the second only the question, and the last
  // the question followed by the actual save.
  EXPECT_EQ(script.Boxes(), (Names{L"确定添加录播服务器吗？", L"连接服务器失败,请检查服务器信息填写是否正确！",
                                   L"确定添加录播服务器吗？", L"确定添加录播服务器吗？"}));
  EXPECT_TRUE(tilesAfterFailure.empty());
  fakeplatform::SchoolHost saved;
  ASSERT_TRUE(PlatformHasHost(kNewHik, &saved));
  EXPECT_EQ(saved.pwd, "New@2026");
  EXPECT_EQ(Host(kNewHik).ChannelList.size(), 4u);
}

TEST_F(HostDialogTest, ARecorderStatingMoreChannelsThanAGroupHoldsGivesTheGroupsChannels) {
  hosts::RecorderForm form;
  form.name = "大录像机";
  form.address = kBigHikAddress;
  form.port = "8000";
  form.account = "admin";
  form.password = "New@2026";
  form.brand = hosts::kFormBrandHik;
  // Called without the dialog, because the count and the channel list are what matter here and no
  // form has to be shown.
  const hosts::RecorderConnection connection = hosts::ConnectNewRecorder(form, {});
  ASSERT_TRUE(connection.connected);
  // The count stays as the recorder states it, 80, while the list stops at the 64 channels of one
  // group. Code that loops over channels can't take one for the other.
  EXPECT_EQ(connection.host.iAllDChan, 80);
  ASSERT_EQ(connection.host.ChannelList.size(), 64u);
  // The last entry has index 63, so its number is 33 + 63 = 96 and its address ends in 64. The
  // first 64 channels are kept in order, with none skipped.
  EXPECT_EQ(connection.host.ChannelList.back().Channel, 33 + 63);
  EXPECT_EQ(connection.host.ChannelList.back().CameraIP, "127.20.10.64");
}

TEST_F(HostDialogTest, RecorderFormFaultsComeOneAtATimeInTheirOrder) {
  Script script(owner);
  // Listed in the order in which the form reports its faults. Each step fills one field and
  // refreshes, so the next box must name the following one; the password is never filled and comes
  // last.
  const std::pair<const wchar_t*, const wchar_t*> fields[] = {{L"Edit_HaiKangServerHostName", L"录像机"},
                                                              {L"Edit_HaiKangServerAddress", L"127.20.5.200"},
                                                              {L"Edit_HaiKangServerUserName", L"admin"},
                                                              {L"Edit_HaiKangServerPort", L"8000"}};
  script.On(kTitle, [](HWND, CPaintManagerUI& pm) {
    // FillRecorder is not used, since it would fill every field at once and leave no fault to
    // report.
    ClickOn(pm.FindControl(L"op_other"));
    Click(pm, L"Btn_HaiKangServerRefreshCameras");
  });
  script.Answer();
  for (const auto& field : fields) {
    script
        .On(kTitle,
            [field](HWND, CPaintManagerUI& pm) {
              Type(pm, field.first, field.second);
              Click(pm, L"Btn_HaiKangServerRefreshCameras");
            })
        .Answer();
  }
  std::wstring counter;
  script.On(kTitle, [&counter](HWND, CPaintManagerUI& pm) {
    // Clearing the name has to bring its counter back to 0 of 30, so the counter follows deletions
    // as well as typing.
    Type(pm, L"Edit_HaiKangServerHostName", L"");
    counter = Text(pm, L"Label_HaiKangServerName_Count");
    Click(pm, L"Btn_CloseHaiKangServerDialog");
  });
  EXPECT_EQ(Run(script), CAddHaiKangServerHostDlg::kClosed);
  EXPECT_EQ(script.Boxes(), (Names{L"请为服务器命名！", L"请填写服务器IP！", L"请填写服务器登录名！",
                                   L"请填写服务器端口号！", L"请填写服务器密码！"}));
  EXPECT_EQ(counter, L"0/30");
  // A form with a fault is stopped before any login is tried, although the address typed belongs
  // to a real device of the network.
  EXPECT_TRUE(CallsOf("NET_DVR_Login_V30").empty());
}

TEST_F(HostDialogTest, DahuaRecorderSavedWithoutARefreshConnectsFirst) {
  Script script(owner);
  script
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            // Position 1 selects Dahua, which also makes FillRecorder type port 37777. The save
            // follows with no refresh, so it has to connect and read the channels itself.
            FillRecorder(pm, 1, kNewDahuaAddress, L"Dh@2026");
            Click(pm, L"Btn_HaiKangServerSave");
          })
      .Answer();
  EXPECT_EQ(Run(script), CAddHaiKangServerHostDlg::kClosed);
  fakeplatform::SchoolHost saved;
  ASSERT_TRUE(PlatformHasHost(kNewDahua, &saved));
  EXPECT_EQ(saved.brand, 3);
  EXPECT_EQ(saved.areaId, kCanteenTwo);

  const OtherVideoServer& host = Host(kNewDahua);
  EXPECT_GT(host.LoginID, 0);
  ASSERT_EQ(host.ChannelList.size(), 3u);
  // Found by address as in the Hikvision test: the recorder's first channel is the platform's
  // camera 202.
  const CameraInfo* known = ChannelAt(host, "127.20.2.12");
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->CameraID, "202");
  // Ports as the recorder reports them; the brand by the channel's protocol; an empty login name
  // becomes "admin".
  const CameraInfo* north = ChannelAt(host, "127.20.9.61");
  const CameraInfo* south = ChannelAt(host, "127.20.9.62");
  ASSERT_TRUE(north && south);
  EXPECT_EQ(north->Brand, 1);
  // The port is kept as reported, unlike a Dahua camera on the Hikvision recorder, whose port is
  // replaced by 37777.
  EXPECT_EQ(north->CameraPort, 37778);
  EXPECT_EQ(north->AccessAccount, "admin");
  EXPECT_EQ(south->Brand, 3);
  EXPECT_EQ(south->CameraPort, 80);
  EXPECT_EQ(south->HostID, kNewDahua);
}

// Two incomplete saves, then a complete one. The question comes before the checks, so each
// incomplete save shows two boxes, the question and then the fault.
TEST_F(HostDialogTest, OwnServerNeedsATypeAndIsSentTrimmedWithItsTickedCameras) {
  std::vector<std::wstring> ticked;
  Script script(owner);
  script
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            // A space and a carriage return leave nothing after trimming, so this has to count as
            // a missing name.
            Type(pm, L"Edit_TesmarServerName", L" \r");
            Click(pm, L"Btn_HaiKangServerSave");
          })
      .Answer()
      .Answer()
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            // Blanks and carriage returns stand at both ends here, and the fields below have a
            // blank on one side. The saved record must hold none of them.
            Type(pm, L"Edit_TesmarServerName", L"  食堂录播 \r\r");
            Type(pm, L"Edit_TesmarServerIP", L" 127.20.8.9");
            Type(pm, L"Edit_ServerPort", L"8090 ");
            Type(pm, L"Edit_TesmarRemark", L"二楼 ");
            Click(pm, L"Btn_HaiKangServerSave");
          })
      .Answer()
      .Answer()
      .On(kTitle,
          [&ticked](HWND, CPaintManagerUI& pm) {
            for (const wchar_t* box : {L"cb_servertype_live480", L"cb_servertype_live1080", L"cb_servertype_record"}) {
              // Each name stands right beside its box, however short it is.
              auto* check = static_cast<CCheckBoxUI*>(pm.FindControl(box));
              // DT_LEFT is zero and can't be tested for, so left alignment is shown by the centre
              // and right bits both being clear.
              EXPECT_EQ(check->GetTextStyle() & (DT_CENTER | DT_RIGHT), 0u) << CommonTools::WStringToString(box);
              ClickOn(check);
            }
            auto* cameras = static_cast<CContainerUI*>(pm.FindControl(L"ctn_LinkNum"));
            // An ASSERT leaves only this lambda. The step then ends before its save click, and the
            // item at index 2 is never asked for.
            ASSERT_GE(cameras->GetCount(), 3);
            // Ticked in reverse on purpose: ticked[0] is the third box and ticked[1] the first, so
            // the saved order shows which of the two orders is used.
            for (int i : {2, 0}) {
              ClickOn(cameras->GetItemAt(i));
              ticked.push_back(cameras->GetItemAt(i)->GetUserData().str());
            }
            Click(pm, L"Btn_HaiKangServerSave");
          })
      .Answer();
  EXPECT_EQ(Run(script), CAddHaiKangServerHostDlg::kClosed);
  EXPECT_EQ(script.Boxes(), (Names{L"确定添加录播服务器吗？", L"请输入服务器名称", L"确定添加录播服务器吗？",
                                   L"请选择服务器类型", L"确定添加录播服务器吗？"}));

  fakeplatform::SchoolRecordingServer saved;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    ASSERT_FALSE(school->recordingServers.empty());
    // Copied under the lock, as the platform's list is shared. The newest server is the last one
    // in it.
    saved = school->recordingServers.back();
  }
  EXPECT_EQ(saved.name, "食堂录播");
  EXPECT_EQ(saved.ip, "127.20.8.9");
  EXPECT_EQ(saved.port, 8090);
  EXPECT_EQ(saved.remark, "二楼");
  EXPECT_EQ(saved.type, 79);
  // In the order of the boxes, not of the ticks.
  ASSERT_EQ(ticked.size(), 2u);
  EXPECT_EQ(saved.cameraIds, (std::vector<std::string>{CommonTools::WStringToString(ticked[1]),
                                                       CommonTools::WStringToString(ticked[0])}));

  // For the platform's own servers the map's key is the numeric id written as text, where a
  // recorder is found by its serial.
  const OtherVideoServer& host = Host(std::to_string(saved.id));
  EXPECT_EQ(host.iBrand, 1);
  EXPECT_EQ(host.Name, "食堂录播");
  EXPECT_EQ(host.ServerType, 79);
  ASSERT_EQ(host.CameraList.size(), 2u);
  // Only camera ids were compared in the saved record; the host in the map must also have a name
  // for its first camera.
  EXPECT_FALSE(host.CameraList.front().Name.empty());
}

// Covers a change of mind: a recorder is connected, and then a server of the other kind is saved
// from the same dialog. The save succeeds, so the recorder's login must be given back on this path
// too, not just on a cancel.
TEST_F(HostDialogTest, ARecorderRefreshedBeforeAnOwnServerIsSavedGetsItsLoginBack) {
  int afterRefresh = -1;
  Script script(owner);
  script
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            FillRecorder(pm, 0, kNewHikAddress, L"New@2026");
            Click(pm, L"Btn_HaiKangServerRefreshCameras");
          })
      .On(kTitle,
          [&afterRefresh](HWND, CPaintManagerUI& pm) {
            // Taken before the switch of form. It proves that a login was really open, without
            // which the zero at the end would mean nothing.
            afterRefresh = devsim::Network::Get().SessionCount(kNewHikAddress, 8000);
            ClickOn(pm.FindControl(L"op_Tesmar"));
            Type(pm, L"Edit_TesmarServerName", L"食堂录播");
            Type(pm, L"Edit_TesmarServerIP", L"127.20.8.9");
            Type(pm, L"Edit_ServerPort", L"8090");
            ClickOn(pm.FindControl(L"cb_servertype_record"));
            Click(pm, L"Btn_HaiKangServerSave");
          })
      .Answer();
  EXPECT_EQ(Run(script), CAddHaiKangServerHostDlg::kClosed);
  EXPECT_EQ(afterRefresh, 1);
  // The saved server is not the recorder: nothing holds the refresh's login once the dialog is gone.
  EXPECT_EQ(devsim::Network::Get().SessionCount(kNewHikAddress, 8000), 0);
  // The refreshed recorder was never saved, so it must not appear among the known hosts either.
  EXPECT_EQ(GetRecorderHostMap().count(kNewHik), 0u);
}

}  // namespace hoststest
}  // namespace hoststest
