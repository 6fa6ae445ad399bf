// The alarm recording player: a Hikvision alarm plays its minute, a recording that is over at
// once is reported missing, a thumbnail of the strip plays the same minute on its channel, the
// bar follows the playback and the sound button; the Dahua playback lightly.
#include <gtest/gtest.h>

#include <memory>

#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "ui/windows/SmallWindows.h"
#include "hosts/DahuaHosts.h"
#include "hosts/PlaybackWork.h"
#include "hosts/RecorderHosts.h"
#include "platform/devsim/network.h"
#include "platform/display/test_api.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/message.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "playback/alarm/AlarmVideo.h"
#include "ui/alarms/BottomElectricFenceWnd.h"
#include "testing/mediapeer/Clips.h"
#include "testing/support/TempDir.h"
#include "testing/videowindow/VideoWindow.h"
#include "testing/support/Timing.h"

namespace {

using namespace alarmvideo;
using namespace DuiLib;

constexpr char kHik[] = "127.20.1.200";
constexpr char kDahua[] = "127.20.2.200";

devsim::DateTime At(int hour, int minute, int second) { return devsim::DateTime{2024, 5, 6, hour, minute, second}; }

devsim::Recording File(int channel, devsim::DateTime start, devsim::DateTime end, const std::string& media) {
  devsim::Recording r;
  r.channel = channel;
  r.file = "ch" + std::to_string(channel) + "_" + std::to_string(start.hour);
  r.start = start;
  r.end = end;
  r.media = media;
  return r;
}

devsim::Channel Channel(int number) {
  devsim::Channel c;
  c.number = number;
  c.ip = true;
  c.name = "通道" + std::to_string(number);
  c.remote = {"127.20.9." + std::to_string(number), 8000, "admin", "secret", "hikvision", true};
  return c;
}

TEST(AlarmVideoTimes, ReadAddAndShow) {
  RecordTime t;
  ASSERT_TRUE(ParseAlarmTime("2024-05-06 12:00:00", &t));
  const RecordTime minute = AddSeconds(t, kHikSeconds);
  EXPECT_EQ(minute.Hour * 10000 + minute.Minute * 100 + minute.Second, 120100);
  EXPECT_EQ(CommonTools::MinutesSeconds(SecondsBetween(t, minute)), L"01:00");
  ASSERT_TRUE(ParseAlarmTime("2024-12-31 23:59:30", &t));
  const RecordTime next = AddSeconds(t, kHikSeconds);  // over midnight and the year
  EXPECT_EQ(next.Year * 10000 + next.Month * 100 + next.Day, 20250101);
  EXPECT_EQ(next.Minute * 100 + next.Second, 30);
  RecordTime end;
  ASSERT_TRUE(ParseDigitTime("20241231235930", &end));
  EXPECT_EQ(CommonTools::MinutesSeconds(SecondsBetween(t, end)), L"00:00");
  for (const char* bad : {"", "2024-05-06", "2024-05-06 25:00:00", "2024/05/06 12:00:00", "2021-02-30 10:00:00",
                          "2023-02-29 10:00:00", "2024-04-31 10:00:00", "2024-00-10 10:00:00"}) {
    EXPECT_FALSE(ParseAlarmTime(bad, &t)) << bad;
  }
  EXPECT_TRUE(ParseAlarmTime("2024-02-29 10:00:00", &t));
  for (const char* bad : {"2024050612000", "20210230100000", "20240931235959"}) {
    EXPECT_FALSE(ParseDigitTime(bad, &t)) << bad;
  }
  EXPECT_EQ(CaptureFileName(35, 1234, "2024-05-06 12:00:00"), "35_1234_20240506120000.bmp");
  EXPECT_EQ(CaptureFileName(1, 7, "../x/y"), "1_7_.._x_y.bmp");  // a device's text stays one name
}

class AlarmVideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new testing_support::TempDir();
    mediapeer::Clip clip;
    clip.seconds = 30;  // longer than any test plays it: only a recording's own end ends a playback
    clip.audio = false;
    made = mediapeer::MakeClip(clip, media->file("rec.ts"));
  }
  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(made) << "the test clip could not be made";
    CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
    WindowImplBase::SetSkinLoadFailureHandler([](const CDuiString& skin) {
      ADD_FAILURE() << "skin not loaded: " << CommonTools::WStringToString(skin.str());
    });
    const std::string clip = media->file("rec.ts");
    devsim::Device hik;
    hik.brand = "hikvision";
    hik.address = kHik;
    hik.port = 8000;
    hik.serial = "HIK-1";
    hik.accounts = {{"admin", "Hik@2024"}};
    hik.ipChannelSlots = 4;
    hik.channels = {Channel(33), Channel(34), Channel(35)};
    // Recordings from the alarm's time, so that their clip plays from its start.
    hik.recordings = {File(33, At(12, 0, 0), At(12, 10, 0), clip), File(34, At(12, 0, 0), At(12, 10, 0), clip),
                      File(35, At(12, 0, 0), At(12, 0, 1), clip)};  // over one second after the alarm
    devsim::Device dahua;
    dahua.brand = "dahua";
    dahua.address = kDahua;
    dahua.port = 37777;
    dahua.serial = "DH-1";
    dahua.accounts = {{"admin", "Dh@2024"}};
    dahua.ipChannelSlots = 1;
    dahua.channels = {Channel(1)};
    dahua.recordings = {File(1, At(12, 0, 0), At(12, 10, 0), clip)};
    devsim::Network::Get().Reset({hik, dahua});
    NET_DVR_Init();
    InitDahuaSdk();
    NET_DVR_DEVICEINFO_V30 info{};
    hikLogin = NET_DVR_Login_V30(kHik, 8000, "admin", "Hik@2024", &info);
    ASSERT_GE(hikLogin, 0);
    dahuaLogin = static_cast<int>(LoginDahuaHost(kDahua, "admin", "Dh@2024", 37777));
    ASSERT_GT(dahuaLogin, 0);
    win32::UseVirtualClock(true, 1000);
    owner = display::test::CreateWindowForTest(L"owner", RECT{0, 0, 200, 100});
    toast = new PhotoFeedBackWindow;
    toast->Create(nullptr, L"MyFeedBackWnd", WS_POPUP, 0);
    FeedbackWindow = toast;
    devsim::Network::Get().ClearCalls();
  }

  void TearDown() override {
    window.reset();
    WaitRecorderPlaybackWork();
    FeedbackWindow = nullptr;
    delete toast;
    if (owner) ::DestroyWindow(owner);
    win32::UseVirtualClock(false);
    NET_DVR_Cleanup();
    CLIENT_Cleanup();
    devsim::Network::Get().Reset({});
    WindowImplBase::SetSkinLoadFailureHandler(nullptr);
  }

  AlarmInfo HikAlarm(int channel, std::list<int> channels = {}) const {
    AlarmInfo a;
    a.kind = 2;
    a.time = "2024-05-06 12:00:00";
    a.channel = channel;
    a.login = hikLogin;
    a.channels = std::move(channels);
    return a;
  }

  // The player shown as the alarm tab shows it, but without a modal run of its own.
  CAlarmVideoUI& Open(const AlarmInfo& alarm) {
    window = std::make_unique<CAlarmVideoUI>(alarm);
    EXPECT_TRUE(window->Create(owner, CAlarmVideoUI::kTitle, UI_WNDSTYLE_DIALOG, 0));
    Settle();
    return *window;
  }
  // The recorder's playback starts and stops on its worker: they have run and their outcome
  // reached the window.
  static void Settle() {
    WaitRecorderPlaybackWork();
    display::test::PumpUntilIdle();
  }
  std::wstring Text(const wchar_t* name) const {
    CControlUI* c = window->m_PaintManager.FindControl(name);
    return c ? c->GetText().str() : L"<none>";
  }
  int Value(const wchar_t* name) const {
    auto* s = dynamic_cast<CSliderUI*>(window->m_PaintManager.FindControl(name));
    return s ? s->GetValue() : -1;
  }
  std::wstring ToastText() const {
    CControlUI* c = toast->m_PaintManager.FindControl(L"lab_message");
    return c ? c->GetText().str() : L"";
  }
  static std::vector<std::string> Calls(const std::string& function) {
    std::vector<std::string> out;
    for (const devsim::Call& c : devsim::Network::Get().Calls()) {
      if (c.function == function) out.push_back(c.detail);
    }
    return out;
  }
  void Click(const wchar_t* name) {
    CControlUI* c = window->m_PaintManager.FindControl(name);
    ASSERT_NE(c, nullptr) << CommonTools::WStringToString(name);
    c->Activate();
    display::test::PumpUntilIdle();
  }

  static testing_support::TempDir* media;
  static bool made;
  display::test::Session display;
  HWND owner = nullptr;
  PhotoFeedBackWindow* toast = nullptr;
  std::unique_ptr<CAlarmVideoUI> window;
  int hikLogin = -1;
  int dahuaLogin = 0;
};

