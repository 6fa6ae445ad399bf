// The platform fixture of tests that play live pictures in skinned windows: the program
// folder of the test, the skins, a skin that fails to load as a test failure, no alarm
// sound, and the school's stream servers at the test's stream server.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "testing/support/TempDir.h"
#include "tests/webapi/PlatformFixture.h"

// The 1920 x 1080 screen as the windows cover it, bottom first (each window's pixels drawn over
// what lies below at its place), saved as a picture.
bool SaveScreenOf(const std::vector<HWND>& bottomFirst, const std::string& path);

class LivePlatformTest : public PlatformTest {
 protected:
  // Call from SetUp in place of PlatformTest::SetUp.
  void SetUpLive(int rtmpPort);
  void TearDown() override;

  // The school's Hikvision and Dahua devices simulated: the cameras show `hikClip` and
  // `dahuaClip`, or, with demoClips (a folder to keep them in), the demo school's own moving
  // pictures. The Dahua SDK is started.
  void UseSimulatedDevices(const std::string& hikClip, const std::string& dahuaClip,
                           const std::string& demoClipsFolder = "");

 private:
  testing_support::TempDir program_;
};
