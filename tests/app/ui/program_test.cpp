// The program's whole road, as the platform and a user drive it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "app/frame/MainFrameWnd.h"
#include "platform/display/compositor.h"
#include "platform/display/test_api.h"
#include "platform/win32/input.h"
#include "platform/win32/instance.h"
#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "platform/win32/timer.h"
#include "tests/app/ui/UiDriver.h"
#include "tests/webapi/LogCapture.h"
#include "webapi/HostRecords.h"

namespace {

using apptest::ProgramRun;
using apptest::Session;

std::wstring W(const std::string& s) { return CommonTools::StringToWString(s); }

CMainFrameWnd* MainFrame() { return Session().MainFrame.load(); }

size_t OperationLogs(const apptest::World& world, const std::string& event) {
  size_t n = 0;
  for (const auto& r : world.server.Requests("POST", "/m10/api/Log/Add")) n += r.body.find(event) != std::string::npos;
  return n;
}

// The main window once its start-up (loads, captions, first tab) is done.
// The main window once its start-up is done and its modal run has shown it.
HWND WaitMainWindow() {
  HWND main = apptest::WaitWindow(apptest::kMainTitle);
  const bool ready = main && win32::WaitOnWindowThread(
                                 main,
                                 [main] {
                                   const int tab = MainFrame() ? MainFrame()->CurrentTab() : 0;
                                   return tab != 0 && IsWindowVisible(main) != FALSE;
                                 },
                                 15000);
  return ready ? main : nullptr;
}

// Signs in through the login window that is shown.
void SignInAt(HWND login, const std::string& user, const std::string& password, bool remember = false) {
  apptest::SetText(login, L"user_id", W(user));
  apptest::SetText(login, L"user_pwd", W(password));
  apptest::Select(login, L"remember_pwd", remember);
  apptest::Click(login, L"btn_login");
}

std::atomic<int> g_timerTicks{0};
void CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_timerTicks; }

// Sends tasks to a window's thread and waits up to 15 s for each: false when the thread did
// not take it (a thread that is stuck), without hanging the test. Senders still waiting are
// joined at the end, once the thread is free again.
class UiAsker {
 public:
  ~UiAsker() {
    for (std::thread& t : senders_) t.join();
  }
  bool Ask(HWND window, std::function<void()> fn) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    senders_.emplace_back([window, fn, ran] { win32::SendTask(window, [&] { fn(); *ran = true; }); });
    return display::test::WaitFromOutside([&] { return ran->load(); }, 15000);
  }

 private:
  std::vector<std::thread> senders_;
};

// While the platform holds the one request the window waits for, the window lives on: it shows
// the busy cursor, repaints, runs its timers and answers what other threads send it. Then the
// request is let go.
void ExpectAliveWhileTheRequestIsHeld(apptest::World& world, HWND window) {
  ASSERT_TRUE(world.server.AwaitHeld(1, std::chrono::seconds(15))) << "the request did not come";
  UiAsker ui;
  auto cursor = std::make_shared<std::atomic<int>>(0);
  EXPECT_TRUE(ui.Ask(window, [cursor] { *cursor = win32::input::CurrentCursorId(); })) << "the window's thread is stuck";
  EXPECT_EQ(cursor->load(), 32514) << "the busy cursor";
  InvalidateRect(window, nullptr, FALSE);
  EXPECT_TRUE(win32::WaitOnWindowThread(
      window,
      [window] {
        RECT dirty{};
        return GetUpdateRect(window, &dirty, FALSE) == FALSE;
      },
      15000))
      << "repainted";
  g_timerTicks = 0;
  ui.Ask(window, [window] { SetTimer(window, 4242, 1000, CountTick); });
  win32::AdvanceVirtualClock(1000);
  EXPECT_TRUE(display::test::WaitFromOutside([] { return g_timerTicks > 0; }, 15000)) << "a timer ran";
  ui.Ask(window, [window] { KillTimer(window, 4242); });
  EXPECT_EQ(world.server.HeldCount(), 1u) << "all this while the request waited";
  world.server.ReleaseHeld();
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    apptest::LinkSkins(world);
    GetRecorderHostMap().clear();
  }
  ~ProgramTest() override { win32::SetProcessRunnerForTesting(nullptr); }

  apptest::World world;
  LogCapture logs;
};

