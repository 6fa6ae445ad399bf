// The alarm-event dialog against a simulated Hikvision recorder: the events a channel's
// capabilities offer, the set-ups it writes read back through the SDK (schedules, actions,
// default regions, on channels above 64 too), and reads that fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CommonTools/Text.h"
#include "hosts/HikHosts.h"
#include "hosts/windows/SetAlarmEvents.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

using namespace DuiLib;
using uiscript::Click;
using Names = std::vector<std::wstring>;

constexpr const wchar_t* kDialog = CSetAlarmEvents::kTitle;

// Gives all Hikvision channels the same event set-ups, which differ from the defaults the dialog
// writes. A changed region, action or schedule on the simulated recorder thus shows which channel
// and event a save has reached.
class AlarmEventsTest : public HostWindowsTest {
 protected:
  std::vector<devsim::Device> Devices() override {
    devsim::Device hik = HikRecorder();
    // Slots count from channel 33, so 64 of them reach channel 96 and make room for 70; the usual
    // eight would end at 40.
    hik.ipChannelSlots = 64;
    // Channel 70 starts as a copy of channel 33 and differs only in its number.
    hik.channels.push_back(hik.channels[0]);
    hik.channels.back().number = 70;
    for (devsim::Channel& c : hik.channels) {
      c.abilities = {"lineCrossing", "intrusion", "faceDetection", "loitering", "defocus"};
      devsim::EventSetup line;
      // An upright line at x = 0.2, away from the default at 0.5, so the dialog must first show
      // the default range as not chosen.
      line.region = {{0.2f, 0.0f}, {0.2f, 1.0f}};
      line.actions = devsim::kActionAudio;
      for (devsim::DaySchedule& day : line.schedule.days) day.segments = {At("01:00", "02:00")};
      c.events["lineCrossing"] = line;
      devsim::EventSetup field;
      // Three points, where the default region has four: the size alone tells whether it was
      // overwritten.
      field.region = {{0.1f, 0.1f}, {0.6f, 0.1f}, {0.6f, 0.6f}};
      c.events["intrusion"] = field;
    }
    hik.channels[1].abilities = {};  // 35 offers nothing
    return {hik, DahuaRecorder()};
  }
  void SetUp() override {
    HostWindowsTest::SetUp();
    // The login comes first because it supplies the LoginID and channel list that Open passes on.
    // Channel 70 is appended after it, so channel 33 stays the one the dialog starts on.
    LoginHikHost(kHik);
    CameraInfo seventy;
    seventy.Channel = 70;
    seventy.CameraName = "七十号";
    GetRecorderHostMap()[kHik].ChannelList.push_back(seventy);
  }

  static std::wstring ChannelName(int channel) {
    for (const CameraInfo& c : GetRecorderHostMap()[kHik].ChannelList) {
      if (c.Channel == channel) return CommonTools::StringToWString(c.CameraName);
    }
    return L"";
  }
  static void ChooseChannel(CPaintManagerUI& pm, int channel) {
    auto* combo = static_cast<CComboUI*>(pm.FindControl(L"Comb_AlarmEventChannels"));
    for (int i = 0; i < combo->GetCount(); ++i) {
      // Chooses by the shown name, so the names of the channels used must differ.
      if (combo->GetItemAt(i)->GetText().str() == ChannelName(channel)) combo->SelectItem(i);
    }
  }
  static COptionUI* Box(CPaintManagerUI& pm, const std::wstring& name) {
    return static_cast<COptionUI*>(pm.FindControl(name.c_str()));
  }
  static std::vector<int> ShownOptions(CPaintManagerUI& pm) {
    std::vector<int> shown;
    // Options are named Opt0 to Opt10, and all eleven must exist in the skin whether shown or not.
    for (int i = 0; i < 11; ++i) {
      if (pm.FindControl((L"Opt" + std::to_wstring(i)).c_str())->IsVisible()) shown.push_back(i);
    }
    return shown;
  }
  devsim::EventSetup Event(int channel, const char* kind) {
    // Works on a copy of the channel, so asking for a kind that was never set up gives a default
    // set-up and adds nothing to the recorder.
    return ChannelOf(kHikAddress, kHikPort, channel).events[kind];
  }
  // Blocks until the dialog is closed, so callers can check the boxes and the recorder right away.
  void Open(Script& script) {
    script.Start();
    const OtherVideoServer& host = GetRecorderHostMap()[kHik];
    OpenSetAlarmEvents(owner, host.LoginID, host.ChannelList, host.IP);
    EXPECT_TRUE(script.Finished());
  }
};

