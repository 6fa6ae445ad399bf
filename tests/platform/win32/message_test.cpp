#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/display/test_api.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace t = display::test;

namespace {

RECT Rc(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

constexpr UINT kPatrolLoading = 100067;  // above 0xFFFF, as the program's own messages are

HWND Popup(const wchar_t* title, HWND owner, t::Handler h = nullptr) {
  return t::CreateWindowForTest(title, Rc(100, 100, 400, 300), owner, std::move(h), WS_POPUP);
}

class MessageTest : public ::testing::Test {
 protected:
  t::Session session;
};

}  // namespace

TEST_F(MessageTest, CrossThreadSendIsHandledInsideNestedModalLoops) {
  int depthSeen = -1;
  bool ownersDisabled = false;
  HWND dialog = nullptr;
  HWND main = t::CreateWindowForTest(L"main", Rc(0, 0, 800, 600), nullptr, [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
    if (m != kPatrolLoading) return false;
    depthSeen = win32::ModalDepth();
    ownersDisabled = !IsWindowEnabled(h) && !IsWindowEnabled(dialog);
    *r = l * 2;
    return true;
  });
  dialog = Popup(L"dialog", main);
  HWND box = Popup(L"box", dialog);
  std::thread worker;
  LRESULT sent = 0;
  int inner = -1;
  win32::PostTask(dialog, [&] {
    win32::PostTask(box, [&] {
      worker = std::thread([&] {
        sent = SendMessageW(main, kPatrolLoading, 0, 21);  // blocks until the UI thread handles it
        PostMessageW(box, WM_CLOSE, 5, 0);
      });
    });
    inner = win32::RunModalLoop(box);
    PostMessageW(dialog, WM_CLOSE, 9, 0);
  });
  int outer = win32::RunModalLoop(dialog);
  worker.join();
  EXPECT_EQ(sent, 42);
  EXPECT_EQ(depthSeen, 2);
  EXPECT_TRUE(ownersDisabled);
  EXPECT_EQ(inner, 5);
  EXPECT_EQ(outer, 9);
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(win32::ModalDepth(), 0);
}

TEST_F(MessageTest, ThreadsSendingToEachOtherDoNotDeadlock) {
  HWND ui = t::CreateWindowForTest(L"ui", Rc(0, 0, 100, 100), nullptr, [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER + 1) return false;
    *r = 7;
    return true;
  });
  std::atomic<HWND> theirs{nullptr};
  std::thread worker([&] {
    HWND w = t::CreateWindowForTest(L"worker", Rc(0, 0, 10, 10), nullptr, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
      if (m == WM_USER) {
        *r = SendMessageW(ui, WM_USER + 1, 0, 0) + 1;  // back to the thread that is waiting on us
        return true;
      }
      if (m == WM_DESTROY) PostQuitMessage(0);
      return false;
    }, WS_POPUP);
    theirs = w;
    win32::RunMessageLoop();
  });
  ASSERT_TRUE(t::PumpUntil([&] { return theirs.load() != nullptr; }));
  EXPECT_EQ(SendMessageW(theirs, WM_USER, 0, 0), 8);
  PostMessageW(theirs, WM_CLOSE, 0, 0);
  worker.join();
}

TEST_F(MessageTest, ASenderIsReleasedWhenTheTargetThreadEnds) {
  std::atomic<HWND> theirs{nullptr};
  std::atomic<bool> sending{false};
  bool handled = false;
  std::thread owner([&] {
    theirs = t::CreateWindowForTest(L"gone", Rc(0, 0, 10, 10), nullptr, [&](HWND, UINT, WPARAM, LPARAM, LRESULT*) {
      handled = true;
      return false;
    }, WS_POPUP);
    while (!sending) std::this_thread::yield();
    // Ends without ever pumping.
  });
  while (!theirs) std::this_thread::yield();
  std::thread sender([&] {
    sending = true;
    EXPECT_EQ(SendMessageW(theirs, WM_USER, 0, 0), 0);
  });
  sender.join();
  owner.join();
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_FALSE(PostMessageW(theirs, WM_USER, 0, 0));
  (void)handled;
}

