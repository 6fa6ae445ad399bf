// A picture of four live cells as a wall shows them: two Hikvision and two Dahua cameras of the
// demo school played through the play method, each with its moving picture. Written to
// "shots/" beside the test.
#include <gtest/gtest.h>

#include "monitor/cell/PlayMethod.h"
#include "platform/display/video.h"
#include <filesystem>

#include "platform/display/test_api.h"
#include "tests/monitor/cell/CellFixture.h"

namespace celltest {
namespace {

uint64_t Pictures(CSmartPlayerWndEx* cell) {
  auto surface = display::FindVideoSurface(cell->GetHWND());
  return surface ? surface->PictureCount() : 0;
}

TEST_F(LiveCellTest, PictureOfFourLiveCells) {
  UseDemoDevices(true);
  Session().StartModule = 1;  // the campus: four cameras with pictures of their own
  CSmartPlayerPlayMethod method;
  const char* cameras[] = {"402", "304", "602", "702"};  // Hikvision, Dahua, Hikvision, Dahua
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(method.Play(cameras[i], Cell(i))) << cameras[i];
  uint64_t first[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(display::test::PumpUntil([&] { return Pictures(Cell(i)) > 0; })) << cameras[i];
    first[i] = Pictures(Cell(i));
  }
  // The pictures move: every cell keeps receiving new ones.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(display::test::PumpUntil([&] { return Pictures(Cell(i)) >= first[i] + 10; })) << cameras[i];
    EXPECT_TRUE(Cell(i)->IsPlaying());
    EXPECT_EQ(StatusText(Cell(i)), L"");
  }
  std::filesystem::create_directories("shots");
  EXPECT_TRUE(display::test::SaveScreenshot(wall, "shots/live_cells.png"));
}

}  // namespace
}  // namespace celltest
