// The recorded-video cell and its control bar on the three roads.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "platform/win32/gdi.h"
#include "testing/support/TempDir.h"
#include "platform/devsim/network.h"
#include "platform/display/video.h"
#include "platform/win32/input.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "live/player/LiveMessages.h"
#include "downloads/DownloadMessages.h"
#include "downloads/RecordKeys.h"
#include "playback/player/ReplayMessages.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "testing/uiscript/UiScript.h"
#include "testing/support/Timing.h"
#include "tests/playback/player/ReplayFixture.h"

namespace replaytest {
namespace {

namespace dt = display::test;
using namespace DuiLib;

// The address libvlc was given: as it stands for a network location, a file:// address for a
// local path.
std::string MediaAddress(CWrapperVlcWnd* cell) {
  if (!cell->VlcPlayer || !cell->VlcPlayer->MediaPlayer) return "";
  libvlc_media_t* media = libvlc_media_player_get_media(cell->VlcPlayer->MediaPlayer);
  if (!media) return "";
  char* mrl = libvlc_media_get_mrl(media);
  std::string address = mrl ? mrl : "";
  libvlc_free(mrl);
  libvlc_media_release(media);
  return address;
}

TEST_F(ReplayTest, OwnRecordingOverHttpPlaysShowsItsLengthAndEndsOnce) {
  CReplayPlayer* cell = MakeCell();
  const ResourceInfo res = OwnRecord();
  ASSERT_TRUE(cell->vlc_Play(res, "数学"));
  EXPECT_EQ(StatusText(cell), L"加载中");
  // A second play while the first is still loading changes nothing.
  EXPECT_FALSE(cell->vlc_Play(OwnRecord(), "other"));
  ASSERT_TRUE(AwaitPicture(cell, kOwnQuads));
  ASSERT_TRUE(dt::PumpUntil([&] { return Text(BarControl(cell, L"lb_videoLength")) == L"00:04"; }));
  EXPECT_EQ(Text(BarControl(cell, L"lab_videoName")), L"数学");
  EXPECT_EQ(Text(BarControl(cell, L"lab_ratespeed")), L"1X");
  EXPECT_TRUE(BarControl(cell, L"hz_slider")->IsEnabled());
  // The played time follows libvlc's reports, then the recording ends.
  ASSERT_TRUE(dt::PumpUntil([&] { return Text(BarControl(cell, L"lb_videoBeginTime")) >= L"00:02"; }));
  ASSERT_TRUE(dt::PumpUntil([&] {
    dt::AdvanceClock(100);
    return !cell->IsPlaying;
  }, 30000));
  dt::AdvanceClock(2000);
  dt::PumpUntilIdle();
  const auto stops = HeardOf(WM_PLAYER_STOPPED);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].wParam, 1u);
  EXPECT_EQ(stops[0].text, res.ResID);
  EXPECT_EQ(StatusText(cell), L"已关闭");
}

TEST_F(ReplayTest, AddressesOpenAsNetworkLocationsOnlyByTheirExactScheme) {
  const struct {
    std::string address;
    bool location;
  } cases[] = {
      {"rtsp://127.0.0.1:1/x", true},
      {"RTSP://127.0.0.1:1/x", false},
      {"d:\\rec\\a.mp4", false},
      {"no-colon-here", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    CReplayPlayer* cell = MakeCell();
    ResourceInfo res = OwnRecord();
    res.HttpUrl = c.address;
    ASSERT_TRUE(cell->vlc_Play(res, "x"));
    const std::string given = MediaAddress(cell);
    if (c.location) {
      EXPECT_EQ(given, c.address);
    } else {
      EXPECT_EQ(given.rfind("file://", 0), 0u) << given;
    }
  }
}

TEST_F(ReplayTest, AnRtspRecordingFailsThroughTheLoadWatchdog) {
  CReplayPlayer* cell = MakeCell();
  ResourceInfo res = OwnRecord();
  res.HttpUrl = "rtsp://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/record/1";
  ASSERT_TRUE(cell->vlc_Play(res, "rtsp"));
  // Alt+key and F10 on the focused cell (the system key messages that share libvlc's event
  // numbers) are neither "playing" nor "stopped".
  for (UINT key : {259u, 260u, 262u}) ::SendMessageW(cell->GetHWND(), key, VK_F10, 0);
  EXPECT_EQ(StatusText(cell), L"加载中");
  dt::AdvanceClock(7900);
  EXPECT_TRUE(cell->IsPlaying);
  EXPECT_EQ(StatusText(cell), L"加载中");
  dt::AdvanceClock(200);
  EXPECT_FALSE(cell->IsPlaying);
  EXPECT_EQ(StatusText(cell), L"加载失败");
  // The page hears of the stop under the recording's key, so it no longer holds it as playing.
  dt::PumpUntilIdle();
  const auto stops = HeardOf(WM_PLAYER_STOPPED);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].text, TaskKey(res));
}

