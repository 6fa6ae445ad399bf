#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/devsim/devicefile.h"
#include "platform/devsim/network.h"
#include "testing/support/TempDir.h"

namespace {

using namespace devsim;

DateTime At(const char* text) {
  DateTime t;
  EXPECT_TRUE(Parse(text, &t)) << text;
  return t;
}

Device Recorder() {
  Device d;
  d.brand = "hikvision";
  d.address = "10.0.0.5";
  d.port = 8000;
  d.serial = "SN-0005";
  d.model = "NVR-8";
  d.accounts = {{"admin", "secret"}, {"viewer", "look"}};
  d.maxLogins = 2;
  d.ipChannelStart = 33;
  d.ipChannelSlots = 8;
  d.workState = 1;
  Channel c;
  c.number = 33;
  c.ip = true;
  c.name = "门口";
  c.online = false;
  c.recordMode = RecordMode::kManual;
  c.remote = {"10.0.0.21", 8000, "admin", "cam", "hikvision", true};
  c.video = "live/door.mp4";
  c.recordSchedule.enabled = true;
  c.recordSchedule.days[2].allDay = true;
  c.recordSchedule.days[6].segments = {{8 * 3600, 12 * 3600 + 30 * 60, 0}, {13 * 3600, 86400, 1}};
  EventSetup line;
  line.enabled = true;
  line.actions = kActionMonitor | kActionCenter;
  line.region = {{0.5f, 0.f}, {0.5f, 1.f}};
  line.sensitivity = 50;
  line.schedule.days[0].segments = {{0, 3600, 0}};
  c.events["lineCrossing"] = line;
  EventSetup motion;
  motion.gridRows = 3;
  motion.gridCols = 5;
  motion.grid = {0x1f, 0x01, 0};
  c.events["motion"] = motion;
  c.abilities = {"lineCrossing", "faceDetection"};
  c.settings["dahua.Record"] = "{\"PreRecord\":6}";
  d.channels.push_back(c);
  d.disks = {{1000, 10, DiskState::kFull}};
  d.abilityXml["17"] = "<EventAbility/>";
  d.log.push_back({At("2024-05-01 08:00:00"), LogKind::kAlarm, "lineCrossing", true, 33, "", "是否误报：否"});
  d.recordings.push_back({33, "ch33_0800", At("2024-05-01 08:00:00"), At("2024-05-01 08:30:00"), 1234,
                          "rec/a.mp4", "motion", true});
  d.faults.slowMs = 5;
  d.faults.dropAfterCalls = 7;
  return d;
}

TEST(DeviceFile, WhatIsWrittenReadsBackWithMediaBesideTheFile) {
  testing_support::TempDir dir;
  const std::string path = (dir.file("devices.json"));
  std::string error;
  ASSERT_TRUE(WriteDeviceFile(path, {Recorder()}, &error)) << error;
  std::vector<Device> read;
  ASSERT_TRUE(ReadDeviceFile(path, &read, &error)) << error;
  ASSERT_EQ(read.size(), 1u);
  const Device& d = read[0];
  const Device want = Recorder();
  EXPECT_EQ(d.serial, want.serial);
  EXPECT_EQ(d.accounts.size(), 2u);
  EXPECT_EQ(d.accounts[1].password, "look");
  EXPECT_EQ(d.maxLogins, 2);
  EXPECT_EQ(d.workState, 1);
  ASSERT_EQ(d.channels.size(), 1u);
  const Channel& c = d.channels[0];
  EXPECT_EQ(c.name, "门口");
  EXPECT_FALSE(c.online);
  EXPECT_EQ(c.recordMode, RecordMode::kManual);
  EXPECT_EQ(c.remote.address, "10.0.0.21");
  EXPECT_EQ(c.remote.protocol, "hikvision");
  EXPECT_EQ(c.video, dir.file("live/door.mp4"));
  EXPECT_TRUE(c.recordSchedule.days[2].allDay);
  ASSERT_EQ(c.recordSchedule.days[6].segments.size(), 2u);
  EXPECT_EQ(c.recordSchedule.days[6].segments[0].end, 12 * 3600 + 30 * 60);
  EXPECT_EQ(c.recordSchedule.days[6].segments[1].end, 86400);
  EXPECT_EQ(c.recordSchedule.days[6].segments[1].type, 1);
  const EventSetup& line = c.events.at("lineCrossing");
  EXPECT_TRUE(line.enabled);
  EXPECT_EQ(line.actions, kActionMonitor | kActionCenter);
  ASSERT_EQ(line.region.size(), 2u);
  EXPECT_FLOAT_EQ(line.region[1].y, 1.f);
  EXPECT_EQ(line.sensitivity, 50);
  EXPECT_EQ(c.events.at("motion").grid, (std::vector<uint32_t>{0x1f, 0x01, 0}));
  EXPECT_EQ(c.events.at("motion").gridCols, 5);
  EXPECT_EQ(c.abilities, want.channels[0].abilities);
  EXPECT_EQ(c.settings, want.channels[0].settings);
  EXPECT_EQ(d.disks[0].state, DiskState::kFull);
  EXPECT_EQ(d.abilityXml.at("17"), "<EventAbility/>");
  ASSERT_EQ(d.log.size(), 1u);
  EXPECT_EQ(d.log[0].text, "是否误报：否");
  EXPECT_EQ(Format(d.log[0].time), "2024-05-01 08:00:00");
  ASSERT_EQ(d.recordings.size(), 1u);
  EXPECT_EQ(d.recordings[0].media, dir.file("rec/a.mp4"));
  EXPECT_EQ(d.recordings[0].size, 1234);
  EXPECT_TRUE(d.recordings[0].locked);
  EXPECT_EQ(d.faults.slowMs, 5);
  EXPECT_EQ(d.faults.dropAfterCalls, 7);
}

TEST(DeviceFile, BadFilesAreRefusedWithTheFieldThatIsWrong) {
  struct Case {
    const char* json;
    const char* where;
  } cases[] = {
      {"{\"devices\": [", "not JSON"},
      {"[]", "file: not an object"},
      {R"({"devices": [{"brand": "hikvision", "address": "a"}]})", "devices[0].port: missing"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 70000}]})", "devices[0].port"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1, "channels": [{"number": 1}, {"number": 1}]}]})",
       "devices[0].channels[1].number: used by another channel"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1,
           "recordings": [{"channel": 1, "file": "f", "start": "2024-02-30 00:00:00", "end": "2024-03-01 00:00:00"}]}]})",
       "devices[0].recordings[0].start"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1,
           "recordings": [{"channel": 1, "file": "f", "start": "2024-03-01 10:00:00", "end": "2024-03-01 09:00:00"}]}]})",
       "devices[0].recordings[0]: ends before it starts"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1, "channels": [{"number": 1,
           "recordSchedule": {"days": [{"segments": [{"start": "25:00", "end": "26:00"}]}]}}]}]})",
       "devices[0].channels[0].recordSchedule.days[0].segments[0].start"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1, "channels": [{"number": 1,
           "events": {"teleport": {}}}]}]})",
       "devices[0].channels[0].events.teleport"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1, "channels": [{"number": 1,
           "events": {"motion": {"grid": {"rows": 2, "cells": ["0120"]}}}}]}]})",
       "devices[0].channels[0].events.motion.grid.cells"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1}, {"brand": "dahua", "address": "a", "port": 1}]})",
       "appears twice"},
      {R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1, "faults": {"slowMs": -1}}]})",
       "devices[0].faults.slowMs"},
  };
  for (const Case& c : cases) {
    std::vector<Device> devices;
    std::string error;
    EXPECT_FALSE(ParseDevices(c.json, "", &devices, &error)) << c.json;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
  }
  // Counts are bounded before anything is built from them.
  std::string many = R"({"devices": [{"brand": "hikvision", "address": "a", "port": 1, "channels": [)";
  for (size_t i = 0; i <= kMaxChannels; ++i) many += (i ? ",{\"number\":" : "{\"number\":") + std::to_string(i) + "}";
  many += "]}]}";
  std::vector<Device> devices;
  std::string error;
  EXPECT_FALSE(ParseDevices(many, "", &devices, &error));
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device camera;
    camera.brand = "hikvision";
    camera.kind = DeviceKind::kCamera;
    camera.address = "10.0.0.21";
    camera.port = 8000;
    camera.accounts = {{"admin", "cam"}};
    net().Reset({Recorder(), camera});
    net().ClearCalls();
  }
  void TearDown() override {
    for (int id : subscriptions_) net().Unsubscribe(id);
    net().Reset({});
  }
  static Network& net() { return Network::Get(); }
  std::vector<std::pair<SessionId, Loss>> losses_;
  std::vector<int> subscriptions_;
  void Listen() {
    subscriptions_.push_back(net().Subscribe([this](SessionId s, Loss l) { losses_.emplace_back(s, l); }));
  }
  SessionId LoginOk() {
    LoginInfo info;
    int delay = 0;
    EXPECT_EQ(net().Login("hikvision", "10.0.0.5", 8000, "admin", "secret", &info, &delay), Status::kOk);
    return info.session;
  }
};

