// The recording-plan tab of the settings page against the demo school's recorders on the simulated
// network: which recorders are offered, a tile per channel, and clearing, switching, editing and
// showing a channel's plan.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "app/core/MainFrameLogic.h"
#include "hosts/windows/VideoPlanUI.h"
#include "platform/devsim/network.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "tests/settings/RecorderFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Names = std::vector<std::wstring>;

constexpr const char* kHikAddress = "127.20.1.200";
constexpr int kHikPort = 8000;
constexpr const char* kDahuaAddress = "127.20.2.200";
constexpr int kDahuaPort = 37777;

class RecordingPlanTabTest : public RecorderPageTest {
 protected:
  void SetUp() override {
    RecorderPageTest::SetUp();
    pageRect = RECT{0, 0, 1600, 900};
    ::MoveWindow(mainWindow, 0, 0, 1600, 900, TRUE);
    app::PutPlatformRecordingServers();  // own servers have no plans: never offered
  }
  // The channel numbers of the tiles, in order.
  Names Channels() {
    Names channels;
    auto* tile = static_cast<CContainerUI*>(Ui().FindControl(L"tile-VideoPlan"));
    for (int i = 0; tile && i < tile->GetCount(); ++i) {
      channels.push_back(static_cast<CVideoPlanTileBase*>(tile->GetItemAt(i))->GetChannelText());
    }
    return channels;
  }
  CControlUI* OnTile(const std::wstring& channel, const wchar_t* name) {
    auto* tile = static_cast<CContainerUI*>(Ui().FindControl(L"tile-VideoPlan"));
    for (int i = 0; tile && i < tile->GetCount(); ++i) {
      auto* item = static_cast<CVideoPlanTileBase*>(tile->GetItemAt(i));
      if (item->GetChannelText() == channel) return Ui().FindSubControlByName(item, name);
    }
    return nullptr;
  }
  // A user's click on a switch: "click" first, then the kit flips it, also when the click's
  // handler has made the tiles anew.
  static void Flip(CControlUI* control) {
    ASSERT_NE(control, nullptr);
    static_cast<COptionUI*>(control)->Activate();
    display::test::PumpUntilIdle();
  }
  Names Recorders() {
    Names names;
    auto* combo = static_cast<CComboUI*>(Ui().FindControl(L"Comb_VideoServerPlan"));
    for (int i = 0; combo && i < combo->GetCount(); ++i) names.push_back(combo->GetItemAt(i)->GetText().str());
    return names;
  }
  static devsim::Channel DeviceChannel(const char* address, int port, int number) {
    devsim::Device d;
    EXPECT_TRUE(devsim::Network::Get().Find(address, port, &d));
    for (const devsim::Channel& c : d.channels) {
      if (c.number == number) return c;
    }
    ADD_FAILURE() << "no channel " << number;
    return devsim::Channel();
  }
};

TEST_F(RecordingPlanTabTest, RecordersAreOfferedInKeyOrderWithATilePerChannel) {
  ShowTab(L"op_VideoPlanManager");
  EXPECT_EQ(Recorders(), (Names{L"二食堂大华录像机", L"一食堂海康录像机"}));
  EXPECT_FALSE(Visible(L"hlHkVideoPlanNoContent"));
  // The first is chosen, logged in and listed at once (Dahua channels count from 0).
  EXPECT_EQ(Channels(), (Names{L"0", L"1", L"2", L"3"}));
  EXPECT_EQ(Text(L"lab_VideoPlanCounts"), L"当前共 4 个录像计划");
  Choose(L"Comb_VideoServerPlan", L"一食堂海康录像机");
  EXPECT_EQ(Channels(), (Names{L"33", L"34", L"35", L"36"}));
  EXPECT_EQ(Text(L"lab_VideoPlanCounts"), L"当前共 4 个录像计划");
  uiscript::Picture(mainWindow, "recording_plans.png", 20);

  // A recorder that does not work normally (its processor too busy) lists no plan.
  std::vector<devsim::Device> devices = DemoDevices();
  for (devsim::Device& d : devices) {
    if (d.address == kHikAddress) d.workState = 1;
  }
  UseDevices(devices);
  app::PutPlatformRecordingServers();
  ShowTab(L"op_BaseSetting");
  ShowTab(L"op_VideoPlanManager");
  Choose(L"Comb_VideoServerPlan", L"一食堂海康录像机");
  EXPECT_TRUE(Channels().empty());
  EXPECT_EQ(Text(L"lab_VideoPlanCounts"), L"当前共 0 个录像计划");

  // Only the platform's own servers: nothing to choose, the hint instead.
  for (auto it = GetRecorderHostMap().begin(); it != GetRecorderHostMap().end();) {
    it = it->second.iBrand == 1 ? std::next(it) : GetRecorderHostMap().erase(it);
  }
  ShowTab(L"op_BaseSetting");
  ShowTab(L"op_VideoPlanManager");
  EXPECT_TRUE(Recorders().empty());
  EXPECT_TRUE(Visible(L"hlHkVideoPlanNoContent"));
  EXPECT_TRUE(Channels().empty());
}

