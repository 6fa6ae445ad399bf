// Recording-host sessions against the simulated recorders and the demo school's platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

// Returns a pointer into the host's own ChannelList, so it stays valid until that list is changed
// or the host is logged in again. A channel that is not listed gives null, which callers can
// assert on; if a number were listed twice, the first record would be returned.
const CameraInfo* ChannelRecord(const OtherVideoServer& host, int channel) {
  for (const CameraInfo& c : host.ChannelList) {
    if (c.Channel == channel) return &c;
  }
  return nullptr;
}

TEST_F(HostsTest, StartUpLoadsEachBrandOnceWithoutLogins) {
  ASSERT_EQ(GetRecorderHostMap().count(kHik), 1u);
  ASSERT_EQ(GetRecorderHostMap().count(kDahua), 1u);
  EXPECT_EQ(Host(kHik).iBrand, 2);
  EXPECT_EQ(Host(kDahua).iBrand, 3);
  // LoginID -1 is the mark of a host that is not logged in. Together with an empty channel list it
  // shows that loading the hosts contacted no recorder, since logins are made later and on demand.
  for (const auto& [id, host] : GetRecorderHostMap()) {
    EXPECT_EQ(host.LoginID, -1) << id;
    EXPECT_TRUE(host.ChannelList.empty()) << id;
  }
  // The same ID again, also from the other brand's list: the first insert wins.
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    // The twin is a copy, so its brand stays that of the Dahua recorder and only its ID and name
    // are changed. If the later insert won, the entry under kHik would turn into brand 3 with the
    // twin's name, which is why both are checked after the load.
    fakeplatform::SchoolHost twin = school->hosts[2];  // the Dahua recorder
    twin.id = kHik;
    twin.name = "同号";
    school->hosts.push_back(twin);
  }
  LoadDahuaHosts();
  EXPECT_EQ(Host(kHik).iBrand, 2);
  EXPECT_EQ(Host(kHik).Name, "一食堂海康录像机");
}