TEST_F(MessageTest, CloseEndsTheModalRunBeforeItStartsOrFromAnotherThread) {
  struct Case {
    bool early;
    int code;
  };
  for (const Case& c : {Case{true, 7}, Case{false, 3}}) {
    HWND owner = t::CreateWindowForTest(L"owner", Rc(0, 0, 800, 600));
    HWND dialog = Popup(L"dialog", owner);
    bool ownerDisabled = false;
    std::thread worker;
    if (c.early) {
      PostMessageW(dialog, WM_CLOSE, c.code, 0);
    } else {
      win32::PostTask(dialog, [&] {
        ownerDisabled = !IsWindowEnabled(owner);
        worker = std::thread([&] { PostMessageW(dialog, WM_CLOSE, c.code, 0); });
      });
    }
    EXPECT_EQ(win32::RunModalLoop(dialog), c.code) << "early " << c.early;
    if (worker.joinable()) worker.join();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    if (!c.early) {
      EXPECT_TRUE(ownerDisabled);
    }
    DestroyWindow(owner);
  }
}

TEST_F(MessageTest, TheOwnerDyingEndsNestedModalRuns) {
  int depthAtTimer = -1;
  HWND main = t::CreateWindowForTest(L"main", Rc(0, 0, 800, 600), nullptr, [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_TIMER) {
      depthAtTimer = win32::ModalDepth();
      DestroyWindow(h);  // as when the token check fails
    }
    return false;
  });
  HWND dialog = Popup(L"dialog", main);
  HWND box = Popup(L"box", dialog);
  SetTimer(main, 1297, 5000, nullptr);
  int inner = -1;
  win32::PostTask(dialog, [&] {
    win32::PostTask(box, [] { t::AdvanceClock(5000); });
    inner = win32::RunModalLoop(box);
  });
  int outer = win32::RunModalLoop(dialog);
  EXPECT_EQ(depthAtTimer, 2);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(outer, 0);
  for (HWND h : {main, dialog, box}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(MessageTest, TimersFireInOrderInsideModalRunsAndStopWithTheirWindow) {
  std::vector<std::tuple<UINT_PTR, int64_t, int>> fired;
  t::Handler record = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_TIMER) fired.emplace_back(w, win32::NowMs(), win32::ModalDepth());
    return false;
  };
  HWND main = t::CreateWindowForTest(L"main", Rc(0, 0, 800, 600), nullptr, record);
  HWND dialog = Popup(L"dialog", main, record);
  SetTimer(main, 1, 100, nullptr);
  SetTimer(dialog, 2, 250, nullptr);
  win32::PostTask(dialog, [&] {
    t::AdvanceClock(600);
    PostMessageW(dialog, WM_CLOSE, 1, 0);
  });
  win32::RunModalLoop(dialog);
  std::vector<std::tuple<UINT_PTR, int64_t, int>> expected{{1, 100, 1}, {1, 200, 1}, {2, 250, 1}, {1, 300, 1},
                                                           {1, 400, 1}, {1, 500, 1}, {2, 500, 1}, {1, 600, 1}};
  EXPECT_EQ(fired, expected);

  fired.clear();
  KillTimer(main, 1);
  SetTimer(main, 3, 1000, nullptr);
  SetTimer(main, 3, 300, nullptr);  // setting it again restarts it with the new period
  t::AdvanceClock(700);
  EXPECT_EQ(fired, (std::vector<std::tuple<UINT_PTR, int64_t, int>>{{3, 900, 0}, {3, 1200, 0}}));
}

TEST_F(MessageTest, QuitEndsEveryLoopAndReachesTheOutermost) {
  HWND main = t::CreateWindowForTest(L"main", Rc(0, 0, 800, 600));
  HWND dialog = Popup(L"dialog", main);
  int modal = -1;
  win32::PostTask(main, [&] {
    win32::PostTask(dialog, [] { PostQuitMessage(4); });
    modal = win32::RunModalLoop(dialog);
  });
  EXPECT_EQ(win32::RunMessageLoop(), 4);
  EXPECT_EQ(modal, 0);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(MessageTest, RegisteredMessagesAndBroadcasts) {
  UINT login = RegisterWindowMessageW(L"LoginSuccess");
  EXPECT_GE(login, 0xC000u);
  EXPECT_LE(login, 0xFFF0u);
  EXPECT_EQ(RegisterWindowMessageA("loginsuccess"), login);
  EXPECT_NE(RegisterWindowMessageA("TokenExpired"), login);

  std::vector<std::wstring> got;
  auto rec = [&](const wchar_t* name) {
    return [&got, name, login](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
      if (m == login) got.push_back(name);
      return false;
    };
  };
  HWND a = t::CreateWindowForTest(L"a", Rc(0, 0, 10, 10), nullptr, rec(L"a"));
  t::CreateWindowForTest(L"child", Rc(0, 0, 5, 5), a, rec(L"child"));
  t::CreateWindowForTest(L"b", Rc(0, 0, 10, 10), nullptr, rec(L"b"), WS_POPUP);  // hidden ones too
  t::CreateWindowForTest(L"msg", Rc(0, 0, 0, 0), HWND_MESSAGE, rec(L"msg"), WS_POPUP);
  DWORD recipients = BSM_APPLICATIONS;
  EXPECT_GT(BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, login, 0, 0), 0);
  EXPECT_TRUE(got.empty());  // posted
  t::PumpUntilIdle();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::wstring>{L"a", L"b"}));
}

