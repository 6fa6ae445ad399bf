// The PTZ panel against the fake camera: a press released anywhere stops the movement, reset
// calls preset 0, a session ended mid-movement stops it, the camera's account comes from its
// record (a password the stream address could not carry), other brands get no panel, a login
// the camera refused is no login, and a slow camera never holds the panel's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "CommonTools/Log.h"
#include "camera/base/avm_types.h"

#include "live/player/LiveMessages.h"
#include "live/ptz/PanTiltCameraWnd.h"
#include "testing/fakecamera/FakeCamera.h"
#include "tests/monitor/patrol/PatrolFixture.h"

namespace patroltest {
namespace {

using display::test::PumpUntilIdle;

constexpr const char* kUser = "ptzadmin";
constexpr const char* kPassword = "Pt:z@9/x";  // ":" and "@" cannot be read back out of an address

class PtzTest : public PatrolTest {
 protected:
  void SetUp() override {
    PatrolTest::SetUp();
    camera.SetAccount(kUser, kPassword);
    camera.SetLive("live/av0", fakecamera::EncodeFixture(1, 10, 160, 120, false));
    CKqPtzCamera::SetPortForTesting(camera.port());
    panel = std::make_unique<CPanTiltCameraWnd>();
    ASSERT_NE(panel->Create(main, L"云台窗口", WS_POPUP, 0), nullptr);
    // Shown and laid out, as over a cell in full screen.
    panel->ShowWindow(true, false);
    PumpUntilIdle();
  }
  void TearDown() override {
    panel.reset();
    CKqPtzCamera::SetPortForTesting(0);
    PatrolTest::TearDown();
  }
  static PlayerUrl OwnCamera() {
    PlayerUrl url;
    url.url[kCameraIp] = "127.0.0.1";
    url.url[kCameraName] = "一食堂后厨";
    url.url[kCameraId] = "101";
    url.url[kRtspMain] = "rtsp://ptzadmin:Pt%3Az%409%2Fx@127.0.0.1:554/live/av0";
    url.Account = kUser;
    url.Pwd = kPassword;
    url.Brand = 3;
    return url;
  }
  // Pumps until the session's login came back.
  bool AwaitLogin() {
    return display::test::PumpUntil([this] { return panel->LoginAnswered(); });
  }
  // Waits until the camera received that many commands.
  bool AwaitCommands(size_t n) {
    return camera.WaitFor([this, n] { return Commands().size() >= n; }, 10000);
  }
  // The commands the camera received, as "command value".
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const fakecamera::Request& r : camera.Requests()) {
      const size_t at = r.body.find("\"szPtzCmd\":\"");
      if (at == std::string::npos) continue;
      const size_t from = at + 12;
      const std::string command = r.body.substr(from, r.body.find('"', from) - from);
      const size_t value = r.body.find("\"byValue\":");
      out.push_back(command + " " + r.body.substr(value + 10, r.body.find('}', value) - value - 10));
    }
    return out;
  }
  // A press on the button and its release at a point of the panel's client area.
  void PressAndRelease(const wchar_t* button, POINT release) {
    const RECT rc = panel->m_PaintManager.FindControl(button)->GetPos();
    const POINT press{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    HWND hwnd = panel->GetHWND();
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(press.x, press.y));
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(release.x, release.y));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
    PumpUntilIdle();
  }
  POINT CenterOf(const wchar_t* button) {
    const RECT rc = panel->m_PaintManager.FindControl(button)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }

  fakecamera::FakeCamera camera;
  std::unique_ptr<CPanTiltCameraWnd> panel;
};

TEST_F(PtzTest, APressMovesTheCameraUntilItIsLetGoAnywhere) {
  panel->LoginCamera(OwnCamera());
  ASSERT_TRUE(AwaitLogin());
  EXPECT_TRUE(panel->LoggedIn());
  const struct {
    const wchar_t* button;
    const char* start;
    const char* stop;
  } presses[] = {{L"btn_OnJudgeTurnUp", "up_start 50", "up_stop 0"},
                 {L"btn_OnJudgeTurnDown", "down_start 50", "down_stop 0"},
                 {L"btn_OnJudgeTurnLeft", "left_start 50", "left_stop 0"},
                 {L"btn_OnJudgeTurnRight", "right_start 50", "right_stop 0"},
                 {L"btn_OnJudgeZoomIn", "zoomadd_start 100", "zoomadd_stop 0"},
                 {L"btn_OnJudgeZoomOut", "zoomdec_start 100", "zoomdec_stop 0"}};
  std::vector<std::string> expected = {"af_mode 2"};
  for (const auto& p : presses) {
    // Let go over the reset button: the movement stops all the same, and no reset goes out.
    PressAndRelease(p.button, CenterOf(L"btn_OnJudgeReset"));
    expected.push_back(p.start);
    expected.push_back(p.stop);
  }
  // Reset: preset 0, on the release over it only.
  PressAndRelease(L"btn_OnJudgeReset", CenterOf(L"btn_OnJudgeReset"));
  expected.push_back("preset_call 0");
  AwaitCommands(expected.size());
  EXPECT_EQ(Commands(), expected);
  for (const fakecamera::Request& r : camera.Requests()) {
    EXPECT_EQ(r.user, kUser);
    EXPECT_EQ(r.password, kPassword);
  }
}