TEST_F(ReplayTest, TheLoggedAddressCarriesNoAccountOrToken) {
  CReplayPlayer* cell = MakeCell();
  ResourceInfo res = OwnRecord();
  res.HttpUrl = "http://vod:S3cret-pw@127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) +
                "/vod/own.mp4?token=T0ken-abc&res=1";
  logs->clear();
  ASSERT_TRUE(cell->vlc_Play(res, "x"));
  const std::string all = logs->all();
  EXPECT_NE(all.find("普通录像回放："), std::string::npos) << all;
  EXPECT_EQ(all.find("S3cret-pw"), std::string::npos) << all;
  EXPECT_EQ(all.find("T0ken-abc"), std::string::npos) << all;
}

TEST_F(ReplayTest, AnEmptyAddressIsRefusedWithAMessage) {
  CReplayPlayer* cell = MakeCell();
  ResourceInfo res = OwnRecord();
  res.HttpUrl.clear();
  uiscript::Script script(main);
  script.Answer();
  script.Start();
  EXPECT_FALSE(cell->vlc_Play(res, "x"));
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"播放失败，路径为空！"});
  EXPECT_FALSE(cell->IsPlaying);
}

TEST_F(ReplayTest, ALocalFilePlaysAndFiveMinutesBackStopsAtTheStart) {
  CReplayPlayer* cell = MakeCell();
  ResourceInfo res = OwnRecord();
  res.HttpUrl = media->file("own.mp4");
  ASSERT_TRUE(cell->vlc_Play(res, "local"));
  ASSERT_TRUE(AwaitPicture(cell, kOwnQuads));
  ASSERT_TRUE(dt::PumpUntil([&] { return cell->VlcPlayer->Time() >= 1500; }));
  uiscript::Click(cell->GetBar()->PaintManager(), L"btn_replay");
  ASSERT_TRUE(dt::PumpUntil([&] { return cell->VlcPlayer->Time() < 1500; }));
  EXPECT_TRUE(cell->IsPlaying);
}

TEST_F(ReplayTest, ALengthOfZeroNeverEndsAPlaybackByItsTime) {
  CReplayPlayer* cell = MakeCell();
  cell->Record = OwnRecord();
  cell->IsPlaying = true;
  CTranslateWrapperWnd* bar = cell->GetBar();
  bar->StartProgress(60000);
  bar->StartProgress(0);
  EXPECT_EQ(Text(BarControl(cell, L"lb_videoLength")), L"--");
  bar->OnVlcTime(100);
  bar->OnVlcTime(59500);
  dt::AdvanceClock(1000);
  EXPECT_TRUE(cell->IsPlaying);
  EXPECT_TRUE(HeardOf(WM_PLAYER_STOPPED).empty());
  // With a length, the last second ends it, once.
  bar->StartProgress(60000);
  bar->OnVlcTime(59100);
  bar->OnVlcTime(59600);
  dt::AdvanceClock(600);
  EXPECT_FALSE(cell->IsPlaying);
  EXPECT_EQ(HeardOf(WM_PLAYER_STOPPED).size(), 1u);
}