TEST_F(ProgramTest, CommandLineStartSignsInAndShowsTheMainWindow) {
  ProgramRun run(world.CommandLine(apptest::kAdminToken));
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(apptest::CountWindows(apptest::kLoginTitle), 0);
  // The canteen edition's captions and the signed-in user.
  EXPECT_EQ(apptest::TextOf(main, L"tabSchoolMonitor"), L"膳盾");
  EXPECT_EQ(apptest::TextOf(main, L"tabVideoPlayBack"), L"食堂录像");
  EXPECT_EQ(apptest::TextOf(main, L"tabSystemManager"), L"食堂管理");
  EXPECT_FALSE(apptest::Visible(main, L"btn_qr_code"));
  EXPECT_TRUE(apptest::Visible(main, L"Label_VersionImage"));
  EXPECT_EQ(apptest::TextOf(main, L"btn_userName"), L"张校长");
  EXPECT_EQ(apptest::TextOf(main, L"btn_userIdentityCode"), L"学校管理员");
  EXPECT_EQ(OperationLogs(world, "登陆馔府"), 1u);
  // The recording hosts were loaded under the loading window: the platform's servers and both
  // vendors' recorders.
  apptest::OnUi(main, [](DuiLib::CPaintManagerUI&) {
    int brands[4] = {0, 0, 0, 0};
    for (const auto& entry : GetRecorderHostMap()) ++brands[entry.second.iBrand & 3];
    EXPECT_GT(brands[1], 0);
    EXPECT_GT(brands[2], 0);
    EXPECT_GT(brands[3], 0);
  });

  // The clock reaches the page that is shown.
  win32::AdvanceVirtualClock(1200);
  std::wstring time;
  win32::WaitOnWindowThread(
      main,
      [&] {
        time = MainFrame()->MonitorPage()->LastTimeText();
        return !time.empty();
      },
      10000);
  EXPECT_NE(time.find(L"年"), std::wstring::npos);

  // Tab 2 is made once; tab 1 then shows only the monitoring page.
  apptest::Select(main, L"tabVideoPlayBack", true);
  CLoadingReplayCameraWnd* replay = nullptr;
  apptest::OnUi(main, [&](DuiLib::CPaintManagerUI&) { replay = MainFrame()->ReplayPage(); });
  ASSERT_NE(replay, nullptr);
  apptest::Select(main, L"tabSchoolMonitor", true);
  apptest::Select(main, L"tabVideoPlayBack", true);
  apptest::Select(main, L"tabSchoolMonitor", true);
  apptest::OnUi(main, [&](DuiLib::CPaintManagerUI&) {
    EXPECT_EQ(MainFrame()->ReplayPage(), replay);
    EXPECT_FALSE(IsWindowVisible(replay->GetHWND()));
    EXPECT_TRUE(IsWindowVisible(MainFrame()->MonitorPage()->GetHWND()));
    EXPECT_EQ(MainFrame()->CurrentTab(), 1);
  });

  // Tab 3 is the settings page: loaded once under its loading window, its camera tab fed with
  // the school's areas, reachable by the other pages.
  apptest::Select(main, L"tabSystemManager", true);
  apptest::Flush(main);
  apptest::OnUi(main, [&](DuiLib::CPaintManagerUI&) {
    CPageSystemSetting* page = MainFrame()->SettingsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(IsWindowVisible(page->GetHWND()));
    EXPECT_FALSE(IsWindowVisible(MainFrame()->MonitorPage()->GetHWND()));
    EXPECT_EQ(CurrentMainWindowPages().Settings, page->GetHWND());
    auto* strip = static_cast<DuiLib::CContainerUI*>(page->m_PaintManager.FindControl(L"hz_Area"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetCount(), 2);
    EXPECT_EQ(FindWindowW(nullptr, L"LoadGift"), nullptr);
  });

  // Closing asks first; cancel keeps the program.
  apptest::Click(main, L"btn_close");
  EXPECT_EQ(apptest::AnswerMessageBox(false), L"您确定要关闭程序吗？");
  EXPECT_FALSE(run.Finished());
  apptest::Click(main, L"btn_close");
  apptest::AnswerMessageBox(true);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(OperationLogs(world, "退出哨望"), 1u);
  std::lock_guard<std::mutex> lock(world.school->mutex);
  ASSERT_EQ(world.school->usageRecords.size(), 1u);
  EXPECT_NE(world.school->usageRecords[0].eventData.find("M10004"), std::string::npos);
  EXPECT_EQ(logs.all().find(apptest::kAdminToken), std::string::npos);
}

// The desktop's first picture of the main window is the finished window: painted, and with the
// edition's captions, not those it is made with (the start-up's loads run under the loading
// window before it is shown).
TEST_F(ProgramTest, TheMainWindowIsFirstPresentedFinished) {
  struct First {
    std::mutex mu;
    std::condition_variable shown;
    bool seen = false;
    std::wstring caption;
    display::Image picture;
  } first;
  display::test::SetPresentObserver([&first](HWND top) {
    wchar_t title[32] = {};
    GetWindowTextW(top, title, 32);
    if (std::wstring(title) != apptest::kMainTitle) return;
    std::lock_guard<std::mutex> lock(first.mu);
    if (first.seen) return;
    first.seen = true;
    first.picture = display::Capture(top);
    if (CMainFrameWnd* main = MainFrame()) {
      if (DuiLib::CControlUI* tab = main->m_PaintManager.FindControl(L"tabVideoPlayBack")) {
        first.caption = tab->GetText().str();
      }
    }
    first.shown.notify_all();
  });
  struct StopObserving {
    ~StopObserving() { display::test::SetPresentObserver(nullptr); }
  } stop;
  ProgramRun run(world.CommandLine(apptest::kAdminToken));
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  {
    std::unique_lock<std::mutex> lock(first.mu);
    first.shown.wait_for(lock, std::chrono::seconds(15), [&] { return first.seen; });
  }
  PostMessageW(main, WM_CLOSE, 1, 0);
  EXPECT_EQ(run.Wait(), 0);

  std::lock_guard<std::mutex> lock(first.mu);
  ASSERT_TRUE(first.seen);
  EXPECT_EQ(first.caption, L"食堂录像");
  ASSERT_FALSE(first.picture.Empty());
  size_t black = 0;
  for (uint32_t p : first.picture.pixels) black += (p & 0x00FFFFFF) == 0;
  EXPECT_LT(black * 10, first.picture.pixels.size()) << "mostly black";
}

// The title bar keeps the user and its buttons, in order and inside the window, at every width
// from the smallest the window takes to a large screen's.
TEST_F(ProgramTest, TitleBarKeepsItsButtonsAtEveryWidth) {
  ProgramRun run(world.CommandLine(apptest::kAdminToken));
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  const wchar_t* row[] = {L"MainFrameOptions", L"btn_userPhoto", L"btn_userName", L"btn_userIdentityCode",
                          L"btn_help",         L"btn_logout",    L"btn_min",      L"btn_close"};
  for (int width : {1024, 1366, 1600, 1920}) {
    apptest::OnUi(main, [&](auto&) { SetWindowPos(main, nullptr, 0, 0, width, 760, SWP_NOZORDER | SWP_NOACTIVATE); });
    apptest::Flush(main);
    apptest::OnUi(main, [&](DuiLib::CPaintManagerUI& pm) {
      UpdateWindow(main);  // the layout follows a size with the next paint
      RECT client;
      GetClientRect(main, &client);
      EXPECT_EQ(client.right, width);
      LONG previousRight = 0;
      for (const wchar_t* name : row) {
        DuiLib::CControlUI* c = pm.FindControl(name);
        ASSERT_NE(c, nullptr) << CommonTools::WStringToString(name);
        const RECT& r = c->GetPos();
        EXPECT_GT(r.right - r.left, 0) << CommonTools::WStringToString(name) << " at " << width;
        EXPECT_GE(r.left, previousRight) << CommonTools::WStringToString(name) << " at " << width;
        EXPECT_LE(r.right, client.right) << CommonTools::WStringToString(name) << " at " << width;
        previousRight = r.right;
      }
    });
  }
  // The window takes no width below the one the title bar needs.
  MINMAXINFO info{};
  SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 1024);
  PostMessageW(main, WM_CLOSE, 1, 0);
  EXPECT_EQ(run.Wait(), 0);
}

