// The platform fixture of tests that play live pictures in skinned windows: the program
// folder of the test, the skins, a skin that fails to load as a test failure, no alarm
// sound, and the school's stream servers at the test's stream server.
#pragma once

#include "testing/support/TempDir.h"
#include "tests/webapi/PlatformFixture.h"

class LivePlatformTest : public PlatformTest {
 protected:
  // Call from SetUp in place of PlatformTest::SetUp.
  void SetUpLive(int rtmpPort);
  void TearDown() override;

 private:
  testing_support::TempDir program_;
};
