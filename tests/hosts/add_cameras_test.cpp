// The dialog that adds cameras to an area: from a recording host's channels the platform does
// not know (against a simulated recorder and the demo school) and by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CommonTools/Text.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "hosts/windows/AddCamerabyServer.h"
#include "ui/forms/SettingsRules.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

using namespace DuiLib;
using uiscript::Click;
using uiscript::Type;
using Names = std::vector<std::wstring>;

// Created under its name, listed by the desktop under the caption it shows.
constexpr const wchar_t* kName = L"添加海康摄像头";
constexpr const wchar_t* kTitle = L"添加摄像头";
constexpr int kArea = 4;  // 教学楼B, four floors

// Each test queues its steps in a Script and then calls Run, which blocks in the modal dialog
// while the steps act on it. Results are kept in locals of the test and checked after Run returns.
class AddCamerasTest : public HostWindowsTest {
 protected:
  // Two of the Hikvision channels carry one name; the last one has a plain address.
  std::vector<devsim::Device> Devices() override {
    devsim::Device hik = HikRecorder();
    hik.channels[1].name = "教学楼";
    hik.channels[2].name = "教学楼";
    hik.channels[3].name = "操场西";
    hik.channels[3].remote.address = "127.20.9.38";
    return {hik, DahuaRecorder()};
  }

  // The four floors given here are what the dialog's floor combos are expected to list.
  AreaCameras Area(int id) const {
    AreaCameras area;
    area.AreaID = id;
    area.AreaName = "教学楼B";
    area.Floor = 4;
    return area;
  }

  // Runs the dialog as the camera tab does; the real time its creation held the thread goes to
  // openingMs.
  UINT Run(Script& script, const AreaCameras& area) {
    CAddCamerabyServer dialog;
    // Set before the dialog is created, because RowsIn and some steps reach the dialog through
    // this pointer.
    dialog_ = &dialog;
    // Only the creation is timed; filling the floors and the modal run stay out of openingMs.
    openingMs = HeldMs([&] { EXPECT_TRUE(dialog.Create(owner, kName, 0x90000000, 0)); });
    dialog.SetArea(area);
    dialog.FillFloorCombo(1);
    dialog.CenterWindow();
    // Started right before the modal loop, in which the queued steps find the window.
    script.Start();
    const UINT result = dialog.ShowModal();
    // The dialog is a local of this function, so the pointer must not outlive it.
    dialog_ = nullptr;
    EXPECT_TRUE(script.Finished());
    return result;
  }

