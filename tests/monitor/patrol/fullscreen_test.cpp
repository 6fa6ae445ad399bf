// The full-screen vendor player against the simulated devices (the live view, the login kept
// for the live cells, snapshots, sound, a refused login) and the camera-switch strip over it.
#include <gtest/gtest.h>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "live/cell/CellWindows.h"
#include "live/patrol/FullScreenPlayDlg.h"
#include "platform/win32/input.h"
#include "live/patrol/SwitchCameraWnd.h"
#include "live/player/Tunables.h"
#include "live/player/VendorLogin.h"
#include "platform/devsim/model.h"
#include "platform/devsim/network.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/message.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "testing/videowindow/VideoWindow.h"
#include "testing/support/Timing.h"
#include "tests/monitor/patrol/PatrolFixture.h"

namespace patroltest {
namespace {

using display::test::PumpUntil;
using display::test::PumpUntilIdle;

std::vector<devsim::Call> CallsOf(const std::string& function) {
  monitor::WaitVendorStarts();  // views are started and stopped on workers
  monitor::WaitVendorStops();
  std::vector<devsim::Call> out;
  for (const devsim::Call& c : devsim::Network::Get().Calls()) {
    if (c.function == function) out.push_back(c);
  }
  return out;
}

// Pumps until the dialog's view started on its worker reached it.
bool AwaitView(CFullScreenPlayDlg* dialog) { return PumpUntil([&] { return dialog->PlayHandle() >= 0; }); }

bool LoadingShows(CFullScreenPlayDlg* dialog) {
  DuiLib::CControlUI* loading = dialog->m_PaintManager.FindControl(L"LoadingGifHZ");
  return loading && loading->IsVisible();
}

class FullScreenTest : public PatrolTest {
 protected:
  void SetUp() override {
    PatrolTest::SetUp();
    SetConfig(L"LoginInfo", L"CamPlayDecoderType", L"1");
    UseDevices();
  }
  // A dialog of the camera, created as its creators do.
  std::unique_ptr<CFullScreenPlayDlg> Dialog(const std::string& cameraId) {
    auto dialog = std::make_unique<CFullScreenPlayDlg>(RecordOf(cameraId), main);
    EXPECT_NE(dialog->Create(main, L"全屏播放", 0, 0), nullptr);
    return dialog;
  }
};

TEST_F(FullScreenTest, AHikvisionCameraPlaysFullScreenOnTheLoginTheLiveCellsShare) {
  Session().PlaySound = 1;
  auto dialog = Dialog("103");
  dialog->play();
  ASSERT_TRUE(AwaitView(dialog.get()));
  EXPECT_TRUE(display::test::PumpUntil(
      [&] { return videowindow::ShowsQuads(dialog->GetHWND(), walltest::QuadsOf("101")); }, 60000));
  EXPECT_EQ(dialog->NameBar()->GetName(), L"一食堂售卖口");
  std::vector<devsim::Call> plays = CallsOf("NET_DVR_RealPlay_V40");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_NE(plays[0].detail.find("stream=0"), std::string::npos) << "the main stream";
  // The sound's one volume, at the start and when it is switched on again.
  dialog->OnMenu(L"menu_openAudio");
  dialog->OnMenu(L"menu_openAudio");
  std::vector<std::string> volumes;
  for (const devsim::Call& c : CallsOf("NET_DVR_Volume")) volumes.push_back(c.detail.substr(c.detail.find("volume=")));
  EXPECT_EQ(volumes, (std::vector<std::string>{"volume=32750", "volume=0", "volume=32750"}));
  dialog->LeaveFullScreen();
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay").size(), 1u);
  dialog.reset();

  // A second view of the camera logs in no more.
  auto again = Dialog("103");
  again->play();
  EXPECT_TRUE(AwaitView(again.get()));
  EXPECT_EQ(CallsOf("NET_DVR_Login_V40").size(), 1u);
  EXPECT_EQ(GetCameraLoginCache().Size(), 1u);
}

// A desktop may give the keyboard to the view's name bar when it maps it: Esc still leaves the
// view, and so does any other key typed into the bar.
TEST_F(FullScreenTest, KeysLeaveTheViewWhicheverOfItsWindowsHasTheKeyboard) {
  for (const UINT key : {static_cast<UINT>(VK_ESCAPE), static_cast<UINT>('A')}) {
    SCOPED_TRACE(key);
    auto dialog = Dialog("103");
    dialog->play();
    ASSERT_TRUE(AwaitView(dialog.get()));
    dialog->ShowWindow(true, true);
    dialog->NameBar()->ShowWindow(true, false);
    PumpUntilIdle();
    ::SetActiveWindow(dialog->NameBar()->GetHWND());
    ::SetFocus(dialog->NameBar()->GetHWND());
    ASSERT_EQ(::GetFocus(), dialog->NameBar()->GetHWND());
    win32::input::Key(key, true);
    if (key == 'A') win32::input::Text(L"a");
    win32::input::Key(key, false);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dialog->GetHWND()) || !::IsWindowVisible(dialog->GetHWND()); }));
    EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay").size(), key == VK_ESCAPE ? 1u : 2u);
  }
  // The view's Esc went with it: another full screen can take the key again.
  EXPECT_TRUE(::RegisterHotKey(main, 1, 0, VK_ESCAPE));
  ::UnregisterHotKey(main, 1);
}

