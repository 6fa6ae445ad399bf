// Work under a loading window that outlasts the window's time limit: the caller still gets the
// work's result, and its thread handles messages (here a task the worker posts) while it waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/win32/message.h"
#include "ui/forms/LoadingWork.h"
#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using LoadingWorkTest = SettingsPageTest;

TEST_F(LoadingWorkTest, AWorkerPastTheWindowsTimeLimitLeavesTheThreadHandlingMessages) {
  std::mutex mutex;
  std::condition_variable changed;
  bool timedOut = false;  // the window's time limit has passed
  bool handled = false;   // set by a task of the caller's thread
  bool sawHandled = false;
  bool result = false;
  Script script(mainWindow);
  // The window's time limit passes while the worker is still at it.
  script.On(L"LoadGift", [&](HWND, DuiLib::CPaintManagerUI&) {
    display::test::AdvanceClock(1000);
    std::lock_guard<std::mutex> lock(mutex);
    timedOut = true;
    changed.notify_all();
  });
  script.Start();
  settings::LoadingWindow window;
  window.timeoutMs = 500;
  const HWND owner = mainWindow;
  ASSERT_TRUE(settings::RunUnderLoadingWindow(owner, window, [&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The work goes on past the window's time limit, and then needs the caller's thread.
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return timedOut; });
    win32::PostTask(owner, [&] {
      std::lock_guard<std::mutex> inner(mutex);
      handled = true;
      changed.notify_all();
    });
    // Bounded, so that a caller that blocks fails the test instead of hanging it.
    sawHandled = changed.wait_for(lock, std::chrono::seconds(5), [&] { return handled; });
    result = true;
  }));
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(sawHandled) << "the caller's thread handled no message while it waited for the worker";
  EXPECT_TRUE(result);
  EXPECT_TRUE(::IsWindowEnabled(owner));
}

}  // namespace
}  // namespace settingstest
