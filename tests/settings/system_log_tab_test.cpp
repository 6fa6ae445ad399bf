// The system log tab: the platform's operation logs of a time range, and the alarm logs of the
// demo school's Hikvision and Dahua recorders on the simulated network.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "tests/settings/RecorderFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Texts = std::vector<std::wstring>;

class SystemLogTabTest : public RecorderPageTest {
 protected:
  void Find(const std::wstring& day, const std::wstring& from, const std::wstring& to) {
    SetRange(L"dt_logstart", L"btnlogStartTime", L"btnlogEndTime", day, from, to);
    devsim::Network::Get().ClearCalls();
    Click(Ui(), L"btn_logfind");
    display::test::PumpUntilIdle();
  }
  void AddLog(int mark, const char* user, const char* time, const char* event) {
    std::lock_guard<std::mutex> lock(school->mutex);
    const int id = school->logs.back().id + 1;
    school->logs.push_back({id, mark, user, "10.20.0.9", time, event});
  }
  Texts Alarms(const wchar_t* cell) { return Column(L"SystemAlarmLogList", cell); }
  Texts Operations(const wchar_t* cell) { return Column(L"SystemLogList", cell); }
};

TEST_F(SystemLogTabTest, PlatformLogsOfTheRangeWithBothEndsAndTheirPages) {
  AddLog(4, "王保卫", "2024-01-05 07:59:59", "登陆馔府");
  AddLog(4, "王保卫", "2024-01-05 08:05:00", "删除区域");
  AddLog(4, "王保卫", "2024-01-05 08:06:00", "添加区域");
  AddLog(4, "王保卫", "2024-01-06 08:01:00", "添加区域");
  ShowTab(L"op_SystemLog");
  EXPECT_FALSE(Visible(L"Comb_logServer"));
  Find(L"2024-01-05", L"08:00", L"08:05");
  // Minutes count, seconds do not: 08:05:12 is still in the range that ends at 08:05.
  EXPECT_EQ(Operations(L"LogTime"), (Texts{L"2024-01-05 08:00:00", L"2024-01-05 08:05:12", L"2024-01-05 08:05:00"}));
  EXPECT_EQ(Operations(L"LogID"), (Texts{L"1", L"2", L"5"}));
  EXPECT_EQ(Operations(L"UserName"), (Texts{L"张校长", L"张校长", L"王保卫"}));
  EXPECT_EQ(Operations(L"IP"), (Texts{L"10.20.0.5", L"10.20.0.5", L"10.20.0.9"}));
  EXPECT_EQ(Operations(L"LogType"), Texts(3, L"系统信息"));
  EXPECT_EQ(Operations(L"Event").back(), L"删除区域");
  EXPECT_EQ(Text(L"lab_logCounts"), L"3");
  EXPECT_TRUE(Visible(L"SystemLogList"));
  EXPECT_FALSE(Visible(L"SystemAlarmLogList"));
  EXPECT_FALSE(Visible(L"hlsyslogNoContent"));

  // An end before the start finds nothing and says nothing.
  Script quiet(mainWindow);
  quiet.Start();
  Find(L"2024-01-05", L"08:05", L"08:00");
  EXPECT_TRUE(Operations(L"LogTime").empty());
  EXPECT_TRUE(quiet.Boxes().empty());
  EXPECT_TRUE(Visible(L"hlsyslogNoContent"));
  EXPECT_FALSE(Visible(L"PageShow_log"));

  // Twenty logs are one page (the four of the morning and sixteen more), twenty-one two.
  for (int i = 0; i < 16; ++i) AddLog(4, "巡查员", "2024-01-05 12:00:00", ("巡查" + std::to_string(i)).c_str());
  Find(L"2024-01-05", L"08:00", L"12:00");
  EXPECT_EQ(Text(L"page_count_log"), L"共1页");
  EXPECT_FALSE(Ui().FindControl(L"btn_next_page_log")->IsEnabled());
  EXPECT_FALSE(Ui().FindControl(L"btn_prev_page_log")->IsEnabled());
  AddLog(4, "巡查员", "2024-01-05 12:00:30", "巡查结束");
  Find(L"2024-01-05", L"08:00", L"12:00");
  EXPECT_EQ(Text(L"page_count_log"), L"共2页");
  EXPECT_EQ(Operations(L"LogNo").size(), 20u);
  Click(Ui(), L"btn_next_page_log");
  EXPECT_EQ(Operations(L"Event"), Texts{L"巡查结束"});
  EXPECT_EQ(Operations(L"LogNo"), Texts{L"21"});
  EXPECT_FALSE(Ui().FindControl(L"btn_next_page_log")->IsEnabled());
  EXPECT_TRUE(Ui().FindControl(L"btn_prev_page_log")->IsEnabled());
  Ui().FindControl(L"current_page_log")->SetText(L"1");
  Click(Ui(), L"btn_goto_log");
  EXPECT_EQ(Operations(L"LogNo").size(), 20u);
}