TEST_F(AlarmEventsTest, TheChannelsCapabilitiesDecideWhichEventsShow) {
  std::vector<int> first, none;
  std::wstring event, enableText;
  int enableWidth = 0, longWidth = 0;
  // These start with the opposite of the expected values, so a step that did not run fails the
  // test.
  bool scheduleEnabled = true, scheduleAgain = false;
  Script script(owner);
  script
      .On(kDialog,
          [&](HWND, CPaintManagerUI& pm) {
            first = ShownOptions(pm);
            // The first event offered is chosen, its name on the enable box.
            event = Box(pm, L"Opt0")->IsSelected() ? pm.FindControl(L"Opt0")->GetText().str() : L"";
            enableText = pm.FindControl(L"Check_Enable_SMD_alarm")->GetText().str();
            enableWidth = pm.FindControl(L"Check_Enable_SMD_alarm")->GetFixedWidth();
            ClickOn(Box(pm, L"Opt2"));
            longWidth = pm.FindControl(L"Check_Enable_SMD_alarm")->GetFixedWidth();
            ClickOn(Box(pm, L"Opt0"));  // defocus: no schedule
            scheduleEnabled = pm.FindControl(L"VLTimeArea")->IsEnabled();
            ClickOn(Box(pm, L"Opt10"));
            scheduleAgain = pm.FindControl(L"VLTimeArea")->IsEnabled();
            // Channel 35 has no abilities: no option may stay visible from the channel before, and
            // saving must give a message instead of a write.
            ChooseChannel(pm, 35);
            none = ShownOptions(pm);
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .On(kDialog, [&](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  Open(script);
  // In this order: defocus, intrusion, line crossing, loitering and face detection, the five
  // abilities of the channel.
  EXPECT_EQ(first, (std::vector<int>{0, 2, 3, 4, 10}));
  EXPECT_EQ(event, L"虚焦侦测");
  EXPECT_EQ(enableText, L"启用虚焦侦测");
  EXPECT_EQ(enableWidth, 143);  // 12 bytes in the GBK code page
  EXPECT_EQ(longWidth, 180);    // "启用区域入侵侦测": 16
  EXPECT_FALSE(scheduleEnabled);
  EXPECT_TRUE(scheduleAgain);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(script.Boxes(), (Names{L"未发现可进行设置的智能事件类型！"}));
}

TEST_F(AlarmEventsTest, DefaultRegionsActionsAndScheduleAreWrittenAndReadBack) {
  bool lineDefaultBefore = true, lineDefaultAfter = false, actionsAfter = false;
  std::wstring firstRow;
  Script script(owner);
  script
      .On(kDialog,
          [&](HWND window, CPaintManagerUI& pm) {
            ClickOn(Box(pm, L"Opt3"));  // line crossing
            lineDefaultBefore = Box(pm, L"Check_Default_Range")->IsSelected();
            // Selected sets the box directly, so the result does not depend on its state before,
            // as a click would.
            Box(pm, L"Check_Default_Range")->Selected(true);
            Box(pm, L"Check_Enable_SMD_alarm")->Selected(true);
            Box(pm, L"Check_Popup_alarm")->Selected(true);
            Box(pm, L"Check_Sound_alarm")->Selected(false);
            Box(pm, L"Check_Upload_alarm")->Selected(true);
            // Applies the schedule to the seventh day too, besides the first, which is the one
            // shown.
            Box(pm, L"Week7")->Selected(true);
            SetRow(pm, 1, L"08:00", L"12:00");
            // Rows 1 and 8 are the first and the last used here; the unused ones between them must
            // not become segments.
            SetRow(pm, 8, L"22:00", L"23:30");
            uiscript::Picture(window, "alarm_event_dialog.png");
            Click(pm, L"Btn_Save");
          })
      .Answer();
  Open(script);
  EXPECT_EQ(script.Boxes(), (Names{L"设置成功！"}));
  const devsim::EventSetup line = Event(33, "lineCrossing");
  EXPECT_TRUE(line.enabled);
  // The popup box maps to the monitor action and the upload box to the centre; the audio action
  // set at the start must be gone.
  EXPECT_EQ(line.actions, devsim::kActionMonitor | devsim::kActionCenter);
  ASSERT_EQ(line.region.size(), 2u);
  EXPECT_FLOAT_EQ(line.region[0].x, 0.5f);
  EXPECT_FLOAT_EQ(line.region[1].y, 1.0f);
  EXPECT_EQ(line.sensitivity, 50);
  for (int d = 0; d < 7; ++d) {
    EXPECT_EQ(ClockTimes(line.schedule.days[static_cast<size_t>(d)]),
              (d == 0 || d == 6) ? "08:00-12:00 22:00-23:30 " : "01:00-02:00 ")
        << d;
  }
  // A second opening reads the set-up from the recorder again, so the boxes show what was stored
  // and not what the first dialog remembered.
  Script again(owner);
  again.On(kDialog, [&](HWND, CPaintManagerUI& pm) {
    ClickOn(Box(pm, L"Opt3"));
    lineDefaultAfter = Box(pm, L"Check_Default_Range")->IsSelected();
    actionsAfter = Box(pm, L"Check_Popup_alarm")->IsSelected() && !Box(pm, L"Check_Sound_alarm")->IsSelected() &&
                   Box(pm, L"Check_Upload_alarm")->IsSelected();
    // Entry 6 is the day that got its times only through the Week7 box.
    static_cast<CComboUI*>(pm.FindControl(L"Comb_VideoDate"))->SelectItem(6);
    firstRow = pm.FindControl(L"btnSetStartTime8")->GetText().str();
    Click(pm, L"Btn_CloseSetAlarmEvents");
  });
  Open(again);
  EXPECT_FALSE(lineDefaultBefore);
  EXPECT_TRUE(lineDefaultAfter);
  EXPECT_TRUE(actionsAfter);
  EXPECT_EQ(firstRow, L"22:00");
}

// Saves loitering on channel 70 and intrusion on channel 33, then checks that neither write landed
// on the other channel.
TEST_F(AlarmEventsTest, StdEventAndChannelSeventyReachTheRightDeviceChannel) {
  Script script(owner);
  script
      .On(kDialog,
          [&](HWND, CPaintManagerUI& pm) {
            ChooseChannel(pm, 70);
            ClickOn(Box(pm, L"Opt4"));  // loitering
            Box(pm, L"Check_Enable_SMD_alarm")->Selected(true);
            Box(pm, L"Check_Default_Range")->Selected(true);
            Box(pm, L"Check_Sound_alarm")->Selected(true);
            SetRow(pm, 2, L"09:00", L"10:00");
            Click(pm, L"Btn_Save");
          })
      .Answer();
  Open(script);
  Script intrusion(owner);
  intrusion
      .On(kDialog,
          [&](HWND, CPaintManagerUI& pm) {
            ClickOn(Box(pm, L"Opt2"));  // intrusion
            Box(pm, L"Check_Default_Range")->Selected(true);
            Click(pm, L"Btn_Save");
          })
      .Answer();
  Open(intrusion);
  EXPECT_EQ(script.Boxes(), (Names{L"设置成功！"}));
  EXPECT_EQ(intrusion.Boxes(), (Names{L"设置成功！"}));
  const devsim::EventSetup loitering = Event(70, "loitering");
  EXPECT_TRUE(loitering.enabled);
  EXPECT_EQ(loitering.actions, devsim::kActionAudio);
  // No loitering region was set up beforehand, so the four points come from the default range.
  EXPECT_EQ(loitering.region.size(), 4u);
  EXPECT_EQ(ClockTimes(loitering.schedule.days[0]), "09:00-10:00 ");
  EXPECT_FALSE(Event(33, "loitering").enabled);
  // The second opening starts on channel 33 (the first of the list).
  const devsim::EventSetup field = Event(33, "intrusion");
  ASSERT_EQ(field.region.size(), 4u);
  EXPECT_NEAR(field.region[1].x, 0.98, 1e-6);
  // Channel 70 still has the triangle from Devices, untouched by the save on channel 33.
  EXPECT_EQ(Event(70, "intrusion").region.size(), 3u);
}

TEST_F(AlarmEventsTest, AFailedReadShowsAnErrorAndNothingIsSent) {
  Script script(owner);
  script
      .On(kDialog,
          [&](HWND, CPaintManagerUI& pm) {
            devsim::Faults down;
            down.down = true;
            // The recorder goes down only once the dialog is open, so it is the read caused by the
            // next click that fails.
            devsim::Network::Get().SetFaults(kHikAddress, kHikPort, down);
            ClickOn(Box(pm, L"Opt10"));  // face detection
          })
      .Answer()
      .On(kDialog,
          [&](HWND, CPaintManagerUI& pm) {
            // Leaves only the calls of the save to be counted after the run.
            devsim::Network::Get().ClearCalls();
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .On(kDialog, [&](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  Open(script);
  EXPECT_EQ(script.Boxes(), (Names{L"读取智能事件配置失败！", L"设置失败！"}));
  // The failure message alone would not show this: no set-up may be sent when the current one
  // could not be read.
  EXPECT_TRUE(CallsOf("NET_DVR_SetDeviceConfig").empty());
}

TEST_F(AlarmEventsTest, AHostWithoutChannelsSaysSoAndNeverShowsTheDialog) {
  // A copy, so emptying its channel list leaves the map alone.
  OtherVideoServer host = GetRecorderHostMap()[kHik];
  host.ChannelList.clear();
  Script script(owner);
  // The only thing expected is a message box; no step is queued for the dialog itself.
  script.Answer();
  script.Start();
  OpenSetAlarmEvents(owner, host.LoginID, host.ChannelList, host.IP);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (Names{L"当前未发现摄像头！"}));
  // No window with the dialog's title may be left or have been opened.
  EXPECT_EQ(::FindWindowW(nullptr, kDialog), nullptr);
}

}  // namespace
}  // namespace hoststest