TEST_F(ReplayTest, RateStepsAndTheirLimits) {
  CReplayPlayer* cell = MakeCell();
  cell->Record = OwnRecord();
  CTranslateWrapperWnd* bar = cell->GetBar();
  const struct {
    const wchar_t* button;
    const wchar_t* shown;
  } steps[] = {{L"btn_speeddown", L"0.5X"}, {L"btn_speedup", L"1X"}, {L"btn_speedup", L"2X"},
               {L"btn_speedup", L"4X"},     {L"btn_speedup", L"8X"}, {L"btn_speeddown", L"4X"}};
  bar->SetRateLabel(L"1");
  for (const auto& s : steps) {
    uiscript::Click(bar->PaintManager(), s.button);
    EXPECT_EQ(Text(BarControl(cell, L"lab_ratespeed")), s.shown) << s.button;
  }
  for (const auto& limit : {std::make_pair(L"8", L"btn_speedup"), std::make_pair(L"0.5", L"btn_speeddown")}) {
    bar->SetRateLabel(limit.first);
    uiscript::Script script(main);
    script.Answer();
    script.Start();
    uiscript::Click(bar->PaintManager(), limit.second);
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0], std::wstring(limit.first) == L"8" ? L"已经是最高速率" : L"已经是最低速率");
    EXPECT_EQ(Text(BarControl(cell, L"lab_ratespeed")), std::wstring(limit.first) + L"X");
  }
}

TEST_F(ReplayTest, HikvisionRecordingPlaysPollsItsTimeAndStopsWithItsKey) {
  CReplayPlayer* cell = MakeCell();
  const ResourceInfo res = HikRecord();
  ASSERT_TRUE(cell->HaiKang_Play(res, HikFile()));
  ASSERT_TRUE(AwaitStart(cell));
  EXPECT_EQ(cell->TotalSeconds, 4);
  ASSERT_TRUE(AwaitPicture(cell, kHikQuads));
  dt::AdvanceClock(500);
  EXPECT_EQ(Text(BarControl(cell, L"lb_videoLength")), L"00:04");
  EXPECT_EQ(Text(BarControl(cell, L"lab_videoName")), L"2021/03/04/08:00:00");
  ASSERT_TRUE(dt::PumpUntil([&] {
    dt::AdvanceClock(500);
    return Text(BarControl(cell, L"lb_videoBeginTime")) >= L"00:01";
  }));
  uiscript::Click(cell->GetBar()->PaintManager(), L"btn_close");
  EXPECT_FALSE(cell->IsPlaying);
  dt::PumpUntilIdle();
  const auto stops = HeardOf(WM_PLAYER_STOPPED);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].wParam, 2u);
  EXPECT_EQ(stops[0].text, TaskKey(res));
}

// Slow recorders: the playbacks start and stop on the recorders' workers while the cells show
// them loading, and the window never goes 250 ms without a pump. A cell closed before its
// recorder answers reports its stop once, and the playback that comes late is stopped.
TEST_F(ReplayTest, SlowRecordersStartAndStopPlaybacksWithoutStallingTheWindow) {
  CReplayPlayer* hik = MakeCell(RECT{20, 70, 260, 250});
  CReplayPlayer* dahua = MakeCell(RECT{260, 70, 500, 250});
  CReplayPlayer* closed = MakeCell(RECT{20, 250, 260, 430});
  const ResourceInfo res = HikRecord();
  SlowRecorders(400);
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  dt::PumpUntilIdle();  // measured from this visit to the queue on
  bool loading = false;
  ASSERT_TRUE(win32::PostTask(wallWnd, [&] {
    hik->HaiKang_Play(res, HikFile());
    dahua->DaHua_Play(DahuaRecord(), DahuaFile());
    closed->HaiKang_Play(res, HikFile());
    loading = StatusText(hik) == L"加载中" && StatusText(dahua) == L"加载中" && hik->IsPlaying && dahua->IsPlaying;
    closed->GetBar()->Close();
  }));
  ASSERT_TRUE(AwaitStart(hik));
  ASSERT_TRUE(AwaitStart(dahua));
  ASSERT_TRUE(AwaitPicture(hik, kHikQuads));
  ASSERT_TRUE(AwaitPicture(dahua, kDahuaQuads));
  EXPECT_EQ(hik->TotalSeconds, 4);
  EXPECT_EQ(dahua->TotalSeconds, 4);
  ASSERT_TRUE(win32::PostTask(wallWnd, [&] {
    hik->GetBar()->Close();
    dahua->GetBar()->Close();
  }));
  // The late answer reaches the closed cell, which stops its playback: pumped, not waited for.
  ASSERT_TRUE(dt::PumpUntil([&] {
    size_t stops = 0;
    for (const devsim::Call& c : devsim::Network::Get().Calls()) stops += c.function == "NET_DVR_StopPlayBack";
    return HeardOf(WM_PLAYER_STOPPED).size() == 3 && stops == 2;
  }));
  if (testing_support::kTimedBuild) EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  EXPECT_TRUE(loading);
  for (CReplayPlayer* cell : {hik, dahua, closed}) {
    EXPECT_FALSE(cell->IsPlaying);
    EXPECT_EQ(StatusText(cell), L"已关闭");
  }
  EXPECT_EQ(closed->PlayHandle, -1);
  const auto stops = HeardOf(WM_PLAYER_STOPPED);
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[0].wParam, 2u);  // the closed cell, first
  EXPECT_EQ(stops[0].text, TaskKey(res));
  WaitRecorderPlaybackWork();
  EXPECT_EQ(TakeSdkCalls("NET_DVR_PlayBackByName").size(), 2u);
  EXPECT_EQ(TakeSdkCalls("NET_DVR_StopPlayBack").size(), 2u);  // the one closed and the one late
  EXPECT_EQ(TakeSdkCalls("CLIENT_StopPlayBack").size(), 1u);
}