TEST_F(FullScreenTest, SnapshotsArePngThroughHikvisionAndBmpThroughDahua) {
  testing_support::TempDir pictures;
  SetConfig(L"SystemSetting", L"PictureSavePath", pictures.wpath().c_str());
  const struct {
    const char* camera;
    const char* suffix;
  } cases[] = {{"103", ".png"}, {"104", ".bmp"}};
  for (const auto& c : cases) {
    auto dialog = Dialog(c.camera);
    dialog->play();
    ASSERT_TRUE(AwaitView(dialog.get())) << c.camera;
    ASSERT_TRUE(display::test::PumpUntil([&] {
      return videowindow::ShowsQuads(dialog->GetHWND(), walltest::QuadsOf(std::string(c.camera) == "103" ? "101" : "105"));
    }, 60000));
    const std::wstring path = dialog->TakeSnapshot();
    ASSERT_FALSE(path.empty()) << c.camera << ", recorder error " << NET_DVR_GetLastError() << ", play handle "
                               << dialog->PlayHandle();
    const std::string file = CommonTools::WStringToString(path);
    EXPECT_EQ(file.substr(file.size() - 4), c.suffix);
    EXPECT_EQ(file.rfind(pictures.path(), 0), 0u);
    EXPECT_FALSE(testing_support::ReadFile(file).empty());
    dialog->LeaveFullScreen();
  }
}

TEST_F(FullScreenTest, ARefusedLoginClosesTheViewWithANote) {
  devsim::Faults faults;
  faults.wrongPassword = true;
  ASSERT_TRUE(devsim::Network::Get().SetFaults("127.20.1.13", 8000, faults));
  auto dialog = Dialog("103");
  dialog->play();
  EXPECT_LT(dialog->PlayHandle(), 0);
  // Closed before its modal run: the run ends at once.
  EXPECT_EQ(dialog->ShowModal(), 1u);
  EXPECT_EQ(GetCameraLoginCache().Size(), 0u);
}