  // The real time a call holds the thread (the display's clock is virtual in these tests).
  static long long HeldMs(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
  // For a step: the rows of the host chosen last are in.
  std::function<bool()> RowsIn() {
    // Also false while no dialog is open, so a step waiting on it cannot run too early.
    return [this] { return dialog_ && !dialog_->ReadingChannels(); };
  }
  // Chooses the host; its rows come once it is logged in and the platform has answered.
  static void PickHost(CPaintManagerUI& pm, const std::string& id) {
    auto* combo = static_cast<CComboUI*>(pm.FindControl(L"Comb_VideoServer"));
    for (int i = 0; i < combo->GetCount(); ++i) {
      // Matches the host ID kept as the item's user data, not the shown name. An ID the combo
      // lacks selects nothing, and the step goes on with the old host.
      if (combo->GetItemAt(i)->GetUserData().str() == CommonTools::StringToWString(id)) combo->SelectItem(i);
    }
  }
  // The index is the channel's place in the host's list, not among the offered rows. Channel 33 at
  // index 0 is not offered, so the Hikvision rows are 1, 2 and 3. Gives null where there is no
  // such row.
  static CControlUI* Row(CPaintManagerUI& pm, size_t index, const std::wstring& suffix = L"") {
    return pm.FindControl((CAddCamerabyServer::ChannelBoxName(index) + suffix).c_str());
  }
  // The texts of the offered rows' check boxes.
  static Names Offered(CPaintManagerUI& pm) {
    Names names;
    auto* tile = static_cast<CContainerUI*>(pm.FindControl(L"TileLayout_HaiKangServerLinkCameras"));
    for (int i = 0; i < tile->GetCount(); ++i) {
      // The first child of each row is its check box, whose text is the channel's name.
      names.push_back(static_cast<CContainerUI*>(tile->GetItemAt(i))->GetItemAt(0)->GetText().str());
    }
    return names;
  }
  std::vector<fakeplatform::SchoolCamera> SchoolCamerasAt(const std::string& prefix) const {
    // The platform's cameras are shared with its own handling of requests, hence the lock; the
    // result is a copy that can be read without it.
    std::lock_guard<std::mutex> lock(school->mutex);
    std::vector<fakeplatform::SchoolCamera> found;
    for (const auto& c : school->cameras) {
      // True for addresses that start with the prefix. An empty prefix matches every camera, which
      // gives the total count.
      if (c.ip.rfind(prefix, 0) == 0) found.push_back(c);
    }
    return found;
  }

  // Null except while Run has a dialog open.
  CAddCamerabyServer* dialog_ = nullptr;
  long long openingMs = 0;
};

// Ticks all offered channels, types the account and password into one row only, and expects every
// camera to get them. Two channels share a name, so a lookup by name alone would lose one or mix
// them up.
TEST_F(AddCamerasTest, TickedChannelsOfOneNameAreAllAddedWithTheirSharedLogin) {
  Names offered;
  bool masked = false;
  std::vector<bool> lockedByAccount, unlocked;
  std::wstring sharedPwd;
  int floors = 0;
  Script script(owner);
  script.On(kTitle, [](HWND, CPaintManagerUI& pm) { PickHost(pm, kHik); });
  // A step of its own, since the rows arrive only after the login and the platform's answer.
  script.On(kTitle, RowsIn(), [&](HWND window, CPaintManagerUI& pm) {
    offered = Offered(pm);
    masked = static_cast<CEditUI*>(Row(pm, 1, L"Pwd"))->IsPasswordMode() &&
             static_cast<CEditUI*>(pm.FindControl(L"Edit_ManualPwd"))->IsPasswordMode();
    auto* floor = static_cast<CComboUI*>(pm.FindControl(L"Comb_FloorByServerAdd"));
    floors = floor->GetCount();
    // The third entry, which the added cameras must carry as floor 3.
    floor->SelectItem(2);
    ClickOn(pm.FindControl(L"ALLselect"));
    Row(pm, 1, L"Account")->SetText(L"op");
    // Ticking the shared account locks the account fields of all three rows; the second click
    // further down must unlock them again.
    ClickOn(pm.FindControl(L"Account"));
    for (size_t i : {1, 2, 3}) lockedByAccount.push_back(!Row(pm, i, L"Account")->IsEnabled());
    ClickOn(pm.FindControl(L"Account"));
    for (size_t i : {1, 2, 3}) unlocked.push_back(Row(pm, i, L"Account")->IsEnabled());
    Row(pm, 1, L"Pwd")->SetText(L"Cam@1");
    ClickOn(pm.FindControl(L"Pwd"));
    // Read from row 3 although only row 1 was typed into, which shows that the shared password was
    // copied.
    sharedPwd = Row(pm, 3, L"Pwd")->GetText().str();
    uiscript::Picture(window, "add_cameras_from_host.png");
    Click(pm, L"btn_Ok");
  });
  EXPECT_EQ(Run(script, Area(kArea)), CAddCamerabyServer::kAdded);

  // Channel 33's camera is on the platform already; the two of one name are both offered.
  EXPECT_EQ(offered, (Names{L"教学楼", L"教学楼", L"操场西"}));
  EXPECT_TRUE(masked);
  EXPECT_EQ(floors, 4);
  EXPECT_EQ(lockedByAccount, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(unlocked, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(sharedPwd, L"Cam@1");

  // Covers channels 35, 36 and 38. The cameras are read back from the platform, not from the
  // dialog.
  const auto added = SchoolCamerasAt("127.20.9.3");
  ASSERT_EQ(added.size(), 3u);
  for (const auto& c : added) {
    EXPECT_EQ(c.areaId, kArea);
    EXPECT_EQ(c.port, 554);  // whatever the recorder reports
    EXPECT_EQ(c.position, "");
    EXPECT_EQ(c.floor, 3);
    EXPECT_EQ(c.account, "op");  // typed once, copied into every ticked row
    EXPECT_EQ(c.pwd, "Cam@1");
  }
  int inArea = 0;
  for (const CameraInfo& channel : Host(kHik).ChannelList) {
    if (channel.CameraIP.rfind("127.20.9.3", 0) != 0) continue;
    EXPECT_EQ(channel.AreaID, kArea) << channel.CameraIP;
    // ID and address must belong to the same new camera; comparing the area alone would not notice
    // two channels with swapped IDs.
    const bool registered = std::any_of(added.begin(), added.end(), [&channel](const auto& c) {
      return std::to_string(c.id) == channel.CameraID && c.ip == channel.CameraIP;
    });
    EXPECT_TRUE(registered) << channel.CameraIP;
    ++inArea;
  }
  // Guards the loop above, which would pass without checking anything if no channel matched.
  EXPECT_EQ(inArea, 3);
  const auto events = LoggedEvents();
  const std::string event = "通过主机添加摄像头,摄像头名-教学楼,主机名-" + Host(kHik).Name;
  // The event text holds the camera's name, so the two channels of one name give the same line
  // twice.
  EXPECT_EQ(std::count(events.begin(), events.end(), event), 2);
}

// A host whose channels are all cameras already, or that gives none, says so instead of an
// empty list.
TEST_F(AddCamerasTest, AnEmptyChannelListSaysWhy) {
  struct Seen {
    bool shown = false;
    std::wstring text;
    // Starts at -1, so a step that never looked cannot pass for an empty list of 0 rows.
    int rows = -1;
  };
  // A missing label counts as not shown, with an empty text, so the checks after the run fail
  // instead of the step crashing.
  auto look = [](CPaintManagerUI& pm) {
    CControlUI* label = pm.FindControl(L"lab_noChannels");
    return Seen{label && label->IsVisible(), label ? label->GetText().str() : L"",
                static_cast<CContainerUI*>(pm.FindControl(L"TileLayout_HaiKangServerLinkCameras"))->GetCount()};
  };
  Seen offered, allAdded, none;
  Script script(owner);
  script.On(kTitle, [](HWND, CPaintManagerUI& pm) { PickHost(pm, kHik); });
  script.On(kTitle, RowsIn(), [&](HWND, CPaintManagerUI& pm) {
    offered = look(pm);
    {
      // Held for this block only: the host choices below make the dialog ask the platform for its
      // cameras, which it could not give while the lock is taken.
      std::lock_guard<std::mutex> lock(school->mutex);
      int id = 9000;
      for (const CameraInfo& channel : Host(kHik).ChannelList) {
        // Copies an existing camera for its other fields. Each copy gets an ID from 9001 up and
        // one channel's address, so every channel of the host is then known to the platform.
        fakeplatform::SchoolCamera c = school->cameras.front();
        c.id = ++id;
        c.name = "已添加";
        c.ip = channel.CameraIP;
        school->cameras.push_back(c);
      }
    }
    // Going to the other host and back makes the second choice a change, so that the rows are read
    // again.
    PickHost(pm, kDahua);
    PickHost(pm, kHik);
  });
  script.On(kTitle, RowsIn(), [&](HWND, CPaintManagerUI& pm) {
    allAdded = look(pm);
    // Empties the list in the map, so the next reading finds a host that gives no channels at all,
    // as opposed to one whose channels are all taken.
    Host(kHik).ChannelList.clear();
    PickHost(pm, kDahua);
    PickHost(pm, kHik);
  });
  script.On(kTitle, RowsIn(), [&](HWND, CPaintManagerUI& pm) {
    none = look(pm);
    Click(pm, L"btn_Cancel");
  });
  Run(script, Area(kArea));
  EXPECT_FALSE(offered.shown);
  // The first look must find real rows, or the two empty lists after it would prove nothing.
  EXPECT_GT(offered.rows, 0);
  EXPECT_TRUE(allAdded.shown);
  EXPECT_EQ(allAdded.text, L"该录像主机的通道都已添加为摄像头");
  EXPECT_EQ(allAdded.rows, 0);
  EXPECT_TRUE(none.shown);
  EXPECT_EQ(none.text, L"该录像主机没有可添加的通道");
}

// Recorders that answer late hold neither the dialog's opening nor a host choice: the rows follow
// once the login and the platform's cameras are in. A dialog closed before its login came back
// gives that login back, and the map keeps none.
TEST_F(AddCamerasTest, SlowRecordersHoldNoWindowAndAClosedDialogLeavesNoLogin) {
  devsim::Faults slow;
  slow.slowMs = 600;
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, slow);
  // Slowed as well, because the combo shows the Dahua recorder when the dialog opens and its login
  // starts without any choice.
  devsim::Network::Get().SetFaults(kDahuaAddress, kDahuaPort, slow);
  long long choiceMs = 0;
  bool pending = false;
  Names offered;
  Script script(owner);
  // Waits until the opening host has been read, so the time measured next belongs to the Hikvision
  // choice alone.
  script.On(kTitle, RowsIn(), [&](HWND, CPaintManagerUI& pm) {
    choiceMs = HeldMs([&] { PickHost(pm, kHik); });
    // Read in the same step as the choice, before the late login can come back; the label must say
    // that the channels are still being read.
    pending = dialog_->ReadingChannels() && Text(pm, L"lab_noChannels") == L"正在读取录像主机的通道…";
  });
  script.On(kTitle, RowsIn(), [&](HWND, CPaintManagerUI& pm) {
    offered = Offered(pm);
    Click(pm, L"btn_Cancel");
  });
  Run(script, Area(kArea));
  std::printf("opening held the thread %lld ms, a host choice %lld ms\n", openingMs, choiceMs);
  // Well under the 600 ms of one slow answer, so a call that waited for the recorder on this
  // thread would exceed it.
  EXPECT_LT(openingMs, 250);
  EXPECT_LT(choiceMs, 250);
  EXPECT_TRUE(pending);
  EXPECT_EQ(offered, (Names{L"教学楼", L"教学楼", L"操场西"}));
  // LoginID is -1 while the map holds no login. A choice that completed leaves its login in the
  // map, with one session on the recorder.
  EXPECT_NE(Host(kHik).LoginID, -1);
  EXPECT_EQ(devsim::Network::Get().SessionCount(kHikAddress, kHikPort), 1);

  // Ends that login, so the second dialog has to log in anew and any session found later is its
  // own.
  CloseRecorderLogin(Host(kHik));
  ASSERT_EQ(devsim::Network::Get().SessionCount(kHikAddress, kHikPort), 0);
  // Forgets the logout just made; the wait below must see the one caused by the closed dialog.
  devsim::Network::Get().ClearCalls();
  Script closed(owner);
  closed.On(kTitle, RowsIn(), [&](HWND, CPaintManagerUI& pm) {
    // Choice and cancel share a step, so the dialog closes while its login is still under way.
    PickHost(pm, kHik);
    Click(pm, L"btn_Cancel");
  });
  EXPECT_EQ(Run(closed, Area(kArea)), CAddCamerabyServer::kCancelled);
  // The logout comes only after the late login, when the dialog is long gone. First its call is
  // awaited, then its end, and only then are the sessions counted.
  ASSERT_TRUE(display::test::PumpUntil([this] { return !CallsOf("NET_DVR_Logout").empty(); }, 60000));
  EXPECT_TRUE(WaitForRecorderLogouts(5000));
  EXPECT_EQ(devsim::Network::Get().SessionCount(kHikAddress, kHikPort), 0);
  EXPECT_EQ(Host(kHik).LoginID, -1);
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, devsim::Faults());
  devsim::Network::Get().SetFaults(kDahuaAddress, kDahuaPort, devsim::Faults());
}

// The platform's own servers are in the map from start-up and sort before the recorders; the
// combo offers recorders only, and the cameras go to the recorder it shows.
TEST_F(AddCamerasTest, CamerasAreCreditedToTheRecorderTheComboShows) {
  OtherVideoServer own;
  // As strings "1" sorts before "DH-NVR4108-003", which sorts before "DS-7608NI-K2-001". A combo
  // index used directly on the map would therefore hit this server instead of the Dahua recorder.
  own.ID = "1";
  own.Name = "录播服务器一";
  own.iBrand = 1;
  GetRecorderHostMap()[own.ID] = own;
  std::wstring shown;
  Script script(owner);
  // No host is picked here: the test is about the one the combo shows by itself.
  script.On(kTitle, RowsIn(), [&](HWND, CPaintManagerUI& pm) {
    shown = pm.FindControl(L"Comb_VideoServer")->GetText().str();
    // Tries all eight slots of the recorder, since indexes of channels that are not offered have
    // no row.
    for (size_t i = 0; i < 8; ++i) {
      if (!Row(pm, i)) continue;
      ClickOn(Row(pm, i));
      Row(pm, i, L"Account")->SetText(L"op");
      Row(pm, i, L"Pwd")->SetText(L"Cam@1");
    }
    Click(pm, L"btn_Ok");
  });
  EXPECT_EQ(Run(script, Area(kArea)), CAddCamerabyServer::kAdded);
  EXPECT_EQ(shown, CommonTools::StringToWString(Host(kDahua).Name));

  // The prefix covers the cameras of Dahua channels 2 to 5. Three are expected, as channel 4's is
  // switched off; channel 1 has another prefix and is on the platform already.
  const auto added = SchoolCamerasAt("127.20.9.");
  ASSERT_EQ(added.size(), 3u);
  const auto events = LoggedEvents();
  for (const auto& c : added) {
    // Host returns a reference into the map, so begin and end come from the same list.
    const auto channel = std::find_if(Host(kDahua).ChannelList.begin(), Host(kDahua).ChannelList.end(),
                                      [&c](const CameraInfo& k) { return k.CameraIP == c.ip; });
    ASSERT_NE(channel, Host(kDahua).ChannelList.end()) << c.ip;
    EXPECT_EQ(channel->AreaID, kArea) << c.ip;
    EXPECT_EQ(channel->CameraID, std::to_string(c.id)) << c.ip;
    const std::string event = "通过主机添加摄像头,摄像头名-" + c.name + ",主机名-" + Host(kDahua).Name;
    EXPECT_EQ(std::count(events.begin(), events.end(), event), 1) << event;
  }
  // Nothing may have been credited to the server that sorts first.
  EXPECT_TRUE(Host(own.ID).ChannelList.empty());
}

TEST_F(AddCamerasTest, RefusalsLeaveTheChannelsOutOfTheArea) {
  Script script(owner);
  // Each refusal is a message box that Answer closes; the dialog stays open, and the next step
  // goes on from the same state. The steps get one check further each time: nothing ticked, login
  // not filled in, then the platform's own refusal.
  script.On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_Ok"); })
      .Answer()
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) { PickHost(pm, kHik); })
      .On(kTitle, RowsIn(),
          [](HWND, CPaintManagerUI& pm) {
            ClickOn(Row(pm, 3));
            Click(pm, L"btn_Ok");
          })
      .Answer()
      .On(kTitle,
          [](HWND, CPaintManagerUI& pm) {
            // Row 3 is still ticked from the step before; filling in its password is enough to get
            // past the second message.
            Row(pm, 3, L"Pwd")->SetText(L"Cam@1");
            Click(pm, L"btn_Ok");
          })
      .Answer()
      .On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_Cancel"); });
  // Logging in first fills the channel list, whose last entry, channel 38, is kept for comparison
  // after the run.
  LoginHikHost(kHik);
  const CameraInfo before = Host(kHik).ChannelList.back();
  ASSERT_EQ(before.CameraIP, "127.20.9.38");
  // The platform refuses cameras of an area it does not have.
  EXPECT_EQ(Run(script, Area(99)), CAddCamerabyServer::kCancelled);
  EXPECT_EQ(script.Boxes(), (Names{L"未选择添加摄像头！", L"已选择摄像头登陆账号为空！",
                                   L"部分摄像头添加失败，请检查IP是否重复!"}));
  EXPECT_TRUE(SchoolCamerasAt("127.20.9.3").empty());
  // A refused camera must leave its channel as it was, with neither the new area nor an ID.
  for (const CameraInfo& channel : Host(kHik).ChannelList) {
    if (channel.CameraIP != "127.20.9.38") continue;
    EXPECT_EQ(channel.AreaID, before.AreaID);
    EXPECT_EQ(channel.CameraID, before.CameraID);
  }
}