TEST_F(PtzTest, ASessionEndedMidMovementStopsTheCamera) {
  panel->LoginCamera(OwnCamera());
  const RECT rc = panel->m_PaintManager.FindControl(L"btn_OnJudgeTurnLeft")->GetPos();
  ::SendMessageW(panel->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 5, rc.top + 5));
  PumpUntilIdle();
  // The cell leaves full screen while the button is still down, before the camera even
  // answered: the stop still follows the start.
  panel->OnShowMessage(nullptr, false);
  EXPECT_FALSE(panel->HasSession());
  EXPECT_FALSE(::IsWindowVisible(panel->GetHWND()));
  AwaitCommands(3);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"af_mode 2", "left_start 50", "left_stop 0"}));
}

// Only the library's success is a login: any other result hides the panel, and the log says
// the login failed, never that it succeeded.
TEST_F(PtzTest, ARefusedLoginIsNoLogin) {
  std::mutex mutex;
  std::string logged;
  CommonTools::GetLog().SetCaptureForTesting([&](int, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    logged += text;
  });
  for (const int refusal : {7, -1, AVM_ERR_NOREPLY}) {
    SCOPED_TRACE(refusal);
    camera.RefuseStreams(refusal);
    {
      std::lock_guard<std::mutex> lock(mutex);
      logged.clear();
    }
    panel->ShowWindow(false, false);
    panel->LoginCamera(OwnCamera());
    ASSERT_TRUE(AwaitLogin());
    EXPECT_FALSE(panel->LoggedIn());
    panel->ShowForAWhile();
    EXPECT_FALSE(::IsWindowVisible(panel->GetHWND()));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(logged.find("登陆成功"), std::string::npos) << logged;
    EXPECT_NE(logged.find("登陆失败"), std::string::npos) << logged;
  }
  CommonTools::GetLog().SetCaptureForTesting(nullptr);
}

// A camera that holds every command's answer: the panel's own thread goes on at once with
// the login and each press, and the commands still reach the camera in their order.
TEST_F(PtzTest, ASlowCameraNeverHoldsThePanel) {
  std::mutex mutex;
  std::condition_variable answer;
  bool open = false;
  camera.OnJson([&](const fakecamera::Request&) {
    std::unique_lock<std::mutex> lock(mutex);
    answer.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
    return fakecamera::Reply{0, "{\"nRetVal\":0}", "", true};
  });
  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  auto timed = [&](const std::function<void()>& call) {
    const Clock::time_point start = Clock::now();
    call();
    longest = std::max(longest, Clock::now() - start);
  };
  timed([&] { panel->LoginCamera(OwnCamera()); });
  timed([&] { PressAndRelease(L"btn_OnJudgeTurnUp", CenterOf(L"btn_OnJudgeTurnUp")); });
  timed([&] { panel->OnShowMessage(nullptr, false); });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  std::printf("longest stretch on the panel's thread: %lld ms\n", static_cast<long long>(ms));
  EXPECT_LT(ms, 250);
  {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
  }
  answer.notify_all();
  AwaitCommands(3);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"af_mode 2", "up_start 50", "up_stop 0"}));
}

TEST_F(PtzTest, OnlyOwnBrandCamerasGetThePanel) {
  MakeWall();
  CSmartPlayerWndEx* cell = wall->CellAt(0);
  ASSERT_TRUE(cell->Play(RecordOf("105")));  // 暮川
  panel->OnShowMessage(cell, true);
  EXPECT_FALSE(panel->ShowFlag());
  EXPECT_FALSE(panel->HasSession());
  EXPECT_FALSE(::IsWindowVisible(panel->GetHWND()));
  EXPECT_TRUE(camera.Requests().empty());
}

}  // namespace
}  // namespace patroltest