// Help, the personal page and the forgotten password open web pages; where no browser can be
// started, a message says so.
TEST_F(ProgramTest, WebPagesWithoutABrowserAreToldAbout) {
  std::vector<std::string> opened;
  std::mutex mu;
  win32::SetProcessRunnerForTesting([&](const std::vector<std::string>& argv, const std::string&) {
    std::lock_guard<std::mutex> lock(mu);
    opened.push_back(argv.size() > 1 ? argv[1] : "");
    return false;
  });
  const std::wstring told = L"没有可以打开网页的浏览器，请安装浏览器后再试。";
  {
    ProgramRun run(world.CommandLine(apptest::kAdminToken));
    HWND main = WaitMainWindow();
    ASSERT_NE(main, nullptr);
    for (const wchar_t* button : {L"btn_help", L"btn_userPhoto"}) {
      apptest::Click(main, button);
      EXPECT_EQ(apptest::AnswerMessageBox(true), told) << CommonTools::WStringToString(button);
    }
    PostMessageW(main, WM_CLOSE, 1, 0);
    EXPECT_EQ(run.Wait(), 0);
  }
  world.StoreAddresses();
  ProgramRun run(L"");
  HWND login = apptest::WaitWindow(apptest::kLoginTitle);
  ASSERT_NE(login, nullptr);
  apptest::Click(login, L"forget_pwd");
  EXPECT_EQ(apptest::AnswerMessageBox(true), told);
  apptest::Click(login, L"btn_close");
  EXPECT_EQ(run.Wait(), 0);
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_EQ(opened.size(), 3u);
  for (const std::string& url : opened) EXPECT_EQ(url.rfind("http", 0), 0u) << url;
}