// The first name has a space inside and is refused; the second has spaces and a carriage return
// only at its ends, which are trimmed. The address is that of Hikvision channel 36, so the
// accepted camera must also show up in that channel.
TEST_F(AddCamerasTest, ManualCameraIsCheckedTrimmedAndTakenIntoTheHostsChannel) {
  std::wstring counter;
  int manualFloors = 0;
  Script script(owner);
  auto fill = [](CPaintManagerUI& pm, const std::wstring& name) {
    Type(pm, L"Edit_CameraName", name);
    Type(pm, L"Edit_Address", L"127.20.9.36");
    Type(pm, L"Edit_Port", L"8000");
    Type(pm, L"Edit_ManualAccount", L"admin");
    Type(pm, L"Edit_ManualPwd", L"Cam@2");
    Type(pm, L"Edit_Remark", L"北门");
    static_cast<CComboUI*>(pm.FindControl(L"Comb_Brand"))->SelectItem(1);
    Click(pm, L"btn_Ok");
  };
  script
      .On(kTitle,
          [&](HWND, CPaintManagerUI& pm) {
            ClickOn(pm.FindControl(L"op_ManualAdd"));
            auto* floor = static_cast<CComboUI*>(pm.FindControl(L"Comb_FloorByManualAdd"));
            manualFloors = floor->GetCount();
            floor->SelectItem(1);
            fill(pm, L"北 门");
            counter = Text(pm, L"lb_camNameCount");
          })
      .Answer()
      .On(kTitle, [&](HWND, CPaintManagerUI& pm) { fill(pm, L"  北门东 \r"); });
  // The login puts channel 36 with its address into the host's list; without it there would be no
  // channel to take the camera.
  LoginHikHost(kHik);
  EXPECT_EQ(Run(script, Area(kArea)), CAddCamerabyServer::kAdded);
  EXPECT_EQ(manualFloors, 4);
  // The space counts as a character: "北 门" is three of thirty.
  EXPECT_EQ(counter, L"3/30");
  EXPECT_EQ(script.Boxes(), (Names{L"添加失败，摄像头北 门名字中包含空格!"}));

  const auto added = SchoolCamerasAt("127.20.9.36");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].name, "北门东");
  EXPECT_EQ(added[0].port, 8000);
  // Entry 1 of the brand combo is stored as brand 2.
  EXPECT_EQ(added[0].brand, 2);
  // The floor was chosen only before the refused attempt, so the choice must survive the message
  // box: entry 1 is floor 2.
  EXPECT_EQ(added[0].floor, 2);
  EXPECT_EQ(added[0].position, "北门");
  const auto& channels = Host(kHik).ChannelList;
  auto it = std::find_if(channels.begin(), channels.end(), [](const CameraInfo& c) { return c.CameraIP == "127.20.9.36"; });
  ASSERT_NE(it, channels.end());
  // The channel was named "教学楼" before; it takes the name of the camera added by hand.
  EXPECT_EQ(it->CameraName, "北门东");
  EXPECT_EQ(it->AreaID, kArea);
  EXPECT_EQ(it->CameraID, std::to_string(added[0].id));
  const auto events = LoggedEvents();
  EXPECT_NE(std::find(events.begin(), events.end(), "添加\"北门东\"摄像头"), events.end());
}

