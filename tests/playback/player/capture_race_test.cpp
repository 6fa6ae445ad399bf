// A libvlc cell's capture runs on a worker while the user goes on: the next play replaces the
// cell's media player under it. Built on its own so the address and thread sanitizers run it.
#include <gtest/gtest.h>

#include "CommonTools/Config.h"
#include "testing/support/TempDir.h"
#include "tests/playback/player/ReplayFixture.h"

#if defined(__SANITIZE_THREAD__)
// libvlc, its plugins, FFmpeg, fontconfig and pango are built without the sanitizer: they hand
// memory and locks between their own threads in ways it cannot see. Only what this program's
// own code does is checked.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

namespace replaytest {
namespace {

TEST_F(ReplayTest, ACaptureKeepsThePlayerItWasAskedOfWhileTheNextPlayReplacesIt) {
  testing_support::TempDir pictures;
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", pictures.wpath()));
  CReplayPlayer* cell = MakeCell();
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(cell->vlc_Play(OwnRecord(), "x"));
    ASSERT_TRUE(AwaitPicture(cell, kOwnQuads));
    cell->vlc_Capture();
    cell->vlc_Stop();
    // The next round's play releases the player the capture was asked of.
  }
  ASSERT_TRUE(cell->vlc_Play(OwnRecord(), "x"));
  cell->vlc_Capture();
  // The cell goes with its capture still under way: it waits for it.
  cells.clear();
}

}  // namespace
}  // namespace replaytest
