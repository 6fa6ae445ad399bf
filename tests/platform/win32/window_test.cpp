#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/display/test_api.h"
#include "platform/win32/gdi.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace t = display::test;

namespace {

RECT Rc(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

RECT WindowRect(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r;
}

// Records the messages a window gets, by name of the window.
struct Journal {
  std::vector<std::string> lines;
  t::Handler For(const std::string& name, std::vector<UINT> watch) {
    return [this, name, watch](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
      for (UINT w : watch)
        if (w == m) lines.push_back(name + ":" + std::to_string(m));
      return false;
    };
  }
};

class WindowTest : public ::testing::Test {
 protected:
  Journal j;  // outlives the session, which destroys the windows that write into it
  t::Session session;
};

}  // namespace

TEST_F(WindowTest, CoordinatesFollowTheParentChain) {
  HWND top = t::CreateWindowForTest(L"top", Rc(100, 50, 500, 350));
  HWND child = t::CreateWindowForTest(L"child", Rc(10, 20, 210, 120), top);
  HWND grand = t::CreateWindowForTest(L"grand", Rc(5, 5, 25, 25), child);

  EXPECT_EQ(WindowRect(grand), Rc(115, 75, 135, 95));
  RECT client;
  GetClientRect(grand, &client);
  EXPECT_EQ(client, Rc(0, 0, 20, 20));

  POINT p{1, 2};
  ClientToScreen(grand, &p);
  EXPECT_EQ(p, (POINT{116, 77}));
  ScreenToClient(top, &p);
  EXPECT_EQ(p, (POINT{16, 27}));

  POINT pts[2] = {{0, 0}, {3, 4}};
  int delta = MapWindowPoints(grand, top, pts, 2);
  EXPECT_EQ(pts[1], (POINT{18, 29}));
  EXPECT_EQ(static_cast<SHORT>(LOWORD(delta)), 15);
  EXPECT_EQ(static_cast<SHORT>(HIWORD(delta)), 25);

  MoveWindow(child, 30, 40, 200, 100, TRUE);
  EXPECT_EQ(WindowRect(grand), Rc(135, 95, 155, 115));
  EXPECT_EQ(GetParent(grand), child);
  EXPECT_TRUE(IsChild(top, grand));
  EXPECT_EQ(GetAncestor(grand, GA_ROOT), top);
}

TEST_F(WindowTest, SetParentMovesTheSameWindowToTopLevelAndBack) {
  HWND main = t::CreateWindowForTest(L"main", Rc(0, 0, 800, 600));
  HWND other = t::CreateWindowForTest(L"other", Rc(900, 0, 1200, 300));
  int ticks = 0;
  HWND cell = t::CreateWindowForTest(L"cell", Rc(10, 10, 110, 90), main, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_TIMER) ++ticks;
    return false;
  });
  SetTimer(cell, 7, 100, nullptr);

  EXPECT_EQ(SetParent(cell, nullptr), main);
  EXPECT_EQ(GetParent(cell), nullptr);
  EXPECT_FALSE(IsChild(main, cell));
  EXPECT_EQ(FindWindowW(nullptr, L"cell"), cell);  // a top-level window now
  EXPECT_EQ(WindowRect(cell), Rc(10, 10, 110, 90));  // same numbers, now on the screen
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), cell);
  t::AdvanceClock(250);
  EXPECT_EQ(ticks, 2);  // its timer kept running

  SetParent(cell, other);
  EXPECT_EQ(GetParent(cell), other);
  EXPECT_EQ(FindWindowW(nullptr, L"cell"), nullptr);
  EXPECT_EQ(WindowRect(cell), Rc(910, 10, 1010, 90));
  EXPECT_EQ(WindowFromPoint(POINT{950, 50}), cell);
  t::AdvanceClock(100);
  EXPECT_EQ(ticks, 3);

  // A window cannot go under itself.
  HWND inner = t::CreateWindowForTest(L"inner", Rc(0, 0, 10, 10), cell);
  EXPECT_EQ(SetParent(cell, inner), nullptr);
  EXPECT_EQ(GetParent(cell), other);
}