// Opening the tab lists the operation logs of the day its date box shows (today), those just
// sent included.
TEST_F(SystemLogTabTest, TheTabOpensOnTodaysLogs) {
  const std::string now = CommonTools::FormatNow();
  AddLog(4, "张校长", now.c_str(), "登陆馔府");
  ShowTab(L"op_SystemLog");
  EXPECT_EQ(Operations(L"LogTime"), (Texts{CommonTools::StringToWString(now)}));
  EXPECT_EQ(Text(L"lab_logCounts"), L"1");
}

TEST_F(SystemLogTabTest, TheStartModulesOwnLayoutListsItsLogs) {
  Session().StartModule = 1;
  Page();
  Find(L"2024-01-05", L"00:00", L"23:59");
  EXPECT_EQ(Operations(L"UserName"), Texts{L"李老师"});
  EXPECT_EQ(Operations(L"Event"), Texts{L"登陆馔府"});
  EXPECT_EQ(Text(L"lab_logCounts"), L"1");
}

TEST_F(SystemLogTabTest, HikvisionAlarmLogsOfTheThreeKinds) {
  ShowTab(L"op_SystemLog");
  // The hosts are offered by name; "报警" without a host lists nothing.
  Choose(L"Comb_logType", L"报警");
  EXPECT_TRUE(Visible(L"Comb_logServer"));
  auto* hosts = static_cast<CComboUI*>(Ui().FindControl(L"Comb_logServer"));
  ASSERT_EQ(hosts->GetCount(), 2);
  EXPECT_EQ(hosts->GetItemAt(0)->GetText().str(), L"二食堂大华录像机");
  EXPECT_EQ(hosts->GetItemAt(1)->GetText().str(), L"一食堂海康录像机");
  EXPECT_TRUE(Alarms(L"LogTime").empty());

  // A recorder nobody logged in yet gives nothing; once logged in, its alarms.
  Choose(L"Comb_logServer", L"一食堂海康录像机");
  Find(kDay, L"00:00", L"23:59");
  EXPECT_TRUE(CallsOf("NET_DVR_FindDVRLog_V50").empty());
  LoginHikHost(kHikRecorder);
  Find(kDay, L"00:00", L"23:59");
  EXPECT_EQ(Alarms(L"LogTime"), (Texts{L"2026-03-02 09:12:05", L"2026-03-02 10:20:00", L"2026-03-02 15:30:00",
                                       L"2026-03-02 16:45:30"}));
  EXPECT_EQ(Alarms(L"Event"), (Texts{L"越界侦测", L"快速移动", L"越界侦测", L"进入区域"}));
  EXPECT_EQ(Alarms(L"ServerCam"), (Texts{L"一食堂售卖口", L"一食堂后厨", L"一食堂售卖口", L"一食堂后厨"}));
  EXPECT_EQ(Alarms(L"ServerName"), Texts(4, L"一食堂海康录像机"));
  EXPECT_EQ(Alarms(L"LogType"), Texts(4, L"报警"));
  EXPECT_EQ(Alarms(L"LogID"), Texts(4, L""));
  EXPECT_TRUE(Visible(L"SystemAlarmLogList"));
  EXPECT_FALSE(Visible(L"SystemLogList"));

  Script refused(mainWindow);
  refused.Answer();
  refused.Start();
  Find(kDay, L"10:00", L"10:00");
  EXPECT_EQ(refused.Boxes(), Texts{L"开始时间不得大于或等于结束时间！"});
  EXPECT_TRUE(Alarms(L"LogTime").empty());
}