TEST_F(HostsTest, HikvisionLoginPairsChannelsWithTheirCameras) {
  LoginHikHost(kHik);
  // A reference to the map's entry, not a copy, so the fields read below are those that the login
  // filled in.
  const OtherVideoServer& host = Host(kHik);
  ASSERT_GE(host.LoginID, 0);
  ASSERT_EQ(host.ChannelList.size(), 4u);
  std::vector<int> numbers;
  // Comparing the whole vector pins the order of the list as well as its content. The gaps at 34
  // and 37 show that slots without a usable channel get no record.
  for (const CameraInfo& c : host.ChannelList) numbers.push_back(c.Channel);
  EXPECT_EQ(numbers, (std::vector<int>{33, 35, 36, 38}));

  // Known to the platform: its camera's identity, the device's user name.
  const CameraInfo* known = ChannelRecord(host, 33);
  EXPECT_EQ(known->CameraID, "103");
  EXPECT_EQ(known->CameraName, "一食堂售卖口");
  EXPECT_EQ(known->AccessAccount, "admin");
  EXPECT_EQ(known->CameraIP, "127.20.1.13");
  EXPECT_EQ(known->Online, 1);
  // Unknown ones: device names unless they are defaults, brand from the protocol.
  struct {
    int channel;
    const char* id;
    // Traced for channel 35: the device's name for it counts as a default, so the record's name is
    // built from "cam", the number, an underscore and the recorder's name. Channel 38 has a name
    // of its own and keeps it.
    const char* name;
    const char* ip;
    const char* account;
    int brand, port, online;
  } expected[] = {
      {35, "DS-7608NI-K2-001_35", "cam35_一食堂海康录像机", "127.20.9.35", "op", 1, 37777, 1},
      {36, "DS-7608NI-K2-001_36", "cam36_一食堂海康录像机", "127.20.9.36", "admin", 3, 8000, 1},
      {38, "DS-7608NI-K2-001_38", "操场", "9.9.9.9&x=1", "admin", 2, 8000, 0},
  };
  for (const auto& e : expected) {
    const CameraInfo* c = ChannelRecord(host, e.channel);
    ASSERT_NE(c, nullptr) << e.channel;
    EXPECT_EQ(c->CameraID, e.id);
    EXPECT_EQ(c->CameraName, e.name);
    EXPECT_EQ(c->CameraIP, e.ip);
    EXPECT_EQ(c->AccessAccount, e.account);
    // For cameras that the platform does not know, this recorder yields a user name but an empty
    // password; the Dahua test below expects passwords in the same place.
    EXPECT_EQ(c->AccessPwd, "");
    EXPECT_EQ(c->Brand, e.brand) << e.channel;
    EXPECT_EQ(c->CameraPort, e.port) << e.channel;
    EXPECT_EQ(c->Online, e.online) << e.channel;
    // AreaID -1 and Floor 0 mark a camera that has no place on the platform. HostID still ties the
    // record to its recorder.
    EXPECT_EQ(c->AreaID, -1);
    EXPECT_EQ(c->Floor, 0);
    EXPECT_EQ(c->HostID, kHik);
  }
  // A device-supplied address goes into the look-up's query encoded: it adds no key of its own.
  bool looked = false;
  for (const fakeplatform::Request& r : Sent("GET", "/m10/api/Camera/GetCamerasNameByip")) {
    // Param gives the decoded value, so the request is found by the address as the device reported
    // it. The raw query is then compared: "&" has become %26 and "=" has become %3D, which keeps x
    // from turning into a second parameter.
    if (r.Param("ip") != "9.9.9.9&x=1") continue;
    looked = true;
    EXPECT_EQ(r.rawQuery, "ip=9.9.9.9%26x%3D1");
  }
  // Without this flag the test would pass if no look-up for that address had been sent at all,
  // because the loop would have checked nothing.
  EXPECT_TRUE(looked);
}

TEST_F(HostsTest, HikvisionGroupsAndTheWalkStayInsideTheBlock) {
  devsim::Device big = HikRecorder();
  big.ipChannelSlots = 300;  // five groups of 64
  // Taken as a copy before the push_back, so the new channel has the settings of the recorder's
  // second one and differs in number and address. Its number is 33 + 64 + 2 = 99: entry 2, counted
  // from zero, of group 1.
  devsim::Channel far = big.channels[1];
  far.number = 33 + 64 + 2;  // the second group's third entry
  far.remote.address = "127.20.9.99";
  big.channels.push_back(far);
  // Reset replaces the whole simulated network, so the Dahua recorder has to be handed in again
  // beside the enlarged one.
  devsim::Network::Get().Reset({big, DahuaRecorder()});
  // Set before the login, because the login's walk over the channels takes its bound from here.
  // With 500 against 64 entries per group, a walk trusting the count alone would run past the end
  // of a group's block.
  Host(kHik).iAllDChan = 500;  // more than a group's 64 entries
  devsim::Network::Get().ClearCalls();
  LoginHikHost(kHik);
  std::vector<int> numbers;
  for (const CameraInfo& c : Host(kHik).ChannelList) numbers.push_back(c.Channel);
  EXPECT_EQ(numbers, (std::vector<int>{33, 35, 36, 38, 99}));
  std::vector<std::string> groups;
  for (const devsim::Call& c : CallsOf("NET_DVR_GetDVRConfig")) {
    // rfind from position 0 is a prefix test. The blank after 1062 belongs to the prefix, so a
    // longer command number that starts with the same digits is not picked up.
    if (c.detail.rfind("command=1062 ", 0) == 0) groups.push_back(c.detail);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"command=1062 channel=0", "command=1062 channel=1"}));
}