TEST_F(WindowTest, LayeredAlphaNeedsTheLayeredStyle) {
  HWND w = t::CreateWindowForTest(L"w", Rc(0, 0, 100, 100), nullptr, nullptr, WS_POPUP | WS_VISIBLE);
  EXPECT_FALSE(SetLayeredWindowAttributes(w, 0, 150, LWA_ALPHA));
  SetWindowLongW(w, GWL_EXSTYLE, GetWindowLongW(w, GWL_EXSTYLE) | WS_EX_LAYERED);
  ASSERT_TRUE(SetLayeredWindowAttributes(w, 0, 180, LWA_ALPHA));
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 180);
  EXPECT_EQ(flags, LWA_ALPHA);
  SetWindowLongW(w, GWL_EXSTYLE, 0);
  EXPECT_FALSE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
}

TEST_F(WindowTest, TopmostWindowsStayInFrontAndOwnedWindowsAboveTheirOwner) {
  HWND a = t::CreateWindowForTest(L"a", Rc(0, 0, 100, 100));
  HWND b = t::CreateWindowForTest(L"b", Rc(0, 0, 100, 100));
  EXPECT_EQ(GetTopWindow(nullptr), b);

  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetTopWindow(nullptr), a);
  SetActiveWindow(b);
  HWND c = t::CreateWindowForTest(L"c", Rc(0, 0, 100, 100));
  EXPECT_EQ(GetTopWindow(nullptr), a);  // activation and new windows stay under a topmost one
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), a);

  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetTopWindow(nullptr), a);  // front of the ordinary windows
  BringWindowToTop(c);
  EXPECT_EQ(GetTopWindow(nullptr), c);

  // A popup owned by b comes along in front of b when b is brought forward.
  HWND popup = t::CreateWindowForTest(L"popup", Rc(0, 0, 50, 50), b, nullptr, WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), b);
  EXPECT_EQ(GetParent(popup), b);
  SetActiveWindow(c);
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(nullptr), popup);
  EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), b);
}

TEST_F(WindowTest, DestructionOrderAndDeadHandles) {
  std::vector<UINT> watch{WM_DESTROY, WM_NCDESTROY};
  HWND owner = t::CreateWindowForTest(L"owner", Rc(0, 0, 300, 300), nullptr, j.For("owner", watch));
  HWND child = t::CreateWindowForTest(L"child", Rc(0, 0, 10, 10), owner, j.For("child", watch));
  HWND owned = t::CreateWindowForTest(L"owned", Rc(0, 0, 10, 10), owner, j.For("owned", watch), WS_POPUP);
  int late = 0;
  HWND target = t::CreateWindowForTest(L"target", Rc(0, 0, 10, 10), nullptr, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_USER) ++late;
    return false;
  });
  PostMessageW(target, WM_USER, 0, 0);
  DestroyWindow(target);

  DestroyWindow(owner);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"owned:2", "owned:130", "owner:2", "child:2", "child:130", "owner:130"}));
  for (HWND h : {owner, child, owned, target}) EXPECT_FALSE(IsWindow(h));

  // Messages for dead windows go nowhere and harm nothing.
  EXPECT_FALSE(PostMessageW(owner, WM_USER, 1, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessageW(owner, WM_USER, 1, 2), 0);
  EXPECT_FALSE(win32::PostTask(owner, [] { FAIL(); }));
  t::PumpUntilIdle();
  EXPECT_EQ(late, 0);
  // Handles are not reused.
  HWND fresh = t::CreateWindowForTest(L"fresh", Rc(0, 0, 10, 10));
  EXPECT_NE(fresh, owner);
  EXPECT_NE(fresh, target);
}

TEST_F(WindowTest, MaximizeMinimizeRestoreAndPlacement) {
  POINT maxPos{-1, -1};
  HWND w = t::CreateWindowForTest(L"w", Rc(100, 100, 500, 400), nullptr, [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == WM_GETMINMAXINFO) {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
      maxPos = mmi->ptMaxPosition;
      mmi->ptMaxSize.y -= 100;  // the window keeps room below itself
    }
    return false;
  });
  ShowWindow(w, SW_MAXIMIZE);
  EXPECT_EQ(maxPos, (POINT{0, 0}));
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_EQ(WindowRect(w), Rc(0, 0, 1920, 940));
  WINDOWPLACEMENT wp;
  GetWindowPlacement(w, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(wp.rcNormalPosition, Rc(100, 100, 500, 400));

  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ShowWindow(w, SW_RESTORE);  // back to maximized, where it was before
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_EQ(WindowRect(w), Rc(100, 100, 500, 400));

  wp.showCmd = SW_SHOWNORMAL;
  wp.rcNormalPosition = Rc(10, 20, 110, 220);
  SetWindowPlacement(w, &wp);
  EXPECT_EQ(WindowRect(w), Rc(10, 20, 110, 220));
}

