// The walks over blocks a recorder fills, with recorders that report more than the blocks hold:
// a Hikvision recorder's IP channels for the host dialogs and the channel states of its work
// state for the recording-plan tab. Run under the address sanitizer as well: a walk that trusts
// the device's count reads past the block.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "hosts/HikHosts.h"
#include "hosts/NewRecorders.h"
#include "hosts/RecorderHosts.h"
#include "platform/devsim/network.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "tests/webapi/PlatformFixture.h"

namespace {

constexpr const char* kAddress = "127.20.8.200";
constexpr int kPort = 8000;

// A Hikvision recorder with `channels` IP channels from 33, every one with a camera.
devsim::Device WideRecorder(int channels) {
  devsim::Device d;
  d.brand = "hikvision";
  d.address = kAddress;
  d.port = kPort;
  d.serial = "DS-9664NI-I8-080";
  d.accounts = {{"admin", "Wide@2024"}};
  d.ipChannelStart = 33;
  d.ipChannelSlots = channels;
  for (int i = 0; i < channels; ++i) {
    devsim::Channel c;
    c.number = 33 + i;
    c.ip = true;
    c.name = "通道" + std::to_string(i + 1);
    c.remote = {"10.30." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1), 8000, "admin", "secret",
                "hikvision", true};
    d.channels.push_back(c);
  }
  return d;
}

class ChannelWalkTest : public PlatformTest {
 protected:
  void TearDown() override {
    NET_DVR_Cleanup();
    GetRecorderHostMap().clear();
    devsim::Network::Get().Reset({});
    PlatformTest::TearDown();
  }
  void Use(int channels) { devsim::Network::Get().Reset({WideRecorder(channels)}); }
  static hosts::RecorderForm Form() {
    hosts::RecorderForm form;
    form.name = "宽录像机";
    form.address = kAddress;
    form.port = std::to_string(kPort);
    form.account = "admin";
    form.password = "Wide@2024";
    form.position = "一号食堂";
    form.brand = hosts::kFormBrandHik;
    return form;
  }
  static LONG Login() {
    StartHikSdk();
    NET_DVR_DEVICEINFO_V30 info{};
    return NET_DVR_Login_V30(kAddress, kPort, "admin", "Wide@2024", &info);
  }
};

TEST_F(ChannelWalkTest, ARecorderOfEightyChannelsGivesTheSixtyFourOfItsFirstGroup) {
  Use(80);
  for (hosts::RecorderUse use : {hosts::RecorderUse::kAdd, hosts::RecorderUse::kEdit}) {
    const hosts::RecorderConnection c = hosts::ConnectRecorder(Form(), {}, use);
    ASSERT_TRUE(c.connected);
    EXPECT_EQ(c.host.iAllDChan, 80);
    ASSERT_EQ(c.host.ChannelList.size(), 64u);
    EXPECT_EQ(c.host.ChannelList.back().Channel, 33 + 63);
    OtherVideoServer host = c.host;
    CloseRecorderLogin(host);
  }
}

// A start channel that reads as more than an int holds is kept at the largest int; the slots
// after it would number channels past that and are left out, not wrapped to negative ones.
TEST_F(ChannelWalkTest, AStartChannelAtTheTopOfTheRangeNumbersNoChannelPastIt) {
  devsim::Device d = WideRecorder(2);
  d.ipChannelStart = -16;  // 0xFFFFFFF0 in the device's unsigned field
  d.channels[0].number = -16;
  d.channels[1].number = -15;
  devsim::Network::Get().Reset({d});
  const hosts::RecorderConnection c = hosts::ConnectRecorder(Form(), {}, hosts::RecorderUse::kAdd);
  ASSERT_TRUE(c.connected);
  EXPECT_EQ(c.host.iStartDChan, INT_MAX);
  ASSERT_EQ(c.host.ChannelList.size(), 1u);
  EXPECT_EQ(c.host.ChannelList.front().Channel, INT_MAX);
  OtherVideoServer host = c.host;
  CloseRecorderLogin(host);
}

TEST_F(ChannelWalkTest, ChannelStatesStopAtTheEndMarkTheCountOrWhatTheReplyHolds) {
  // The work state's reply holds 549 whole channel states after its head.
  EXPECT_EQ(kHikReplyChannelStates, 549);
  struct Case {
    int deviceChannels;
    int allDChan;
    size_t listed;
  };
  const Case cases[] = {
      {8, 32, 8},      // the end mark after the device's channels
      {8, 4, 4},       // the platform's count
      {8, 0, 0},       // no count, no plans, whatever the device reports
      {600, 1000, 549},  // no end mark in the reply: never past its end
  };
  for (const Case& c : cases) {
    Use(c.deviceChannels);
    const LONG login = Login();
    ASSERT_GE(login, 0);
    const std::vector<NET_DVR_CHANNELSTATE_V40> states = ReadHikChannelStates(login, c.allDChan);
    EXPECT_EQ(states.size(), c.listed) << c.deviceChannels << " channels, count " << c.allDChan;
    if (!states.empty()) {
      EXPECT_EQ(states.front().dwChannelNo, 33u);
    }
    NET_DVR_Logout(login);
  }
}

TEST_F(ChannelWalkTest, AFailedWorkStateListsNoChannel) {
  Use(8);
  const LONG login = Login();
  ASSERT_GE(login, 0);
  // The device restarts: the login is refused from then on, and its reply is never read.
  devsim::Network::Get().Reboot(kAddress, kPort);
  EXPECT_TRUE(ReadHikChannelStates(login, 8).empty());
}

}  // namespace