TEST_F(ProgramTest, RefusedTokenFallsBackToTheLoginWindow) {
  ProgramRun run(world.CommandLine("tk-refused-000000"));
  HWND login = apptest::WaitWindow(apptest::kLoginTitle);
  ASSERT_NE(login, nullptr);
  SignInAt(login, apptest::kAdmin, apptest::kPassword);
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Session().Token.get(), world.TokenOf(apptest::kAdmin));
  PostMessageW(main, WM_CLOSE, 1, 0);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(logs.all().find("tk-refused-000000"), std::string::npos);
}

TEST_F(ProgramTest, WrongPasswordShowsThePlatformsMessageAndEscapeSignsNobodyIn) {
  world.StoreAddresses();
  ProgramRun run(L"");
  HWND login = apptest::WaitWindow(apptest::kLoginTitle);
  ASSERT_NE(login, nullptr);
  // Typing starts in the user id, whose frame shows it.
  std::wstring focused, frame;
  apptest::OnUi(login, [&](DuiLib::CPaintManagerUI& pm) {
    focused = pm.GetFocus() ? pm.GetFocus()->GetName().str() : L"";
    frame = pm.FindControl(L"conn_user_id")->GetBkImage();
  });
  EXPECT_EQ(focused, L"user_id");
  EXPECT_NE(frame.find(L"账号-hover"), std::wstring::npos);
  SignInAt(login, apptest::kAdmin, "not-the-password");
  EXPECT_TRUE(apptest::Visible(login, L"tip_check"));
  EXPECT_EQ(apptest::TextOf(login, L"tip_check"), L"密码错误");
  // Typing again hides the message.
  apptest::SetText(login, L"user_pwd", L"x");
  EXPECT_FALSE(apptest::Visible(login, L"tip_check"));

  // An empty password asks for one without asking the platform.
  const size_t requests = world.server.RequestCount();
  apptest::SetText(login, L"user_pwd", L"");
  apptest::PressReturn(login, L"user_pwd");
  EXPECT_TRUE(apptest::Visible(login, L"tip_pwd"));
  EXPECT_EQ(world.server.RequestCount(), requests);

  // Escape leaves the window open; its close button ends the program without a main window.
  apptest::PressKey(login, VK_ESCAPE);
  EXPECT_TRUE(IsWindow(login));
  apptest::Click(login, L"btn_close");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(OperationLogs(world, "登陆馔府"), 0u);
  EXPECT_EQ(OperationLogs(world, "退出哨望"), 0u);
}

