// The device alarm tab against the demo school's Hikvision recorder on the simulated network:
// which alarms are listed, the pager, searches in passes, and what the play and settings buttons
// hand to the windows of recorded video and recording hosts.
#include <gtest/gtest.h>

#include <set>

#include "hosts/RecorderHosts.h"
#include "ui/alarms/AlarmWindows.h"
#include "tests/settings/RecorderFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Texts = std::vector<std::wstring>;

class AlarmTabTest : public RecorderPageTest {
 protected:
  void TearDown() override {
    SetAlarmPlayerWindow(nullptr);
    SetAlarmEventSettingsWindow(nullptr);
    RecorderPageTest::TearDown();
  }
  // The tab as a user opens it, then the day and times and a search.
  void Search(const std::wstring& from = L"00:00", const std::wstring& to = L"23:59") {
    if (!Visible(L"AlarmInfoList")) ShowTab(L"op_alarm");
    SetRange(L"dt_start", L"btnStartTime", L"btnEndTime", kDay, from, to);
    devsim::Network::Get().ClearCalls();
    Click(Ui(), L"btn_Alarmfind");
  }
  Texts Times() { return Column(L"AlarmInfoList", L"AlarmTime"); }

  // A Hikvision recorder of the school whose log holds these alarms on kDay.
  static devsim::LogEntry Alarm(const char* event, bool start, int channel, int hour, int minute, int second,
                                const char* text = "") {
    devsim::LogEntry e;
    e.time = devsim::DateTime{2026, 3, 2, hour, minute, second};
    e.event = event;
    e.start = start;
    e.channel = channel;
    e.text = text;
    return e;
  }
  void UseHikLog(std::vector<devsim::LogEntry> log) {
    devsim::Device hik = EmptyLogRecorder("hikvision");
    hik.log = std::move(log);
    UseDevices({hik});
  }
};

TEST_F(AlarmTabTest, TheRecordersStartedAlarmsOfTheDayByKind) {
  ShowTab(L"op_alarm");
  // Only Hikvision recorders are offered (the canteen's Dahua recorder is not); the first is
  // chosen and logged in.
  auto* hosts = static_cast<CComboUI*>(Ui().FindControl(L"Comb_Server"));
  ASSERT_EQ(hosts->GetCount(), 1);
  EXPECT_EQ(hosts->GetText().str(), L"一食堂海康录像机");
  EXPECT_EQ(hosts->GetItemAt(0)->GetUserData().str(), L"DS-7608NI-K2-001");
  EXPECT_GE(GetRecorderHostMap()[kHikRecorder].LoginID, 0);

  // Ends, a false alarm and a kind without a name are left out; the camera is the channel's.
  Search();
  EXPECT_EQ(Times(), (Texts{L"2026-03-02 09:12:05", L"2026-03-02 10:20:00", L"2026-03-02 14:03:10",
                            L"2026-03-02 17:10:00"}));
  EXPECT_EQ(Column(L"AlarmInfoList", L"AlarmType"), (Texts{L"越界侦测", L"快速移动侦测", L"区域入侵侦测", L"徘徊侦测"}));
  EXPECT_EQ(Column(L"AlarmInfoList", L"AlarmCam"),
            (Texts{L"一食堂售卖口", L"一食堂后厨", L"一食堂备餐间", L"一食堂后厨"}));
  EXPECT_EQ(Column(L"AlarmInfoList", L"ServerName"), Texts(4, L"一食堂海康录像机"));
  EXPECT_EQ(Column(L"AlarmInfoList", L"ServerNo"), (Texts{L"1", L"2", L"3", L"4"}));
  EXPECT_EQ(Text(L"lab_AlarmCounts"), L"当前共有4条报警信息");
  EXPECT_TRUE(Visible(L"PageShow"));
  EXPECT_FALSE(Visible(L"hlsysAlarmNoContent"));
  EXPECT_EQ(Text(L"page_count"), L"共1页");
  EXPECT_EQ(Page().Alarms().front().description, "是否误报：否");
  EXPECT_EQ(std::next(Page().Alarms().begin())->description, "--");

  // The kind filter keeps one kind; the search window keeps its own minutes.
  Choose(L"Comb_AlarmType", L"越界侦测");
  EXPECT_EQ(Times(), Texts{L"2026-03-02 09:12:05"});
  Choose(L"Comb_AlarmType", L"全部类型");
  Search(L"10:00", L"14:04");
  EXPECT_EQ(Times(), (Texts{L"2026-03-02 10:20:00", L"2026-03-02 14:03:10"}));

  // A start that is not before the end is refused; one minute earlier searches.
  Script refused(mainWindow);
  refused.Answer();
  refused.Start();
  Search(L"10:00", L"10:00");
  EXPECT_EQ(refused.Boxes(), Texts{L"开始时间不得大于或等于结束时间！"});
  EXPECT_TRUE(Times().empty());
  EXPECT_EQ(Text(L"lab_AlarmCounts"), L"当前共有0条报警信息");
  EXPECT_TRUE(Visible(L"hlsysAlarmNoContent"));
  EXPECT_FALSE(Visible(L"PageShow"));
  Search(L"09:59", L"10:00");
  EXPECT_EQ(CallsOf("NET_DVR_FindDVRLog_V50").size(), 1u);
}

