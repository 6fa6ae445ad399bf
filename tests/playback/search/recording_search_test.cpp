// The recording search against the demo school's platform and simulated recorders: what a
// day's search of each kind of host puts into the tree model, and how it ends when a recorder
// fails or never finishes.
#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <cstring>

#include "CommonTools/Text.h"
#include "hosts/RecorderHosts.h"
#include "platform/devsim/network.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/timer.h"
#include "downloads/Tunables.h"
#include "playback/search/RecordingSearch.h"
#include "tests/webapi/RecorderHostEntry.h"
#include "tests/webapi/PlatformFixture.h"

namespace {

using namespace recsearch;

constexpr char kDay[] = "2024-05-06";  // a Monday: the school's lessons were recorded
constexpr char kHikA[] = "127.20.1.200";
constexpr char kHikB[] = "127.20.1.201";
constexpr char kDahua[] = "127.20.2.200";

devsim::DateTime At(int day, int hour, int minute) { return devsim::DateTime{2024, 5, day, hour, minute, 0}; }

devsim::Recording File(int channel, const std::string& name, devsim::DateTime start, devsim::DateTime end) {
  devsim::Recording r;
  r.channel = channel;
  r.file = name;
  r.start = start;
  r.end = end;
  r.size = 1 << 20;
  return r;
}

devsim::Channel IpChannel(int number, const std::string& name, const std::string& address) {
  devsim::Channel c;
  c.number = number;
  c.ip = true;
  c.name = name;
  c.remote = {address, 8000, "admin", "secret", "hikvision", true};
  return c;
}

devsim::Device Hikvision(const char* address, std::vector<devsim::Recording> files) {
  devsim::Device d;
  d.brand = "hikvision";
  d.address = address;
  d.port = 8000;
  d.serial = std::string("HIK-") + address;
  d.accounts = {{"admin", "Hik@2024"}};
  d.ipChannelStart = 33;
  d.ipChannelSlots = 4;
  d.channels = {IpChannel(33, "售卖口", std::string(address) + "3"), IpChannel(34, "后门", std::string(address) + "4")};
  d.disks = {devsim::Disk{1000, 500, devsim::DiskState::kOk}};
  d.recordings = std::move(files);
  return d;
}

devsim::Device Dahua(std::vector<devsim::Recording> files) {
  devsim::Device d;
  d.brand = "dahua";
  d.address = kDahua;
  d.port = 37777;
  d.serial = "DH-1";
  d.accounts = {{"admin", "Dh@2024"}};
  d.ipChannelSlots = 2;
  d.channels = {IpChannel(1, "面点间", "127.20.2.12"), IpChannel(2, "洗消间", "127.20.2.13")};
  d.disks = {devsim::Disk{1000, 500, devsim::DiskState::kOk}};
  d.recordings = std::move(files);
  return d;
}

OtherVideoServer HostEntry(const std::string& id, int brand, const std::string& name, const char* address, int port,
                           const char* password) {
  return webapitest::RecorderHostEntry(id, brand, name, address, port, password, 4);
}

class RecordingSearchTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    Session().StartModule = 1;  // every area of the school, classrooms included
    // Two Hikvision recorders that both name a file "ch33_0001": a file name is a recorder's own.
    devsim::Network::Get().Reset({
        Hikvision(kHikA, {File(33, "ch33_0001", At(6, 8, 0), At(6, 8, 30)),
                          File(33, "ch33_0002", At(6, 8, 30), At(6, 9, 0)),
                          File(33, "ch33_0003", At(6, 9, 0), At(6, 9, 30)),
                          File(33, "ch33_0000", At(5, 8, 0), At(5, 9, 0))}),  // the day before
        Hikvision(kHikB, {File(33, "ch33_0001", At(6, 10, 0), At(6, 10, 30))}),
        Dahua({File(1, "dav_0001", At(6, 8, 0), At(6, 8, 10)), File(1, "dav_0002", At(6, 23, 50), At(7, 0, 10))}),
    });
    NET_DVR_Init();
    InitDahuaSdk();
    RecorderHostMap& map = GetRecorderHostMap();
    map.clear();
    map["1"] = HostEntry("1", 1, "录播服务器", "127.0.0.1", 80, "");
    map["7"] = HostEntry("7", 2, "一食堂录像机", kHikA, 8000, "Hik@2024");
    map["8"] = HostEntry("8", 2, "二号录像机", kHikB, 8000, "Hik@2024");
    map["9"] = HostEntry("9", 3, "大华录像机", kDahua, 37777, "Dh@2024");
  }

  void TearDown() override {
    win32::UseVirtualClock(false);
    NET_DVR_Cleanup();
    CLIENT_Cleanup();
    GetRecorderHostMap().clear();
    devsim::Network::Get().Reset({});
    PlatformTest::TearDown();
  }

  static std::vector<std::wstring> Texts(const CameraFolder& f) {
    std::vector<std::wstring> out;
    for (const RecordingItem& r : f.Recordings) out.push_back(r.Text);
    return out;
  }
  static std::wstring W(const std::string& s) { return CommonTools::StringToCString(s); }
};

