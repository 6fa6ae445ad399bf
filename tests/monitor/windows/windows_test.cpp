// The full-screen top bar: its broadcast button follows the platform's broadcast sub-system, its
// launch hands the start client one argument whatever the token holds, its exit button sends ESC
// to its target and shows only in the top band. The transition window's second, the cover, the
// selection frame and the drag ghost.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "CommonTools/Session.h"
#include "CommonTools/Text.h"
#include "live/windows/HelperWindows.h"
#include "live/windows/TopWindow.h"
#include "platform/display/test_api.h"
#include "platform/win32/input.h"
#include "platform/win32/module.h"
#include "testing/support/TempDir.h"
#include "tests/webapi/PlatformFixture.h"

namespace {

using display::test::AdvanceClock;
using display::test::PumpUntilIdle;

class WindowsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    DuiLib::CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
    DuiLib::WindowImplBase::SetSkinLoadFailureHandler([](const DuiLib::CDuiString& skin) {
      ADD_FAILURE() << "skin not loaded: " << CommonTools::WStringToString(skin.str());
    });
  }
  void TearDown() override {
    win32::SetProgramDirForTesting(L"");
    PlatformTest::TearDown();
  }

  // A top bar as a cell makes it: a popup named "TopWnd".
  std::unique_ptr<CTopWindow> MakeBar() {
    auto bar = std::make_unique<CTopWindow>();
    EXPECT_NE(bar->Create(nullptr, L"TopWnd", WS_POPUP, 0), nullptr);
    bar->ShowWindow(true, false);
    PumpUntilIdle();
    return bar;
  }
  static DuiLib::CControlUI* Control(CTopWindow* bar, const wchar_t* name) {
    return bar->m_PaintManager.FindControl(name);
  }
  // The pointer comes to the control first: in the top band the exit button shows and the bar's
  // buttons move.
  static void ClickControl(CTopWindow* bar, const wchar_t* name) {
    RECT pos = Control(bar, name)->GetPos();
    display::test::MoveMouse(bar->GetHWND(), POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
    pos = Control(bar, name)->GetPos();
    display::test::Click(bar->GetHWND(), POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  }

  display::test::Session display;
};

TEST(PortavoCommandTest, TheBroadcastCommandNamesTheProgramAndTheUsersToken) {
  EXPECT_EQ(BroadcastCommand("http://192.0.2.10:8080/", "T0k", "ID7").Format(),
            "zu_rir://5$http://192.0.2.10:8080/,Broadcast,Chimewell,..\\TZ_Chimewell\\Chimewell.exe#Vq9Rx://T0k"
            "$192.0.2.10:8080$ID7");
  EXPECT_EQ(BroadcastCommand("http://school.example/", "t", "c").tokenUrl, "Vq9Rx://t$school.example$c");
}

TEST_F(WindowsTest, TheBroadcastButtonShowsOnlyWithABroadcastSubSystem) {
  for (bool broadcast : {true, false}) {
    SCOPED_TRACE(broadcast);
    if (!broadcast) {
      std::lock_guard<std::mutex> lock(school->mutex);
      school->subSystems.erase("M20");
    }
    auto bar = MakeBar();
    ASSERT_NE(Control(bar.get(), L"btn_Chimewell"), nullptr);
    EXPECT_EQ(Control(bar.get(), L"btn_Chimewell")->IsVisible(), broadcast);
    // A bar across the screen's top, above everything.
    RECT rc{};
    ::GetWindowRect(bar->GetHWND(), &rc);
    EXPECT_EQ(rc.right - rc.left, 1920);
    EXPECT_EQ(rc.bottom - rc.top, CTopWindow::kHeight);
    EXPECT_NE(::GetWindowLongW(bar->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  }
}

// A start client that writes how many arguments it got and each of them, NUL-separated, into a
// pipe the test reads.
std::vector<std::string> LaunchAndRecord(const testing_support::TempDir& dir, const std::function<void()>& launch) {
  const std::string fifo = dir.file("argv.fifo");
  if (::mkfifo(fifo.c_str(), 0600) != 0) return {"<no pipe>"};
  testing_support::WriteFile(dir.file("portavo"),
                             "#!/bin/sh\n{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" +
                                 fifo + "'\n");
  std::filesystem::permissions(dir.file("portavo"), std::filesystem::perms::owner_all);
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  launch();
  std::string data;
  bool writerSeen = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;  // the start client never wrote
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
      writerSeen = true;
    } else if (n == 0 && writerSeen) {
      break;  // the writer closed
    } else if (n == 0) {
      // No writer yet: wait for one without spinning.
      pollfd again{fd, POLLIN, 0};
      ::poll(&again, 1, 50);
    }
  }
  ::close(fd);
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t nul; (nul = data.find('\0', start)) != std::string::npos; start = nul + 1) {
    fields.push_back(data.substr(start, nul - start));
  }
  return fields;
}

