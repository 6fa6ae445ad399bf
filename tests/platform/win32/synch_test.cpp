// Events: an auto-reset event wakes one waiter and resets, a manual one stays signalled,
// time-outs pass at once for the thread that drives the virtual clock, and handles that are
// not live events are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/synch.h"
#include "platform/win32/systime.h"
#include "platform/win32/timer.h"

namespace {

TEST(Events, AutoResetWakesOneWaiterManualStays) {
  HANDLE autoReset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(autoReset, nullptr);
  std::atomic<int> woken{0};
  std::thread a([&] { woken += WaitForSingleObject(autoReset, INFINITE) == WAIT_OBJECT_0; });
  std::thread b([&] { woken += WaitForSingleObject(autoReset, INFINITE) == WAIT_OBJECT_0; });
  ASSERT_TRUE(SetEvent(autoReset));
  while (woken.load() == 0) std::this_thread::yield();
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT) << "the signal went with the one waiter";
  ASSERT_TRUE(SetEvent(autoReset));
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(autoReset));
  EXPECT_TRUE(CloseHandle(manual));
}

TEST(Events, TimeOutsRunOnTheVirtualClockAndHandlesAreChecked) {
  win32::UseVirtualClock(true, 5000);
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const DWORD before = timeGetTime();
  EXPECT_EQ(before, 5000u);
  EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
  EXPECT_EQ(timeGetTime(), before + 10);
  win32::AdvanceVirtualClock(1);
  EXPECT_EQ(timeGetTime(), before + 11) << "the multimedia time follows the virtual clock";
  win32::UseVirtualClock(false);
  // Another thread waits for real and is woken by the signal.
  std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(e, 10000), WAIT_OBJECT_0); });
  SetEvent(e);
  waiter.join();

  ASSERT_TRUE(CloseHandle(e));
  int local = 0;
  for (HANDLE h : {e, static_cast<HANDLE>(nullptr), static_cast<HANDLE>(&local)}) {
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(h));
    EXPECT_FALSE(CloseHandle(h));
  }
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, L"named"), nullptr);
}

}  // namespace