TEST_F(RecordingPlanTabTest, ClearingAHikvisionPlanEmptiesTheChannelsWeekWithinTheRecordersChannels) {
  ShowTab(L"op_VideoPlanManager");
  Choose(L"Comb_VideoServerPlan", L"一食堂海康录像机");
  ASSERT_TRUE(DeviceChannel(kHikAddress, kHikPort, 33).recordSchedule.enabled);
  Script script(mainWindow);
  script.Answer().Answer().Answer();
  script.Start();
  Click(OnTile(L"33", L"btn_DeleteVideoPlan"));
  // A channel beyond the recorder's channels is refused without a word.
  devsim::Network::Get().ClearCalls();
  CButtonUI beyond;
  beyond.SetName(L"btn_DeleteVideoPlan");
  beyond.SetUserData(L"65");
  Ui().SendNotify(&beyond, DUI_MSGTYPE_CLICK);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (Names{L"您确定要清除录像计划吗？清除之后该摄像头录像计划将清空并停止录像！", L"清除录像计划成功！",
                                   L"您确定要清除录像计划吗？清除之后该摄像头录像计划将清空并停止录像！"}));
  EXPECT_TRUE(CallsOf("NET_DVR_SetDVRConfig").empty());
  for (const devsim::DaySchedule& day : DeviceChannel(kHikAddress, kHikPort, 33).recordSchedule.days) {
    EXPECT_FALSE(day.allDay);
    for (const devsim::Segment& s : day.segments) EXPECT_EQ(s.start, s.end);
  }
  EXPECT_EQ(LoggedEvents().back(), "清除录像计划-一食堂售卖口");
  EXPECT_EQ(Channels().size(), 4u);
}

TEST_F(RecordingPlanTabTest, ADahuaSwitchTurnsRecordingOffAndACancelLeavesItAsItWas) {
  ShowTab(L"op_VideoPlanManager");
  ASSERT_EQ(DeviceChannel(kDahuaAddress, kDahuaPort, 1).recordMode, devsim::RecordMode::kSchedule);
  auto* first = static_cast<COptionUI*>(OnTile(L"0", L"btn_TrunOnOffVideo"));
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsSelected());  // recording

  Script cancelled(mainWindow);
  cancelled.Answer(false);
  cancelled.Start();
  Flip(first);
  EXPECT_EQ(cancelled.Boxes(), Names{L"确定要关闭录像吗？"});
  EXPECT_FALSE(static_cast<COptionUI*>(OnTile(L"0", L"btn_TrunOnOffVideo"))->IsSelected());
  EXPECT_EQ(DeviceChannel(kDahuaAddress, kDahuaPort, 1).recordMode, devsim::RecordMode::kSchedule);

  Script confirmed(mainWindow);
  confirmed.Answer();
  confirmed.Start();
  Flip(OnTile(L"0", L"btn_TrunOnOffVideo"));
  EXPECT_EQ(confirmed.Boxes(), Names{L"确定要关闭录像吗？"});
  EXPECT_EQ(DeviceChannel(kDahuaAddress, kDahuaPort, 1).recordMode, devsim::RecordMode::kOff);
  // The tiles were made again from the recorder while the switch's own click was under way.
  EXPECT_TRUE(static_cast<COptionUI*>(OnTile(L"0", L"btn_TrunOnOffVideo"))->IsSelected());
  EXPECT_EQ(LoggedEvents().back().rfind("关闭录像计划-", 0), 0u);

  Script on(mainWindow);
  on.Answer();
  on.Start();
  Flip(OnTile(L"0", L"btn_TrunOnOffVideo"));
  EXPECT_EQ(on.Boxes(), Names{L"确定要开启录像吗？"});
  EXPECT_EQ(DeviceChannel(kDahuaAddress, kDahuaPort, 1).recordMode, devsim::RecordMode::kSchedule);
  EXPECT_FALSE(static_cast<COptionUI*>(OnTile(L"0", L"btn_TrunOnOffVideo"))->IsSelected());
}