TEST_F(ProgramTest, RememberedAccountRoundTrip) {
  world.StoreAddresses();
  {
    ProgramRun run(L"");
    HWND login = apptest::WaitWindow(apptest::kLoginTitle);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(apptest::TextOf(login, L"user_id"), L"");
    SignInAt(login, apptest::kCanteen, apptest::kPassword, true);
    HWND main = WaitMainWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_CLOSE, 1, 0);
    EXPECT_EQ(run.Wait(), 0);
  }
  const std::string ini = testing_support::ReadFile(world.ProgramFile("Config.ini"));
  EXPECT_EQ(ini.find(apptest::kPassword), std::string::npos);
  apptest::ResetSession();
  world.StoreAddresses();
  ProgramRun again(L"");
  HWND login = apptest::WaitWindow(apptest::kLoginTitle);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(apptest::TextOf(login, L"user_id"), W(apptest::kCanteen));
  EXPECT_EQ(apptest::TextOf(login, L"user_pwd"), W(apptest::kPassword));
  EXPECT_TRUE(apptest::Selected(login, L"remember_pwd"));
  // Enter in the password field signs in like the button.
  apptest::PressReturn(login, L"user_pwd");
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(apptest::TextOf(main, L"btn_userName"), L"刘主任");
  PostMessageW(main, WM_CLOSE, 1, 0);
  EXPECT_EQ(again.Wait(), 0);
}

TEST_F(ProgramTest, MissingAddressesAreAskedFor) {
  ProgramRun run(L"");
  HWND address = apptest::WaitWindow(apptest::kAddressTitle);
  ASSERT_NE(address, nullptr);
  apptest::SetText(address, L"TZBaseAddrEdit", W(" " + world.Host() + " \r"));
  apptest::PressReturn(address, L"TZBaseAddrEdit");
  HWND login = apptest::WaitWindow(apptest::kLoginTitle);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(CommonTools::ReadConfigValue(L"LoginInfo", L"TZBaseAddr"), W(world.Base()));
  apptest::Click(login, L"btn_close");
  EXPECT_EQ(run.Wait(), 0);
}

// Sends a control's notification as a click or Enter does, without waiting for its handling
// (which waits for the request held at the platform).
void NotifyLater(HWND window, const wchar_t* control, const wchar_t* type) {
  const std::wstring name = control, kind = type;
  ASSERT_TRUE(win32::PostTask(window, [window, name, kind] {
    DuiLib::CPaintManagerUI* pm = DuiLib::CPaintManagerUI::FromWindow(window);
    if (DuiLib::CControlUI* c = pm ? pm->FindControl(name.c_str()) : nullptr) pm->SendNotify(c, kind.c_str());
  }));
}