// A refused login must leave the entry just as it was, with LoginID -1 and no channels, so that
// the same entry logs in once its password is right. An unknown ID must not appear in the map
// either, as it would after a look-up with operator[].
TEST_F(HostsTest, HikvisionFailedLoginLeavesTheEntryForTheNextTry) {
  Host(kHik).Pwd = "wrong";
  LoginHikHost(kHik);
  EXPECT_EQ(Host(kHik).LoginID, -1);
  EXPECT_TRUE(Host(kHik).ChannelList.empty());
  Host(kHik).Pwd = "Hik@2024";
  LoginHikHost(kHik);
  EXPECT_GE(Host(kHik).LoginID, 0);
  LoginHikHost("no-such-host");  // nothing to do, nothing thrown
  EXPECT_EQ(GetRecorderHostMap().count("no-such-host"), 0u);
}

TEST_F(HostsTest, HikvisionQueries) {
  EXPECT_EQ(GetHikHostWorkStatus(kHik), -1);  // not logged in
  LoginHikHost(kHik);
  EXPECT_EQ(IsHikChannelOnline(Host(kHik), 33), 1);
  EXPECT_EQ(IsHikChannelOnline(Host(kHik), 38), 0);
  // An empty slot gives the same 0 as a camera that is offline, so a caller cannot tell the two
  // apart by this result.
  EXPECT_EQ(IsHikChannelOnline(Host(kHik), 34), 0);  // no such channel

  // Pairs a device state with the log line and level that the query should write. State 0 is
  // logged at level 6, states 1 and 2 at level 3 with their reason; state 7 is returned to the
  // caller but logs nothing, which the null text stands for.
  struct {
    int state;
    const char* logged;
    int level;
  } states[] = {{0, "【VideoPlanAdd】，录播主机状态正常\n", 6},
                {1, "【VideoPlanAdd】，获取录播主机状态错误，原因CPU占用率太高,超过85%\n", 3},
                {2, "【VideoPlanAdd】，获取录播主机状态错误，原因硬件错误\n", 3},
                {7, nullptr, 0}};
  for (const auto& s : states) {
    devsim::Device d = Recorder(kHikAddress, kHikPort);
    d.workState = s.state;
    devsim::Network::Get().Reset({d, DahuaRecorder()});
    // The reset network knows nothing of the earlier session. Setting the entry back to -1 makes
    // the next call log in to the new device instead of working with the old number.
    Host(kHik).LoginID = -1;
    LoginHikHost(kHik);
    // Cleared after the login, so that the lines counted below come from the status query alone.
    logs->clear();
    EXPECT_EQ(GetHikHostWorkStatus(kHik), s.state);
    const std::vector<std::string> lines = logs->file();
    if (!s.logged) {
      EXPECT_TRUE(lines.empty()) << s.state;
      continue;
    }
    // An ASSERT, because the next checks index the first line and must not run on an empty list.
    ASSERT_EQ(lines.size(), 1u) << s.state;
    EXPECT_NE(lines[0].find(s.logged), std::string::npos) << lines[0];
    EXPECT_EQ(logs->lines()[0].level, s.level);
  }
  // A device that stopped answering: the call failed, whatever its status word says.
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, devsim::Faults{true});
  // The device still holds state 7 from the last round of the loop, so -1 can only come from the
  // failed call and not from the status word.
  EXPECT_EQ(GetHikHostWorkStatus(kHik), -1);
  EXPECT_EQ(GetHikHostWorkStatus("no-such-host"), -1);
}

