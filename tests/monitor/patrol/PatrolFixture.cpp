/*
 * Prepares patrol tests on top of the wall fixture. A plan is added to the simulated school, its
 * record is posted to the wall to start the patrol, and the test then waits until the wanted page
 * has loaded. The login cache is emptied before and after a test so that no login carries over.
 */
#include "tests/monitor/patrol/PatrolFixture.h"

#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "live/player/LiveMessages.h"

namespace patroltest {

void PatrolTest::SetUp() {
  walltest::WallTest::SetUp();
  GetCameraLoginCache().ClearForTesting();
}

void PatrolTest::TearDown() {
  // The base goes first, so logins cached while it winds down are cleared as well.
  walltest::WallTest::TearDown();
  GetCameraLoginCache().ClearForTesting();
}

MonitorPlan PatrolTest::AddPlan(int id, int type, int duration, int split, const std::vector<std::string>& cameras) {
  fakeplatform::SchoolPlan plan;
  plan.id = id;
  plan.name = (type == 3 ? "测试组" : "测试计划") + std::to_string(id);
  plan.type = type;
  plan.duration = duration;
  plan.splits = split;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    for (const std::string& camera : cameras) {
      const fakeplatform::SchoolCamera* c = school->Camera(std::atoi(camera.c_str()));
      // An id the school does not know still enters the plan, under a placeholder name.
      plan.cameras.push_back({camera, c ? c->name : "不存在的摄像头", 10});
    }
    school->plans.push_back(plan);
  }
  MonitorPlan record;
  record.ID = id;
  record.Name = plan.name;
  record.Type = type;
  record.Duration = duration;
  record.SpliteCounts = split;
  return record;
}

void PatrolTest::StartPatrol(const MonitorPlan& plan) {
  ASSERT_TRUE(wall);
  ::PostMessageW(wall->GetHWND(), WM_AUTOSPLIT_START, reinterpret_cast<WPARAM>(new MonitorPlan(plan)), 0);
  display::test::PumpUntilIdle();
  ASSERT_NE(wall->PatrolStrip(), nullptr);
}

testing::AssertionResult PatrolTest::AwaitPage(CMonitorAutoSpliteWnd* strip, bool (*loading)(void*), void* player,
                                               const std::wstring& page) {
  // The page name alone is not enough: the loader must be idle and the player done loading as
  // well.
  const bool done = display::test::PumpUntil(
      [&] { return strip->LoadedPage() == page && strip->LoaderIdle() && !loading(player); }, 30000);
  display::test::PumpUntilIdle();
  if (done) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "page " << CommonTools::WStringToString(page) << " did not load; loaded: "
                                     << CommonTools::WStringToString(strip->LoadedPage());
}

testing::AssertionResult PatrolTest::AwaitWallPage(const std::wstring& page) {
  return AwaitPage(
      wall->PatrolStrip(), [](void* w) { return static_cast<CHoldPlayerWndEx*>(w)->PatrolLoading(); }, wall.get(), page);
}

std::string PatrolTest::CameraIn(CSmartPlayerWndEx* cell) {
  return cell ? cell->GetPlayerUrl().url[kCameraId] : std::string("(no cell)");
}

void PatrolTest::UseDevices() { UseSimulatedDevices(media->file("c101.ts"), media->file("c105.ts")); }

}  // namespace patroltest