// A stalled platform or login service freezes neither the address window nor the login window.
TEST_F(ProgramTest, WindowsStayAliveWhileTheirRequestsStall) {
  ProgramRun run(L"");
  HWND address = apptest::WaitWindow(apptest::kAddressTitle);
  ASSERT_NE(address, nullptr);
  world.server.Fail("GET", "/Base/WS/Service_Basic.asmx/WS_G_GetSubSystemInnerServerInfo", fakeplatform::Failure::kHeld,
                    1);
  apptest::SetText(address, L"TZBaseAddrEdit", W(world.Host()));
  NotifyLater(address, L"TZBaseAddrEdit", DUI_MSGTYPE_RETURN);
  ExpectAliveWhileTheRequestIsHeld(world, address);

  HWND login = apptest::WaitWindow(apptest::kLoginTitle);
  ASSERT_NE(login, nullptr);
  world.server.Fail("GET", "/UserMgr/Login/Api/Login.ashx", fakeplatform::Failure::kHeld, 1);
  apptest::SetText(login, L"user_id", W(apptest::kAdmin));
  apptest::SetText(login, L"user_pwd", W(apptest::kPassword));
  NotifyLater(login, L"btn_login", DUI_MSGTYPE_CLICK);
  ExpectAliveWhileTheRequestIsHeld(world, login);
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr) << "the sign-in went on once the service answered";
  PostMessageW(main, WM_CLOSE, 1, 0);
  EXPECT_EQ(run.Wait(), 0);
}

// The platform's own recording servers are read with the recorders under the loading window: a
// platform that holds the request leaves the main window's thread answering, and the servers
// reach the map once it answers.
TEST_F(ProgramTest, TheStartUpReadOfTheRecordingServersNeverHoldsTheWindowsThread) {
  world.server.Fail("GET", "/m10/api/VideoServer/Get", fakeplatform::Failure::kHeld, 1);
  ProgramRun run(world.CommandLine(apptest::kAdminToken));
  ASSERT_TRUE(world.server.AwaitHeld(1, std::chrono::seconds(15))) << "the request did not come";
  // Still hidden: it shows once its start-up is done.
  HWND main = nullptr;
  ASSERT_TRUE(display::test::WaitFromOutside(
      [&] { return (main = FindWindowW(nullptr, apptest::kMainTitle)) != nullptr; }, 15000));
  {
    UiAsker ui;
    EXPECT_TRUE(ui.Ask(main, [] {})) << "the window's thread is stuck";
    world.server.ReleaseHeld();
  }
  main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  apptest::OnUi(main, [](DuiLib::CPaintManagerUI&) {
    int own = 0;
    for (const auto& entry : GetRecorderHostMap()) own += entry.second.iBrand == 1 ? 1 : 0;
    EXPECT_GT(own, 0);
  });
  PostMessageW(main, WM_CLOSE, 1, 0);
  EXPECT_EQ(run.Wait(), 0);
}

