#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "platform/devsim/devicefile.h"
#include "platform/devsim/network.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "testing/fakeplatform/DemoDevices.h"
#include "testing/support/TempDir.h"
#include "tests/platform/sdk/dahua/dahua_fixture.h"

namespace {

using namespace fakeplatform;

const SchoolHost& Host(const DemoSchool& school, const std::string& id = "DS-7608NI-K2-001") {
  for (const SchoolHost& h : school.hosts) {
    if (h.id == id) return h;
  }
  throw std::runtime_error("no recorder");
}

TEST(DemoDevices, TheRecorderAndCamerasAreThePlatformsAndHoldWhatHappenedByNow) {
  const DemoSchool school;
  const SchoolHost& host = Host(school);
  devsim::DateTime now;
  ASSERT_TRUE(devsim::Parse("2024-05-07 16:00:00", &now));
  const std::vector<devsim::Device> devices = DemoDevices(school, now, {"a.ts", "b.ts"});
  ASSERT_FALSE(devices.empty());
  const devsim::Device& recorder = devices[0];
  EXPECT_EQ(recorder.brand, "hikvision");
  EXPECT_EQ(recorder.serial, host.id);  // the platform knows a recorder by its serial number
  EXPECT_EQ(recorder.address, host.ip);
  EXPECT_EQ(recorder.port, host.port);
  ASSERT_EQ(recorder.accounts.size(), 1u);
  EXPECT_EQ(recorder.accounts[0].user, host.account);
  EXPECT_EQ(recorder.accounts[0].password, host.pwd);
  EXPECT_EQ(recorder.ipChannelStart, host.startChannel);
  EXPECT_EQ(recorder.ipChannelSlots, host.channels);

  // Four cameras of the recorder's area, each a camera the platform knows at that address.
  ASSERT_EQ(recorder.channels.size(), 4u);
  std::set<int> numbers;
  for (const devsim::Channel& c : recorder.channels) {
    numbers.insert(c.number);
    const SchoolCamera* known = nullptr;
    for (const SchoolCamera& cam : school.cameras) {
      if (cam.ip == c.remote.address) known = &cam;
    }
    ASSERT_NE(known, nullptr) << c.remote.address;
    EXPECT_EQ(known->areaId, host.areaId);
    EXPECT_EQ(c.remote.port, known->port);
  }
  EXPECT_EQ(numbers, (std::set<int>{33, 34, 35, 36}));
  EXPECT_EQ(recorder.channels[0].remote.protocol, "hikvision");
  EXPECT_TRUE(recorder.channels[0].events.at("lineCrossing").enabled);

  // Yesterday ten recordings a channel, today those that ended by 16:00 (08:00 to 15:00).
  EXPECT_EQ(recorder.recordings.size(), 4u * (10 + 8));
  for (const devsim::Recording& r : recorder.recordings) {
    EXPECT_FALSE(now < r.end) << r.file;
    EXPECT_EQ(numbers.count(r.channel), 1u) << r.file;
  }
  // Alarms, starts and ends, of both days up to now; one is a false alarm.
  int alarms = 0, falseAlarms = 0;
  for (const devsim::LogEntry& e : recorder.log) {
    EXPECT_FALSE(now < e.time);
    if (e.kind != devsim::LogKind::kAlarm) continue;
    ++alarms;
    EXPECT_EQ(numbers.count(e.channel), 1u);
    falseAlarms += e.text == "是否误报：是";
  }
  EXPECT_EQ(alarms, 12 + 8);
  EXPECT_EQ(falseAlarms, 2);

  // Every Hikvision camera of the school answers with the platform's account.
  for (const SchoolCamera& cam : school.cameras) {
    if (cam.brand != 2) continue;
    bool found = false;
    for (const devsim::Device& d : devices) {
      if (d.address != cam.ip || d.port != cam.port) continue;
      found = true;
      EXPECT_EQ(d.kind, devsim::DeviceKind::kCamera);
      EXPECT_EQ(d.accounts.at(0).password, cam.pwd);
      EXPECT_FALSE(d.channels.at(0).video.empty());
    }
    EXPECT_TRUE(found) << cam.name;
  }
}

TEST(DemoDevices, TheRecorderAnswersTheSdkWithThePlatformsHostRecord) {
  const DemoSchool school;
  const SchoolHost& host = Host(school);
  devsim::DateTime now;
  ASSERT_TRUE(devsim::Parse("2024-05-07 16:00:00", &now));
  devsim::Network::Get().Reset(DemoDevices(school, now, {"a.ts"}));
  ASSERT_TRUE(NET_DVR_Init());
  NET_DVR_DEVICEINFO_V30 info{};
  const LONG login = NET_DVR_Login_V30(host.ip.c_str(), static_cast<WORD>(host.port), host.account.c_str(),
                                       host.pwd.c_str(), &info);
  ASSERT_GE(login, 0) << NET_DVR_GetLastError();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.sSerialNumber), host.id.size()), host.id);
  NET_DVR_IPPARACFG_V40 ip{};
  DWORD returned = 0;
  ASSERT_TRUE(NET_DVR_GetDVRConfig(login, NET_DVR_GET_IPPARACFG_V40, 0, &ip, sizeof ip, &returned));
  EXPECT_EQ(ip.dwStartDChan, static_cast<DWORD>(host.startChannel));
  int configured = 0;
  for (const NET_DVR_STREAM_MODE& m : ip.struStreamMode) configured += m.uGetStream.struIPChanInfo.byChannel != 0;
  EXPECT_EQ(configured, 4);
  EXPECT_STREQ(ip.struIPDevInfo[0].struIP.sIpV4, "127.20.1.13");  // 一食堂售卖口, the area's Hikvision camera
  NET_DVR_Cleanup();
  devsim::Network::Get().Reset({});
}