TEST_F(ReplayTest, AHikvisionSeekWithoutALengthIsNotSent) {
  CReplayPlayer* cell = MakeCell();
  ASSERT_TRUE(cell->HaiKang_Play(HikRecord(), HikFile()));
  ASSERT_TRUE(AwaitStart(cell));
  cell->TotalSeconds = 0;  // the length query failed
  devsim::Network::Get().ClearCalls();
  cell->SetPlayTime(2);
  for (const std::string& call : TakeSdkCalls("NET_DVR_PlayBackControl")) {
    EXPECT_EQ(call.find("code=12"), std::string::npos) << call;
  }
  cell->TotalSeconds = 4;
  cell->SetPlayTime(2);
  bool sent = false;
  for (const std::string& call : TakeSdkCalls("NET_DVR_PlayBackControl")) sent |= call.find("code=12") != std::string::npos;
  EXPECT_TRUE(sent);
}

TEST_F(ReplayTest, DahuaRecordingReportsItsPositionOnTheCellsThreadAndEnds) {
  CReplayPlayer* cell = MakeCell();
  const ResourceInfo res = DahuaRecord();
  ASSERT_TRUE(cell->DaHua_Play(res, DahuaFile()));
  ASSERT_TRUE(AwaitStart(cell));
  EXPECT_EQ(cell->TotalSeconds, 4);
  EXPECT_FALSE(BarControl(cell, L"btn_replay")->IsVisible());
  ASSERT_TRUE(AwaitPicture(cell, kDahuaQuads));
  dt::AdvanceClock(500);
  EXPECT_EQ(Text(BarControl(cell, L"lb_videoLength")), L"00:04");
  ASSERT_TRUE(dt::PumpUntil([&] { return Text(BarControl(cell, L"lb_videoBeginTime")) >= L"00:01"; }));
  ASSERT_TRUE(dt::PumpUntil([&] { return !cell->IsPlaying; }, 30000));
  dt::PumpUntilIdle();
  const auto stops = HeardOf(WM_PLAYER_STOPPED);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].wParam, 3u);
  EXPECT_EQ(stops[0].text, TaskKey(res));
}

TEST_F(ReplayTest, DahuaCaptureNamesItsFileWithZeroPaddedTimes) {
  testing_support::TempDir pictures;
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", pictures.wpath()));
  CReplayPlayer* cell = MakeCell();
  ResourceInfo res = DahuaRecord();
  res.DahuaCameraName = "Hall/1";  // a separator in the device's name stays inside the folder
  ASSERT_TRUE(cell->DaHua_Play(res, DahuaFile()));
  ASSERT_TRUE(AwaitStart(cell));
  ASSERT_TRUE(AwaitPicture(cell, kDahuaQuads));
  static_cast<CLabelUI*>(BarControl(cell, L"lb_videoBeginTime"))->SetText(L"03:07");
  cell->DaHua_Capture();
  const std::string expected = pictures.file("Hall_1_202103040800_0307.bmp");
  // The file appears before the picture is in it.
  std::error_code ec;
  ASSERT_TRUE(dt::PumpUntil([&] { return std::filesystem::file_size(expected, ec) > 100 && !ec; })) << expected;
}

