// Shared set-up of the live cells' tests: the demo school on a local platform (the session
// pointed at it, every log line caught), the headless display with its virtual clock, the
// program's skins and a program folder of its own ("Config.ini"), a wall window that keeps what
// its cells report, a live stream server fed with test clips of four coloured quarters, and the
// school's Hikvision and Dahua devices simulated with those clips.
//
// Every log line the cells write is searched, after each test, for the cameras' passwords.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "live/cell/SmartPlayerWndEx.h"
#include "platform/devsim/network.h"
#include "platform/display/test_api.h"
#include "testing/mediapeer/Clips.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"
#include "tests/monitor/live/LivePlatformFixture.h"

namespace celltest {

// The RTSP account the stream server asks for; its password needs percent-encoding.
constexpr const char* kRtspUser = "admin";
constexpr const char* kRtspPassword = "Ca@m:p/w#1";

// What the wall heard from a cell.
struct Report {
  UINT message;  // WM_PLAYER_STOPPED or WM_PLAYER_LOADFAILED
  std::string cameraId;
};

// Any other message of a cell the wall received: 1242, 1249, 1250, 1251, 1260, 1261, 1274 (its
// text taken as `text`).
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::wstring text;
};

class LiveCellTest : public LivePlatformTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Cell 0..3 of a 2 x 2 wall of 320 x 240 cells, made on first use.
  CSmartPlayerWndEx* Cell(int index);
  void SetConfig(const wchar_t* key, const wchar_t* value);  // section LoginInfo

  // A record of a camera of the stream server: the address at `index` set (the others empty).
  static PlayerUrl StreamRecord(const std::string& cameraId, int index, const std::string& address);
  // The stream server's address of a stream, and its RTSP address as the program builds it for
  // a camera whose path is the brand's (the account and password encoded), on the server's port.
  static std::string Rtmp(const std::string& name);
  static std::string BuiltRtsp(int brand, int stream);

  // The status label's text, whether the loading animation shows.
  static std::wstring StatusText(CSmartPlayerWndEx* cell);
  static bool Loading(CSmartPlayerWndEx* cell);
  // Pumps until the cell's latest picture shows those quarters; a failure after 60 s tells
  // what the cell, its player, the wall and the stream server were doing.
  testing::AssertionResult AwaitPicture(CSmartPlayerWndEx* cell, const mediapeer::Quads& quads);
  std::string Describe(CSmartPlayerWndEx* cell) const;
  // Pumps until a vendor play's outcome reached the cell (it no longer shows it loading).
  bool AwaitOutcome(CSmartPlayerWndEx* cell);
  // Pumps until the wall heard `count` reports.
  bool AwaitReports(size_t count);

  // The school's simulated devices: Hikvision cameras show clip A, Dahua cameras clip B; or,
  // with demoClips, the demo school's own moving pictures.
  void UseDemoDevices(bool demoClips = false);
  // The calls of an SDK function in devsim's log, to one device ("address:port") or any.
  static std::vector<devsim::Call> CallsOf(const std::string& function, const std::string& device = "");
  std::string DeviceOf(int cameraId, int port = 0);

  display::test::Session display;
  HWND wall = nullptr;
  std::vector<Report> reports;
  std::vector<Heard> heard;
  // The heard messages of one kind.
  std::vector<Heard> HeardOf(UINT message) const;
  static testing_support::TempDir* media;
  static mediapeer::LiveServerProcess* server;

 private:
  std::vector<std::unique_ptr<CSmartPlayerWndEx>> cells_;
};

}  // namespace celltest