TEST_F(HostsTest, ClearingAScheduleWritesOnlyWhatWasRead) {
  LoginHikHost(kHik);
  // Makes sure there is something to clear. With no segments on the channel, the loop over them
  // would pass without checking anything.
  ASSERT_FALSE(ChannelOf(kHikAddress, kHikPort, 33).recordSchedule.days[0].segments.empty());
  EXPECT_TRUE(ClearHikRecordSchedule(kHik, 0, 33));
  for (const devsim::DaySchedule& day : ChannelOf(kHikAddress, kHikPort, 33).recordSchedule.days) {
    EXPECT_FALSE(day.allDay);
    // A cleared segment is kept as one of zero length, its start equal to its end, so the number
    // of segments says nothing about whether recording is planned.
    for (const devsim::Segment& s : day.segments) EXPECT_EQ(s.start, s.end);
  }
  // The neighbouring channel keeps a segment with a real length, which shows that the write went
  // to channel 33 and not to the whole recorder.
  EXPECT_FALSE(ChannelOf(kHikAddress, kHikPort, 35).recordSchedule.days[0].segments[0].start ==
               ChannelOf(kHikAddress, kHikPort, 35).recordSchedule.days[0].segments[0].end);

  // A read that fails (no such channel, or no login) is never followed by a write.
  devsim::Network::Get().ClearCalls();
  EXPECT_FALSE(ClearHikRecordSchedule(kHik, 0, 34));
  Host(kHik).LoginID = -1;
  EXPECT_FALSE(ClearHikRecordSchedule(kHik, 0, 35));
  EXPECT_FALSE(ClearHikRecordSchedule("no-such-host", 0, 33));
  // Counted by hand: channel 34 gives one read, channel 35 with login -1 gives another, and the
  // unknown host gives none because there is no entry to take a login from. That makes 2 reads,
  // both failed, and so no write.
  EXPECT_EQ(CallsOf("NET_DVR_GetDVRConfig").size(), 2u);
  EXPECT_TRUE(CallsOf("NET_DVR_SetDVRConfig").empty());
  EXPECT_FALSE(ChannelOf(kHikAddress, kHikPort, 35).recordSchedule.days[0].segments.empty());
}

TEST_F(HostsTest, DahuaLoginEnumeratesTheEnabledChannels) {
  LoadDahuaChannels(kDahua);
  const OtherVideoServer& host = Host(kDahua);
  ASSERT_GT(host.LoginID, 0);
  EXPECT_EQ(host.iAllDChan, 8);
  std::vector<int> numbers;
  for (const CameraInfo& c : host.ChannelList) numbers.push_back(c.Channel);
  // Channels are counted from zero here, while the simulated device counts from one: SDK channel 1
  // is device channel 2. The list skips 3 instead of closing up, so a record's position is not its
  // channel number.
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 4}));  // SDK channel 3's camera is switched off

  const CameraInfo* known = ChannelRecord(host, 0);
  EXPECT_EQ(known->CameraID, "202");
  EXPECT_EQ(known->CameraName, "二食堂面点间");
  struct {
    int channel;
    const char* name;
    const char* account;
    const char* password;
    int brand, port;
  } expected[] = {
      {1, "cam1_二食堂大华录像机", "admin", "secret", 1, 37777},  // a default title, no user name
      {2, "操场东", "op", "secret", 2, 8000},
      {4, "cam4_二食堂大华录像机", "admin", "secret", 3, 8000},
  };
  for (const auto& e : expected) {
    const CameraInfo* c = ChannelRecord(host, e.channel);
    ASSERT_NE(c, nullptr) << e.channel;
    // The ID of a camera unknown to the platform is the recorder's ID, an underscore and the
    // zero-based channel, which keeps it unique among the recorder's channels.
    EXPECT_EQ(c->CameraID, std::string(kDahua) + "_" + std::to_string(e.channel));
    EXPECT_EQ(c->CameraName, e.name);
    EXPECT_EQ(c->AccessAccount, e.account);
    EXPECT_EQ(c->AccessPwd, e.password);
    EXPECT_EQ(c->Brand, e.brand) << e.channel;
    EXPECT_EQ(c->CameraPort, e.port) << e.channel;
    EXPECT_EQ(c->Online, 1);
    EXPECT_EQ(c->AreaID, -1);
  }
}