TEST_F(RecordingSearchTest, DayTextMustBeADate) {
  int y = 0, m = 0, d = 0;
  EXPECT_TRUE(ParseDayText("2024-05-06", &y, &m, &d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240506);
  EXPECT_TRUE(ParseDayText("2024-02-29", &y, &m, &d));
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-5-6", "2024-05-06&resType=1", "2024/05/06", "",
                          "2024-05-32", "abcd-ef-gh"}) {
    EXPECT_FALSE(ParseDayText(bad, &y, &m, &d)) << bad;
  }
  // Nothing reaches the platform or a recorder with a text that is not a day.
  devsim::Network::Get().ClearCalls();
  for (const char* host : {"1", "7", "9"}) {
    SearchResult r = SearchHost(PrepareHost(host), "2024-05-06' or 1=1", "");
    EXPECT_TRUE(r.Folders.empty());
    EXPECT_FALSE(r.Error.empty());
  }
  EXPECT_TRUE(Sent("GET", "/m10/api/VOD/GetVodResourceByTime").empty());
  for (const devsim::Call& c : devsim::Network::Get().Calls()) {
    EXPECT_NE(c.function, "NET_DVR_FindFile_V40");
    EXPECT_NE(c.function, "CLIENT_QueryRecordFile");
  }
}

TEST_F(RecordingSearchTest, TimeSegmentOfAnOwnRecordingName) {
  const struct {
    const char* name;
    const char* segment;
  } cases[] = {
      {"Math(08-00~08-45)", "08:00~08:45"},
      {"a(b)c(08-00~08-45)", "b)c(08:00~08:45"},  // first "(" to last ")"
      {"08-00~08-45)", "08:00~08:45"},            // no "(": all before the last ")"
      {"Math(08-00", ""},                         // no ")": nothing
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeSegmentText(c.name), c.segment) << c.name;
}

// Rooms the platform's cameras do not name (here the camera list cannot be had) are listed under
// the name their recordings carry, never under a folder without a name.
TEST_F(RecordingSearchTest, UnknownRoomsAreNamedByTheirRecordings) {
  server.Fail("GET", "/m10/api/Camera/GetallCam", fakeplatform::Failure::kMinusOne);
  const SearchResult own = SearchHost(GetRecorderHostMap()["1"], kDay, "");
  ASSERT_FALSE(own.Folders.empty());
  for (const CameraFolder& f : own.Folders) {
    ASSERT_FALSE(f.Recordings.empty());
    const std::string named = CommonTools::WStringToString(f.Text);
    EXPECT_EQ(named, NameBeforeSegment(f.Recordings[0].Record.ResName));
    EXPECT_FALSE(named.empty());
    EXPECT_EQ(f.Recordings[0].Record.CameraName, named);
  }
  const struct {
    const char* name;
    const char* before;
  } cases[] = {{"101教室第1节(08-00~08-45)", "101教室第1节"}, {"Math (08-00~08-45)", "Math"}, {"(08-00~08-45)", ""}, {"Math", "Math"}};
  for (const auto& c : cases) EXPECT_EQ(NameBeforeSegment(c.name), c.before) << c.name;
}

TEST_F(RecordingSearchTest, FilterIsASubstringOfNameOrAddressWithCase) {
  EXPECT_TRUE(PassesFilter("", "x", "y"));
  EXPECT_TRUE(PassesFilter("Gate", "North Gate", ""));
  EXPECT_FALSE(PassesFilter("Gate", "gate 2", "10.0.0.1"));
  EXPECT_TRUE(PassesFilter("101", "Room", "10.0.0.101"));
}

