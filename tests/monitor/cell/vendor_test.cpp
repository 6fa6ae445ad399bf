// Cameras of the demo school played through the play method: Hikvision and Dahua cameras
// through their SDKs against the simulated devices, with one login per camera for the whole
// process, the Dahua SDK's own port, a login the device no longer knows replaced, one sound-on
// volume per SDK; the stream road of `CamPlayDecoderType` "2" and of other brands.
#include <gtest/gtest.h>

#include "session/global_singleton.h"
#include "live/cell/PlayMethod.h"
#include "live/player/LiveMessages.h"
#include "live/player/VendorLogin.h"
#include "platform/win32/message.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "testing/support/Timing.h"
#include "tests/monitor/cell/CellFixture.h"

namespace celltest {
namespace {

using display::test::PumpUntil;
using mediapeer::kQuadsA;
using mediapeer::kQuadsB;

constexpr int kHik = 103;         // 一食堂售卖口, Hikvision
constexpr int kHikOther = 202;    // 二食堂面点间, Hikvision
constexpr int kDahua = 104;       // 一食堂就餐区, Dahua
constexpr int kDahuaOther = 203;  // 二食堂就餐区, Dahua
constexpr int kOwnBrand = 101;    // 一食堂后厨, 朔光

std::string Id(int camera) { return std::to_string(camera); }

TEST_F(LiveCellTest, TwoCellsOnOneHikvisionCameraLogInOnce) {
  UseDemoDevices();
  CSmartPlayerPlayMethod method;
  ASSERT_TRUE(method.Play(Id(kHik), Cell(0)));
  EXPECT_TRUE(Cell(0)->IsPlaying());
  ASSERT_TRUE(method.Play(Id(kHik), Cell(1)));
  ASSERT_TRUE(AwaitOutcome(Cell(0)));
  ASSERT_TRUE(AwaitOutcome(Cell(1)));
  ASSERT_TRUE(AwaitPicture(Cell(0), kQuadsA));
  ASSERT_TRUE(AwaitPicture(Cell(1), kQuadsA));
  EXPECT_EQ(CallsOf("NET_DVR_Login_V40", DeviceOf(kHik)).size(), 1u);
  EXPECT_EQ(CallsOf("NET_DVR_RealPlay_V40", DeviceOf(kHik)).size(), 2u);
  CameraLogin login;
  ASSERT_TRUE(GetCameraLoginCache().Find(Id(kHik), &login));
  EXPECT_EQ(login.Kind, 2);
  EXPECT_EQ(login.Port, 0);
  EXPECT_EQ(login.AreaID, 1);
  EXPECT_EQ(login.Channel, 1);
  EXPECT_EQ(login.CameraName, "一食堂售卖口");
  EXPECT_EQ(login.IP, "127.20.1.13");

  // Stopping one cell leaves the other playing on the same login.
  Cell(0)->Stop(true);
  ASSERT_TRUE(AwaitReports(1));
  EXPECT_EQ(reports[0].message, WM_PLAYER_STOPPED);
  EXPECT_EQ(reports[0].cameraId, Id(kHik));
  EXPECT_TRUE(Cell(1)->IsPlaying());
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay", DeviceOf(kHik)).size(), 1u);
}

// Closing every cell of a wall of vendor plays: each SDK stop ends the view's threads, which
// the window never waits for; the cells show closed at once and the views end afterwards.
TEST_F(LiveCellTest, ClosingAWallOfVendorPlaysNeverStallsTheWindow) {
  UseDemoDevices();
  CSmartPlayerPlayMethod method;
  const int cameras[] = {kDahua, kDahuaOther, kHik, kHikOther};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(method.Play(Id(cameras[i]), Cell(i)));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(AwaitPicture(Cell(i), i < 2 ? kQuadsB : kQuadsA));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(AwaitOutcome(Cell(i)));
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  display::test::PumpUntilIdle();  // measured from this visit to the queue on
  bool closed = false;
  ASSERT_TRUE(win32::PostTask(wall, [&] {
    for (int i = 0; i < 4; ++i) Cell(i)->Stop(true);
    closed = true;
    for (int i = 0; i < 4; ++i) closed &= !Cell(i)->IsPlaying();
  }));
  ASSERT_TRUE(AwaitReports(4));
  display::test::PumpUntilIdle();
  EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(CallsOf("CLIENT_StopRealPlayEx").size(), 2u);
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay").size(), 2u);
}

// Slow cameras: the logins and the views' starts wait on the devices on workers while the
// cells show them loading; the window never goes 250 ms without a pump. An answer that comes
// after its cell was closed, or given another camera, is dropped and its view stopped.
TEST_F(LiveCellTest, SlowCamerasLoadWithoutStallingTheWindowAndLateAnswersAreDropped) {
  UseDemoDevices();
  devsim::Faults slow;
  slow.slowMs = 400;
  for (int camera : {kHik, kDahua, kHikOther}) {
    std::lock_guard<std::mutex> lock(school->mutex);
    ASSERT_TRUE(devsim::Network::Get().SetFaults(school->Camera(camera)->ip, school->Camera(camera)->port, slow));
  }
  CSmartPlayerPlayMethod method;
  for (int i = 0; i < 4; ++i) Cell(i);  // the cells' windows are made before the measure
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  display::test::PumpUntilIdle();  // measured from this visit to the queue on
  bool loading = false;
  std::string notLoading;
  ASSERT_TRUE(win32::PostTask(wall, [&] {
    // Each cell shows itself loading as soon as its play is asked for.
    const auto loadingNow = [&](CSmartPlayerWndEx* cell, const std::wstring& text) {
      const bool now = Loading(cell) && (text.empty() || StatusText(cell) == text);
      if (!now) notLoading += Describe(cell);
      return now;
    };
    loading = true;
    method.Play(Id(kHik), Cell(0));
    loading = loadingNow(Cell(0), L"一食堂售卖口加载中") && loading;
    method.Play(Id(kDahua), Cell(1));
    loading = loadingNow(Cell(1), L"") && loading;
    // Closed before the device answers.
    method.Play(Id(kHikOther), Cell(2));
    Cell(2)->Stop(true);
    // Given another camera before the device answers.
    method.Play(Id(kHikOther), Cell(3));
    method.Play(Id(kDahuaOther), Cell(3));
    loading = loadingNow(Cell(3), L"") && loading;
  }));
  ASSERT_TRUE(AwaitReports(1));
  ASSERT_TRUE(AwaitPicture(Cell(0), kQuadsA));
  ASSERT_TRUE(AwaitPicture(Cell(1), kQuadsB));
  ASSERT_TRUE(AwaitPicture(Cell(3), kQuadsB));
  for (int i : {0, 1, 3}) ASSERT_TRUE(AwaitOutcome(Cell(i)));
  // The late answers reach their cells, which stop their views: pumped, not waited for.
  const std::string late = DeviceOf(kHikOther);
  ASSERT_TRUE(PumpUntil([&] {
    size_t stops = 0;
    for (const devsim::Call& c : devsim::Network::Get().Calls()) stops += c.function == "NET_DVR_StopRealPlay" && c.device == late;
    return stops == 2;
  }));
  if (testing_support::kTimedBuild) EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  EXPECT_TRUE(loading) << notLoading;
  for (int i : {0, 1, 3}) {
    EXPECT_TRUE(Cell(i)->IsPlaying()) << i;
    EXPECT_NE(Cell(i)->GetPlayer()->DevicePlayHandle(), -1) << i;
  }
  EXPECT_EQ(Cell(3)->GetPlayerUrl().url[kCameraId], Id(kDahuaOther));
  // The closed cell stays closed and its wall heard of it once, as stopped.
  EXPECT_FALSE(Cell(2)->IsPlaying());
  EXPECT_EQ(StatusText(Cell(2)), L"该窗口已关闭");
  EXPECT_EQ(Cell(2)->GetPlayer()->DevicePlayHandle(), -1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, WM_PLAYER_STOPPED);
  EXPECT_EQ(reports[0].cameraId, Id(kHikOther));
  // Both late views of 二食堂面点间 were started and stopped again; its login stays for later plays.
  EXPECT_EQ(CallsOf("NET_DVR_RealPlay_V40", DeviceOf(kHikOther)).size(), 2u);
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay", DeviceOf(kHikOther)).size(), 2u);
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay").size(), 2u);
  EXPECT_TRUE(GetCameraLoginCache().Find(Id(kHikOther), nullptr));
}

TEST_F(LiveCellTest, ADahuaRecordWithTheRtspPortLogsInOnTheSdkPort) {
  UseDemoDevices();
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->Camera(kDahua)->port = 554;
  }
  CSmartPlayerPlayMethod method;
  ASSERT_TRUE(method.Play(Id(kDahua), Cell(0)));
  ASSERT_TRUE(AwaitPicture(Cell(0), kQuadsB));
  EXPECT_EQ(CallsOf("CLIENT_LoginWithHighLevelSecurity", DeviceOf(kDahua, 37777)).size(), 1u);
  EXPECT_EQ(CallsOf("CLIENT_LoginWithHighLevelSecurity").size(), 1u);
  CameraLogin login;
  ASSERT_TRUE(GetCameraLoginCache().Find(Id(kDahua), &login));
  EXPECT_EQ(login.Port, 37777);
  EXPECT_EQ(login.Kind, 0);
  EXPECT_EQ(login.Channel, 0);  // the camera's one channel
}

TEST_F(LiveCellTest, ACameraThatRestartedIsLoggedInAgainByTheNextPlay) {
  UseDemoDevices();
  struct Case {
    int camera;
    const char* login;
    const char* logout;
    const char* play;
    mediapeer::Quads quads;
  } cases[] = {
      {kHikOther, "NET_DVR_Login_V40", "NET_DVR_Logout", "NET_DVR_RealPlay_V40", kQuadsA},
      {kDahuaOther, "CLIENT_LoginWithHighLevelSecurity", "CLIENT_Logout", "CLIENT_RealPlayEx", kQuadsB},
  };
  CSmartPlayerPlayMethod method;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera);
    CSmartPlayerWndEx* cell = Cell(0);
    ASSERT_TRUE(method.Play(Id(c.camera), cell));
    ASSERT_TRUE(AwaitPicture(cell, c.quads));
    ASSERT_TRUE(AwaitOutcome(cell));
    cell->Stop(false);
    CameraLogin before;
    ASSERT_TRUE(GetCameraLoginCache().Find(Id(c.camera), &before));

