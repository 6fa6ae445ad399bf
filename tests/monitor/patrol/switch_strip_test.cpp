// The camera-switch strip reads the cameras it offers and the record of a camera chosen on a
// worker: on a slow platform neither the full screen's beginning nor a choice holds the
// windows, the strip still offers and selects the right cameras and the view switches to the
// one chosen; an answer for a full screen that ended or for an earlier choice is dropped.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "live/address/PlayerAddresses.h"
#include "live/cell/SmartPlayerWndEx.h"
#include "live/patrol/FullScreenPlayDlg.h"
#include "live/patrol/SwitchCameraWnd.h"
#include "live/player/LiveMessages.h"
#include "platform/devsim/network.h"
#include "platform/win32/message.h"
#include "testing/uiscript/UiScript.h"
#include "tests/monitor/patrol/PatrolFixture.h"

namespace patroltest {
namespace {

using display::test::PumpUntil;
using display::test::PumpUntilIdle;

constexpr const char* kCameraList = "/m10/api/Camera/GetallCam";
constexpr const char* kCameraById = "/m10/api/Camera/GetCamerasByID";

class SwitchStripTest : public PatrolTest {
 protected:
  // A wall cell plays 101 on the stream road, as a cell that goes full screen itself does.
  CSmartPlayerWndEx* StreamCell() {
    SetConfig(L"LoginInfo", L"CamPlayDecoderType", L"2");
    MakeWall();
    CSmartPlayerWndEx* cell = wall->CellAt(0);
    EXPECT_TRUE(cell->Play(RecordOf("101")));
    EXPECT_TRUE(AwaitPicture(cell, "101"));
    return cell;
  }
  // The strip as the wall makes it for a full screen, and the full screen's beginning or end.
  void Open(CMonitorSwitchCameraWnd& strip) {
    strip.SetCameraMap({"101", "105", "106"});
    ASSERT_NE(strip.Create(wall->GetHWND(), L"切换摄像头窗口", WS_POPUP | WS_VISIBLE, 0), nullptr);
  }
  static void FullScreen(CMonitorSwitchCameraWnd& strip, CSmartPlayerWndEx* cell, bool entering) {
    ::SendMessageW(strip.GetHWND(), WM_PLAYER_DBLCLICK, reinterpret_cast<WPARAM>(cell), entering ? 1 : 0);
  }
  static void Choose(CMonitorSwitchCameraWnd& strip, const std::string& id) {
    for (int i = 0; i < strip.Thumbnails()->GetCount(); ++i) {
      auto* option = static_cast<DuiLib::COptionUI*>(strip.Thumbnails()->GetItemAt(i));
      if (option->GetName().str() == CommonTools::StringToWString(id)) option->Selected(true);
    }
  }
  // A script that notes the camera the cell was switched to when the loading sign of a switch
  // shows, and closes the sign (the test's streams have no RTSP to bring a first picture).
  // Started (after a measure of stalls: its turns keep the loop busy).
  uiscript::Script Switching(CSmartPlayerWndEx* cell, std::vector<std::string>& switched) {
    uiscript::Script script(main);
    script.On(L"SwitchUrlLoadGift", [cell, &switched](HWND loading, DuiLib::CPaintManagerUI&) {
      const PlayerUrl url = cell->GetPlayerUrl();
      // A switch outside full screen takes the camera's RTSP sub stream.
      EXPECT_EQ(cell->GetCurrentAddress(), RecordOf(url.url[kCameraId]).url[kRtspSub]);
      switched.push_back(url.url[kCameraId]);
      ::PostMessageW(loading, WM_CLOSE, 0, 0);
    });
    script.Start();
    return script;
  }
  // Every read queued before is answered and its answer handled (the reads run in order).
  bool AwaitEarlierReads() {
    bool done = false;
    ReadOffWindow(main, [] {}, [&done] { done = true; });
    return PumpUntil([&] { return done; });
  }
};

TEST_F(SwitchStripTest, AFullScreensStripAndItsChoicesNeverHoldTheWindowsOnASlowPlatform) {
  CSmartPlayerWndEx* cell = StreamCell();
  SlowPlatform(kCameraById);
  SlowPlatform(kCameraList);
  CMonitorSwitchCameraWnd strip;
  std::vector<std::string> switched;
  {
    EXPECT_EQ(uiscript::StallsWhile([&] {
                Open(strip);
                FullScreen(strip, cell, true);
              }),
              0u);
    uiscript::Script script = Switching(cell, switched);
    // The strip fills when the records come, and selecting the full screen's camera switches
    // the cell to it once more, under the loading sign.
    ASSERT_TRUE(PumpUntil([&] { return !strip.Reading(); }, 20000));
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(strip.ShownCameras(), (std::vector<std::string>{"101", "105", "106"}));
  EXPECT_EQ(strip.ItemCount(), 3);
  EXPECT_EQ(strip.CurrentCamera(), "101");
  {
    EXPECT_EQ(uiscript::StallsWhile([&] { Choose(strip, "105"); }), 0u);
    uiscript::Script script = Switching(cell, switched);
    ASSERT_TRUE(PumpUntil([&] { return !strip.Reading(); }, 20000));
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(switched, (std::vector<std::string>{"101", "105"}));

  FullScreen(strip, cell, false);
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(strip.GetHWND()); }));
}

TEST_F(SwitchStripTest, AnswersForAnEndedFullScreenOrAnEarlierChoiceAreDropped) {
  CSmartPlayerWndEx* cell = StreamCell();
  const std::string address = cell->GetCurrentAddress();

  // The full screen ends before the strip's cameras come: nothing is shown or switched.
  {
    platform().Fail("GET", kCameraById, fakeplatform::Failure::kHeld);
    CMonitorSwitchCameraWnd strip;
    Open(strip);
    FullScreen(strip, cell, true);
    ASSERT_TRUE(platform().AwaitHeld(1));
    FullScreen(strip, cell, false);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(strip.GetHWND()); }));
    platform().ClearFailures();
    platform().ReleaseHeld();
    ASSERT_TRUE(AwaitEarlierReads());
    EXPECT_FALSE(strip.Reading());
    EXPECT_EQ(cell->GetCurrentAddress(), address);
    EXPECT_EQ(::FindWindowW(nullptr, L"SwitchUrlLoadGift"), nullptr);
  }

  // A choice taken back before its record came: only the later one switches.
  std::vector<std::string> switched;
  CMonitorSwitchCameraWnd strip;
  {
    uiscript::Script script = Switching(cell, switched);
    Open(strip);
    FullScreen(strip, cell, true);
    ASSERT_TRUE(PumpUntil([&] { return !strip.Reading(); }, 20000));
    EXPECT_TRUE(script.Finished());
  }
  ASSERT_EQ(strip.CurrentCamera(), "101");
  platform().Fail("GET", kCameraList, fakeplatform::Failure::kHeld);
  Choose(strip, "105");
  ASSERT_TRUE(platform().AwaitHeld(1));
  Choose(strip, "106");
  EXPECT_EQ(strip.CurrentCamera(), "106");
  platform().ReleaseHeld();
  // The second choice's list is asked for once the first one's answer was handed over.
  ASSERT_TRUE(platform().AwaitHeld(1));
  PumpUntilIdle();
  EXPECT_EQ(cell->GetPlayerUrl().url[kCameraId], "101");
  EXPECT_TRUE(strip.Reading());
  {
    uiscript::Script script = Switching(cell, switched);
    platform().ClearFailures();
    platform().ReleaseHeld();
    ASSERT_TRUE(PumpUntil([&] { return !strip.Reading(); }, 20000));
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(switched, (std::vector<std::string>{"101", "106"}));
  FullScreen(strip, cell, false);
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(strip.GetHWND()); }));
}

