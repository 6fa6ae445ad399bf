// What the recorded-video tests share: the demo school's platform with a recording served over
// HTTP with byte ranges, the skins and a program folder, the headless display on its virtual
// clock, a simulated Hikvision and a Dahua recorder with a recording each (logged in), and a
// window standing in for the replay wall that keeps what the cells send it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hosts/PlaybackWork.h"
#include "platform/display/test_api.h"
#include "playback/player/CReplayPlayer.h"
#include "playback/player/CTranslateWrapperWnd.h"
#include "testing/mediapeer/Clips.h"
#include "testing/support/TempDir.h"
#include "tests/monitor/live/LivePlatformFixture.h"

namespace replaytest {

// The recording of each road shows quarters of its own colours.
extern const mediapeer::Quads kOwnQuads;
extern const mediapeer::Quads kHikQuads;
extern const mediapeer::Quads kDahuaQuads;

struct Heard {
  UINT message;
  WPARAM wParam;
  std::string text;      // the key of a stop report
  ResourceInfo record;   // a download request's copy
  LPARAM lParam;
};

class ReplayTest : public LivePlatformTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A cell in the stand-in wall at that place.
  CReplayPlayer* MakeCell(RECT rc = RECT{20, 70, 500, 380});
  // The platform's own recording (libvlc), served over HTTP.
  ResourceInfo OwnRecord() const;
  // The Hikvision recorder's recording (by file name) and the Dahua recorder's.
  ResourceInfo HikRecord() const;
  ResourceInfo DahuaRecord() const;
  static std::string HikFile() { return "ch33_20210304080000"; }
  static std::string DahuaFile() { return "dahua_ch1_0800"; }

  static std::wstring Text(DuiLib::CControlUI* control);
  static std::wstring StatusText(CWrapperVlcWnd* cell);
  static DuiLib::CControlUI* BarControl(CWrapperVlcWnd* cell, const wchar_t* name);
  static bool AwaitPicture(CWrapperVlcWnd* cell, const mediapeer::Quads& q);
  // Both recorders answer every call that much later.
  static void SlowRecorders(int ms);
  // Pumps until the recorder answered the cell's start; true when the cell plays then.
  static bool AwaitStart(CWrapperVlcWnd* cell);
  std::vector<Heard> HeardOf(UINT message) const;
  // Calls the simulated recorders logged since the last look, as "function detail".
  static std::vector<std::string> TakeSdkCalls(const std::string& function);

  display::test::Session display;
  HWND main = nullptr;
  HWND wallWnd = nullptr;
  std::vector<Heard> heard;
  std::vector<std::unique_ptr<CReplayPlayer>> cells;
  int hikLogin = -1;
  long long dahuaLogin = 0;
  static testing_support::TempDir* media;
  static std::string clipBytes;
};

}  // namespace replaytest

using DuiLib::CControlUI;