testing_support::TempDir* AlarmVideoTest::media = nullptr;
bool AlarmVideoTest::made = false;

TEST_F(AlarmVideoTest, AHikvisionAlarmPlaysItsMinuteAndTheBarFollows) {
  CAlarmVideoUI& w = Open(HikAlarm(33));
  ASSERT_EQ(Calls("NET_DVR_PlayBackByTime").size(), 1u);
  EXPECT_NE(Calls("NET_DVR_PlayBackByTime")[0].find("channel=33 from=2024-05-06 12:00:00 to=2024-05-06 12:01:00"),
            std::string::npos);
  EXPECT_TRUE(w.Pane()->Playing());
  // The recording's picture in the pane.
  EXPECT_TRUE(display::test::PumpUntil([&] { return videowindow::ShowsQuads(w.Pane()->GetHWND(), mediapeer::kQuadsA); }));
  EXPECT_EQ(w.Strip(), nullptr);  // a recorder without channels has no strip
  EXPECT_EQ(Text(L"lb_videoLength"), L"01:00");
  EXPECT_EQ(Text(L"lb_videoBeginTime"), L"00:00");
  EXPECT_TRUE(static_cast<COptionUI*>(w.m_PaintManager.FindControl(L"btn_play_pause"))->IsSelected());

  display::test::AdvanceClock(3000);
  EXPECT_EQ(Text(L"lb_videoBeginTime"), L"00:03");
  EXPECT_EQ(Value(L"sli-replay"), 5);  // 3 of 60 seconds
  EXPECT_TRUE(w.Pane()->Playing());  // still short of its end

  // Paused, the count stops; the sound button switches between 30 and nothing.
  Click(L"btn_play_pause");
  EXPECT_TRUE(w.Pane()->Paused());
  display::test::AdvanceClock(2000);
  EXPECT_EQ(Text(L"lb_videoBeginTime"), L"00:03");
  Click(L"btn_audio");
  EXPECT_EQ(Value(L"sli_audio"), 30);
  Click(L"btn_audio");
  EXPECT_EQ(Value(L"sli_audio"), 0);
  Click(L"btn_audio");
  EXPECT_EQ(Value(L"sli_audio"), 30);
  auto* sound = static_cast<CButtonUI*>(w.m_PaintManager.FindControl(L"btn_audio"));
  EXPECT_EQ(std::wstring(sound->GetNormalImage()), L"大华主机模式录像回放xml/translateWrapperWnd/打开声音原始.png");

  devsim::Network::Get().ClearCalls();
  const HWND hwnd = w.GetHWND();
  Click(L"btn_close");
  Settle();
  EXPECT_EQ(Calls("NET_DVR_StopPlayBack").size(), 1u);
  EXPECT_TRUE(display::test::PumpUntil([&] { return !::IsWindow(hwnd); }));
}

