#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/test_api.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace t = display::test;

namespace {

RECT Rc(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

struct Event {
  std::wstring window;
  UINT msg;
  WPARAM w;
  int x, y;  // client coordinates for mouse messages
  bool operator==(const Event& o) const { return window == o.window && msg == o.msg && w == o.w && x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << std::string(e.window.begin(), e.window.end()) << " 0x" << std::hex << e.msg << std::dec << " w=" << e.w
            << " (" << e.x << "," << e.y << ")";
}

bool Interesting(UINT m) {
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
    case WM_MOUSELEAVE:
    case WM_MOUSEHOVER:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_HOTKEY:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      return true;
    default:
      return false;
  }
}

class InputTest : public ::testing::Test {
 protected:
  std::vector<Event> events;
  t::Session session;

  t::Handler Log(const std::wstring& name, LRESULT hit = HTCLIENT) {
    return [this, name, hit](HWND, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
      if (m == WM_NCHITTEST && hit != HTCLIENT) {
        *r = hit;
        return true;
      }
      if (Interesting(m)) {
        bool mouse = (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || m == WM_MOUSEHOVER;
        events.push_back(Event{name, m, mouse ? (w & ~MK_SHIFT) : w, mouse ? GET_X_LPARAM(l) : 0, mouse ? GET_Y_LPARAM(l) : 0});
      }
      return false;
    };
  }
};

}  // namespace

TEST_F(InputTest, ClicksGoToTheDeepestVisibleEnabledChildUnderThePointer) {
  HWND top = t::CreateWindowForTest(L"top", Rc(100, 100, 500, 400), nullptr, Log(L"top"));
  HWND panel = t::CreateWindowForTest(L"panel", Rc(10, 10, 210, 210), top, Log(L"panel"));
  HWND back = t::CreateWindowForTest(L"back", Rc(20, 20, 120, 120), panel, Log(L"back"));
  HWND front = t::CreateWindowForTest(L"front", Rc(60, 60, 160, 160), panel, Log(L"front"));  // made last: on top
  HWND hidden = t::CreateWindowForTest(L"hidden", Rc(0, 0, 200, 200), panel, Log(L"hidden"), 0);
  HWND rounded = t::CreateWindowForTest(L"rounded", Rc(250, 10, 350, 110), top, Log(L"rounded"));
  SetWindowRgn(rounded, CreateRoundRectRgn(0, 0, 100, 100, 60, 60), TRUE);
  (void)hidden;

  struct Case {
    POINT screen;
    const wchar_t* expected;
    POINT client;
  };
  const Case cases[] = {
      {{100 + 10 + 70, 100 + 10 + 70}, L"front", {10, 10}},  // overlap of back and front
      {{100 + 10 + 30, 100 + 10 + 30}, L"back", {10, 10}},
      {{100 + 10 + 5, 100 + 10 + 5}, L"panel", {5, 5}},      // the hidden child takes nothing
      {{100 + 5, 100 + 5}, L"top", {5, 5}},
      {{100 + 250 + 2, 100 + 10 + 2}, L"top", {252, 12}},  // outside the rounded corner
      {{100 + 250 + 50, 100 + 10 + 50}, L"rounded", {50, 50}},
  };
  for (const Case& c : cases) {
    events.clear();
    t::ClickAt(c.screen);
    ASSERT_EQ(events.size(), 2u) << "at " << c.screen.x << "," << c.screen.y;
    EXPECT_EQ(events[0], (Event{c.expected, WM_LBUTTONDOWN, MK_LBUTTON, c.client.x, c.client.y}));
    EXPECT_EQ(events[1], (Event{c.expected, WM_LBUTTONUP, 0, c.client.x, c.client.y}));
  }

  // Raising the back child puts it in front; disabling it lets the click through to its parent.
  SetWindowPos(back, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{180, 180}), back);
  EnableWindow(back, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{180, 180}), front);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{15, 15}), panel);
  (void)front;
}

TEST_F(InputTest, DoubleClicksNeedTheClassStyleCaptureAndADisabledOwner) {
  HWND top = t::CreateWindowForTest(L"top", Rc(0, 0, 400, 300), nullptr, Log(L"top"));
  t::DoubleClick(top, POINT{10, 10});
  std::vector<UINT> msgs;
  for (auto& e : events) msgs.push_back(e.msg);
  EXPECT_EQ(msgs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

  // With the capture set, input outside the window still comes to it, in its coordinates.
  events.clear();
  HWND other = t::CreateWindowForTest(L"other", Rc(500, 0, 600, 100), nullptr, Log(L"other"));
  SetCapture(top);
  t::ClickAt(POINT{550, 50});
  ReleaseCapture();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Event{L"top", WM_LBUTTONDOWN, MK_LBUTTON, 550, 50}));

  // The owner of a modal window gets no input.
  SetActiveWindow(other);
  events.clear();
  EnableWindow(other, FALSE);
  t::ClickAt(POINT{550, 50});
  t::PressKey(VK_RETURN);
  EXPECT_TRUE(events.empty());
}