// A slow recorder's alarm logs are read on a worker under the loading sign: the page goes on
// taking its messages and lists them as before.
TEST_F(SystemLogTabTest, ASlowRecordersLogsNeverHoldThePage) {
  ShowTab(L"op_SystemLog");
  Choose(L"Comb_logType", L"报警");
  LoginHikHost(kHikRecorder);
  LoadDahuaChannels(kDahuaRecorder);
  const struct {
    const wchar_t* host;
    const char* address;
    int port;
    size_t logs;
  } cases[] = {{L"一食堂海康录像机", "127.20.1.200", 8000, 4},
               {L"二食堂大华录像机", "127.20.2.200", 37777, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Choose(L"Comb_logServer", c.host);
    SetRange(L"dt_logstart", L"btnlogStartTime", L"btnlogEndTime", kDay, L"00:00", L"23:59");
    devsim::Faults slow;
    slow.slowMs = 600;
    devsim::Network::Get().SetFaults(c.address, c.port, slow);
    EXPECT_EQ(StallsWhile([&] { Click(Ui(), L"btn_logfind"); }), 0u);
    devsim::Network::Get().SetFaults(c.address, c.port, devsim::Faults());
    EXPECT_EQ(Alarms(L"LogTime").size(), c.logs);
    EXPECT_EQ(Alarms(L"ServerName"), Texts(c.logs, c.host));
  }
}

// The platform answering late: its logs are asked on a worker under the loading sign, and the
// page goes on taking its messages. A search made while that answer is still out is the one
// listed; the older answer, which comes back later, is dropped.
TEST_F(SystemLogTabTest, ASlowPlatformsLogsNeverHoldThePageAndTheLatestSearchWins) {
  AddLog(4, "王保卫", "2024-01-05 08:05:00", "删除区域");
  AddLog(4, "王保卫", "2024-01-05 09:00:00", "添加区域");
  ShowTab(L"op_SystemLog");
  SetRange(L"dt_logstart", L"btnlogStartTime", L"btnlogEndTime", L"2024-01-05", L"08:00", L"08:05");
  server.Fail("GET", "/m10/api/Log/Get", fakeplatform::Failure::kSlow, 1, std::chrono::milliseconds(600));
  EXPECT_EQ(StallsWhile([&] { Click(Ui(), L"btn_logfind"); }), 0u);
  EXPECT_EQ(Operations(L"Event").back(), L"删除区域");
  EXPECT_EQ(Text(L"lab_logCounts"), L"3");

  server.Fail("GET", "/m10/api/Log/Get", fakeplatform::Failure::kSlow, 1, std::chrono::milliseconds(600));
  Script script(mainWindow);
  script.On(kLoading, [&](HWND, CPaintManagerUI&) {
    SetRange(L"dt_logstart", L"btnlogStartTime", L"btnlogEndTime", L"2024-01-05", L"09:00", L"09:30");
    Click(Ui(), L"btn_logfind");
  });
  script.Start();
  Click(Ui(), L"btn_logfind");
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(Operations(L"Event"), Texts{L"添加区域"});
  EXPECT_EQ(Text(L"lab_logCounts"), L"1");
}

TEST_F(SystemLogTabTest, DahuaAlarmLogsComeInSlicesOfAHundred) {
  ShowTab(L"op_SystemLog");
  Choose(L"Comb_logType", L"报警");
  LoadDahuaChannels(kDahuaRecorder);
  Choose(L"Comb_logServer", L"二食堂大华录像机");
  Find(kDay, L"00:00", L"23:59");
  // Starts and ends, the camera of the device's channel (counted from 1) on the host.
  EXPECT_EQ(Alarms(L"LogTime"), (Texts{L"2026/3/2  9:40:0", L"2026/3/2  9:40:25", L"2026/3/2  11:5:30",
                                       L"2026/3/2  11:6:10", L"2026/3/2  12:10:0", L"2026/3/2  12:10:15",
                                       L"2026/3/2  16:20:10", L"2026/3/2  16:20:40"}));
  EXPECT_EQ(Alarms(L"Event").front(), L"动态检测");
  EXPECT_EQ(Alarms(L"Event").at(1), L"动态检测结束");
  std::wstring firstChannel;  // the device's channel 1 is the host's channel 0
  for (const CameraInfo& c : GetRecorderHostMap()[kDahuaRecorder].ChannelList) {
    if (c.Channel == 0) firstChannel = CommonTools::StringToCString(c.CameraName);
  }
  EXPECT_EQ(firstChannel, L"二食堂就餐区");
  EXPECT_EQ(Alarms(L"ServerCam").front(), firstChannel);
  EXPECT_EQ(Alarms(L"ServerCam").at(2), L"二食堂后厨");  // channel 2
  EXPECT_EQ(Alarms(L"ServerName").front(), L"二食堂大华录像机");

  // How many records a query gives decides whether the next hundred is asked for.
  const struct {
    int entries;
    std::vector<std::string> slices;
  } cases[] = {
      {99, {"from=0 to=100"}},
      {100, {"from=0 to=100", "from=101 to=200"}},
      {250, {"from=0 to=100", "from=101 to=200", "from=201 to=300"}},
  };
  for (const auto& c : cases) {
    devsim::Device dahua = EmptyLogRecorder("dahua");
    for (int i = 0; i < c.entries; ++i) {
      devsim::LogEntry e;
      e.time = devsim::DateTime{2026, 3, 2, 8 + i / 60, i % 60, 0};
      e.event = "motion";
      e.channel = 1 + i % 4;
      dahua.log.push_back(e);
    }
    UseDevices({dahua});
    LoadDahuaChannels(kDahuaRecorder);
    Find(kDay, L"00:00", L"23:59");
    std::vector<std::string> slices;
    for (const devsim::Call& call : CallsOf("CLIENT_QueryDeviceLog")) {
      slices.push_back(call.detail.substr(call.detail.find("from=")));
    }
    EXPECT_EQ(slices, c.slices) << c.entries;
    EXPECT_EQ(Page().Logs().size(), static_cast<size_t>(c.entries));
    EXPECT_EQ(Page().Logs().back().strTime, "2026/3/2  " + std::to_string(8 + (c.entries - 1) / 60) + ":" +
                                                std::to_string((c.entries - 1) % 60) + ":0");
  }

  // A line without the "<event: channel>" form is shown as it stands, with no camera.
  devsim::Device dahua = EmptyLogRecorder("dahua");
  devsim::LogEntry odd;
  odd.time = devsim::DateTime{2026, 3, 2, 9, 0, 0};
  odd.text = "通道3: 视频丢失<恢复";
  dahua.log.push_back(odd);
  UseDevices({dahua});
  LoadDahuaChannels(kDahuaRecorder);
  Find(kDay, L"00:00", L"23:59");
  EXPECT_EQ(Alarms(L"Event"), Texts{L"通道3: 视频丢失<恢复"});
  EXPECT_EQ(Alarms(L"ServerCam"), Texts{L""});
}

}  // namespace
}  // namespace settingstest