TEST(DemoDevices, TheDahuaRecorderAndCamerasAnswerTheSdkAsThePlatformKnowsThem) {
  const DemoSchool school;
  const SchoolHost& host = Host(school, "DH-NVR4108-003");
  devsim::DateTime now;
  ASSERT_TRUE(devsim::Parse("2024-05-07 16:00:00", &now));
  devsim::Network::Get().Reset(DemoDevices(school, now, {"a.ts", "b.ts"}));
  ASSERT_TRUE(CLIENT_Init(nullptr, 0));
  NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY reply;
  const LLONG recorder = dahuatest::Login(host.ip, host.port, host.account, host.pwd, &reply);
  ASSERT_GT(recorder, 0) << std::hex << CLIENT_GetLastError();
  EXPECT_EQ(reinterpret_cast<const char*>(reply.stuDeviceInfo.sSerialNumber), host.id);
  EXPECT_EQ(reply.stuDeviceInfo.nChanNum, host.channels);

  // The four cameras of the recorder's area on channels 0 to 3, each one the platform knows.
  std::vector<DH_MATRIX_CAMERA_INFO> entries(host.channels);
  for (DH_MATRIX_CAMERA_INFO& e : entries) {
    e.dwSize = sizeof e;
    e.stuRemoteDevice.dwSize = sizeof e.stuRemoteDevice;
  }
  NET_IN_MATRIX_GET_CAMERAS in = {sizeof in};
  NET_OUT_MATRIX_GET_CAMERAS out{sizeof out, entries.data(), host.channels, 0};
  ASSERT_TRUE(CLIENT_MatrixGetCameras(recorder, &in, &out, 1000));
  ASSERT_EQ(out.nRetCameraCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].nChannelID, i);
    const SchoolCamera* known = nullptr;
    for (const SchoolCamera& cam : school.cameras) {
      if (cam.ip == entries[i].stuRemoteDevice.szIp) known = &cam;
    }
    ASSERT_NE(known, nullptr) << entries[i].stuRemoteDevice.szIp;
    EXPECT_EQ(known->areaId, host.areaId);
  }

  // Yesterday's ten recordings of the first channel, and the day's motion alarms in the log.
  NET_TIME from = {2024, 5, 6, 0, 0, 0}, to = {2024, 5, 6, 23, 59, 59};
  std::vector<NET_RECORDFILE_INFO> files(2000);
  int count = 0;
  ASSERT_TRUE(CLIENT_QueryRecordFile(recorder, 0, DH_RECORD_ALL, &from, &to, nullptr, files.data(),
                                     static_cast<int>(files.size() * sizeof files[0]), &count, 5000, FALSE));
  EXPECT_EQ(count, 10);
  QUERY_DEVICE_LOG_PARAM q{};
  q.emLogType = DHLOG_ALARM;
  q.stuStartTime = from;
  q.stuEndTime = to;
  q.nEndNum = 100;
  q.nLogStuType = DH_LOG_ITEM_EXTENDED;
  std::vector<char> log(1024 * sizeof(DH_DEVICE_LOG_ITEM_EX));
  ASSERT_TRUE(CLIENT_QueryDeviceLog(recorder, &q, log.data(), static_cast<int>(log.size()), &count, 3000));
  EXPECT_EQ(count, 8);
  EXPECT_STREQ(reinterpret_cast<DH_DEVICE_LOG_ITEM_EX*>(log.data())->szLogContext, "<动态检测: 1>");

  // Every Dahua camera of the school answers on its own with the platform's account.
  for (const SchoolCamera& cam : school.cameras) {
    if (cam.brand != 1) continue;
    const LLONG camera = dahuatest::Login(cam.ip, cam.port, cam.account, cam.pwd, &reply);
    EXPECT_GT(camera, 0) << cam.name;
    EXPECT_EQ(reply.stuDeviceInfo.nChanNum, 1) << cam.name;
  }
  CLIENT_Cleanup();
  devsim::Network::Get().Reset({});
}