TEST_F(InputTest, ACaptionDragsItsWindow) {
  HWND top = t::CreateWindowForTest(L"top", Rc(100, 100, 500, 400), nullptr, Log(L"top", HTCAPTION));
  POINT start{300, 110};
  win32::input::MouseMove(start);
  win32::input::MouseButton(start, win32::input::Button::Left, true);
  t::PumpUntilIdle();
  win32::input::MouseMove(POINT{350, 160});
  win32::input::MouseMove(POINT{420, 90});
  win32::input::MouseButton(POINT{420, 90}, win32::input::Button::Left, false);
  win32::input::MouseMove(POINT{500, 500});  // released: no more moving
  t::PumpUntilIdle();
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r, Rc(220, 80, 620, 380));
  EXPECT_TRUE(events.empty());  // no client clicks
}

TEST_F(InputTest, LeaveAndHoverAreReportedOnce) {
  HWND top = t::CreateWindowForTest(L"top", Rc(0, 0, 400, 300), nullptr, Log(L"top"));
  HWND cell = t::CreateWindowForTest(L"cell", Rc(10, 10, 110, 110), top, Log(L"cell"));
  t::MoveMouse(cell, POINT{5, 5});
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE | TME_HOVER;
  tme.hwndTrack = cell;
  tme.dwHoverTime = HOVER_DEFAULT;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  t::MoveMouse(cell, POINT{6, 6});  // small moves do not restart the hover time
  t::AdvanceClock(399);
  EXPECT_TRUE(events.empty());
  t::AdvanceClock(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{L"cell", WM_MOUSEHOVER, 0, 6, 6}));
  t::AdvanceClock(1000);
  EXPECT_EQ(events.size(), 1u);
  t::MoveMouse(top, POINT{300, 200});
  t::MoveMouse(top, POINT{301, 200});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].msg, WM_MOUSELEAVE);
  EXPECT_EQ(events[1].window, L"cell");

  // Asked while the pointer is elsewhere, the leave comes at once.
  TrackMouseEvent(&tme);
  t::PumpUntilIdle();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].msg, WM_MOUSELEAVE);
}

TEST_F(InputTest, KeysTextAndImeGoToTheFocusWindow) {
  HWND top = t::CreateWindowForTest(L"top", Rc(0, 0, 400, 300), nullptr, Log(L"top"));
  HWND edit = t::CreateWindowForTest(L"edit", Rc(10, 10, 110, 40), top, Log(L"edit"));
  SetFocus(edit);
  t::PressKey(VK_ESCAPE);
  t::TypeText(L"a中");
  std::vector<std::pair<UINT, WPARAM>> got;
  for (auto& e : events) got.emplace_back(e.msg, e.w);
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{
                     {WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}, {WM_KEYUP, VK_ESCAPE}, {WM_CHAR, L'a'}, {WM_CHAR, L'中'}}));

  events.clear();
  t::Compose(L"zhong", 5);
  HIMC imc = ImmGetContext(edit);
  wchar_t buf[16] = {};
  LONG bytes = ImmGetCompositionStringW(imc, GCS_COMPSTR, buf, sizeof(buf));
  EXPECT_EQ(std::wstring(buf, bytes / sizeof(wchar_t)), L"zhong");
  EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_CURSORPOS, nullptr, 0), 5);
  t::TypeText(L"中");  // the IME commits
  bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, buf, sizeof(buf));
  EXPECT_EQ(std::wstring(buf, bytes / sizeof(wchar_t)), L"中");
  ImmReleaseContext(edit, imc);
  std::vector<UINT> msgs;
  for (auto& e : events) msgs.push_back(e.msg);
  EXPECT_EQ(msgs, (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION,
                                     WM_IME_ENDCOMPOSITION, WM_CHAR}));
}

TEST_F(InputTest, HotKeysBelongToTheApplication) {
  HWND top = t::CreateWindowForTest(L"top", Rc(0, 0, 400, 300), nullptr, Log(L"top"));
  HWND wall = t::CreateWindowForTest(L"wall", Rc(0, 0, 400, 300), nullptr, Log(L"wall"));
  ASSERT_TRUE(RegisterHotKey(wall, 48878, 0, VK_ESCAPE));
  EXPECT_FALSE(RegisterHotKey(top, 1, 0, VK_ESCAPE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
  SetActiveWindow(top);
  t::PressKey(VK_ESCAPE);
  ASSERT_GE(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{L"wall", WM_HOTKEY, 48878, 0, 0}));
  EXPECT_EQ(events.size(), 2u);  // the release still goes to the focus window
  EXPECT_EQ(events[1].msg, WM_KEYUP);

  events.clear();
  EXPECT_TRUE(UnregisterHotKey(wall, 48878));
  EXPECT_FALSE(UnregisterHotKey(wall, 48878));
  t::PressKey(VK_ESCAPE);
  EXPECT_EQ(events.front(), (Event{L"top", WM_KEYDOWN, VK_ESCAPE, 0, 0}));
}

TEST_F(InputTest, ARightClickAsksForTheContextMenuUpTheParentChain) {
  HWND top = t::CreateWindowForTest(L"top", Rc(100, 100, 500, 400), nullptr, Log(L"top"));
  HWND child = t::CreateWindowForTest(L"child", Rc(10, 10, 110, 110), top, Log(L"child"));
  events.clear();
  t::RightClick(child, POINT{3, 4});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].msg, WM_RBUTTONUP);
  EXPECT_EQ(events[1].msg, WM_CONTEXTMENU);
  EXPECT_EQ(events[1].window, L"child");
  EXPECT_EQ(events[2].msg, WM_CONTEXTMENU);
  EXPECT_EQ(events[2].window, L"top");
}
