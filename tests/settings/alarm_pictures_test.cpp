// Pictures of the device alarm and system log tabs with the demo school's records, written to
// "shots/" beside the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "ui/alarms/BottomElectricFenceWnd.h"
#include "tests/settings/RecorderFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using uiscript::Picture;

class AlarmPicturesTest : public RecorderPageTest {
 protected:
  void SetUp() override {
    pageRect = RECT{0, 0, 1600, 900};  // the page alone, at a common size
    // The base set-up makes the main window 1920 by 1080, so resizing has to follow it. The page
    // does not exist yet and takes pageRect when Page() first runs.
    RecorderPageTest::SetUp();
    ::MoveWindow(mainWindow, 0, 0, 1600, 900, TRUE);
  }
};

TEST_F(AlarmPicturesTest, TheDeviceAlarmTabAndTheSystemLogTab) {
  ShowTab(L"op_alarm");
  SetRange(L"dt_start", L"btnStartTime", L"btnEndTime", kDay, L"00:00", L"23:59");
  Click(Ui(), L"btn_Alarmfind");
  display::test::PumpUntilIdle();
  // Checked before the picture is taken, so a search that found the wrong records stops the test
  // instead of saving a misleading image.
  ASSERT_EQ(Page().Alarms().size(), 4u);
  Picture(mainWindow, "device_alarms.png", 20);

  ShowTab(L"op_SystemLog");
  SetRange(L"dt_logstart", L"btnlogStartTime", L"btnlogEndTime", L"2024-01-05", L"00:00", L"23:59");
  Click(Ui(), L"btn_logfind");
  display::test::PumpUntilIdle();
  ASSERT_EQ(Page().Logs().size(), 2u);
  Picture(mainWindow, "system_log.png", 20);

  LoadDahuaChannels(kDahuaRecorder);
  Choose(L"Comb_logType", L"报警");
  Choose(L"Comb_logServer", L"二食堂大华录像机");
  // The boxes still hold 2024-01-05 from the previous search, so the range is moved to kDay.
  SetRange(L"dt_logstart", L"btnlogStartTime", L"btnlogEndTime", kDay, L"00:00", L"23:59");
  Click(Ui(), L"btn_logfind");
  display::test::PumpUntilIdle();
  ASSERT_EQ(Page().Logs().size(), 8u);
  Picture(mainWindow, "system_log_alarms.png", 20);
}

TEST_F(AlarmPicturesTest, TheElectricFenceStripOfAnAlarm) {
  // The login comes before the channel list is read from the map below.
  LoginHikHost(kHikRecorder);
  AlarmInfo alarm;
  alarm.hostId = kHikRecorder;
  alarm.channel = 34;
  // The demo recorder has channels 33 to 36, so the strip is built for four and the alarm's
  // channel 34 is the second.
  for (const CameraInfo& c : GetRecorderHostMap()[kHikRecorder].ChannelList) alarm.channels.push_back(c.Channel);
  CBottomElectricFenceWnd strip(RECT{0, 0, 1280, 720}, static_cast<int>(alarm.channels.size()));
  ASSERT_NE(strip.Create(mainWindow, L"底部窗口", WS_POPUP | WS_VISIBLE, 0), nullptr);
  ASSERT_TRUE(strip.LoadPage(alarm, 1));
  display::test::PumpUntilIdle();
  // The strip's own look (yellow names on dark thumbnails), so only saved.
  std::filesystem::create_directories("shots");
  // Checks only that the file could be written, not what it shows.
  EXPECT_TRUE(display::test::SaveScreenshot(strip.GetHWND(), "shots/fence_strip.png"));
}

}  // namespace
}  // namespace settingstest