// The wall plays a camera from its simulated device (Hikvision, Dahua) or from the school's
// stream server: every camera of a patrol plan, and every camera with a live stream server, has
// a picture in the demo.
TEST(DemoDevices, EveryCameraOfThePlansAndOfTheStreamServersHasAPicture) {
  const DemoSchool school;
  devsim::DateTime now;
  ASSERT_TRUE(devsim::Parse("2024-05-07 16:00:00", &now));
  std::set<std::string> sources;
  for (const devsim::Device& d : DemoDevices(school, now, {"a.ts"})) sources.insert("device " + d.address);
  for (const DemoStream& stream : DemoStreams(school, {"a.ts", "b.ts"})) {
    EXPECT_TRUE(stream.clip == "a.ts" || stream.clip == "b.ts") << stream.clip;
    sources.insert(std::to_string(stream.port) + " " + stream.name);
  }
  auto plays = [&](const SchoolCamera& c) {
    if (c.brand == 1 || c.brand == 2) return sources.count("device " + c.ip) != 0;
    // The wall plays the 480P stream, full screen the 1080P one.
    for (const SchoolStreamServer& server : school.streamServers) {
      if (std::find(c.streamServers.begin(), c.streamServers.end(), server.id) == c.streamServers.end()) continue;
      const std::string name = "live/" + std::to_string(c.areaId) + "-" + std::to_string(c.id) +
                               ((server.type & 8) ? "_1080P" : "_480P");
      if (!sources.count(std::to_string(server.port) + " " + name)) return false;
    }
    return c.streamServers.empty() ? false : true;
  };
  for (const SchoolPlan& plan : school.plans) {
    if (plan.type != 1) continue;
    for (const SchoolPlanCamera& pc : plan.cameras) {
      const auto c = std::find_if(school.cameras.begin(), school.cameras.end(),
                                  [&](const SchoolCamera& x) { return std::to_string(x.id) == pc.camId; });
      ASSERT_NE(c, school.cameras.end()) << plan.name << " " << pc.camId;
      EXPECT_TRUE(plays(*c)) << plan.name << " " << pc.camId;
    }
  }
  for (const SchoolCamera& c : school.cameras) {
    if (c.brand == 1 || c.brand == 2 || !c.streamServers.empty()) EXPECT_TRUE(plays(c)) << c.id;
  }
}

TEST(DemoDevices, TheWrittenFileLoadsWithItsMedia) {
  testing_support::TempDir dir;
  std::string file, error;
  ASSERT_TRUE(WriteDemoDevices(dir.path(), 1, &file, &error)) << error;
  std::vector<devsim::Device> devices;
  ASSERT_TRUE(devsim::ReadDeviceFile(file, &devices, &error)) << error;
  ASSERT_FALSE(devices.empty());
  for (const devsim::Device& d : devices) {
    for (const devsim::Channel& c : d.channels) EXPECT_TRUE(std::filesystem::exists(c.video)) << c.video;
    for (const devsim::Recording& r : d.recordings) EXPECT_GT(r.size, 0) << r.media;
  }
  // The stream list beside it names clips that are there.
  std::ifstream streams(dir.file("streams.txt"));
  std::string line;
  int lines = 0;
  while (std::getline(streams, line)) {
    ++lines;
    const std::string clip = line.substr(line.rfind(' ') + 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file(clip))) << line;
  }
  EXPECT_EQ(lines, static_cast<int>(DemoStreams(DemoSchool(), {"x"}).size()));
}

}  // namespace
