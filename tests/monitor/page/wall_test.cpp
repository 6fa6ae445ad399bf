// The split-screen wall and the live wall holder: the split from "Config.ini" and from the
// options, cells that keep their camera while hidden, the free-cell search, the wall's own full
// screen, a cell's full screen reported to the wall, and what the wall passes on to its page.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "CommonTools/Text.h"
#include "live/cell/CellWindows.h"
#include "live/player/LiveMessages.h"
#include "live/windows/TopWindow.h"
#include "platform/win32/input.h"
#include "downloads/DownloadMessages.h"
#include "testing/uiscript/UiScript.h"
#include "tests/monitor/page/WallFixture.h"

namespace walltest {
namespace {

using display::test::AdvanceClock;
using display::test::PumpUntilIdle;

std::vector<int> FirstCells(int count) {
  std::vector<int> cells;
  for (int i = 0; i < count; ++i) cells.push_back(i);
  return cells;
}

TEST_F(WallTest, TheSplitComesFromTheSettingAndAnythingElseGivesNine) {
  const struct {
    const wchar_t* value;
    int split;
  } cases[] = {{L"2", 2}, {L"1", 1}, {L"3", 3}, {L"", 3}, {L"0", 3}, {L"-1", 3}, {L"4", 3}, {L"abc", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(CommonTools::WStringToString(c.value));
    SetConfig(L"SystemSetting", L"SplitScreen", c.value);
    CHoldMonitorPlayerWnd* w = MakeWall();
    EXPECT_EQ(w->Split(), c.split);
    EXPECT_EQ(ShownCells(w), FirstCells(c.split * c.split));
    ASSERT_EQ(w->Cells().size(), 25u);
    // Cells lie on the grid of the wall's size, below the bar.
    RECT first{};
    ::GetWindowRect(w->Cells()[0]->GetHWND(), &first);
    EXPECT_EQ(first.left, 265 + 20);
    EXPECT_EQ(first.top, 80 + 70);
    wall.reset();
  }
}

TEST_F(WallTest, OptionsSplitAfterTheirNotificationAndTheSplitInForceChangesNothing) {
  SetConfig(L"SystemSetting", L"SplitScreen", L"2");
  CHoldMonitorPlayerWnd* w = MakeWall();
  SelectOption(w->m_PaintManager, L"op_5");
  EXPECT_EQ(ShownCells(w), FirstCells(25));
  SelectOption(w->m_PaintManager, L"op_1");
  EXPECT_EQ(ShownCells(w), FirstCells(1));
  RECT whole{};
  ::GetClientRect(w->Cells()[0]->GetHWND(), &whole);
  EXPECT_EQ(whole.right, 1280 - 40);  // one cell takes the wall's width less its margins
  // The option that is in force already sends nothing; a request for it does nothing either.
  w->RequestSplit(1);
  PumpUntilIdle();
  EXPECT_EQ(ShownCells(w), FirstCells(1));
  // An option's last digit is its split.
  w->m_PaintManager.SendNotify(w->m_PaintManager.FindControl(L"op_2"), DUI_MSGTYPE_SELECTCHANGED);
  auto* odd = w->m_PaintManager.FindControl(L"op_2");
  odd->SetName(L"op_12");
  w->m_PaintManager.SendNotify(odd, DUI_MSGTYPE_SELECTCHANGED);
  PumpUntilIdle();
  EXPECT_EQ(w->Split(), 2);
  EXPECT_EQ(ShownCells(w), FirstCells(4));
}

TEST_F(WallTest, HiddenCellsStopButKeepTheirCameraAndPlayItAgainWhenShown) {
  SetConfig(L"SystemSetting", L"SplitScreen", L"3");
  CHoldMonitorPlayerWnd* w = MakeWall();
  CSmartPlayerWndEx* fifth = w->CellAt(4);
  CSmartPlayerWndEx* first = w->CellAt(0);
  ASSERT_TRUE(fifth && first);
  ASSERT_TRUE(fifth->Play(RecordOf("105")));
  ASSERT_TRUE(first->Play(RecordOf("101")));
  ASSERT_TRUE(AwaitPicture(fifth, "105"));
  ASSERT_TRUE(AwaitPicture(first, "101"));

  SelectOption(w->m_PaintManager, L"op_2");
  EXPECT_EQ(ShownCells(w), FirstCells(4));
  EXPECT_FALSE(fifth->IsPlaying());
  EXPECT_FALSE(::IsWindowVisible(fifth->GetOverlay()->GetHWND()));
  EXPECT_EQ(fifth->GetPlayerUrl().url[kCameraId], "105");
  EXPECT_FALSE(fifth->GetCurrentAddress().empty());
  EXPECT_TRUE(first->IsPlaying());
  EXPECT_EQ(w->CellAt(4), nullptr);  // only shown cells count
  AdvanceClock(10000);  // a hidden cell's watchdog does not judge it
  EXPECT_TRUE(heard.empty());

  SelectOption(w->m_PaintManager, L"op_3");
  EXPECT_TRUE(fifth->IsPlaying());
  EXPECT_TRUE(AwaitPicture(fifth, "105"));
  EXPECT_TRUE(::IsWindowVisible(fifth->GetOverlay()->GetHWND()));

  // Closing every cell stops them and tells the page of each camera.
  ::PostMessageW(w->GetHWND(), WM_NULL, 0, 0);
  w->m_PaintManager.SendNotify(w->m_PaintManager.FindControl(L"btn_CloseAllCam"), DUI_MSGTYPE_CLICK);
  ASSERT_TRUE(display::test::PumpUntil([&] { return HeardOf(WM_PLAYER_STOPPED).size() == 2; }));
  std::vector<std::string> stopped;
  for (const Heard& h : HeardOf(WM_PLAYER_STOPPED)) stopped.push_back(h.cameraId);
  EXPECT_EQ(stopped, (std::vector<std::string>{"101", "105"}));
  EXPECT_FALSE(first->IsPlaying());
}

TEST_F(WallTest, AFreeCellIsTheOneUnderThePointerOrTheFirstIdleShownOne) {
  SetConfig(L"SystemSetting", L"SplitScreen", L"2");
  CHoldMonitorPlayerWnd* w = MakeWall();
  EXPECT_EQ(w->FirstFreeCell(), w->Cells()[0]);
  // Playing cells are passed over (a record without an address loads until its watchdog).
  w->Cells()[0]->Play(RecordOf("101"));
  w->Cells()[1]->Play(RecordOf("105"));
  EXPECT_EQ(w->FirstFreeCell(), w->Cells()[2]);
  w->Cells()[2]->Play(RecordOf("106"));
  w->Cells()[3]->Play(RecordOf("201"));
  EXPECT_EQ(w->FirstFreeCell(), nullptr);  // all four play, the pointer is outside the wall
  // The cell under the pointer is taken, playing or not.
  display::test::MoveMouse(w->Cells()[1]->GetHWND(), POINT{30, 30});
  EXPECT_EQ(w->FirstFreeCell(), w->Cells()[1]);
  // A hidden cell under the pointer is not: it shows nothing.
  SelectOption(w->m_PaintManager, L"op_3");
  SelectOption(w->m_PaintManager, L"op_2");
  // In the gaps between the four shown cells, over the middle cell of the nine.
  display::test::MoveMouse(w->GetHWND(), POINT{640, 420});
  POINT pt{};
  ::GetCursorPos(&pt);
  RECT shown{};
  bool overShown = false;
  for (int i = 0; i < 4; ++i) {
    ::GetWindowRect(w->Cells()[static_cast<size_t>(i)]->GetHWND(), &shown);
    overShown = overShown || ::PtInRect(&shown, pt);
  }
  ASSERT_FALSE(overShown) << "the point must lie in a gap of the shown cells";
  EXPECT_EQ(w->CellUnderCursor(), nullptr);

  // Stopping from an index on leaves the page uninformed.
  w->StopCellsFrom(2);
  EXPECT_TRUE(w->Cells()[1]->IsPlaying());
  EXPECT_FALSE(w->Cells()[2]->IsPlaying());
  EXPECT_FALSE(w->Cells()[3]->IsPlaying());
  PumpUntilIdle();
  EXPECT_TRUE(HeardOf(WM_PLAYER_STOPPED).empty());
}

TEST_F(WallTest, TheWallsFullScreenCoversTheScreenAndEscapeBringsItBack) {
  SetConfig(L"SystemSetting", L"SplitScreen", L"2");
  CHoldMonitorPlayerWnd* w = MakeWall();
  CTopWindow top;
  ASSERT_NE(top.Create(main, L"TopWindow", WS_POPUP, 0), nullptr);
  top.ShowWindow(false, false);
  TopWindowInstance = &top;
  HWND hw = w->GetHWND();

  // ESC outside full screen does nothing.
  ::SendMessageW(hw, WM_CHAR, VK_ESCAPE, 0);
  AdvanceClock(1000);
  EXPECT_FALSE(w->IsFullScreen());

  ::SetCursorPos(960, 1060);  // on the wall's button bar
  w->m_PaintManager.SendNotify(w->m_PaintManager.FindControl(L"btn_fullscreen"), DUI_MSGTYPE_CLICK);
  PumpUntilIdle();
  EXPECT_FALSE(w->IsFullScreen());  // after the delay
  AdvanceClock(200);
  ASSERT_TRUE(w->IsFullScreen());
  EXPECT_EQ(::GetParent(hw), nullptr);
  RECT rc{};
  ::GetWindowRect(hw, &rc);
  EXPECT_EQ(rc.right - rc.left, 1920);
  EXPECT_EQ(rc.bottom - rc.top, 1080);
  EXPECT_FALSE(::IsWindowVisible(main));
  EXPECT_FALSE(w->m_PaintManager.FindControl(L"hz_spliteUI")->IsVisible());
  EXPECT_EQ(top.GetTarget(), hw);
  // The top bar shows while the pointer is at the screen's top edge, and then covers only its
  // own band: the first row's cells stay in sight below it.
  EXPECT_FALSE(::IsWindowVisible(top.GetHWND()));
  ::SetCursorPos(960, 5);
  AdvanceClock(CTopWindow::kPointerCheckMs);
  EXPECT_TRUE(::IsWindowVisible(top.GetHWND()));
  EXPECT_TRUE(top.m_PaintManager.FindControl(L"btn_exitFullScreen")->IsVisible());
  EXPECT_EQ(::WindowFromPoint(POINT{960, 30}), top.GetHWND());
  EXPECT_EQ(::GetAncestor(::WindowFromPoint(POINT{480, 80}), GA_ROOT), hw);
  ::SetCursorPos(960, 500);
  AdvanceClock(CTopWindow::kPointerCheckMs);
  EXPECT_FALSE(::IsWindowVisible(top.GetHWND()));
  ::GetWindowRect(w->Cells()[0]->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 1);  // the tight grid
  EXPECT_EQ(rc.top, 1);
  EXPECT_EQ(rc.right, 1 + (1920 - 2) / 2);

  // The cells' mouse reports stay with the wall in its full screen.
  ::SendMessageW(hw, WM_PLAYER_MOUSEHOVER, 0, reinterpret_cast<LPARAM>(w->Cells()[0]));
  PumpUntilIdle();
  EXPECT_TRUE(HeardOf(WM_PLAYER_MOUSEHOVER).empty());

  // The hot key (ESC) leaves after the delay.
  display::test::PressKey(VK_ESCAPE);
  AdvanceClock(200);
  ASSERT_FALSE(w->IsFullScreen());
  EXPECT_EQ(::GetParent(hw), main);
  EXPECT_TRUE(::IsWindowVisible(main));
  EXPECT_TRUE(w->m_PaintManager.FindControl(L"hz_spliteUI")->IsVisible());
  EXPECT_FALSE(::IsWindowVisible(top.GetHWND()));
  ::SetCursorPos(960, 5);  // the bar no longer follows the pointer
  AdvanceClock(CTopWindow::kPointerCheckMs);
  EXPECT_FALSE(::IsWindowVisible(top.GetHWND()));
  ::GetWindowRect(w->Cells()[0]->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 265 + 20);
  ::GetWindowRect(hw, &rc);
  EXPECT_EQ(rc.left, 265);
  EXPECT_EQ(rc.right, 1545);
  // And the button goes both ways.
  w->m_PaintManager.SendNotify(w->m_PaintManager.FindControl(L"btn_fullscreen"), DUI_MSGTYPE_CLICK);
  AdvanceClock(200);
  EXPECT_TRUE(w->IsFullScreen());
  w->m_PaintManager.SendNotify(w->m_PaintManager.FindControl(L"btn_fullscreen"), DUI_MSGTYPE_CLICK);
  AdvanceClock(200);
  EXPECT_FALSE(w->IsFullScreen());
  TopWindowInstance = nullptr;
}

TEST_F(WallTest, ACellsOwnFullScreenHidesTheWallAndShowsItAgain) {
  CHoldMonitorPlayerWnd* w = MakeWall();
  HWND hw = w->GetHWND();
  // The flag travels by value in lParam: 0 the cell went to its own full screen, 1 it came back.
  const struct {
    bool wallFullScreen;
    LPARAM shown;
    bool mainVisible, wallVisible;
  } cases[] = {{false, 0, false, false}, {false, 1, true, true}, {true, 0, false, false}, {true, 1, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.wallFullScreen) + "/" + std::to_string(c.shown));
    if (c.wallFullScreen != w->IsFullScreen()) {
      if (c.wallFullScreen) {
        w->EnterFullScreen();
      } else {
        w->ExitFullScreen();
      }
    }
    ::PostMessageW(hw, WM_PLAYER_FULLSCREEN_STATE, 0, c.shown);
    PumpUntilIdle();
    EXPECT_EQ(::IsWindowVisible(main) != FALSE, c.mainVisible);
    EXPECT_EQ(::IsWindowVisible(hw) != FALSE, c.wallVisible);
  }
  w->ExitFullScreen();
}

TEST_F(WallTest, ANameBarShowsOnlyWhileItsCellShows) {
  CHoldMonitorPlayerWnd* w = MakeWall();
  CSmartPlayerWndEx* cell = w->CellAt(0);
  ASSERT_TRUE(cell->Play(RecordOf("101")));
  ASSERT_TRUE(AwaitPicture(cell, "101"));
  HWND bar = cell->GetOverlay()->GetHWND();
  ASSERT_TRUE(::IsWindowVisible(bar));
  const auto settle = [] { AdvanceClock(CPlayerWindow::kCellCheckMs); };
  // The main window minimised, the wall hidden (a cell's full screen inside the wall's hides
  // it), another camera's full screen over the main window (the vendor player): the name bar
  // goes with them and comes back with them.
  const RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  HWND fullScreen = display::test::CreateWindowForTest(L"全屏播放", screen, main, nullptr, WS_POPUP);
  const std::function<void(bool)> hiders[] = {
      [&](bool hide) { ::ShowWindow(main, hide ? SW_MINIMIZE : SW_RESTORE); },
      [&](bool hide) { ::PostMessageW(w->GetHWND(), WM_PLAYER_FULLSCREEN_STATE, 0, hide ? 0 : 1); },
      [&](bool hide) { ::ShowWindow(fullScreen, hide ? SW_SHOW : SW_HIDE); },
  };
  for (size_t i = 0; i < std::size(hiders); ++i) {
    SCOPED_TRACE(i);
    hiders[i](true);
    PumpUntilIdle();
    settle();
    EXPECT_FALSE(::IsWindowVisible(bar));
    hiders[i](false);
    PumpUntilIdle();
    settle();
    EXPECT_TRUE(::IsWindowVisible(bar));
  }
  // A cell stopped while its wall was hidden does not bring its name bar back.
  w->ShowWindow(false, false);
  settle();
  cell->Stop(false);
  w->ShowWindow(true, false);
  settle();
  EXPECT_FALSE(::IsWindowVisible(bar));
}

TEST_F(WallTest, TheWallPassesItsCellsReportsOnAndShowsLoadAndClock) {
  CHoldMonitorPlayerWnd* w = MakeWall();
  HWND hw = w->GetHWND();
  CSmartPlayerWndEx* cell = w->Cells()[0];
  ::PostMessageW(hw, WM_PLAYER_STOPPED, 0, reinterpret_cast<LPARAM>(NewCameraIdText("101")));
  ::PostMessageW(hw, WM_PLAYER_LOADFAILED, 0, reinterpret_cast<LPARAM>(NewCameraIdText("102")));
  ::PostMessageW(hw, WM_PLAYER_MOUSEHOVER, 0, reinterpret_cast<LPARAM>(cell));
  ::PostMessageW(hw, WM_PLAYER_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(cell));
  // A cell's rectangle text is the wall's to free.
  wchar_t* rect = new wchar_t[12];
  std::wcscpy(rect, L"1|2|3|4");
  ::PostMessageW(hw, WM_PLAYER_RECT, 0, reinterpret_cast<LPARAM>(rect));
  PumpUntilIdle();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].message, WM_PLAYER_STOPPED);
  EXPECT_EQ(heard[0].cameraId, "101");
  EXPECT_EQ(heard[1].message, WM_PLAYER_LOADFAILED);
  EXPECT_EQ(heard[1].cameraId, "102");
  EXPECT_EQ(heard[2].lParam, reinterpret_cast<LPARAM>(cell));
  EXPECT_EQ(heard[3].message, WM_PLAYER_MOUSELEAVE);

