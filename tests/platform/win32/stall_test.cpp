#include <gtest/gtest.h>

#include "platform/display/test_api.h"
#include "platform/win32/message.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace t = display::test;

namespace {

constexpr UINT kSlow = WM_APP + 1;
constexpr UINT kOpenDialog = WM_APP + 2;

class StallTest : public ::testing::Test {
 protected:
  StallTest() {
    win32::SetStallLimitMs(250);
    win32::ResetStalls();
  }
  ~StallTest() override {
    win32::SetStallLimitMs(0);
    win32::ResetStalls();
  }
  t::Session session;
};

// A handler that sleeps on the UI thread for ms (the virtual clock moves at once).
t::Handler SleepsOn(UINT message, int64_t ms) {
  return [=](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != message) return false;
    win32::ClockSleep(ms);
    *r = 0;
    return true;
  };
}

}  // namespace

TEST_F(StallTest, HandlerLongerThanTheLimitIsOneStallNamingItsMessageAndWindow) {
  struct Case {
    int64_t ms;
    uint64_t stalls;
  } cases[] = {{240, 0}, {260, 1}, {5000, 1}};
  for (const Case& c : cases) {
    win32::ResetStalls();
    HWND wall = t::CreateWindowForTest(L"监视墙", RECT{0, 0, 800, 600}, nullptr, SleepsOn(kSlow, c.ms));
    PostMessageW(wall, kSlow, 0, 0);
    t::PumpUntilIdle();
    t::PumpUntilIdle();  // the next visit to the queue after the handler
    EXPECT_EQ(win32::StallCount(), c.stalls) << c.ms << " ms";
    if (c.stalls) {
      win32::StallInfo last = win32::LastStall();
      EXPECT_EQ(last.message, kSlow);
      EXPECT_GE(last.ms, c.ms);
      EXPECT_NE(last.window.find("SentrellaTestWindow"), std::string::npos) << last.window;
      EXPECT_NE(last.window.find("监视墙"), std::string::npos) << last.window;
    }
    DestroyWindow(wall);
  }
}

TEST_F(StallTest, ModalLoopThatPumpsIsNoStallButASlowMessageInsideItIs) {
  HWND dialog = nullptr;
  int steps = 0;
  HWND main = t::CreateWindowForTest(L"main", RECT{0, 0, 800, 600}, nullptr, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != kOpenDialog) return false;
    *r = win32::RunModalLoop(dialog);
    return true;
  });
  dialog = t::CreateWindowForTest(L"添加摄像头", RECT{100, 100, 400, 300}, main, SleepsOn(kSlow, 300), WS_POPUP);
  // The dialog stays open for two seconds of clock, its loop handling a message every 100 ms.
  std::function<void()> step = [&] {
    win32::ClockSleep(100);
    if (++steps < 20) {
      win32::PostTask(dialog, step);
    } else {
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
  };
  win32::PostTask(dialog, step);
  PostMessageW(main, kOpenDialog, 0, 0);
  ASSERT_TRUE(t::PumpUntil([&] { return !IsWindow(dialog); }));
  t::PumpUntilIdle();
  EXPECT_EQ(steps, 20);
  EXPECT_EQ(win32::StallCount(), 0u);

  // The same loop with one slow message: the stall is that message's, not the one that opened the dialog.
  dialog = t::CreateWindowForTest(L"添加摄像头", RECT{100, 100, 400, 300}, main, SleepsOn(kSlow, 300), WS_POPUP);
  win32::PostTask(dialog, [&] {
    PostMessageW(dialog, kSlow, 0, 0);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  });
  PostMessageW(main, kOpenDialog, 0, 0);
  ASSERT_TRUE(t::PumpUntil([&] { return !IsWindow(dialog); }));
  t::PumpUntilIdle();
  EXPECT_EQ(win32::StallCount(), 1u);
  EXPECT_EQ(win32::LastStall().message, kSlow);
  EXPECT_NE(win32::LastStall().window.find("添加摄像头"), std::string::npos) << win32::LastStall().window;
}