    const std::string device = DeviceOf(c.camera);
    std::string ip;
    int port = 0;
    {
      std::lock_guard<std::mutex> lock(school->mutex);
      ip = school->Camera(c.camera)->ip;
      port = school->Camera(c.camera)->port;
    }
    ASSERT_TRUE(devsim::Network::Get().Reboot(ip, port));
    devsim::Network::Get().ClearCalls();
    ASSERT_TRUE(method.Play(Id(c.camera), cell));
    ASSERT_TRUE(AwaitOutcome(cell));
    ASSERT_TRUE(AwaitPicture(cell, c.quads));
    EXPECT_EQ(CallsOf(c.play, device).size(), 2u);  // refused with the old login, then played
    EXPECT_EQ(CallsOf(c.logout, device).size(), 1u);
    EXPECT_EQ(CallsOf(c.login, device).size(), 1u);
    CameraLogin after;
    ASSERT_TRUE(GetCameraLoginCache().Find(Id(c.camera), &after));
    EXPECT_NE(after.LoginID, before.LoginID);
    EXPECT_EQ(devsim::Network::Get().SessionCount(ip, port), 1);
    cell->Stop(false);
  }
}

TEST_F(LiveCellTest, AVendorLoginThatFailsShowsTheFailure) {
  UseDemoDevices();
  std::string ip;
  int port = 0;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    ip = school->Camera(kHikOther)->ip;
    port = school->Camera(kHikOther)->port;
  }
  devsim::Faults faults;
  faults.wrongPassword = true;
  ASSERT_TRUE(devsim::Network::Get().SetFaults(ip, port, faults));
  CSmartPlayerPlayMethod method;
  CSmartPlayerWndEx* cell = Cell(0);
  EXPECT_TRUE(method.Play(Id(kHikOther), cell));  // under way; the refusal comes later
  ASSERT_TRUE(AwaitReports(1));
  EXPECT_EQ(reports[0].message, WM_PLAYER_LOADFAILED);
  EXPECT_EQ(reports[0].cameraId, Id(kHikOther));
  EXPECT_EQ(StatusText(cell), L"二食堂面点间加载失败");
  EXPECT_FALSE(cell->IsPlaying());
  EXPECT_FALSE(GetCameraLoginCache().Find(Id(kHikOther), nullptr));

  ASSERT_TRUE(devsim::Network::Get().SetFaults(ip, port, devsim::Faults()));
  ASSERT_TRUE(method.Play(Id(kHikOther), cell));  // nothing was kept: it logs in now
  ASSERT_TRUE(AwaitPicture(cell, kQuadsA));
}