TEST_F(NetworkTest, LoginsCheckAccountsBrandFaultsAndTheSessionLimit) {
  LoginInfo info;
  int delay = -1;
  ASSERT_EQ(net().Login("hikvision", "10.0.0.5", 8000, "viewer", "look", &info, &delay), Status::kOk);
  EXPECT_EQ(info.serial, "SN-0005");
  EXPECT_EQ(info.ipChannelStart, 33);
  EXPECT_EQ(delay, 5);  // the device's slowness reaches the SDK

  struct Case {
    const char* brand;
    const char* address;
    int port;
    const char* user;
    const char* password;
    Status want;
  } cases[] = {
      {"hikvision", "10.0.0.5", 8000, "admin", "wrong", Status::kWrongPassword},
      {"hikvision", "10.0.0.5", 8000, "nobody", "secret", Status::kWrongPassword},
      {"dahua", "10.0.0.5", 8000, "admin", "secret", Status::kUnreachable},
      {"hikvision", "10.0.0.5", 8001, "admin", "secret", Status::kUnreachable},
      {"hikvision", "10.0.0.99", 8000, "admin", "secret", Status::kUnreachable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net().Login(c.brand, c.address, c.port, c.user, c.password, &info, &delay), c.want)
        << c.brand << " " << c.address << ":" << c.port << " " << c.user;
  }
  EXPECT_EQ(net().SessionCount("10.0.0.5", 8000), 1);

  // Two sessions at most on this device; a logout makes room again.
  const SessionId second = LoginOk();
  EXPECT_EQ(net().Login("hikvision", "10.0.0.5", 8000, "admin", "secret", &info, &delay), Status::kTooManyLogins);
  EXPECT_EQ(net().Logout(second), Status::kOk);
  EXPECT_EQ(net().Logout(second), Status::kNotLoggedIn);
  LoginOk();

  Faults f;
  f.wrongPassword = true;
  ASSERT_TRUE(net().SetFaults("10.0.0.21", 8000, f));
  EXPECT_EQ(net().Login("hikvision", "10.0.0.21", 8000, "admin", "cam", &info, &delay), Status::kWrongPassword);
  f = Faults();
  f.down = true;
  ASSERT_TRUE(net().SetFaults("10.0.0.21", 8000, f));
  EXPECT_EQ(net().Login("hikvision", "10.0.0.21", 8000, "admin", "cam", &info, &delay), Status::kUnreachable);
}