// A slow recorder: a switch's change, a plan's clearing and the tiles' states read again reach
// the device from a worker under the loading sign; the page goes on taking its messages and
// shows what the device did.
TEST_F(RecordingPlanTabTest, ASlowRecorderNeverHoldsThePage) {
  ShowTab(L"op_VideoPlanManager");
  devsim::Faults slow;
  slow.slowMs = 600;
  {
    devsim::Network::Get().SetFaults(kDahuaAddress, kDahuaPort, slow);
    Script confirmed(mainWindow);
    confirmed.Answer();
    const uint64_t stalls = StallsWhile([&] {
      confirmed.Start();  // after the first pump, which would spin on its turns
      Flip(OnTile(L"0", L"btn_TrunOnOffVideo"));
    });
    EXPECT_EQ(stalls, 0u);
    devsim::Network::Get().SetFaults(kDahuaAddress, kDahuaPort, devsim::Faults());
    EXPECT_EQ(confirmed.Boxes(), Names{L"确定要关闭录像吗？"});
    EXPECT_EQ(DeviceChannel(kDahuaAddress, kDahuaPort, 1).recordMode, devsim::RecordMode::kOff);
    EXPECT_TRUE(static_cast<COptionUI*>(OnTile(L"0", L"btn_TrunOnOffVideo"))->IsSelected());
    EXPECT_EQ(OnTile(L"0", L"VideoStaLabel")->GetText().str(), L"录像关闭");
  }

  Choose(L"Comb_VideoServerPlan", L"一食堂海康录像机");
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, slow);
  Script script(mainWindow);
  script.Answer().Answer();
  const uint64_t stalls = StallsWhile([&] {
    script.Start();
    Click(OnTile(L"33", L"btn_DeleteVideoPlan"));
  });
  EXPECT_EQ(stalls, 0u);
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, devsim::Faults());
  EXPECT_EQ(script.Boxes(),
            (Names{L"您确定要清除录像计划吗？清除之后该摄像头录像计划将清空并停止录像！", L"清除录像计划成功！"}));
  for (const devsim::DaySchedule& day : DeviceChannel(kHikAddress, kHikPort, 33).recordSchedule.days) {
    EXPECT_FALSE(day.allDay);
    for (const devsim::Segment& s : day.segments) EXPECT_EQ(s.start, s.end);
  }
  EXPECT_EQ(Channels().size(), 4u);
}

// Choosing a slow recorder: its login and plans are read on a worker under the loading sign, and
// the page goes on taking its messages. A recorder chosen while that read is still out is the
// one the tab keeps: the older answer, which comes back later, does not replace its tiles.
TEST_F(RecordingPlanTabTest, ChoosingASlowRecorderNeverHoldsThePageAndTheLatestChoiceWins) {
  ShowTab(L"op_VideoPlanManager");
  devsim::Faults slow;
  slow.slowMs = 600;
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, slow);
  EXPECT_EQ(StallsWhile([&] { Choose(L"Comb_VideoServerPlan", L"一食堂海康录像机"); }), 0u);
  EXPECT_EQ(Channels(), (Names{L"33", L"34", L"35", L"36"}));
  EXPECT_NE(GetRecorderHostMap()[kHikRecorder].LoginID, -1);

  Choose(L"Comb_VideoServerPlan", L"二食堂大华录像机");
  Script script(mainWindow);
  int loadingWindows = 0;
  script.On(kLoading, [&](HWND, CPaintManagerUI&) {
    ++loadingWindows;
    Choose(L"Comb_VideoServerPlan", L"二食堂大华录像机");
  });
  script.Start();
  Choose(L"Comb_VideoServerPlan", L"一食堂海康录像机");
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, devsim::Faults());
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(loadingWindows, 1);
  EXPECT_EQ(Channels(), (Names{L"0", L"1", L"2", L"3"}));
  EXPECT_EQ(Text(L"Comb_VideoServerPlan"), L"二食堂大华录像机");
}

TEST_F(RecordingPlanTabTest, TheEditorAndTheDetailsOpenOverTheChosenChannel) {
  ShowTab(L"op_VideoPlanManager");
  Choose(L"Comb_VideoServerPlan", L"一食堂海康录像机");
  Script script(mainWindow);
  script.On(L"编辑录像计划", [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); })
      .On(L"查看录像计划详情", [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Close"); });
  script.Start();
  // Both windows read the recording plan of the tile's channel and of no other.
  const std::string plan34 = "command=" + std::to_string(NET_DVR_GET_RECORDCFG_V40) + " channel=34";
  auto planReads = [this] {
    std::vector<std::string> details;
    for (const devsim::Call& call : CallsOf("NET_DVR_GetDVRConfig")) details.push_back(call.detail);
    return details;
  };
  devsim::Network::Get().ClearCalls();
  Click(OnTile(L"34", L"btn_EditVideoPlan"));
  EXPECT_EQ(planReads(), std::vector<std::string>{plan34});
  // Closed without a save: nothing is read again.
  EXPECT_TRUE(CallsOf("NET_DVR_GetDeviceConfig").empty());
  devsim::Network::Get().ClearCalls();
  Click(OnTile(L"34", L"btn_LookVideoInfo"));
  EXPECT_EQ(planReads(), std::vector<std::string>{plan34});
  EXPECT_TRUE(script.Finished());
}

}  // namespace
}  // namespace settingstest