TEST_F(LiveCellTest, TheSoundOfAVendorPlayHasOneVolumePerSdk) {
  UseDemoDevices();
  Session().PlaySound = 1;
  struct Case {
    int camera;
    const char* function;
    const char* on;
  } cases[] = {{kHik, "NET_DVR_Volume", "volume=32750"}, {kDahua, "CLIENT_SetVolume", "volume=50"}};
  CSmartPlayerPlayMethod method;
  for (int i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.camera);
    CSmartPlayerWndEx* cell = Cell(i);
    ASSERT_TRUE(method.Play(Id(c.camera), cell));
    ASSERT_TRUE(AwaitOutcome(cell));
    CSmartPlayer* player = cell->GetPlayer();
    EXPECT_TRUE(player->SoundOn());
    ASSERT_TRUE(player->SetDeviceSound(false));
    EXPECT_FALSE(player->SoundOn());
    ASSERT_TRUE(player->SetDeviceSound(true));
    const std::vector<devsim::Call> volumes = CallsOf(c.function, DeviceOf(c.camera));
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_NE(volumes[0].detail.find(c.on), std::string::npos) << volumes[0].detail;
    EXPECT_NE(volumes[1].detail.find("volume=0"), std::string::npos) << volumes[1].detail;
    EXPECT_NE(volumes[2].detail.find(c.on), std::string::npos) << volumes[2].detail;
  }
}

