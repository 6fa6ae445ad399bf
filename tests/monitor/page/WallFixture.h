// Shared set-up of the wall, side panel and monitoring page tests: the demo school on a local
// platform (the session pointed at it, logs caught), the headless display with its virtual
// clock, the program's skins and a program folder of its own ("Config.ini"), a main window the
// wall and the page live in, and a live stream server whose streams are the school's 480P
// streams of four cameras, each with quarters of its own colours.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "monitor/page/MonitorPage.h"
#include "platform/display/test_api.h"
#include "testing/mediapeer/Clips.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"
#include "tests/monitor/live/LivePlatformFixture.h"

namespace walltest {

// The quarters of the streams of cameras 101, 105, 106 and 201 (the school's stream server
// serves nothing for the other cameras).
const mediapeer::Quads& QuadsOf(const std::string& cameraId);

// What a page window heard from the wall.
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string cameraId;  // of 1254 and 1258
};

class WallTest : public LivePlatformTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  void SetConfig(const wchar_t* section, const wchar_t* key, const wchar_t* value);
  // A live wall of 1280 x 800 in the main window, its page a window that records what it hears.
  CHoldMonitorPlayerWnd* MakeWall();
  // The monitoring page filling the main window, with its wall.
  CLoadingMonitorCameraWnd* MakePage();

  // Cells shown now, by index.
  static std::vector<int> ShownCells(CHoldPlayerWndEx* wall);
  // A camera's record as the platform gives it.
  static PlayerUrl RecordOf(const std::string& cameraId);
  // Pumps until the cell shows the camera's quarters (false after a minute).
  static bool AwaitPicture(CSmartPlayerWndEx* cell, const std::string& cameraId);
  static std::wstring StatusText(CSmartPlayerWndEx* cell);
  // The kit's order for a click on a check box: "click" first, then the box flips.
  static void ClickBox(DuiLib::CControlUI* box);
  // Selects an option as a click does (its "selectchanged" goes out).
  static void SelectOption(DuiLib::CPaintManagerUI& pm, const wchar_t* name);
  std::vector<Heard> HeardOf(UINT message) const;
  // Every request of the platform to that path ("/m10/api/...") is answered 600 ms late.
  void SlowPlatform(const char* path);

  display::test::Session display;
  HWND main = nullptr;
  HWND page = nullptr;  // the recording page window of MakeWall
  std::vector<Heard> heard;
  std::unique_ptr<CHoldMonitorPlayerWnd> wall;
  std::unique_ptr<CLoadingMonitorCameraWnd> monitor;
  static testing_support::TempDir* media;
  static mediapeer::LiveServerProcess* server;

 private:
};

}  // namespace walltest