TEST_F(WindowTest, FocusFollowsActivationAndEnabledState) {
  std::vector<UINT> watch{WM_SETFOCUS, WM_KILLFOCUS, WM_ENABLE};
  HWND top = t::CreateWindowForTest(L"top", Rc(0, 0, 300, 300), nullptr, j.For("top", watch));
  HWND edit = t::CreateWindowForTest(L"edit", Rc(0, 0, 10, 10), top, j.For("edit", watch));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  j.lines.clear();

  EXPECT_EQ(SetFocus(edit), top);
  EnableWindow(edit, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SetFocus(edit), nullptr);  // a disabled window takes no focus
  EXPECT_TRUE(EnableWindow(edit, TRUE));  // it was disabled
  EXPECT_EQ(j.lines, (std::vector<std::string>{"top:8", "edit:7", "edit:10", "edit:8", "edit:10"}));

  HWND second = t::CreateWindowForTest(L"second", Rc(0, 0, 300, 300));
  EXPECT_EQ(GetActiveWindow(), second);
  DestroyWindow(second);
  EXPECT_EQ(GetActiveWindow(), top);
}

TEST_F(WindowTest, FindWindowMetricsAndWorkArea) {
  HWND w = t::CreateWindowForTest(L"膳安", Rc(0, 0, 10, 10), nullptr, nullptr, 0);  // hidden ones count too
  HWND child = t::CreateWindowForTest(L"SwitchUrlLoadGift", Rc(0, 0, 10, 10), w);
  EXPECT_EQ(FindWindowW(nullptr, L"膳安"), w);
  EXPECT_EQ(FindWindowW(L"sentrellatestwindow", L"膳安"), w);  // class names ignore case
  EXPECT_EQ(FindWindowW(L"OtherClass", L"膳安"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, L"SwitchUrlLoadGift"), nullptr);  // children are not searched
  (void)child;

  struct Case {
    int width, height;
    RECT work;
  };
  for (const Case& c : {Case{1920, 1080, Rc(0, 0, 1920, 1040)}, Case{1919, 1080, Rc(0, 40, 1919, 1080)}}) {
    win32::SetScreen(c.width, c.height, c.work);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.height);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), c.work.right - c.work.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), c.work.bottom - c.work.top - GetSystemMetrics(SM_CYCAPTION));
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work, c.work);
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &mi));
    EXPECT_EQ(mi.rcWork, c.work);
  }
}

TEST_F(WindowTest, WorkersMayQueryButNotChangeWindows) {
  HWND w = t::CreateWindowForTest(L"w", Rc(0, 0, 100, 100));
  std::vector<std::string> violations;
  win32::SetThreadViolationHandler([&](const std::string& m) { violations.push_back(m); });
  std::thread worker([&] {
    EXPECT_TRUE(IsWindow(w));
    RECT r;
    EXPECT_TRUE(GetWindowRect(w, &r));
    EXPECT_TRUE(PostMessageW(w, WM_USER, 0, 0));
    EXPECT_FALSE(SetWindowPos(w, nullptr, 5, 5, 0, 0, SWP_NOSIZE));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 0u);
  });
  worker.join();
  win32::SetThreadViolationHandler(nullptr);
  ASSERT_EQ(violations.size(), 3u);
  EXPECT_NE(violations[0].find("SetWindowPos"), std::string::npos);
  EXPECT_EQ(WindowRect(w), Rc(0, 0, 100, 100));
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(WindowTest, AThreadViolationStopsTheProgramByDefault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HWND w = t::CreateWindowForTest(L"w", Rc(0, 0, 100, 100));
  EXPECT_DEATH(
      {
        std::thread worker([&] { ShowWindow(w, SW_HIDE); });
        worker.join();
      },
      "ShowWindow called on thread");
}
