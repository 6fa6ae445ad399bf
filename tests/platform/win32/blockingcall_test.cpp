// The user-interface thread's wait for a blocking call: the window lives on (paint, timers,
// sent messages), input and posted messages wait for the call, the busy cursor shows meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/display/test_api.h"
#include "platform/win32/blockingcall.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace t = display::test;

namespace {

constexpr UINT kWorkMessage = WM_APP + 1;
constexpr int kArrow = 32512, kBusy = 32514;

// What the window handled, for a thread that waits on it.
struct Seen {
  std::mutex mu;
  std::condition_variable cv;
  int paints = 0, ticks = 0, work = 0;
  std::vector<UINT> input;

  // Waits (on any thread) until `done` holds under the lock; false after ten seconds.
  template <class Done>
  bool WaitFor(Done done) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), done);
  }
  void Note(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> lock(mu);
      change();
    }
    cv.notify_all();
  }
};

class BlockingCallTest : public ::testing::Test {
 protected:
  HWND Window(Seen& seen, std::function<void()> onWork = nullptr) {
    return t::CreateWindowForTest(L"busy", RECT{0, 0, 300, 200}, nullptr,
                                  [&seen, onWork](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
                                    switch (m) {
                                      case WM_PAINT: {
                                        PAINTSTRUCT ps;
                                        BeginPaint(h, &ps);
                                        EndPaint(h, &ps);
                                        seen.Note([&] { ++seen.paints; });
                                        *r = 0;
                                        return true;
                                      }
                                      case WM_TIMER: seen.Note([&] { ++seen.ticks; }); return true;
                                      case kWorkMessage:
                                        if (onWork) onWork();
                                        seen.Note([&] { ++seen.work; });
                                        return true;
                                      case WM_LBUTTONDOWN:
                                      case WM_KEYDOWN:
                                      case WM_CHAR:
                                      case WM_SYSCOMMAND: seen.Note([&] { seen.input.push_back(m); }); return true;
                                      default: return false;
                                    }
                                  });
  }
  t::Session session;
};

}  // namespace

TEST_F(BlockingCallTest, WindowLivesOnAndInputWaitsForTheCall) {
  Seen seen;
  HWND w = Window(seen);
  t::PumpUntilIdle();
  SetTimer(w, 7, 100, nullptr);
  ASSERT_EQ(win32::input::CurrentCursorId(), kArrow);
  std::vector<UINT> inputDuringCall;
  int cursorDuringCall = 0;
  bool painted = false, ticked = false, worked = false;
  int answer = 0;
  win32::RunBlockingCall([&] {
    // On the worker: the call blocks here until the window has shown it is alive.
    const int paintsBefore = seen.paints;
    InvalidateRect(w, nullptr, FALSE);
    painted = seen.WaitFor([&] { return seen.paints > paintsBefore; });
    win32::AdvanceVirtualClock(100);
    ticked = seen.WaitFor([&] { return seen.ticks > 0; });
    PostMessageW(w, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(w, kWorkMessage, 0, 0);
    PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    worked = SendMessageW(w, kWorkMessage, 0, 0) == 0 && seen.work == 1;  // a sender does not wait for the call
    win32::SendTask(w, [&] {
      inputDuringCall = seen.input;
      cursorDuringCall = win32::input::CurrentCursorId();
    });
    answer = 42;
  });
  EXPECT_TRUE(painted);
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(worked);
  EXPECT_EQ(answer, 42);
  EXPECT_TRUE(inputDuringCall.empty()) << "input waits for the call";
  EXPECT_EQ(cursorDuringCall, kBusy);
  EXPECT_EQ(win32::input::CurrentCursorId(), kArrow);
  t::PumpUntilIdle();
  EXPECT_EQ(seen.input, (std::vector<UINT>{WM_LBUTTONDOWN, WM_KEYDOWN, WM_CHAR, WM_SYSCOMMAND}))
      << "then it is handled in its order";
  EXPECT_EQ(seen.work, 2) << "and so is the posted message";
}

TEST_F(BlockingCallTest, CallsNestFailuresComeBackAndAQuitIsKept) {
  Seen seen;
  bool innerRan = false;
  HWND w = Window(seen, [&] { win32::RunBlockingCall([&] { innerRan = true; }); });
  t::PumpUntilIdle();
  win32::RunBlockingCall([&] {
    SendMessageW(w, kWorkMessage, 0, 0);
    win32::SendTask(w, [] { PostQuitMessage(3); });
  });
  EXPECT_TRUE(innerRan) << "a handler run during the wait made a blocking call of its own";
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u) << "a quit that came during the wait is there for the loops outside";

  EXPECT_THROW(win32::RunBlockingCall([] { throw std::runtime_error("refused"); }), std::runtime_error);
  EXPECT_EQ(win32::input::CurrentCursorId(), kArrow);

  // A thread without windows runs the call itself.
  std::thread::id ranOn;
  std::thread([&] { win32::RunBlockingCall([&] { ranOn = std::this_thread::get_id(); }); }).join();
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_NE(ranOn, std::thread::id());
}