TEST_F(RecordingSearchTest, ADayOfEveryKindOfHostFillsTheTree) {
  const std::vector<SearchResult> all = SearchAllHosts(kDay, "");
  ASSERT_EQ(all.size(), 4u);  // hosts "9", "8", "7", "1": descending IDs

  // Dahua "9": the channel with recordings, the one that ends on the next day included.
  const SearchResult& dahua = all[0];
  EXPECT_FALSE(dahua.NoDisk);
  ASSERT_EQ(dahua.Folders.size(), 1u);
  const CameraInfo dahuaCamera = GetRecorderHostMap()["9"].ChannelList.front();
  EXPECT_EQ(dahua.Folders[0].Text, W(dahuaCamera.CameraName + "-" + dahuaCamera.AreaName));
  EXPECT_EQ(Texts(dahua.Folders[0]), (std::vector<std::wstring>{L"08:00-08:10", L"23:50-00:10"}));
  const RecordingItem& late = dahua.Folders[0].Recordings[1];
  EXPECT_EQ(late.Record.HostKind, 3);
  EXPECT_EQ(late.Record.StartTime, "2024/05/06/23:50");
  EXPECT_EQ(late.Record.EndTime, "2024/05/07/00:10");
  EXPECT_EQ(late.Record.DahuaKey, "dav_0002");
  EXPECT_EQ(late.Record.DahuaCameraName, dahuaCamera.CameraName);
  EXPECT_NE(late.ToolTip.find(L"\r\n时间段:2024.5.6 23:50--0:10"), std::wstring::npos);
  NET_RECORDFILE_INFO file;
  std::memcpy(&file, late.Record.RecordFile.data(), sizeof file);
  EXPECT_STREQ(file.filename, "dav_0002");
  EXPECT_TRUE(late.NameAsUserData);
  EXPECT_EQ(late.BoxName.rfind(kDahuaPrefix, 0), 0u);

  // Hikvision "7": three files of the day on channel 33, none of the day before, no folder for
  // channel 34 which recorded nothing.
  const SearchResult& hikA = all[2];
  ASSERT_EQ(hikA.Folders.size(), 1u);
  EXPECT_EQ(Texts(hikA.Folders[0]), (std::vector<std::wstring>{L"08:00-08:30", L"08:30-09:00", L"09:00-09:30"}));
  const RecordingItem& first = hikA.Folders[0].Recordings[0];
  EXPECT_EQ(first.Record.HikKey, "ch33_0001");
  EXPECT_EQ(first.Record.StartTime, "2024/05/06/08:00:00");
  EXPECT_EQ(first.Record.EndTime, "2024/05/06/08:30:00");
  EXPECT_EQ(first.Record.Channel, 33);
  EXPECT_EQ(first.Record.HikPlayMode, 0);
  EXPECT_EQ(first.Record.LoginId, GetRecorderHostMap()["7"].LoginID);
  EXPECT_NE(hikA.Folders[0].ToolTip.find(L"\r\n所在主机:一食堂录像机"), std::wstring::npos);

  // Hikvision "8" holds a file of the same name: a recording of its own, keyed apart.
  const SearchResult& hikB = all[1];
  ASSERT_EQ(hikB.Folders.size(), 1u);
  const RecordingItem& other = hikB.Folders[0].Recordings.at(0);
  EXPECT_EQ(other.Record.HikKey, "ch33_0001");
  EXPECT_NE(other.Key, first.Key);
  EXPECT_NE(other.BoxName, first.BoxName);
  EXPECT_EQ(other.Key, "8#ch33_0001");
  EXPECT_EQ(first.Key, "7#ch33_0001");

  // The platform's own server: its classrooms named from the platform's cameras, the segment
  // out of the recording's name.
  const SearchResult& own = all[3];
  ASSERT_FALSE(own.Folders.empty());
  size_t recordings = 0;
  for (const CameraFolder& f : own.Folders) {
    EXPECT_FALSE(f.Text.empty());
    EXPECT_NE(f.ToolTip.find(L"\r\n所在主机:录播服务器"), std::wstring::npos);
    for (const RecordingItem& r : f.Recordings) {
      ++recordings;
      EXPECT_EQ(r.Record.HostKind, 1);
      EXPECT_EQ(r.Key, r.Record.ResID);
      EXPECT_EQ(r.BoxName, kOwnPrefix + W(r.Record.ResID));
      EXPECT_FALSE(r.NameAsUserData);
      EXPECT_EQ(r.Record.CameraName, CommonTools::WStringToString(f.Text));
    }
  }
  EXPECT_EQ(own.Folders[0].Recordings[0].Text, L"08:00~08:45");
  EXPECT_EQ(recordings, school->RecordingsOf(kDay).size() * 2);
}

TEST_F(RecordingSearchTest, FilterNarrowsEveryHost) {
  // "售卖口" is only the Hikvision recorders' channel 33.
  size_t folders = 0;
  for (const SearchResult& r : SearchAllHosts(kDay, "售卖口")) {
    for (const CameraFolder& f : r.Folders) {
      ++folders;
      EXPECT_NE(f.Text.find(L"售卖口"), std::wstring::npos);
    }
  }
  EXPECT_EQ(folders, 2u);
  const OtherVideoServer dahua = PrepareHost("9");
  EXPECT_TRUE(SearchDahuaHost(dahua, kDay, "127.20.2.13").Folders.empty());  // a channel without files
  EXPECT_EQ(SearchDahuaHost(dahua, kDay, "127.20.2.12").Folders.size(), 1u);
}

