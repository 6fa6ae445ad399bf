// A live cell's own full screen, menu, snapshots, sound and small windows, headless against the
// test stream server and the demo school's simulated devices: the cell leaves its wall for the
// whole screen on the high-definition stream and comes back to its place on the lower one; the
// menu holds the entries of the cell's state; snapshots land where the settings say, with a
// toast; the sound label follows the sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "ui/windows/SmallWindows.h"
#include "live/cell/CellWindows.h"
#include "live/cell/PlayMethod.h"
#include "live/player/LiveMessages.h"
#include "live/windows/HelperWindows.h"
#include "live/windows/TopWindow.h"
#include "platform/duilib/menu.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/input.h"
#include "tests/monitor/cell/CellFixture.h"

namespace celltest {
namespace {

using display::test::AdvanceClock;
using display::test::PumpUntil;
using display::test::PumpUntilIdle;
using mediapeer::kQuadsA;
using mediapeer::kQuadsB;
namespace fs = std::filesystem;

RECT WindowRect(HWND hwnd) {
  RECT rc{};
  ::GetWindowRect(hwnd, &rc);
  return rc;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Topmost(HWND hwnd) { return (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

std::wstring LabelText(DuiLib::WindowImplBase* window, const wchar_t* name) {
  DuiLib::CControlUI* c = window ? window->m_PaintManager.FindControl(name) : nullptr;
  return c ? c->GetText().str() : std::wstring(L"<none>");
}

class CellFullScreenTest : public LiveCellTest {
 protected:
  void SetUp() override {
    LiveCellTest::SetUp();
    transition_ = new CFullScreenTransitionWnd;
    transition_->Create(wall, L"TransitionWindow", WS_POPUP, 0);
    toast_ = new PhotoFeedBackWindow;
    toast_->Create(nullptr, L"MyFeedBackWnd", WS_POPUP, 0);
    FeedbackWindow = toast_;
  }
  void TearDown() override {
    if (DuiLib::CMenuWnd* menu = DuiLib::CMenuWnd::GetOpenMenu()) ::DestroyWindow(menu->GetHWND());
    FeedbackWindow = nullptr;
    delete toast_;
    delete transition_;
    LiveCellTest::TearDown();
  }

  // The RTSP main and sub streams of the test server: clip A, clip B.
  PlayerUrl RtspRecord(const std::string& cameraId) {
    PlayerUrl url = StreamRecord(cameraId, kRtspSub, BuiltRtsp(3, 2));
    url.url[kRtspMain] = server->Rtsp("live/a", std::string(kRtspUser) + ":Ca%40m%3Ap%2Fw%231@");
    return url;
  }
  // Cell `index` playing `url`, its first picture shown.
  CSmartPlayerWndEx* Playing(const PlayerUrl& url, const mediapeer::Quads& quads, int index = 0) {
    CSmartPlayerWndEx* cell = Cell(index);
    EXPECT_TRUE(cell->Play(url));
    EXPECT_TRUE(AwaitPicture(cell, quads));
    EXPECT_TRUE(PumpUntil([&] { return !Loading(cell); }));
    return cell;
  }
  bool TransitionShows() const { return ::IsWindowVisible(transition_->GetHWND()) != FALSE; }
  std::wstring ToastText() { return LabelText(toast_, L"lab_message"); }

  // The entries of the open menu, by text.
  static std::vector<std::wstring> MenuTexts() {
    std::vector<std::wstring> texts;
    DuiLib::CMenuWnd* menu = DuiLib::CMenuWnd::GetOpenMenu();
    if (!menu) return texts;
    for (int i = 0; i < menu->GetMenuUI()->GetCount(); ++i) {
      texts.push_back(menu->GetMenuUI()->GetItemAt(i)->GetText().str());
    }
    return texts;
  }
  // Opens the cell's menu at a screen point and chooses the entry with that text.
  void Choose(CSmartPlayerWndEx* cell, const std::wstring& text) {
    ::SetCursorPos(200, 200);
    cell->ShowMenu();
    DuiLib::CMenuWnd* menu = DuiLib::CMenuWnd::GetOpenMenu();
    ASSERT_NE(menu, nullptr);
    PumpUntilIdle();
    for (int i = 0; i < menu->GetMenuUI()->GetCount(); ++i) {
      DuiLib::CControlUI* item = menu->GetMenuUI()->GetItemAt(i);
      if (item->GetText().str() != text) continue;
      const RECT pos = item->GetPos();
      display::test::Click(menu->GetHWND(), POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
      PumpUntilIdle();
      return;
    }
    ADD_FAILURE() << "no menu entry " << CommonTools::WStringToString(text);
  }

  CFullScreenTransitionWnd* transition_ = nullptr;
  PhotoFeedBackWindow* toast_ = nullptr;
};

TEST_F(CellFullScreenTest, FullScreenTakesTheScreenAndTheHighStreamAndComesBack) {
  struct Case {
    const char* name;
    PlayerUrl url;
    int playedIndex, fullIndex;
    mediapeer::Quads playedQuads, fullQuads;
  };
  PlayerUrl rtmp = StreamRecord("701", kRtmpLow, Rtmp("live/a"));
  rtmp.url[kRtmpHigh] = Rtmp("live/b");
  PlayerUrl rtspSubOnly = StreamRecord("702", kRtspSub, BuiltRtsp(3, 2));
  const Case cases[] = {
      {"RTSP sub to main", RtspRecord("700"), kRtspSub, kRtspMain, kQuadsB, kQuadsA},
      {"RTMP 480P to 1080P", rtmp, kRtmpLow, kRtmpHigh, kQuadsA, kQuadsB},
      // Without the high stream the cell keeps the one it plays.
      {"RTSP without main", rtspSubOnly, kRtspSub, kRtspSub, kQuadsB, kQuadsB},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    // A cell of its own for each case.
    CSmartPlayerWndEx* cell = Playing(c.url, c.playedQuads, index++);
    const RECT inWall = WindowRect(cell->GetHWND());
    ASSERT_EQ(cell->GetCurrentAddress(), c.url.url[c.playedIndex]);
    const HWND nameBar = cell->GetOverlay()->GetHWND();
    ASSERT_TRUE(::IsWindowVisible(nameBar));

    display::test::DoubleClick(cell->GetHWND(), display::test::CenterOf(cell->GetHWND()));
    EXPECT_TRUE(TransitionShows());
    EXPECT_FALSE(cell->IsFullScreen());  // the change waits for the toggle delay
    AdvanceClock(400);
    ASSERT_TRUE(cell->IsFullScreen());
    EXPECT_EQ(::GetParent(cell->GetHWND()), nullptr);
    EXPECT_TRUE(SameRect(WindowRect(cell->GetHWND()), RECT{0, 0, 1920, 1080}));
    EXPECT_TRUE(Topmost(cell->GetHWND()));
    EXPECT_EQ(cell->GetCurrentAddress(), c.url.url[c.fullIndex]);
    EXPECT_TRUE(AwaitPicture(cell, c.fullQuads));
    // The wall heard it, with the flag's value.
    ASSERT_EQ(HeardOf(WM_PLAYER_DBLCLICK).size(), 1u);
    EXPECT_EQ(HeardOf(WM_PLAYER_DBLCLICK)[0].wParam, reinterpret_cast<WPARAM>(cell));
    EXPECT_EQ(HeardOf(WM_PLAYER_DBLCLICK)[0].lParam, 1);
    // The top bar names the camera; the tool button hides.
    ASSERT_NE(cell->GetTopWindow(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(cell->GetTopWindow()->GetHWND()));
    EXPECT_EQ(LabelText(cell->GetTopWindow(), L"lb_videoName"), CommonTools::StringToCString(c.url.url[kCameraName]));
    EXPECT_FALSE(::IsWindowVisible(cell->GetToolWindow()->GetHWND()));
    AdvanceClock(1000);
    EXPECT_FALSE(TransitionShows());
    // The name bar lies at the cell's place in the wall, which the full screen left.
    EXPECT_FALSE(::IsWindowVisible(nameBar));
    // The view has the keyboard, and a click into it keeps it there (a desktop puts the window
    // that has it above the others).
    auto viewActive = [&] {
      const HWND active = ::GetActiveWindow();
      return active == cell->GetHWND() || active == cell->GetTopWindow()->GetHWND();
    };
    EXPECT_TRUE(viewActive());
    display::test::Click(cell->GetHWND(), display::test::CenterOf(cell->GetHWND()));
    EXPECT_TRUE(viewActive());
    EXPECT_EQ(::GetFocus(), cell->GetHWND());

    // ESC (the hot key) leaves after the delay.
    display::test::PressKey(VK_ESCAPE);
    EXPECT_TRUE(cell->IsFullScreen());
    AdvanceClock(400);
    ASSERT_FALSE(cell->IsFullScreen());
    EXPECT_EQ(::GetParent(cell->GetHWND()), wall);
    EXPECT_TRUE(SameRect(WindowRect(cell->GetHWND()), inWall));
    EXPECT_FALSE(Topmost(cell->GetHWND()));
    EXPECT_EQ(cell->GetCurrentAddress(), c.url.url[c.playedIndex]);
    EXPECT_TRUE(AwaitPicture(cell, c.playedQuads));
    PumpUntilIdle();
    ASSERT_EQ(HeardOf(WM_PLAYER_DBLCLICK).size(), 2u);
    EXPECT_EQ(HeardOf(WM_PLAYER_DBLCLICK)[1].lParam, 0);
    EXPECT_FALSE(::IsWindow(cell->GetTopWindow()->GetHWND()));
    EXPECT_TRUE(::IsWindowVisible(cell->GetToolWindow()->GetHWND()));
    AdvanceClock(1000);  // the transition window, which covers the screen, goes
    AdvanceClock(CPlayerWindow::kCellCheckMs);
    EXPECT_TRUE(::IsWindowVisible(nameBar));
    cell->Stop(false);
  }
}

TEST_F(CellFullScreenTest, AHighStreamThatNeverComesIsReportedAndTheCellGoesBackToTheStreamThatPlays) {
  PlayerUrl url = StreamRecord("703", kRtmpLow, Rtmp("live/a"));
  url.url[kRtmpHigh] = Rtmp("live/nothing-here");
  CSmartPlayerWndEx* cell = Playing(url, kQuadsA);
  display::test::DoubleClick(cell->GetHWND(), display::test::CenterOf(cell->GetHWND()));
  AdvanceClock(400);
  ASSERT_TRUE(cell->IsFullScreen());
  ASSERT_EQ(cell->GetCurrentAddress(), url.url[kRtmpHigh]);
  ASSERT_TRUE(PumpUntil([&] {
    int speed = 1;
    return cell->GetPlayer()->DownloadSpeed(&speed) && speed == 0;
  }));
  // The switch watchdog's check finds nothing coming.
  AdvanceClock(2000);
  PumpUntilIdle();
  EXPECT_EQ(ToastText(), L"测试摄像头703高清直播加载失败，已切回原来的直播");
  EXPECT_TRUE(cell->IsFullScreen());
  EXPECT_TRUE(cell->IsPlaying());
  EXPECT_FALSE(cell->IsFailed());
  EXPECT_EQ(cell->GetCurrentAddress(), url.url[kRtmpLow]);
  EXPECT_TRUE(AwaitPicture(cell, kQuadsA));
  EXPECT_NE(logs->all().find("全屏时切换摄像头失败"), std::string::npos);
  EXPECT_TRUE(HeardOf(WM_PLAYER_LOADFAILED).empty());
  cell->Stop(false);
}

TEST_F(CellFullScreenTest, ADoubleClickOnTheNameBarIsTheCells) {
  // The name bar lies across the cell's upper part: a double click there goes to full screen.
  CSmartPlayerWndEx* cell = Playing(RtspRecord("704"), kQuadsB);
  const RECT bar = WindowRect(cell->GetOverlay()->GetHWND());
  ASSERT_TRUE(::IsWindowVisible(cell->GetOverlay()->GetHWND()));
  POINT at{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
  ASSERT_EQ(::WindowFromPoint(at), cell->GetOverlay()->GetHWND());
  ::ScreenToClient(cell->GetHWND(), &at);
  display::test::DoubleClick(cell->GetHWND(), at);
  AdvanceClock(400);
  EXPECT_TRUE(cell->IsFullScreen());
  cell->Stop(false);
}

TEST_F(CellFullScreenTest, AWallInFullScreenIsToldAndLeavingWaitsForTheSwitchLoading) {
  CSmartPlayerWndEx* cell = Playing(RtspRecord("710"), kQuadsB);
  cell->SetWallFullScreen(true);
  cell->OnMenu(L"menu_fullScreen");
  AdvanceClock(400);
  ASSERT_TRUE(cell->IsFullScreen());
  ASSERT_EQ(HeardOf(WM_PLAYER_FULLSCREEN_STATE).size(), 1u);
  EXPECT_EQ(HeardOf(WM_PLAYER_FULLSCREEN_STATE)[0].lParam, 0);  // hide the wall

  // While the camera switch's loading window shows, the cell stays in full screen.
  HWND loading = display::test::CreateWindowForTest(L"SwitchUrlLoadGift", RECT{0, 0, 80, 80});
  cell->_ExitFullScreen();
  EXPECT_TRUE(cell->IsFullScreen());
  ::DestroyWindow(loading);
  cell->_ExitFullScreen();
  EXPECT_FALSE(cell->IsFullScreen());
  ASSERT_EQ(HeardOf(WM_PLAYER_FULLSCREEN_STATE).size(), 2u);
  EXPECT_EQ(HeardOf(WM_PLAYER_FULLSCREEN_STATE)[1].lParam, 1);  // show it again

  // A stop in full screen leaves it first.
  cell->OnMenu(L"menu_fullScreen");
  AdvanceClock(400);
  ASSERT_TRUE(cell->IsFullScreen());
  cell->Stop(true);
  EXPECT_FALSE(cell->IsFullScreen());
  EXPECT_EQ(::GetParent(cell->GetHWND()), wall);
}

TEST_F(CellFullScreenTest, AVendorCameraAsksItsWallInsteadOfGoingFullScreen) {
  UseDemoDevices();
  CSmartPlayerPlayMethod method;
  ASSERT_TRUE(method.Play("103", Cell(0)));
  ASSERT_TRUE(AwaitPicture(Cell(0), kQuadsA));
  display::test::DoubleClick(Cell(0)->GetHWND(), display::test::CenterOf(Cell(0)->GetHWND()));
  AdvanceClock(400);
  EXPECT_FALSE(Cell(0)->IsFullScreen());
  ASSERT_EQ(HeardOf(WM_PLAYER_DBLCLICK).size(), 1u);
  EXPECT_EQ(HeardOf(WM_PLAYER_DBLCLICK)[0].lParam, 1);
}

TEST_F(CellFullScreenTest, TheMenuHoldsTheEntriesOfTheCellsState) {
  CSmartPlayerWndEx* cell = Playing(RtspRecord("720"), kQuadsB);
  struct Case {
    bool fullScreen;
    bool soundOn;
    std::vector<std::wstring> entries;
  } cases[] = {
      {false, false, {L"关闭窗口", L"打开声音", L"全屏", L"拍照"}},
      {false, true, {L"关闭窗口", L"关闭声音", L"全屏", L"拍照"}},
      {true, false, {L"关闭窗口", L"打开声音", L"退出全屏", L"拍照"}},
      {true, true, {L"关闭窗口", L"关闭声音", L"退出全屏", L"拍照"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fullScreen) + std::to_string(c.soundOn));
    if (cell->IsFullScreen() != c.fullScreen) {
      cell->OnMenu(L"menu_fullScreen");
      AdvanceClock(400);
    }
    if (cell->GetPlayer()->SoundOn() != c.soundOn) cell->ToggleSound();
    ::SetCursorPos(300, 300);
    cell->ShowMenu();
    EXPECT_EQ(MenuTexts(), c.entries);
    ::DestroyWindow(DuiLib::CMenuWnd::GetOpenMenu()->GetHWND());
    PumpUntilIdle();
  }

  // Near the work area's right and bottom edges the menu opens to the left of and above the
  // pointer.
  struct Place {
    POINT pointer;
    bool left, above;
  } places[] = {{{300, 300}, false, false}, {{1850, 300}, true, false}, {{300, 950}, false, true}, {{1850, 950}, true, true}};
  for (const Place& p : places) {
    ::SetCursorPos(p.pointer.x, p.pointer.y);
    cell->ShowMenu();
    ASSERT_NE(DuiLib::CMenuWnd::GetOpenMenu(), nullptr);
    const RECT rc = WindowRect(DuiLib::CMenuWnd::GetOpenMenu()->GetHWND());
    EXPECT_EQ(rc.right <= p.pointer.x, p.left) << p.pointer.x << "," << p.pointer.y;
    EXPECT_EQ(rc.bottom <= p.pointer.y, p.above) << p.pointer.x << "," << p.pointer.y;
    ::DestroyWindow(DuiLib::CMenuWnd::GetOpenMenu()->GetHWND());
    PumpUntilIdle();
  }

  // "关闭窗口" stops the cell and tells the wall; a cell that does not play shows no menu.
  Choose(cell, L"关闭窗口");
  EXPECT_FALSE(cell->IsPlaying());
  ASSERT_TRUE(AwaitReports(1));
  EXPECT_EQ(reports[0].message, WM_PLAYER_STOPPED);
  cell->ShowMenu();
  EXPECT_EQ(DuiLib::CMenuWnd::GetOpenMenu(), nullptr);
}

// Pictures are named by the second: three taken at once are three files. An empty folder key
// gets the user's pictures folder, made though it did not exist.
TEST_F(CellFullScreenTest, SnapshotsLandInThePictureFolderWithAToastAndNeverOverwriteEachOther) {
  testing_support::TempDir pictures, home;
  testing_support::WriteFile(home.file("config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"" + home.file("图片") + "\"\n");
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", home.file("config"));
  CSmartPlayerWndEx* cell = Playing(RtspRecord("730"), kQuadsB);
  struct Case {
    std::wstring setting;
    std::string folder;
  } cases[] = {{pictures.wpath(), pictures.path()}, {L"", home.file("图片")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", c.setting));
    for (int i = 0; i < 3; ++i) Choose(cell, L"拍照");
    EXPECT_EQ(CommonTools::ReadConfigValue(L"SystemSetting", L"PictureSavePath"), CommonTools::StringToWString(c.folder));
    std::vector<fs::path> files;
    ASSERT_TRUE(PumpUntil([&] {
      files.clear();
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(c.folder, ec)) {
        if (fs::file_size(e.path(), ec) > 0) files.push_back(e.path());
      }
      return files.size() == 3;
    }));
    for (const fs::path& file : files) {
      EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(\d{8}-\d{6}(\(\d\))?\.png)"))) << file;
    }
    EXPECT_EQ(ToastText(), L"拍照成功，图片保存位置为: " + CommonTools::StringToWString(c.folder));
    EXPECT_TRUE(::IsWindowVisible(toast_->GetHWND()));
  }
}

TEST_F(CellFullScreenTest, AVendorSnapshotIsNamedByTheTimeAndAFailureSaysSo) {
  UseDemoDevices();
  testing_support::TempDir pictures;
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", pictures.wpath()));
  CSmartPlayerPlayMethod method;
  ASSERT_TRUE(method.Play("103", Cell(0)));
  ASSERT_TRUE(AwaitPicture(Cell(0), kQuadsA));
  // The device draws as soon as its view starts; the cell takes the view when the start's
  // outcome reaches its thread.
  ASSERT_TRUE(AwaitOutcome(Cell(0)));
  ASSERT_TRUE(Cell(0)->TakePhoto()) << "recorder error " << NET_DVR_GetLastError() << ", play handle "
                                    << (Cell(0)->GetPlayer() ? Cell(0)->GetPlayer()->DevicePlayHandle() : -2);
  std::vector<fs::path> files;
  ASSERT_TRUE(PumpUntil([&] {
    files.clear();
    for (const auto& e : fs::directory_iterator(pictures.path())) files.push_back(e.path());
    return !files.empty() && fs::file_size(files[0]) > 0;
  }));
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(\d{14}\.png)"))) << files[0].filename();
  // One toast, naming the file (a second one naming the folder would replace it).
  EXPECT_EQ(ToastText(), L"拍照成功，图片保存位置为: " + files[0].wstring());
  // A folder that cannot take the file: the capture fails and says so.
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"PictureSavePath", pictures.wpath() + L"/gone/deeper"));
  EXPECT_FALSE(Cell(0)->TakePhoto());
  EXPECT_EQ(ToastText(), L"抓拍失败! 保存位置: " + pictures.wpath() + L"/gone/deeper，文件夹不存在");
}

TEST_F(CellFullScreenTest, TheSoundLabelFollowsTheSound) {
  CSmartPlayerWndEx* cell = Playing(RtspRecord("740"), kQuadsB);
  CPlayerWindow* overlay = cell->GetOverlay();
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(overlay->SoundLabel(), nullptr);
  EXPECT_TRUE(::IsWindowVisible(overlay->GetHWND()));
  EXPECT_EQ(overlay->GetName(), L"测试摄像头740");
  const bool before = cell->GetPlayer()->SoundOn();
  for (int i = 0; i < 2; ++i) {
    const bool was = cell->GetPlayer()->SoundOn();
    Choose(cell, was ? L"关闭声音" : L"打开声音");
    EXPECT_EQ(cell->GetPlayer()->SoundOn(), !was);
    EXPECT_EQ(cell->GetPlayerUrl().SoundOn, !was);
    EXPECT_EQ(std::wstring(overlay->SoundLabel()->GetBkImage()), std::wstring(was ? kSoundOffImage : kSoundOnImage));
  }
  EXPECT_EQ(cell->GetPlayer()->SoundOn(), before);
  // The overlay floats over the cell's top-left corner on the screen.
  POINT corner{10, 10};
  ::ClientToScreen(wall, &corner);
  const RECT rc = WindowRect(overlay->GetHWND());
  EXPECT_EQ(rc.left, corner.x + 3);
  EXPECT_EQ(rc.top, corner.y + 20);
  cell->Stop(false);
  EXPECT_FALSE(::IsWindowVisible(overlay->GetHWND()));
}

}  // namespace
}  // namespace celltest