TEST_F(ProgramTest, SecondStartRestoresTheRunningMainWindow) {
  ProgramRun run(world.CommandLine(apptest::kAdminToken));
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  apptest::OnUi(main, [main](auto&) { ShowWindow(main, SW_MINIMIZE); });

  testing_support::TempDir secondFolder;
  // The second program shares this user's runtime folder (the lock) and gets a folder of its own.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("SENTRELLA_PROGRAM_DIR=", 0) != 0) env.push_back(*e);
  }
  env.push_back("SENTRELLA_PROGRAM_DIR=" + secondFolder.path());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execle(SENTRELLA_PROGRAM, SENTRELLA_PROGRAM, static_cast<char*>(nullptr), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The second start wrote nothing: no settings, no log folder.
  EXPECT_TRUE(std::filesystem::is_empty(secondFolder.path()));

  EXPECT_TRUE(win32::WaitOnWindowThread(main, [main] { return !IsIconic(main); }, 2000));
  apptest::OnUi(main, [main](auto&) {
    RECT work{}, rect{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(main, &rect);
    EXPECT_EQ(rect.left, work.left);
    EXPECT_EQ(rect.bottom, work.bottom);
  });
  PostMessageW(main, WM_CLOSE, 1, 0);
  EXPECT_EQ(run.Wait(), 0);
}

TEST_F(ProgramTest, TokenCheckClosesTheProgramOnceTheLoginIsInvalid) {
  ProgramRun run(world.CommandLine(apptest::kAdminToken));
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  // A valid token: the check passes and nothing is shown.
  win32::AdvanceVirtualClock(5000);
  apptest::OnUi(main, [](auto&) {});
  EXPECT_EQ(apptest::CountWindows(apptest::kMessageBoxTitle), 0);

  {
    std::lock_guard<std::mutex> lock(world.school->mutex);
    for (auto& u : world.school->users) {
      if (u.id == apptest::kAdmin) u.token.clear();
    }
  }
  win32::AdvanceVirtualClock(5000);
  HWND box = apptest::WaitWindow(apptest::kMessageBoxTitle);
  ASSERT_NE(box, nullptr);
  // The next check while the message is up shows no second one.
  win32::AdvanceVirtualClock(5000);
  apptest::OnUi(box, [](auto&) {});
  EXPECT_EQ(apptest::CountWindows(apptest::kMessageBoxTitle), 1);
  EXPECT_EQ(apptest::AnswerMessageBox(true), L"系统检测到当前用户登录认证失效!");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(OperationLogs(world, "退出哨望"), 1u);
}

// The real restart road: the running executable is started anew, also when the program
// folder (SENTRELLA_PROGRAM_DIR) holds no program, and the copy reports its command line.
TEST_F(ProgramTest, LogoutSignsOutAndStartsTheProgramAnew) {
  const std::string pipe = world.dir.file("restarted");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int report = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(report, 0);
  testing_support::ScopedEnv programDir("SENTRELLA_PROGRAM_DIR", world.programDir());
  testing_support::ScopedEnv reportTo(apptest::kRestartReportVariable, pipe);
  ASSERT_FALSE(std::filesystem::exists(world.ProgramFile("appui_test")));

  ProgramRun run(world.CommandLine(apptest::kAdminToken));
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  apptest::Click(main, L"btn_logout");
  EXPECT_EQ(apptest::AnswerMessageBox(true), L"您确定要退出当前账号重新登录吗？");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(world.TokenOf(apptest::kAdmin), "");  // signed out at the platform

  pollfd ready{report, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 30000), 1) << "the program was not started anew";
  char line[64] = {};
  const ssize_t n = ::read(report, line, sizeof line - 1);
  ::close(report);
  ASSERT_GT(n, 0);
  EXPECT_STREQ(line, "started with 0 arguments\n");  // the program itself, with an empty command line
  // The instance let go before the new one started.
  win32::SingleInstance next("sentrella");
  EXPECT_EQ(next.Acquire([] {}), win32::SingleInstance::Result::First);
}

TEST_F(ProgramTest, LaunchModeLogoutClosesAndForgetsTheAddresses) {
  bool startedAgain = false;
  win32::SetProcessRunnerForTesting([&](const std::vector<std::string>&, const std::string&) {
    startedAgain = true;
    return true;
  });
  CommonTools::WriteConfigValue(L"KORVAX", L"KORVAX_Module", L"2");
  ProgramRun run(world.CommandLine(apptest::kAdminToken));
  HWND main = WaitMainWindow();
  ASSERT_NE(main, nullptr);
  // A running download is asked about, and removed when the user goes on.
  apptest::Select(main, L"tabVideoPlayBack", true);
  apptest::OnUi(main, [](auto&) {
    // A task whose address names no server stays in the list with its failure text.
    ResourceInfo task;
    task.HostKind = 1;
    task.ResID = "R1";
    task.ResName = "语文";
    CDownloadList* list = MainFrame()->ReplayPage()->GetDownloadList();
    ASSERT_NE(list, nullptr);
    list->AddTask(task);
  });
  apptest::Click(main, L"btn_logout");
  EXPECT_EQ(apptest::AnswerMessageBox(true), L"您确定要关闭程序吗？");
  EXPECT_EQ(apptest::AnswerMessageBox(true), L"有任务在下载，确定要退出吗?");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_FALSE(startedAgain);
  EXPECT_EQ(CommonTools::ReadConfigValue(L"LoginInfo", L"TZBaseAddr"), L"");
  EXPECT_EQ(CommonTools::ReadConfigValue(L"LoginInfo", L"ServerAddr"), L"");
}

}  // namespace