  // Load and clock: red from 80 on.
  const struct {
    const wchar_t* load;
    DWORD colour;
  } loads[] = {{L"79", 0xFFFFFFFF}, {L"80", 0xFFFF0000}, {L"100", 0xFFFF0000}, {L"5", 0xFFFFFFFF}};
  for (const auto& l : loads) {
    w->SetCpuAndTime(l.load, L"2024年03月04日 12:00:00");
    auto* label = static_cast<DuiLib::CLabelUI*>(w->m_PaintManager.FindControl(L"lb_cpu_utilization"));
    EXPECT_EQ(label->GetText().str(), std::wstring(l.load) + L"%");
    EXPECT_EQ(label->GetTextColor(), l.colour);
  }
  EXPECT_EQ(w->m_PaintManager.FindControl(L"CurrentTime")->GetText().str(), L"2024年03月04日 12:00:00");
  // The patrol's controls wait hidden; the patrol switch and the download are there.
  EXPECT_FALSE(w->m_PaintManager.FindControl(L"btn_play_pause")->IsVisible());
  EXPECT_EQ(w->m_PaintManager.FindControl(L"btn_play_pause")->GetText().str(), L"暂停播放");
  EXPECT_TRUE(w->m_PaintManager.FindControl(L"ckb-AutoSpliteScreen")->IsEnabled());
  EXPECT_TRUE(w->m_PaintManager.FindControl(L"btn_DownloadByTime")->IsEnabled());
}

TEST_F(WallTest, DownloadByTimeOffersTheWallsRecordingHost) {
  CHoldMonitorPlayerWnd* w = MakeWall();
  CameraInfo channel;
  channel.CameraID = "H1_33";
  channel.CameraName = "售卖口";
  channel.CameraIP = "127.20.1.13";
  w->m_recordingHost.ID = "H1";
  w->m_recordingHost.iBrand = 2;
  w->m_recordingHost.ChannelList = {channel};
  std::wstring offered;
  uiscript::Script script(w->GetHWND());
  script.On(L"按时间下载", [&](HWND, DuiLib::CPaintManagerUI& pm) {
    offered = pm.FindControl(L"Comb_Cam")->GetText().str();
    uiscript::Click(pm, L"btn_cancel");
  });
  script.Start();
  uiscript::Click(w->m_PaintManager, L"btn_DownloadByTime");
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(offered, L"售卖口");
  // The live wall keeps no download list: a request sent to it is taken and freed.
  ::PostMessageW(w->GetHWND(), WM_DOWNLOAD_ADDTASK, 0, reinterpret_cast<LPARAM>(new ResourceInfo()));
  PumpUntilIdle();
}

}  // namespace
}  // namespace walltest
