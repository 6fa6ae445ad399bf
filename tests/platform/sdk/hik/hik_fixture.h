// A recorder and a camera on the simulated network, the SDK started and logged in to the
// recorder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devsim/network.h"
#include "platform/sdk/hik/HCNetSDK.h"

namespace hiktest {

constexpr const char* kRecorder = "10.0.0.5";
constexpr int kPort = 8000;
constexpr const char* kCamera = "10.0.0.21";

// A text that does not parse marks the test as failed but lets it run on, because ASSERT cannot be
// used in a function that returns a value.
inline devsim::DateTime At(const char* text) {
  devsim::DateTime t;
  EXPECT_TRUE(devsim::Parse(text, &t)) << text;
  return t;
}

// IP channels 33, 34, 70 and 100 (the second group of IP channels begins at 97; device commands
// name channels above 64 in their second group); 80 IP channel numbers.
inline devsim::Device Recorder() {
  devsim::Device d;
  d.brand = "hikvision";
  d.address = kRecorder;
  d.port = kPort;
  d.serial = "DS-7608NI-K2-0123456789";
  d.model = "DS-7608NI-K2";
  d.accounts = {{"admin", "Hik@2024"}};
  d.analogChannels = 0;
  d.ipChannelStart = 33;
  d.ipChannelSlots = 80;
  d.disks = {{1000, 400, devsim::DiskState::kOk}, {2000, 0, devsim::DiskState::kError}};
  for (int n : {33, 34, 70, 100}) {
    devsim::Channel c;
    c.number = n;
    c.ip = true;
    c.name = "通道" + std::to_string(n);
    c.remote = {"10.0.1." + std::to_string(n), 8000, "admin", "x", n == 34 ? "dahua" : "hikvision", true};
    // Channel 34 exists but is offline, which lets a test tell a connection failure from an
    // unknown channel number such as 99.
    c.online = n != 34;
    c.recordMode = n == 70 ? devsim::RecordMode::kOff : devsim::RecordMode::kSchedule;
    c.recordSchedule.enabled = true;
    for (int k = 0; k < devsim::kEventKindCount; ++k) c.abilities.push_back(devsim::kEventKinds[k]);
    d.channels.push_back(c);
  }
  d.channels[0].name = "North Gate";
  return d;
}

inline devsim::Device Camera() {
  devsim::Device d;
  d.brand = "hikvision";
  d.kind = devsim::DeviceKind::kCamera;
  d.address = kCamera;
  d.port = kPort;
  d.serial = "DS-2CD-777";
  d.accounts = {{"admin", "cam"}};
  d.analogChannels = 1;
  d.analogStart = 1;
  d.ipChannelSlots = 0;
  devsim::Channel c;
  c.number = 1;
  c.name = "Camera 01";
  d.channels.push_back(c);
  return d;
}

class HikTest : public ::testing::Test {
 protected:
  // The network is filled before the login, which needs the recorder to be there, and the call log
  // is cleared before NET_DVR_Init so that Init is its first entry. Devices() is virtual: a
  // derived fixture changes the network by overriding it.
  void SetUp() override {
    devsim::Network::Get().Reset(Devices());
    devsim::Network::Get().ClearCalls();
    ASSERT_TRUE(NET_DVR_Init());
    login_ = NET_DVR_Login_V30(kRecorder, kPort, "admin", "Hik@2024", &info_);
    ASSERT_GE(login_, 0) << NET_DVR_GetLastError();
  }
  // The SDK is shut down while its devices still exist, and the network is emptied after that.
  void TearDown() override {
    NET_DVR_Cleanup();
    devsim::Network::Get().Reset({});
  }
  virtual std::vector<devsim::Device> Devices() { return {Recorder(), Camera()}; }

  // Gives a copy. A change to it reaches the network only through another Reset.
  devsim::Device Device() {
    devsim::Device d;
    devsim::Network::Get().Find(kRecorder, kPort, &d);
    return d;
  }
  devsim::Channel ChannelOf(int number) {
    // The loop's reference to the member keeps the whole temporary device alive until the loop
    // ends.
    for (const devsim::Channel& c : Device().channels) {
      if (c.number == number) return c;
    }
    ADD_FAILURE() << "no channel " << number;
    return devsim::Channel();
  }

  LONG login_ = -1;
  NET_DVR_DEVICEINFO_V30 info_{};
};

}  // namespace hiktest