TEST_F(WindowsTest, TheBroadcastLaunchGivesTheStartClientOneArgumentWhateverTheTokenHolds) {
  testing_support::TempDir dir;
  win32::SetProgramDirForTesting(dir.wpath());
  auto bar = MakeBar();
  ASSERT_TRUE(Control(bar.get(), L"btn_Chimewell")->IsVisible());
  const std::string token = "to ken\"'$(touch " + dir.file("pwned") + ") `id` \\ ;#$x";
  Session().Token = token;
  Session().BaseAddr = "http://192.0.2.10:8080/";
  Session().IdentityCode = "ID 7";
  const std::vector<std::string> argv = LaunchAndRecord(dir, [&] { ClickControl(bar.get(), L"btn_Chimewell"); });
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(argv[0], "1");
  EXPECT_EQ(argv[1], "zu_rir://5$http://192.0.2.10:8080/,Broadcast,Chimewell,..\\TZ_Chimewell\\Chimewell.exe#Vq9Rx://" +
                         token + "$192.0.2.10:8080$ID 7");
  EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));

  // Without the start client beside the program a click starts nothing and says nothing.
  std::filesystem::remove(dir.file("portavo"));
  ClickControl(bar.get(), L"btn_Chimewell");
  PumpUntilIdle();
}

TEST_F(WindowsTest, TheExitButtonShowsInTheTopBandAndSendsEscToItsTarget) {
  std::vector<WPARAM> chars;
  HWND target = display::test::CreateWindowForTest(L"target", RECT{0, 200, 100, 300}, nullptr,
                                                   [&](HWND, UINT msg, WPARAM w, LPARAM, LRESULT* r) {
                                                     if (msg != WM_CHAR) return false;
                                                     chars.push_back(w);
                                                     *r = 0;
                                                     return true;
                                                   });
  auto bar = MakeBar();
  DuiLib::CControlUI* exit = Control(bar.get(), L"btn_exitFullScreen");
  ASSERT_NE(exit, nullptr);
  EXPECT_FALSE(exit->IsVisible());
  // The pointer in the band shows it; the hide timer leaves it while the pointer stays there.
  display::test::MoveMouse(bar->GetHWND(), POINT{960, 30});
  EXPECT_TRUE(exit->IsVisible());
  ::SendMessageW(bar->GetHWND(), WM_TIMER, CTopWindow::kTimerHideExit, 0);
  EXPECT_TRUE(exit->IsVisible());
  display::test::MoveMouse(bar->GetHWND(), POINT{960, 80});  // on the bar, below the band
  ::SendMessageW(bar->GetHWND(), WM_TIMER, CTopWindow::kTimerHideExit, 0);
  EXPECT_FALSE(exit->IsVisible());

  // Without a target a click does nothing; with one the target gets ESC.
  display::test::MoveMouse(bar->GetHWND(), POINT{960, 30});
  ClickControl(bar.get(), L"btn_exitFullScreen");
  EXPECT_TRUE(chars.empty());
  bar->SetTarget(target);
  ClickControl(bar.get(), L"btn_exitFullScreen");
  PumpUntilIdle();
  EXPECT_EQ(chars, std::vector<WPARAM>{VK_ESCAPE});
}

