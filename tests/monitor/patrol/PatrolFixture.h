// The patrol tests' set-up over the wall's: plans of the demo school made for a test, the
// strip's page loads awaited, and the school's Hikvision and Dahua devices simulated with the
// stream server's clips.
#pragma once

#include <string>
#include <vector>

#include "tests/monitor/page/WallFixture.h"

namespace patroltest {

class PatrolTest : public walltest::WallTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A plan (type 1) or group (type 3) of the school with these cameras; its record as the
  // platform gives it.
  MonitorPlan AddPlan(int id, int type, int duration, int split, const std::vector<std::string>& cameras);
  // The wall's patrol of the plan, as the chooser starts it.
  void StartPatrol(const MonitorPlan& plan);
  // Pumps until the strip has loaded that page completely.
  testing::AssertionResult AwaitPage(CMonitorAutoSpliteWnd* strip, bool (*loading)(void*), void* player,
                                     const std::wstring& page);
  testing::AssertionResult AwaitWallPage(const std::wstring& page);
  // The camera id of a cell's record.
  static std::string CameraIn(CSmartPlayerWndEx* cell);
  // The fake platform (the wall tests' `server` is their stream server).
  fakeplatform::Server& platform() { return PlatformTest::server; }
  // The simulated devices show the stream server's clips: Hikvision 101's, Dahua 105's.
  void UseDevices();
};

}  // namespace patroltest