TEST_F(MessageTest, WorkersPostWideIdsAndAskForPaint) {
  std::vector<std::pair<UINT, LPARAM>> got;
  int paints = 0;
  HWND w = t::CreateWindowForTest(L"w", Rc(0, 0, 100, 100), nullptr, [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == kPatrolLoading || m == 0xfff3) got.emplace_back(m, l);
    if (m == WM_PAINT) ++paints;
    return false;
  });
  t::PumpUntilIdle();
  paints = 0;
  std::thread worker([&] {
    PostMessageW(w, kPatrolLoading, 0, 1);
    PostMessageW(w, 0xfff3, 0, 2);
    RECT r{0, 0, 10, 10};
    InvalidateRect(w, &r, FALSE);
  });
  worker.join();
  ASSERT_TRUE(t::PumpUntil([&] { return got.size() == 2 && paints == 1; }));
  EXPECT_EQ(got, (std::vector<std::pair<UINT, LPARAM>>{{kPatrolLoading, 1}, {0xfff3, 2}}));
  t::PumpUntilIdle();
  EXPECT_EQ(paints, 1);  // painted once, then valid
}

TEST_F(MessageTest, SendTaskRunsOnTheOwnerThread) {
  HWND w = t::CreateWindowForTest(L"w", Rc(0, 0, 10, 10));
  DWORD ui = win32::CurrentThreadId();
  DWORD ranOn = 0;
  bool ok = false;
  std::thread worker([&] { ok = win32::SendTask(w, [&] { ranOn = win32::CurrentThreadId(); }); });
  ASSERT_TRUE(t::PumpUntil([&] { return ranOn != 0; }));
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(ranOn, ui);
}

// A thread outside looks at what the window's thread owns only on that thread, after each of
// its turns: a change made by any message is seen, and nothing runs after the waiter gave up.
TEST_F(MessageTest, WaitOnWindowThreadLooksOnTheOwnerAfterEachTurn) {
  HWND w = t::CreateWindowForTest(L"w", Rc(0, 0, 10, 10));
  const DWORD ui = win32::CurrentThreadId();
  int counter = 0;  // the UI thread's own, not guarded
  std::atomic<bool> elsewhere{false};
  std::atomic<int> looks{0};
  std::atomic<int> result{-1};
  std::thread watcher([&] {
    result = win32::WaitOnWindowThread(
        w,
        [&] {
          ++looks;
          if (win32::CurrentThreadId() != ui) elsewhere = true;
          return counter == 3;
        },
        60000);
    win32::PostTask(w, [] {});  // wakes the pump below
  });
  for (int i = 0; i < 3; ++i) win32::PostTask(w, [&] { ++counter; });
  ASSERT_TRUE(t::PumpUntil([&] { return result != -1; }, 60000));
  watcher.join();
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(elsewhere);

  // Never true: false at the bound, and the condition is not called afterwards.
  looks = 0;
  std::thread giveUp([&] {
    result = win32::WaitOnWindowThread(w, [&] { return ++looks < 0; }, 50);
    win32::PostTask(w, [] {});
  });
  ASSERT_TRUE(t::PumpUntil([&] { return result != 1; }, 60000));
  giveUp.join();
  EXPECT_EQ(result, 0);
  EXPECT_GE(looks.load(), 1);
  const int seen = looks;
  win32::PostTask(w, [] {});
  t::PumpUntilIdle();
  EXPECT_EQ(looks.load(), seen);
}

TEST_F(MessageTest, WaitOnWindowThreadEndsWithTheThread) {
  std::promise<HWND> made;
  std::promise<void> end;
  std::thread owner([&] {
    made.set_value(t::CreateWindowForTest(L"gone", Rc(0, 0, 10, 10), nullptr, nullptr, WS_POPUP));
    end.get_future().wait();
  });
  const HWND theirs = made.get_future().get();
  // The bound is far beyond the test's own: only the thread's end can let the waiter go.
  auto waiter = std::async(std::launch::async, [&] { return win32::WaitOnWindowThread(theirs, [] { return false; }, 3600000); });
  end.set_value();
  owner.join();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(waiter.get());
  EXPECT_FALSE(win32::WaitOnWindowThread(theirs, [] { return true; }, 3600000)) << "a window that is gone";
}