TEST_F(LiveCellTest, ThePlayMethodTakesTheRoadOfTheDecoderSetting) {
  UseDemoDevices();
  struct Case {
    const wchar_t* decoder;
    int camera;
    bool vendor;
    mediapeer::Quads quads;
  } cases[] = {
      {L"", kHik, true, kQuadsA},        // an empty setting means the vendors' SDKs
      {L"1", kHik, true, kQuadsA},
      {L"2", kHik, false, kQuadsA},      // its 480P stream on the school's stream server
      {L"1", kOwnBrand, false, kQuadsB},
  };
  CSmartPlayerPlayMethod method;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.decoder << "\" " << c.camera);
    SetConfig(L"CamPlayDecoderType", c.decoder);
    devsim::Network::Get().ClearCalls();
    GetCameraLoginCache().ClearForTesting();
    CSmartPlayerWndEx* cell = Cell(0);
    ASSERT_TRUE(method.Play(Id(c.camera), cell));
    ASSERT_TRUE(AwaitOutcome(cell));
    ASSERT_TRUE(AwaitPicture(cell, c.quads));
    EXPECT_EQ(cell->GetPlayer()->DevicePlayHandle() != -1, c.vendor);
    EXPECT_EQ(CallsOf("NET_DVR_Login_V40").size(), c.vendor ? 1u : 0u);
    EXPECT_EQ(cell->GetPlayerUrl().IsDevice, c.vendor);
    if (!c.vendor) {
      EXPECT_NE(cell->GetCurrentAddress().find("_480P"), std::string::npos);
    }
    cell->Stop(false);
  }

  // In stream mode a playing cell switches to the next camera and tells its wall.
  SetConfig(L"CamPlayDecoderType", L"2");
  CSmartPlayerWndEx* cell = Cell(0);
  ASSERT_TRUE(method.Play(Id(kHik), cell));
  reports.clear();
  method.Play(Id(kOwnBrand), cell);
  ASSERT_TRUE(AwaitReports(1));
  EXPECT_EQ(reports[0].message, WM_PLAYER_STOPPED);
  EXPECT_EQ(reports[0].cameraId, Id(kHik));
  EXPECT_EQ(cell->GetPlayerUrl().url[kCameraId], Id(kOwnBrand));

  // The camera id "0" and a missing cell are refused before the platform is asked.
  const size_t asked = Sent("GET", "/m10/api/Camera/GetallCam").size();
  EXPECT_FALSE(method.Play("0", Cell(1)));
  EXPECT_FALSE(method.Play(Id(kHik), nullptr));
  EXPECT_EQ(Sent("GET", "/m10/api/Camera/GetallCam").size(), asked);
  EXPECT_FALSE(Cell(1)->IsPlaying());
}

}  // namespace
}  // namespace celltest