TEST_F(HostsTest, FailedDahuaLoginLeavesTheOtherLoginsWorking) {
  LoadDahuaChannels(kDahua);
  const int good = Host(kDahua).LoginID;
  ASSERT_GT(good, 0);
  // Copied from an entry that is already logged in, so the login number and the channels come
  // along. Both are reset below; otherwise the failed login could not be told from the copied
  // success.
  OtherVideoServer other = Host(kDahua);
  other.ID = "DH-OTHER";
  other.Pwd = "wrong";
  other.LoginID = -1;
  other.ChannelList.clear();
  GetRecorderHostMap()[other.ID] = other;
  devsim::Network::Get().ClearCalls();
  LoadDahuaChannels("DH-OTHER");
  EXPECT_EQ(Host("DH-OTHER").LoginID, -1);
  EXPECT_TRUE(Host("DH-OTHER").ChannelList.empty());
  EXPECT_EQ(LoginDahuaHost(kDahuaAddress, "admin", "wrong", kDahuaPort), -1);
  // CLIENT_Cleanup shuts the SDK down for the whole process, not for one login. Called after a
  // failed login, it would end the first recorder's working session too.
  EXPECT_TRUE(CallsOf("CLIENT_Cleanup").empty());
  EXPECT_TRUE(CallsOf("CLIENT_Logout").empty());
  DH_STANDIN_STATE state;
  CLIENT_StandinState(&state);
  EXPECT_TRUE(state.initialised);
  // The first login still answers.
  EXPECT_EQ(GetDahuaChannelCount(kDahua), 8);
  EXPECT_EQ(IsDahuaHostOnline(kDahua), 0);
}

// The results differ in meaning: the channel count falls back to 0, while the online and disk
// queries use 0 for an answer from the recorder and -1 for having no login or no such host.
TEST_F(HostsTest, DahuaStateQueries) {
  EXPECT_EQ(GetDahuaChannelCount(kDahua), 0);  // not logged in
  EXPECT_EQ(IsDahuaHostOnline(kDahua), -1);
  EXPECT_EQ(QueryDahuaDiskState(kDahua), -1);
  LoadDahuaChannels(kDahua);
  EXPECT_EQ(IsDahuaHostOnline(kDahua), 0);
  EXPECT_EQ(QueryDahuaDiskState(kDahua), 0);  // no disk at all
  // The disk cases and the state each should give: one unformatted disk gives 0, the same disk
  // beside a full one gives 1, and one disk in error gives 0.
  struct {
    std::vector<devsim::Disk> disks;
    int state;
  } cases[] = {
      {{{1000, 10, devsim::DiskState::kUnformatted}}, 0},
      {{{1000, 10, devsim::DiskState::kUnformatted}, {2000, 0, devsim::DiskState::kFull}}, 1},
      {{{1000, 10, devsim::DiskState::kError}}, 0},
  };
  for (const auto& c : cases) {
    devsim::Device d = Recorder(kDahuaAddress, kDahuaPort);
    d.disks = c.disks;
    devsim::Network::Get().Reset({HikRecorder(), d});
    // The simulated network was just replaced, so the entry is marked as logged out to have
    // LoadDahuaChannels open a session on the new device.
    Host(kDahua).LoginID = -1;
    LoadDahuaChannels(kDahua);
    EXPECT_EQ(QueryDahuaDiskState(kDahua), c.state);
  }
  for (const char* unknown : {"", "no-such-host"}) {
    EXPECT_EQ(GetDahuaChannelCount(unknown), 0);
    EXPECT_EQ(IsDahuaHostOnline(unknown), -1);
    EXPECT_EQ(QueryDahuaDiskState(unknown), -1);
  }
}