// A port outside 1..65535 and an address another camera of the school has are refused, and
// nothing reaches the platform.
TEST_F(AddCamerasTest, ManualCameraNeedsAPortInRangeAndAnAddressOfItsOwn) {
  std::string taken;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    ASSERT_FALSE(school->cameras.empty());
    taken = school->cameras.front().ip;
  }
  // An empty prefix counts all cameras of the school.
  const size_t before = SchoolCamerasAt("").size();
  auto fill = [](const std::wstring& address, const std::wstring& port) {
    // Captures copies, since the step runs inside the dialog, after the loop variables that
    // supplied the texts are gone.
    return [address, port](HWND, CPaintManagerUI& pm) {
      // Only the first attempt has to switch to manual entry; later ones find the option still
      // selected.
      if (auto* manual = static_cast<COptionUI*>(pm.FindControl(L"op_ManualAdd")); !manual->IsSelected()) {
        ClickOn(manual);
      }
      Type(pm, L"Edit_CameraName", L"北门");
      Type(pm, L"Edit_Address", address);
      Type(pm, L"Edit_Port", port);
      Type(pm, L"Edit_ManualAccount", L"admin");
      Type(pm, L"Edit_ManualPwd", L"Cam@2");
      Click(pm, L"btn_Ok");
    };
  };
  Script script(owner);
  // Covers a number far too large, the first one past each end of the range, a negative one and
  // text that is no number.
  for (const wchar_t* port : {L"99999", L"65536", L"0", L"-1", L"abc"}) {
    script.On(kTitle, fill(L"127.20.9.77", port)).Answer();
  }
  // The port is valid here, so the refusal can only come from the address.
  script.On(kTitle, fill(CommonTools::StringToWString(taken), L"8000")).Answer();
  script.On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_Cancel"); });
  EXPECT_EQ(Run(script, Area(kArea)), CAddCamerabyServer::kCancelled);
  const std::wstring range = settings::kPortRangeFault;
  EXPECT_EQ(script.Boxes(), (Names{range, range, range, range, range,
                                   L"添加失败，IP地址" + CommonTools::StringToWString(taken) + L"已被其他摄像头使用!"}));
  EXPECT_EQ(SchoolCamerasAt("").size(), before);
}

}  // namespace
}  // namespace hoststest