// A slow recorder chosen: its login and the search of its alarms run on a worker under the
// loading sign, the page goes on taking its messages, and the alarms are listed as before.
TEST_F(AlarmTabTest, ChoosingASlowRecorderNeverHoldsThePage) {
  CloseRecorderLogin(GetRecorderHostMap()[kHikRecorder]);
  ASSERT_TRUE(WaitForRecorderLogouts(5000));
  devsim::Faults slow;
  slow.slowMs = 600;
  devsim::Network::Get().SetFaults("127.20.1.200", 8000, slow);
  EXPECT_EQ(StallsWhile([&] { ShowTab(L"op_alarm"); }), 0u);
  EXPECT_GE(GetRecorderHostMap()[kHikRecorder].LoginID, 0);
  EXPECT_EQ(devsim::Network::Get().SessionCount("127.20.1.200", 8000), 1);
  SetRange(L"dt_start", L"btnStartTime", L"btnEndTime", kDay, L"00:00", L"23:59");
  EXPECT_EQ(StallsWhile([&] { Choose(L"Comb_AlarmType", L"越界侦测"); }), 0u);
  devsim::Network::Get().SetFaults("127.20.1.200", 8000, devsim::Faults());
  EXPECT_EQ(Times(), Texts{L"2026-03-02 09:12:05"});
}

TEST_F(AlarmTabTest, FortyAlarmsMakeTwoPagesAndThePageBoxRefusesWhatItCannotShow) {
  std::vector<devsim::LogEntry> log;
  for (int i = 0; i < 40; ++i) log.push_back(Alarm("intrusion", true, 33 + i % 4, 8, i, 0));
  for (int i = 0; i < 5; ++i) log.push_back(Alarm("intrusion", false, 33, 9, i, 0));
  UseHikLog(log);
  Search();
  ASSERT_EQ(Page().Alarms().size(), 40u);
  EXPECT_EQ(Times().size(), 20u);
  EXPECT_EQ(Times().front(), L"2026-03-02 08:00:00");
  EXPECT_EQ(Text(L"page_count"), L"共2页");
  CControlUI* prev = Ui().FindControl(L"btn_prev_page");
  CControlUI* next = Ui().FindControl(L"btn_next_page");
  EXPECT_FALSE(prev->IsEnabled());
  EXPECT_TRUE(next->IsEnabled());

  Click(next);
  EXPECT_EQ(Times().front(), L"2026-03-02 08:20:00");
  EXPECT_EQ(Column(L"AlarmInfoList", L"ServerNo").front(), L"21");
  EXPECT_EQ(Text(L"current_page"), L"2");
  EXPECT_TRUE(prev->IsEnabled());
  EXPECT_FALSE(next->IsEnabled());
  Click(prev);
  EXPECT_EQ(Times().front(), L"2026-03-02 08:00:00");
  EXPECT_FALSE(prev->IsEnabled());

  const struct {
    const wchar_t* entry;
    const wchar_t* message;  // empty: page 2 is shown
  } entries[] = {{L"3", L"超过页数限制啦！"}, {L"0", L"超过页数限制啦！"}, {L"abc", L"跳转页数必须为数字！"},
                 {L"", L"跳转页数不能为空！"}, {L"2", L""}};
  for (const auto& e : entries) {
    Ui().FindControl(L"current_page")->SetText(e.entry);
    Script script(mainWindow);
    if (*e.message) script.Answer();
    script.Start();
    Click(Ui(), L"btn_goto");
    EXPECT_EQ(script.Boxes(), *e.message ? Texts{e.message} : Texts{}) << e.entry;
    EXPECT_EQ(Times().front(), *e.message ? L"2026-03-02 08:00:00" : L"2026-03-02 08:20:00") << e.entry;
  }
}