// The control layer is a window over the whole cell: it covers the video only where its strip
// shows, and hardly at all once the strip hides.
TEST_F(ReplayTest, TheControlLayerCoversTheVideoOnlyWithItsStrip) {
  CReplayPlayer* cell = MakeCell();
  ASSERT_TRUE(cell->DaHua_Play(DahuaRecord(), DahuaFile()));
  ASSERT_TRUE(AwaitStart(cell));
  ASSERT_TRUE(AwaitPicture(cell, kDahuaQuads));
  HWND layer = cell->Bar->GetHWND();
  auto covered = [layer] {
    RECT box{};
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    if (::GetWindowRgn(layer, region) == RGN_ERROR) {
      ::GetClientRect(layer, &box);
    } else {
      ::GetRgnBox(region, &box);
    }
    ::DeleteObject(region);
    return box;
  };
  RECT client{};
  ::GetClientRect(layer, &client);
  ASSERT_GT(client.bottom, 100);
  EXPECT_GE(covered().top, client.bottom - 62);
  EXPECT_EQ(covered().bottom, client.bottom);
  dt::AdvanceClock(10000);  // the strip hides
  dt::PumpUntilIdle();
  EXPECT_GE(covered().top, client.bottom - 1);
}

// With no picture folder set, a Dahua recording's picture goes to the user's pictures folder
// (made and stored), as a live cell's does; it never says success for nothing saved.
TEST_F(ReplayTest, ADahuaPictureWithoutAFolderGoesToThePicturesFolder) {
  testing_support::TempDir home;
  testing_support::WriteFile(home.file("config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"" + home.file("图片") + "\"\n");
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", home.file("config"));
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", L""));
  CReplayPlayer* cell = MakeCell();
  ASSERT_TRUE(cell->DaHua_Play(DahuaRecord(), DahuaFile()));
  ASSERT_TRUE(AwaitStart(cell));
  ASSERT_TRUE(AwaitPicture(cell, kDahuaQuads));
  cell->DaHua_Capture();
  std::error_code ec;
  ASSERT_TRUE(dt::PumpUntil([&] {
    for (const auto& e : std::filesystem::directory_iterator(home.file("图片"), ec)) {
      if (std::filesystem::file_size(e.path(), ec) > 100) return true;
    }
    return false;
  }));
  EXPECT_EQ(CommonTools::ReadConfigValue(L"SystemSetting", L"PictureSavePath"), CommonTools::StringToWString(home.file("图片")));
}

TEST_F(ReplayTest, DownloadPostsACopyAndTheVolumeReachesTheWallInFullScreen) {
  CReplayPlayer* cell = MakeCell();
  ASSERT_TRUE(cell->HaiKang_Play(HikRecord(), HikFile()));
  ASSERT_TRUE(AwaitStart(cell));
  dt::AdvanceClock(500);
  uiscript::Click(cell->GetBar()->PaintManager(), L"btn_download");
  dt::PumpUntilIdle();
  auto requests = HeardOf(WM_DOWNLOAD_ADDTASK);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].lParam, reinterpret_cast<LPARAM>(&cell->Record));
  EXPECT_EQ(requests[0].record.HikKey, HikFile());

  cell->EnterFullScreen();
  EXPECT_TRUE(cell->IsFullScreen);
  EXPECT_EQ(::GetParent(cell->GetHWND()), nullptr);
  auto* volume = static_cast<CSliderUI*>(BarControl(cell, L"sli_audio"));
  volume->SetValue(40);
  cell->GetBar()->PaintManager().SendNotify(volume, DUI_MSGTYPE_VALUECHANGED);
  dt::PumpUntilIdle();
  const auto volumes = HeardOf(WM_REPLAY_VOLUME);
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(volumes[0].lParam, reinterpret_cast<LPARAM>(static_cast<CWrapperVlcWnd*>(cell)));
  cell->ExitFullScreen();
  dt::PumpUntilIdle();
  EXPECT_EQ(::GetParent(cell->GetHWND()), wallWnd);
  const auto fullScreen = HeardOf(WM_PLAYER_DBLCLICK);
  ASSERT_EQ(fullScreen.size(), 2u);
  EXPECT_EQ(fullScreen[0].lParam, 1);
  EXPECT_EQ(fullScreen[1].lParam, 0);
}

}  // namespace
}  // namespace replaytest