TEST_F(WindowsTest, TheTransitionWindowShowsForASecondFromAnyThread) {
  CFullScreenTransitionWnd transition;
  ASSERT_NE(transition.Create(nullptr, L"TransitionWindow", WS_POPUP, 0), nullptr);
  HWND hwnd = transition.GetHWND();
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  EXPECT_NE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_FALSE(::IsWindowVisible(hwnd));

  // Two requests half a second apart: the window goes when the first one's second ends.
  std::thread([] { ShowTransitionWindow(); }).join();
  PumpUntilIdle();
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  RECT rc{};
  ::GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.right - rc.left, 1920);
  EXPECT_EQ(rc.bottom - rc.top, 1080);
  AdvanceClock(500);
  ShowTransitionWindow();
  PumpUntilIdle();
  AdvanceClock(499);
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  AdvanceClock(1);
  EXPECT_FALSE(::IsWindowVisible(hwnd));
  // A later request shows it again for its own second.
  ShowTransitionWindow();
  PumpUntilIdle();
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  AdvanceClock(1000);
  EXPECT_FALSE(::IsWindowVisible(hwnd));
  std::filesystem::create_directories("shots");
  ShowTransitionWindow();
  PumpUntilIdle();
  EXPECT_TRUE(display::test::SaveScreenshot(hwnd, "shots/transition_window.png"));

  // Without a window a request does nothing.
  ::DestroyWindow(hwnd);
  ShowTransitionWindow();
  PumpUntilIdle();
}

TEST_F(WindowsTest, TheCoverTheSelectionFrameAndTheGhost) {
  CCoverWndEx cover(100, 50, 500, 350);
  ASSERT_NE(cover.Create(nullptr, L"掩饰窗口", 0x90000000, 0), nullptr);
  RECT rc{};
  ::GetWindowRect(cover.GetHWND(), &rc);
  EXPECT_EQ(rc.left, 100);
  EXPECT_EQ(rc.top, 50);
  EXPECT_EQ(rc.right, 500);
  EXPECT_EQ(rc.bottom, 350);
  EXPECT_NE(::GetWindowLongW(cover.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

  CHoldPlayerSelectedWnd frame(0, 0, 400, 300);
  ASSERT_NE(frame.Create(nullptr, L"selected", WS_POPUP, 0), nullptr);
  BYTE alpha = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(frame.GetHWND(), nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 180);

  // The ghost: white with the name centred, translucent; an empty name paints white only.
  CMouseMoveWindow ghost;
  ASSERT_NE(ghost.Create(nullptr, L"拖动摄像头", 0x80000000, 0), nullptr);
  ASSERT_TRUE(::GetLayeredWindowAttributes(ghost.GetHWND(), nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 150);
  ::SetWindowPos(ghost.GetHWND(), HWND_TOPMOST, 10, 10, 180, 24, SWP_SHOWWINDOW);
  auto darkPixels = [&] {
    PumpUntilIdle();
    const display::Image image = display::test::Screenshot(ghost.GetHWND());
    int dark = 0;
    for (uint32_t px : image.pixels) {
      const uint32_t a = px >> 24, r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
      if (a > 0 && r + g + b < 3 * a * 160 / 255) ++dark;  // darker than a light grey under its alpha
    }
    return dark;
  };
  ghost.SetText(L"");
  EXPECT_EQ(darkPixels(), 0);
  ghost.SetText(L"一食堂售卖口");
  EXPECT_GT(darkPixels(), 10);
  // The drag ends with the button's release wherever it happens: the ghost goes.
  DuiLib::TNotifyUI move;
  move.sType = L"BtnMove";
  ghost.OnDragNotify(move);
  EXPECT_TRUE(::IsWindowVisible(ghost.GetHWND()));
  DuiLib::TNotifyUI up;
  up.sType = L"BtnUp";
  ghost.OnDragNotify(up);
  EXPECT_FALSE(::IsWindowVisible(ghost.GetHWND()));
}

}  // namespace