// The vendor full screen's strip: its selection starts the view when nothing shows yet, and a
// choice switches it, all while the platform answers late.
TEST_F(SwitchStripTest, TheVendorPlayersStripNeverHoldsTheWindowsOnASlowPlatform) {
  SetConfig(L"LoginInfo", L"CamPlayDecoderType", L"1");
  UseDevices();
  CFullScreenPlayDlg dialog(RecordOf("103"), main);
  ASSERT_NE(dialog.Create(main, L"全屏播放", 0, 0), nullptr);
  SlowPlatform(kCameraById);
  SlowPlatform(kCameraList);
  EXPECT_EQ(uiscript::StallsWhile([&] { dialog.CreateSwitchStrip({"101", "103", "104"}); }), 0u);
  CMonitorSwitchCameraWnd* strip = dialog.SwitchStrip();
  ASSERT_TRUE(PumpUntil([&] { return !strip->Reading(); }, 20000));
  // 101 is a 朔光 camera, which the vendor player cannot show.
  EXPECT_EQ(strip->ShownCameras(), (std::vector<std::string>{"103", "104"}));
  EXPECT_EQ(strip->CurrentCamera(), "103");
  // The view starts on the vendor's worker.
  EXPECT_TRUE(PumpUntil([&] { return dialog.PlayHandle() >= 0; }));
  EXPECT_EQ(dialog.GetUrl().url[kCameraId], "103");

  EXPECT_EQ(uiscript::StallsWhile([&] { Choose(*strip, "104"); }), 0u);
  ASSERT_TRUE(PumpUntil([&] { return !strip->Reading(); }, 20000));
  EXPECT_EQ(dialog.GetUrl().url[kCameraId], "104");
  EXPECT_TRUE(PumpUntil([&] { return dialog.PlayHandle() >= 0; }));
  dialog.LeaveFullScreen();
}

// The strip that fills while its player still connects to the camera on show keeps that
// connection: the camera is started once.
TEST_F(SwitchStripTest, AStripThatFillsWhileTheViewConnectsStartsTheCameraOnce) {
  SetConfig(L"LoginInfo", L"CamPlayDecoderType", L"1");
  UseDevices();
  devsim::Faults slow;
  slow.slowMs = 400;
  ASSERT_TRUE(devsim::Network::Get().SetFaults("127.20.1.13", 8000, slow));
  CFullScreenPlayDlg dialog(RecordOf("103"), main);
  ASSERT_NE(dialog.Create(main, L"全屏播放", 0, 0), nullptr);
  dialog.play();
  ASSERT_TRUE(dialog.Connecting());
  dialog.CreateSwitchStrip({"103", "104"});
  CMonitorSwitchCameraWnd* strip = dialog.SwitchStrip();
  ASSERT_TRUE(PumpUntil([&] { return !strip->Reading(); }, 20000));
  ASSERT_TRUE(PumpUntil([&] { return dialog.PlayHandle() >= 0; }));
  PumpUntilIdle();
  size_t starts = 0;
  for (const devsim::Call& c : devsim::Network::Get().Calls()) starts += c.function == "NET_DVR_RealPlay_V40";
  EXPECT_EQ(starts, 1u);
  EXPECT_EQ(strip->CurrentCamera(), "103");
  dialog.LeaveFullScreen();
}

}  // namespace
}  // namespace patroltest