// A slow recorder: the alarm's playback starts on the recorder's worker and the window never
// goes 250 ms without a pump; closed before the answer, its playback is stopped when it comes.
TEST_F(AlarmVideoTest, ASlowRecorderPlaysTheAlarmWithoutStallingTheWindow) {
  devsim::Faults slow;
  slow.slowMs = 400;
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kHik, 8000, slow));
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  display::test::PumpUntilIdle();  // measured from this visit to the queue on
  bool waiting = false;
  ASSERT_TRUE(win32::PostTask(owner, [&] {
    window = std::make_unique<CAlarmVideoUI>(HikAlarm(33));
    window->Create(owner, CAlarmVideoUI::kTitle, UI_WNDSTYLE_DIALOG, 0);
    waiting = !window->Pane()->Playing();
  }));
  ASSERT_TRUE(display::test::PumpUntil([&] { return window && window->Pane()->Playing(); }));
  EXPECT_TRUE(display::test::PumpUntil(
      [&] { return videowindow::ShowsQuads(window->Pane()->GetHWND(), mediapeer::kQuadsA); }));
  // Another channel, then the window goes before the recorder answers.
  ASSERT_TRUE(win32::PostTask(owner, [&] {
    ::SendMessageW(window->Pane()->GetHWND(), WM_ALARM_CHANNEL_SELECTED, 0, reinterpret_cast<LPARAM>(new int(34)));
    window.reset();
  }));
  ASSERT_TRUE(display::test::PumpUntil([&] { return Calls("NET_DVR_StopPlayBack").size() == 2; }));
  if (testing_support::kTimedBuild) EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  EXPECT_TRUE(waiting);
  EXPECT_EQ(Calls("NET_DVR_PlayBackByTime").size(), 2u);
}