// The page searches on a worker, over a copy of the host: the search reaches nothing that only
// the map's own thread may touch (a checked build ends the process when it does).
TEST_F(RecordingSearchTest, ARecorderIsSearchedOnAWorkerOverItsCopy) {
  const OtherVideoServer dahua = PrepareHost("9");
  ASSERT_GT(dahua.LoginID, 0);
  SearchResult found;
  std::thread worker([&] { found = SearchDahuaHost(dahua, kDay, "127.20.2.12"); });
  worker.join();
  EXPECT_EQ(found.Folders.size(), 1u);
  EXPECT_FALSE(found.NoDisk);
}

TEST_F(RecordingSearchTest, RecorderStillSearchingForeverEndsItsSearch) {
  const OtherVideoServer host = PrepareHost("7");
  ASSERT_GE(host.LoginID, 0);
  // Logged in, the recorder now answers every find an hour late: "still searching".
  devsim::Faults slow;
  slow.slowMs = 3600 * 1000;
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kHikA, 8000, slow));
  win32::UseVirtualClock(true, 1000);
  devsim::Network::Get().ClearCalls();
  const SearchResult r = SearchHikvisionHost(host, kDay, "");
  EXPECT_GE(win32::NowMs() - 1000, playback::tunables::kHikFindDeadlineMs);
  EXPECT_EQ(r.Error, "NET_DVR_FindFile_V40查找失败!\n");
  // Ended at the first camera: its folder stays empty, the next camera is not asked.
  ASSERT_EQ(r.Folders.size(), 1u);
  EXPECT_TRUE(r.Folders[0].Recordings.empty());
  int finds = 0, closes = 0;
  for (const devsim::Call& c : devsim::Network::Get().Calls()) {
    finds += c.function == "NET_DVR_FindFile_V40";
    closes += c.function == "NET_DVR_FindClose_V30";
  }
  EXPECT_EQ(finds, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_NE(logs->all().find("NET_DVR_FindFile_V40查找失败!"), std::string::npos);
}

TEST_F(RecordingSearchTest, RecordersThatFailOrAreNotLoggedIn) {
  // A recorder whose login fails keeps the handle -1: no folder at all.
  devsim::Faults refuse;
  refuse.wrongPassword = true;
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kHikB, 8000, refuse));
  const OtherVideoServer refused = PrepareHost("8");
  EXPECT_EQ(refused.LoginID, -1);
  EXPECT_TRUE(SearchHikvisionHost(refused, kDay, "").Folders.empty());

  // A find that fails ends the search at that camera, whose folder stays.
  OtherVideoServer host = PrepareHost("7");
  ASSERT_GE(host.LoginID, 0);
  host.ChannelList.front().Channel = 99;  // no such channel on the device
  const SearchResult failed = SearchHikvisionHost(host, kDay, "");
  EXPECT_EQ(failed.Error, "NET_DVR_FindFile_V40接口调用失败!\n");
  ASSERT_EQ(failed.Folders.size(), 1u);
  EXPECT_TRUE(failed.Folders[0].Recordings.empty());

  // A Dahua recorder without a working disk is searched all the same, and says so.
  devsim::Device dahua;
  ASSERT_TRUE(devsim::Network::Get().Find(kDahua, 37777, &dahua));
  dahua.disks = {devsim::Disk{1000, 0, devsim::DiskState::kError}};
  devsim::Network::Get().Reset({dahua});
  const SearchResult noDisk = SearchDahuaHost(PrepareHost("9"), kDay, "");
  EXPECT_TRUE(noDisk.NoDisk);
  EXPECT_EQ(noDisk.Folders.size(), 1u);
}

TEST_F(RecordingSearchTest, ChannelDayListIsBounded) {
  // A channel with more files in a day than a search keeps lists what fits, on either recorder.
  const size_t most = playback::tunables::kMaxDayRecordFiles;
  std::vector<devsim::Recording> hik, dahua;
  for (size_t i = 0; i < most + 5; ++i) {
    hik.push_back(File(33, "h" + std::to_string(i), At(6, 8, 0), At(6, 8, 1)));
    dahua.push_back(File(1, "f" + std::to_string(i), At(6, 8, 0), At(6, 8, 1)));
  }
  devsim::Network::Get().Reset({Hikvision(kHikA, hik), Dahua(dahua)});
  const SearchResult h = SearchHikvisionHost(PrepareHost("7"), kDay, "");
  EXPECT_TRUE(h.Error.empty()) << h.Error;
  ASSERT_EQ(h.Folders.size(), 1u);
  EXPECT_EQ(h.Folders[0].Recordings.size(), most);
  const SearchResult r = SearchDahuaHost(PrepareHost("9"), kDay, "");
  ASSERT_EQ(r.Folders.size(), 1u);
  EXPECT_EQ(r.Folders[0].Recordings.size(), most);
}

}  // namespace
