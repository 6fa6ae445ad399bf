/*
 * Describes two simulated recorders as plain device data and puts them on the simulated network
 * before each test, so that the hosts map can be loaded against them. Tests then drive the real
 * windows and SDK calls, and check the outcome through copies of the devices and the list of
 * recorded calls. The order of set-up matters: platform, network, map, then an empty call list.
 * Tear-down ends the SDKs before their devices go away. The window fixture adds skins, an owner
 * window and helpers that act on controls by name.
 */
#include "tests/hosts/HostsFixture.h"

#include <cstdio>

#include "CommonTools/Text.h"
#include "hosts/RecorderHosts.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"

namespace hoststest {

using namespace DuiLib;

devsim::Segment At(const char* start, const char* end) {
  // Needs two-digit hours: atoi stops at the colon and t + 3 skips "HH:", so "07:30" gives (7 * 60
  // + 30) * 60 = 27000 seconds.
  auto seconds = [](const char* t) { return (std::atoi(t) * 60 + std::atoi(t + 3)) * 60; };
  return {seconds(start), seconds(end), 0};
}

namespace {

devsim::Channel IpChannel(int number, const std::string& name, const std::string& address, const std::string& protocol,
                          const std::string& user = "admin") {
  devsim::Channel c;
  c.number = number;
  c.ip = true;
  c.name = name;
  c.remote = {address, 8000, user, "secret", protocol, true};
  return c;
}

}  // namespace

std::string ClockTimes(const devsim::DaySchedule& day) {
  std::string out;
  for (const devsim::Segment& s : day.segments) {
    // A segment whose ends are equal is an unused slot and leaves no text.
    if (s.start == s.end) continue;
    char text[32];
    // Seconds are dropped: 27000 prints as 07 from 27000 / 3600 and 30 from 450 % 60.
    std::snprintf(text, sizeof text, "%02d:%02d-%02d:%02d ", s.start / 3600, s.start / 60 % 60, s.end / 3600,
                  s.end / 60 % 60);
    out += text;
  }
  return out;
}

devsim::Device HikRecorder() {
  devsim::Device d;
  d.brand = "hikvision";
  d.address = kHikAddress;
  d.port = kHikPort;
  d.serial = kHik;
  d.accounts = {{"admin", "Hik@2024"}};
  d.ipChannelStart = 33;
  d.ipChannelSlots = 8;
  // The numbers have gaps, so a channel's index is not its number: index 1 is channel 35 and index
  // 3 is channel 38.
  d.channels = {IpChannel(33, "售卖口", "127.20.1.13", "hikvision"),  // the platform's camera 103
                IpChannel(35, "IPCamera 02", "127.20.9.35", "dahua", "op"),
                IpChannel(36, "北门通道", "127.20.9.36", "own"),
                IpChannel(38, "操场", "9.9.9.9&x=1", "hikvision")};
  d.channels[3].online = false;
  for (devsim::Channel& c : d.channels) {
    c.recordSchedule.enabled = true;
    for (devsim::DaySchedule& day : c.recordSchedule.days) day.segments = {At("07:00", "09:00")};
  }
  return d;
}

devsim::Device DahuaRecorder() {
  devsim::Device d;
  d.brand = "dahua";
  d.address = kDahuaAddress;
  d.port = kDahuaPort;
  d.serial = kDahua;
  d.accounts = {{"admin", "Dh@2024"}};
  d.analogChannels = 0;
  d.ipChannelSlots = 8;
  d.channels = {IpChannel(1, "面点间", "127.20.2.12", "hikvision"),  // the platform's camera 202
                IpChannel(2, "IPC-HFW2431", "127.20.9.2", "dahua", ""),
                IpChannel(3, "操场东", "127.20.9.3", "hikvision", "op"),
                IpChannel(4, "备用", "127.20.9.4", "dahua"),
                IpChannel(5, "通道05", "127.20.9.5", "own")};
  d.channels[3].remote.enabled = false;
  d.channels[1].recordMode = devsim::RecordMode::kOff;
  d.channels[2].recordMode = devsim::RecordMode::kManual;
  for (devsim::Channel& c : d.channels) {
    // Replaces the whole day, so each one starts with a single segment before Monday gets its
    // second.
    for (int day = 0; day < 7; ++day) c.recordSchedule.days[static_cast<size_t>(day)].segments = {At("07:00", "09:00")};
  }
  // Monday alone records in the afternoon as well.
  d.channels[0].recordSchedule.days[0].segments.push_back(At("13:00", "15:00"));
  return d;
}

void HostsTest::SetUp() {
  PlatformTest::SetUp();
  // Devices() is virtual, so a derived fixture's recorders are in place before the map is loaded.
  devsim::Network::Get().Reset(Devices());
  GetRecorderHostMap().clear();
  LoadRecorderHosts();
  // Comes last, so that CallsOf reports nothing that the set-up itself caused.
  devsim::Network::Get().ClearCalls();
}

void HostsTest::TearDown() {
  // Both SDKs are shut down while the simulated recorders still exist; the map and the network are
  // emptied after that.
  NET_DVR_Cleanup();
  CLIENT_Cleanup();
  GetRecorderHostMap().clear();
  devsim::Network::Get().Reset({});
  PlatformTest::TearDown();
}

// Returns a copy, so a test sees the state at the time of the call and must ask again after a
// change. An unknown address fails the test but still yields a default device.
devsim::Device HostsTest::Recorder(const char* address, int port) const {
  devsim::Device d;
  EXPECT_TRUE(devsim::Network::Get().Find(address, port, &d)) << address;
  return d;
}

devsim::Channel HostsTest::ChannelOf(const char* address, int port, int number) const {
  for (const devsim::Channel& c : Recorder(address, port).channels) {
    if (c.number == number) return c;
  }
  ADD_FAILURE() << "no channel " << number;
  return devsim::Channel();
}

std::vector<devsim::Call> HostsTest::CallsOf(const std::string& function) const {
  std::vector<devsim::Call> calls;
  for (const devsim::Call& c : devsim::Network::Get().Calls()) {
    if (c.function == function) calls.push_back(c);
  }
  return calls;
}

void HostWindowsTest::SetUp() {
  HostsTest::SetUp();
  CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
  // Set before any window is created, so a skin that cannot be loaded fails the test by name.
  WindowImplBase::SetSkinLoadFailureHandler(
      [](const CDuiString& skin) { ADD_FAILURE() << "skin not loaded: " << CommonTools::WStringToString(skin.str()); });
  owner = display::test::CreateWindowForTest(L"owner", RECT{0, 0, 200, 100});
}

void HostWindowsTest::TearDown() {
  WindowImplBase::SetSkinLoadFailureHandler(nullptr);
  HostsTest::TearDown();
}

void HostWindowsTest::ClickOn(CControlUI* control) {
  // Leaves only this helper; the calling step carries on after the failure.
  ASSERT_NE(control, nullptr);
  control->Activate();
}

void HostWindowsTest::DoubleClickOn(CControlUI* item) {
  ASSERT_NE(item, nullptr);
  const RECT r = item->GetPos();
  // Windows reports a double click in this order, with the second press replaced by the
  // double-click message.
  for (int type : {UIEVENT_BUTTONDOWN, UIEVENT_BUTTONUP, UIEVENT_DBLCLICK, UIEVENT_BUTTONUP}) {
    TEventUI e;
    e.Type = type;
    e.pSender = item;
    e.ptMouse = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    item->Event(e);
  }
}

void HostWindowsTest::SetRow(CPaintManagerUI& pm, int row, const wchar_t* start, const wchar_t* end) {
  CControlUI* s = pm.FindControl((L"btnSetStartTime" + std::to_wstring(row)).c_str());
  CControlUI* e = pm.FindControl((L"btnSetEndTime" + std::to_wstring(row)).c_str());
  // Both buttons must exist before either text is set, so a wrong row number changes nothing.
  ASSERT_TRUE(s && e) << row;
  s->SetText(start);
  e->SetText(end);
}

std::wstring HostWindowsTest::Text(CPaintManagerUI& pm, const std::wstring& name) {
  CControlUI* c = pm.FindControl(name.c_str());
  EXPECT_NE(c, nullptr) << CommonTools::WStringToString(name);
  // A missing control has already failed the test; the empty text lets the step go on.
  return c ? c->GetText().str() : L"";
}

}  // namespace hoststest