TEST_F(AlarmVideoTest, ARecordingOverWithinFiveSecondsIsReportedMissing) {
  CAlarmVideoUI& w = Open(HikAlarm(35));
  const int handle = w.Pane()->HikvisionHandle();
  ASSERT_GE(handle, 0);
  const HWND hwnd = w.GetHWND();
  // The recorder plays the one second there is; the player's next look finds it at its end.
  ASSERT_TRUE(display::test::PumpUntil([&] {
    DWORD position = 0;
    return NET_DVR_PlayBackControl(handle, NET_DVR_PLAYGETPOS, 0, &position) && position == 100;
  }));
  display::test::AdvanceClock(kPositionMs);
  EXPECT_EQ(ToastText(), L"视频文件缺失,播放失败,检查该时间段是否在录像!");
  EXPECT_FALSE(w.Pane()->Playing());
  // Without a strip to choose another channel from, the window goes by itself.
  display::test::AdvanceClock(20);
  EXPECT_TRUE(display::test::PumpUntil([&] { return !::IsWindow(hwnd); }));
}

TEST_F(AlarmVideoTest, NoRecordingAtTheTimeIsToldAndTheWindowStays) {
  AlarmInfo alarm = HikAlarm(33);
  alarm.time = "2024-05-06 13:00:00";  // after every recording
  CAlarmVideoUI& w = Open(alarm);
  EXPECT_EQ(ToastText(), L"视频文件缺失,播放失败,请查看录像计划管理，检查该时间段是否在录像!");
  EXPECT_FALSE(w.Pane()->Playing());
  display::test::AdvanceClock(1000);
  EXPECT_TRUE(::IsWindow(w.GetHWND()));
  Click(L"btn_close");
}

TEST_F(AlarmVideoTest, AThumbnailOfTheStripPlaysTheSameMinuteOnItsChannel) {
  CAlarmVideoUI& w = Open(HikAlarm(33, {33, 34, 35}));
  ASSERT_NE(w.Strip(), nullptr);
  EXPECT_TRUE(::IsWindowVisible(w.Strip()->GetHWND()));
  devsim::Network::Get().ClearCalls();
  ::SendMessageW(w.Pane()->GetHWND(), WM_ALARM_CHANNEL_SELECTED, reinterpret_cast<WPARAM>(w.Strip()),
                 reinterpret_cast<LPARAM>(new int(34)));
  Settle();
  EXPECT_EQ(Calls("NET_DVR_StopPlayBack").size(), 1u);
  ASSERT_EQ(Calls("NET_DVR_PlayBackByTime").size(), 1u);
  EXPECT_NE(Calls("NET_DVR_PlayBackByTime")[0].find("channel=34 from=2024-05-06 12:00:00 to=2024-05-06 12:01:00"),
            std::string::npos);
  EXPECT_EQ(w.Pane()->Alarm().channel, 34);
  EXPECT_EQ(Text(L"lb_videoLength"), L"01:00");
  // Closing stops the playback before the windows go, the strip with them.
  const HWND strip = w.Strip()->GetHWND();
  Click(L"btn_close");
  EXPECT_TRUE(display::test::PumpUntil([&] { return !::IsWindow(strip); }));
}

TEST_F(AlarmVideoTest, ADahuaAlarmPlaysToTheEndOfItsRecording) {
  AlarmInfo alarm;
  alarm.kind = 3;
  alarm.time = "2024-05-06 12:00:00";
  alarm.endTime = "20240506120002";
  alarm.channel = 0;  // the SDK's first channel
  alarm.login = dahuaLogin;
  CAlarmVideoUI& w = Open(alarm);
  EXPECT_EQ(Calls("CLIENT_PlayBackByTimeEx").size(), 1u);
  EXPECT_TRUE(w.Pane()->Playing());
  EXPECT_EQ(Text(L"lb_videoLength"), L"00:02");
  const HWND hwnd = w.GetHWND();
  // The SDK's end mark stops the playback; without channels the window then closes.
  ASSERT_TRUE(display::test::PumpUntil([&] { return !w.Pane()->Playing(); }));
  WaitRecorderPlaybackWork();
  EXPECT_EQ(Calls("CLIENT_StopPlayBack").size(), 1u);
  display::test::AdvanceClock(20);
  EXPECT_TRUE(display::test::PumpUntil([&] { return !::IsWindow(hwnd); }));
}

}  // namespace
