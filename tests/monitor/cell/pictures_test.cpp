// A picture of four live cells as a wall shows them: two Hikvision and two Dahua cameras of the
// demo school played through the play method, each with its moving picture; and a picture of a
// cell in its own full screen with its top bar and name overlay. Written to "shots/" beside the
// test.
#include <gtest/gtest.h>

#include "live/cell/CellWindows.h"
#include "live/cell/PlayMethod.h"
#include "live/windows/TopWindow.h"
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

TEST_F(LiveCellTest, PictureOfACellInItsOwnFullScreen) {
  PlayerUrl url = StreamRecord("480", kRtspSub, BuiltRtsp(3, 2));  // clip B; its main stream clip A
  url.url[kRtspMain] = server->Rtsp("live/a", std::string(kRtspUser) + ":Ca%40m%3Ap%2Fw%231@");
  url.url[kCameraName] = "一食堂售卖口";
  CSmartPlayerWndEx* cell = Cell(0);
  ASSERT_TRUE(cell->Play(url));
  ASSERT_TRUE(AwaitPicture(cell, mediapeer::kQuadsB));
  ASSERT_TRUE(display::test::PumpUntil([&] { return !Loading(cell); }));
  cell->OnMenu(L"menu_fullScreen");
  display::test::AdvanceClock(400);
  ASSERT_TRUE(cell->IsFullScreen());
  ASSERT_TRUE(AwaitPicture(cell, mediapeer::kQuadsA));
  CTopWindow* bar = cell->GetTopWindow();
  ASSERT_NE(bar, nullptr);
  // The pointer in the top band: the exit button shows.
  display::test::MoveMouse(bar->GetHWND(), POINT{960, 30});
  display::test::PumpUntilIdle();
  std::filesystem::create_directories("shots");
  EXPECT_TRUE(SaveScreenOf({cell->GetHWND(), cell->GetOverlay()->GetHWND(), bar->GetHWND()}, "shots/cell_full_screen.png"));
}

}  // namespace
}  // namespace celltest
