// Shared set-up of the recording-host tests: the demo school on a local platform (the session
// pointed at it, logs caught), a Hikvision and a Dahua recorder of the school on the simulated
// network with both SDKs started, the map of recording hosts loaded as at start-up, and the
// headless display with the program's skins for the windows. Modal runs are answered by a
// uiscript::Script.
#pragma once

#include <string>
#include <vector>

#include "platform/devsim/network.h"
#include "platform/display/test_api.h"
#include "platform/duilib/UIlib.h"
#include "testing/uiscript/UiScript.h"
#include "tests/webapi/PlatformFixture.h"
#include "webapi/HostRecords.h"

namespace hoststest {

using uiscript::Script;

// The school's recorders (testing/fakeplatform/DemoSchool.cpp).
constexpr const char* kHik = "DS-7608NI-K2-001";
constexpr const char* kHikAddress = "127.20.1.200";
constexpr int kHikPort = 8000;
constexpr const char* kDahua = "DH-NVR4108-003";
constexpr const char* kDahuaAddress = "127.20.2.200";
constexpr int kDahuaPort = 37777;

// Hikvision IP channels 33, 35, 36 and 38; 38's camera is at an address no platform knows.
devsim::Device HikRecorder();
// Dahua channels 1 to 5 (SDK channels 0 to 4); the camera of 4 is switched off.
devsim::Device DahuaRecorder();

devsim::Segment At(const char* start, const char* end);
// A day's non-empty segments as "HH:MM-HH:MM " each.
std::string ClockTimes(const devsim::DaySchedule& day);

class HostsTest : public PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual std::vector<devsim::Device> Devices() { return {HikRecorder(), DahuaRecorder()}; }

  static OtherVideoServer& Host(const std::string& id) { return GetRecorderHostMap()[id]; }
  devsim::Device Recorder(const char* address, int port) const;
  devsim::Channel ChannelOf(const char* address, int port, int number) const;
  // The SDK calls of a function since the last ClearCalls.
  std::vector<devsim::Call> CallsOf(const std::string& function) const;
};

// Windows as well: the display, the skins and an owner window.
class HostWindowsTest : public HostsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A click and a double click as the kit turns a user's into events (inside a script's step,
  // where nothing may pump): a click is reported before a box toggles.
  static void ClickOn(DuiLib::CControlUI* control);
  static void DoubleClickOn(DuiLib::CControlUI* item);
  static void SetRow(DuiLib::CPaintManagerUI& pm, int row, const wchar_t* start, const wchar_t* end);
  static std::wstring Text(DuiLib::CPaintManagerUI& pm, const std::wstring& name);

  display::test::Session display;
  HWND owner = nullptr;
};

}  // namespace hoststest