TEST_F(NetworkTest, DropsRebootsAndDownDevicesEndSessionsAndTellListeners) {
  Listen();
  const SessionId a = LoginOk();
  ASSERT_TRUE(net().Drop("10.0.0.5", 8000));
  EXPECT_FALSE(net().SessionAlive(a));
  EXPECT_EQ(net().Use(a, [](Device&) { return Status::kOk; }), Status::kNotLoggedIn);

  const SessionId b = LoginOk();
  ASSERT_TRUE(net().Reboot("10.0.0.5", 8000));
  EXPECT_EQ(net().BootCount("10.0.0.5", 8000), 1);
  EXPECT_EQ(net().Use(b, [](Device&) { return Status::kOk; }), Status::kNotLoggedIn);
  const SessionId c = LoginOk();  // the restarted device takes new logins at once
  EXPECT_NE(c, b);

  Faults down;
  down.down = true;
  ASSERT_TRUE(net().SetFaults("10.0.0.5", 8000, down));
  EXPECT_FALSE(net().SessionAlive(c));

  const std::vector<std::pair<SessionId, Loss>> want = {{a, Loss::kDropped}, {b, Loss::kRebooted}, {c, Loss::kDown}};
  EXPECT_EQ(losses_, want);
}

TEST_F(NetworkTest, CountedFaultsStrikeAtTheirCallOnce) {
  Listen();
  Faults f;
  f.dropAfterCalls = 3;
  ASSERT_TRUE(net().SetFaults("10.0.0.5", 8000, f));
  const SessionId s = LoginOk();
  int ran = 0;
  auto call = [&](Device& d) {
    ++ran;
    EXPECT_EQ(d.serial, "SN-0005");
    return Status::kOk;
  };
  EXPECT_EQ(net().Use(s, call), Status::kOk);
  EXPECT_EQ(net().Use(s, call), Status::kOk);
  EXPECT_EQ(net().Use(s, call), Status::kNotLoggedIn);  // the third call finds the link cut
  EXPECT_EQ(ran, 2);
  const SessionId again = LoginOk();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(net().Use(again, call), Status::kOk);  // once only

  f = Faults();
  f.rebootAfterCalls = 1;
  ASSERT_TRUE(net().SetFaults("10.0.0.5", 8000, f));
  EXPECT_EQ(net().Use(again, call), Status::kNotLoggedIn);
  EXPECT_EQ(net().BootCount("10.0.0.5", 8000), 1);
  const std::vector<std::pair<SessionId, Loss>> want = {{s, Loss::kDropped}, {again, Loss::kRebooted}};
  EXPECT_EQ(losses_, want);
}