TEST_F(AlarmTabTest, ASearchOfMoreAlarmsThanOnePassListsEachOnce) {
  // 2,500 alarms seven seconds apart: the device gives 2,000 a search, so a second pass starts at
  // the minute of the 2,000th and reads that minute again.
  std::vector<devsim::LogEntry> log;
  for (int i = 0; i < 2500; ++i) {
    const int s = 8 * 3600 + 7 * i;
    log.push_back(Alarm("lineCrossing", true, 33, s / 3600, s / 60 % 60, s % 60));
  }
  UseHikLog(log);
  Search();
  const std::vector<devsim::Call> searches = CallsOf("NET_DVR_FindDVRLog_V50");
  ASSERT_EQ(searches.size(), 2u);
  const int last = 8 * 3600 + 7 * 1999;  // 11:53:13
  EXPECT_NE(searches[1].detail.find("from=2026-03-02 11:53:00"), std::string::npos) << searches[1].detail;
  ASSERT_EQ(Page().Alarms().size(), 2500u);
  std::set<std::string> times;
  for (const AlarmInfo& a : Page().Alarms()) times.insert(a.time);
  EXPECT_EQ(times.size(), 2500u);
  EXPECT_EQ(std::next(Page().Alarms().begin(), 1999)->time, "2026-03-02 11:53:13");
  EXPECT_EQ(last / 60 % 60, 53);
  EXPECT_EQ(Text(L"page_count"), L"共125页");
}

TEST_F(AlarmTabTest, APassThatWouldStartAtTheSameMinuteAgainEndsTheSearch) {
  // 2,000 alarms within one minute fill a pass: the second starts at that minute and reads only
  // them again; a third could start nowhere later, so the search ends there.
  std::vector<devsim::LogEntry> log;
  for (int i = 0; i < 2000; ++i) log.push_back(Alarm("lineCrossing", true, 33 + i % 4, 9, 30, i % 60));
  log.push_back(Alarm("intrusion", true, 35, 9, 45, 0));
  UseHikLog(log);
  Search();
  EXPECT_EQ(CallsOf("NET_DVR_FindDVRLog_V50").size(), 2u);
  EXPECT_EQ(Page().Alarms().size(), 2000u);

  // A full pass whose last alarm lies at the end minute: the next pass would start at the end,
  // so the range is refused and what was read stays listed.
  log.clear();
  for (int i = 0; i < 1999; ++i) log.push_back(Alarm("lineCrossing", true, 33, 9, 10 + i / 106, i % 60));
  log.push_back(Alarm("intrusion", true, 35, 9, 29, 0));
  UseHikLog(log);
  ShowTab(L"op_BaseSetting");  // the tab chosen again logs the new recorder in
  ShowTab(L"op_alarm");
  Script refused(mainWindow);
  refused.Answer();
  refused.Start();
  Search(L"09:00", L"09:29");
  EXPECT_EQ(refused.Boxes(), Texts{L"开始时间不得大于或等于结束时间！"});
  EXPECT_EQ(Page().Alarms().size(), 2000u);
  EXPECT_EQ(Times().size(), 20u);
}

TEST_F(AlarmTabTest, PlayAndSettingsHandTheRecorderToTheirWindows) {
  {
    // A second recorder that nothing answers for.
    std::lock_guard<std::mutex> lock(school->mutex);
    fakeplatform::SchoolHost gone = school->hosts[0];
    gone.id = "DS-7608NI-K2-009";
    gone.name = "操场海康录像机";
    gone.ip = "127.20.9.200";
    school->hosts.push_back(gone);
  }
  UseDevices(DemoDevices());
  std::vector<AlarmInfo> played;
  SetAlarmPlayerWindow([&played](HWND, const AlarmInfo& alarm) { played.push_back(alarm); });
  struct Settings {
    int login;
    size_t channels;
    std::string address;
  };
  std::vector<Settings> opened;
  SetAlarmEventSettingsWindow([&opened](HWND, int login, const std::list<CameraInfo>& channels,
                                        const std::string& address) {
    opened.push_back({login, channels.size(), address});
  });
  Search();
  Click(InTableRow(L"AlarmInfoList", L"AlarmTime", L"2026-03-02 14:03:10", L"btn_Play"));
  ASSERT_EQ(played.size(), 1u);
  const AlarmInfo& a = played[0];
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.time, "2026-03-02 14:03:10");
  EXPECT_EQ(a.channel, 35);
  EXPECT_EQ(a.type, L"区域入侵侦测");
  EXPECT_EQ(a.hostName, "一食堂海康录像机");
  EXPECT_EQ(a.hostId, kHikRecorder);
  EXPECT_EQ(a.login, GetRecorderHostMap()[kHikRecorder].LoginID);
  EXPECT_EQ(a.channels, (std::list<int>{33, 34, 35, 36}));

  Click(Ui(), L"Btn_Alarmsetting");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].login, GetRecorderHostMap()[kHikRecorder].LoginID);
  EXPECT_EQ(opened[0].channels, 4u);
  EXPECT_EQ(opened[0].address, "127.20.1.200");

  // A recorder that cannot be reached: nothing is listed, and its settings cannot open.
  Choose(L"Comb_Server", L"操场海康录像机");
  EXPECT_TRUE(Times().empty());
  Script refused(mainWindow);
  refused.Answer();
  refused.Start();
  Click(Ui(), L"Btn_Alarmsetting");
  EXPECT_EQ(refused.Boxes(), Texts{L"服务器主机连接失败！"});
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace settingstest