TEST_F(HostsTest, DahuaRecordStates) {
  char states[9] = {};
  EXPECT_FALSE(QueryDahuaRecordState(kDahua, states, 8));  // not logged in
  LoadDahuaChannels(kDahua);
  ASSERT_TRUE(QueryDahuaRecordState(kDahua, states, 8));
  EXPECT_EQ(states[0], DH_RECORD_STATE_SCHEDULE);
  EXPECT_EQ(states[1], DH_RECORD_STATE_OFF);
  EXPECT_EQ(states[2], DH_RECORD_STATE_MANUAL);
  // A block shorter than the device's eight channels is refused, not filled past its end.
  std::vector<char> shortBlock(3, 0x55);
  EXPECT_FALSE(QueryDahuaRecordState(kDahua, shortBlock.data(), 3));
  // The block was filled with a known pattern, so comparing all of it shows that the refusal came
  // before the first byte was written.
  EXPECT_EQ(shortBlock, std::vector<char>(3, 0x55));

  EXPECT_TRUE(SetDahuaRecordState(kDahua, 1, DH_RECORD_STATE_SCHEDULE));
  // SDK channel 1 is channel 2 on the device, which counts from one.
  EXPECT_EQ(ChannelOf(kDahuaAddress, kDahuaPort, 2).recordMode, devsim::RecordMode::kSchedule);
  EXPECT_EQ(ChannelOf(kDahuaAddress, kDahuaPort, 3).recordMode, devsim::RecordMode::kManual);  // sent back as read

  // A channel beyond the device's eight has no state byte: nothing is sent.
  devsim::Network::Get().ClearCalls();
  // With eight channels the valid numbers run from 0 to 7, so 8 is the first beyond the end and -1
  // the first below the start.
  EXPECT_FALSE(SetDahuaRecordState(kDahua, 8, DH_RECORD_STATE_OFF));
  EXPECT_FALSE(SetDahuaRecordState(kDahua, -1, DH_RECORD_STATE_OFF));
  EXPECT_FALSE(SetDahuaRecordState("no-such-host", 0, DH_RECORD_STATE_OFF));
  EXPECT_TRUE(CallsOf("CLIENT_SetupRecordState").empty());
}

// A recorder that reports more channels at its second count than at its first: the states are
// read into the block the first count sized, so the change is refused instead of the device
// writing past the block (the address sanitizer reports that write).
TEST_F(HostsTest, ARecorderThatGrowsBetweenTwoCountsGetsNoChange) {
  LoadDahuaChannels(kDahua);
  devsim::Network& net = devsim::Network::Get();
  devsim::LoginInfo info;
  int delayMs = 0;
  // A second session, opened directly on the simulated network, gives the test a handle through
  // which it can change the device while the tested call is running.
  ASSERT_EQ(net.Login("dahua", kDahuaAddress, kDahuaPort, "admin", "Dh@2024", &info, &delayMs), devsim::Status::kOk);
  net.ClearCalls();
  int counts = 0;
  net.WatchCalls([&](const devsim::Call& call) {
    // The order of the two tests matters: counts goes up only for CLIENT_QueryDevState, and only
    // the first of those calls makes the device grow. Later calls find it already at 200 slots.
    if (call.function != "CLIENT_QueryDevState" || ++counts != 1) return;
    net.Use(info.session, [](devsim::Device& d) {
      d.ipChannelSlots = 200;
      return devsim::Status::kOk;
    });
  });
  const bool changed = SetDahuaRecordState(kDahua, 1, DH_RECORD_STATE_SCHEDULE);
  // The watcher refers to locals of this test, so it is removed before they go out of scope.
  net.WatchCalls(nullptr);
  EXPECT_FALSE(changed);
  // Shows that the watcher saw a count at all; without it, a call refused before asking the device
  // would pass as well.
  EXPECT_GE(counts, 1);
  EXPECT_TRUE(CallsOf("CLIENT_SetupRecordState").empty());
  EXPECT_EQ(ChannelOf(kDahuaAddress, kDahuaPort, 2).recordMode, devsim::RecordMode::kOff);
}

}  // namespace
}  // namespace hoststest