TEST_F(NetworkTest, ChangesMadeThroughASessionStayOnTheDevice) {
  const SessionId s = LoginOk();
  EXPECT_EQ(net().Use(s, [](Device& d) {
    d.channels[0].name = "北门";
    return Status::kOk;
  }),
            Status::kOk);
  Device d;
  ASSERT_TRUE(net().Find("10.0.0.5", 8000, &d));
  EXPECT_EQ(d.channels[0].name, "北门");
  EXPECT_EQ(net().Use(s, [](Device&) { return Status::kNoChannel; }), Status::kNoChannel);
}

TEST_F(NetworkTest, TheCallLogKeepsTheNewestCalls) {
  for (size_t i = 0; i < Network::kMaxCalls + 3; ++i) net().Record({"hik", "F" + std::to_string(i), "", "", true, 0});
  const std::vector<Call> calls = net().Calls();
  ASSERT_EQ(calls.size(), Network::kMaxCalls);
  EXPECT_EQ(calls.front().function, "F3");
  EXPECT_EQ(calls.back().function, "F" + std::to_string(Network::kMaxCalls + 2));
  net().ClearCalls();
  EXPECT_TRUE(net().Calls().empty());
}

TEST(DeviceTime, CalendarArithmeticAndWeekDays) {
  const DateTime t = At("2024-02-28 23:59:50");
  EXPECT_EQ(Format(FromSeconds(ToSeconds(t) + 20)), "2024-02-29 00:00:10");
  EXPECT_EQ(WeekDay(At("2024-05-06 12:00:00")), 0);  // a Monday
  EXPECT_EQ(WeekDay(At("2024-05-05 12:00:00")), 6);
  DateTime bad;
  EXPECT_FALSE(Parse("2023-02-29 00:00:00", &bad));
  EXPECT_FALSE(Parse("2024-1-01 00:00:00", &bad));
}

}  // namespace