// A slow camera: the login and the view's start wait on the device on a worker while the
// loading sign shows, and the window never goes 250 ms without a pump. A view left before the
// device answers is stopped when the answer comes.
TEST_F(FullScreenTest, ASlowCameraShowsTheLoadingSignWithoutStallingTheWindow) {
  devsim::Faults slow;
  slow.slowMs = 400;
  ASSERT_TRUE(devsim::Network::Get().SetFaults("127.20.1.13", 8000, slow));
  auto dialog = Dialog("103");
  dialog->ShowWindow(true, false);  // as its modal run shows it
  auto left = Dialog("103");
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  PumpUntilIdle();  // measured from this visit to the queue on
  bool loading = false;
  ASSERT_TRUE(win32::PostTask(main, [&] {
    dialog->play();
    loading = LoadingShows(dialog.get());
    left->play();
    left->LeaveFullScreen();
  }));
  ASSERT_TRUE(AwaitView(dialog.get()));
  EXPECT_TRUE(display::test::PumpUntil(
      [&] { return videowindow::ShowsQuads(dialog->GetHWND(), walltest::QuadsOf("101")); }, 60000));
  // The late answer reaches the dialog that was left, which stops its view: pumped, not waited for.
  ASSERT_TRUE(PumpUntil([&] {
    for (const devsim::Call& c : devsim::Network::Get().Calls()) {
      if (c.function == "NET_DVR_StopRealPlay") return true;
    }
    return false;
  }));
  if (testing_support::kTimedBuild) EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  EXPECT_TRUE(loading);
  EXPECT_FALSE(LoadingShows(dialog.get()));
  EXPECT_TRUE(::IsWindowVisible(dialog->NameBar()->GetHWND()));
  EXPECT_LT(left->PlayHandle(), 0);
  EXPECT_EQ(CallsOf("NET_DVR_RealPlay_V40").size(), 2u);
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay").size(), 1u);  // the late view of the dialog left
  dialog->LeaveFullScreen();
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay").size(), 2u);
}

TEST_F(FullScreenTest, TheSwitchStripOpensOnThePageOfTheCurrentCameraAmongOwnBrandCameras) {
  // Two more canteen cameras, a Hikvision and a Dahua one.
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    for (int id : {207, 208}) {
      fakeplatform::SchoolCamera c = *school->Camera(id == 207 ? 202 : 203);
      c.id = id;
      c.name = id == 207 ? "二食堂库房" : "二食堂门口";
      c.ip = id == 207 ? "127.20.2.17" : "127.20.2.18";
      school->cameras.push_back(c);
    }
  }
  UseDevices();
  // By id: 101 102 (朔光) 103 104 105 106 201 (朔光) 202 203 204 (朔光) 207 208. The strip
  // offers eight; 202 is its fifth, on strip page 1, though the ninth of the whole map.
  const std::set<std::string> cameras = {"101", "102", "103", "104", "105", "106",
                                         "201", "202", "203", "204", "207", "208"};
  auto dialog = Dialog("202");
  dialog->CreateSwitchStrip(cameras);
  CMonitorSwitchCameraWnd* strip = dialog->SwitchStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !strip->Reading(); }));
  EXPECT_EQ(strip->ItemCount(), 8);
  EXPECT_EQ(strip->CurrentStripPage(), 1);
  EXPECT_EQ(strip->ShownCameras(), (std::vector<std::string>{"103", "104", "105", "106", "202", "203"}));
  EXPECT_EQ(strip->CurrentCamera(), "202");
  // Its selection started the view of the camera.
  EXPECT_TRUE(AwaitView(dialog.get()));
  EXPECT_EQ(dialog->GetUrl().url[kCameraId], "202");
  EXPECT_EQ(strip->m_PaintManager.FindControl(L"curpage_count")->GetText().str(), L"5/8");

  // The next strip page holds the rest; choosing one switches the view.
  strip->SlidePage(L"btn_slideRight");
  EXPECT_EQ(strip->ShownCameras(), (std::vector<std::string>{"207", "208"}));
  static_cast<DuiLib::COptionUI*>(strip->Thumbnails()->GetItemAt(0))->Selected(true);
  ASSERT_TRUE(PumpUntil([&] { return !strip->Reading(); }));
  ASSERT_TRUE(AwaitView(dialog.get()));
  EXPECT_EQ(dialog->GetUrl().url[kCameraId], "207");
  EXPECT_EQ(dialog->NameBar()->GetName(), L"二食堂库房");
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay").size(), 1u);
  dialog->LeaveFullScreen();
}

}  // namespace
}  // namespace patroltest
