/*
 * Gives a test its windows, injected input and a clock it moves by hand. Windows share one class,
 * and TestProc passes their messages to a heap-allocated Handler that is kept in the window's user
 * data and in g_handlers, the latter for windows that vanish silently. Mouse, key and text helpers
 * inject input and then pump this thread's queue, so the effects are there when they return. A
 * Session must surround all this, since it starts the headless backend and undoes whatever the
 * test left.
 */
#include "platform/display/test_api.h"

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "platform/display/display.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace display::test {

namespace {

constexpr const wchar_t* kClass = L"SentrellaTestWindow";

// The handlers of the test windows that still exist. A window whose thread ended goes without
// a WM_NCDESTROY, and a message-only one is not among the top-level windows a session ends:
// the session frees what is left here.
std::mutex g_handlersMu;
std::map<HWND, Handler*> g_handlers;

LRESULT CALLBACK TestProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    std::lock_guard<std::mutex> lock(g_handlersMu);
    Handler*& slot = g_handlers[h];
    delete slot;  // the handle is used again: the window that had it went silently
    slot = static_cast<Handler*>(cs->lpCreateParams);
  }
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  LRESULT result = 0;
  // An empty Handler, the default of CreateWindowForTest, counts as not handling the message, as
  // does a message that comes before WM_NCCREATE has stored the pointer.
  bool handled = handler && *handler && (*handler)(h, msg, w, l, &result);
  if (msg == WM_NCDESTROY) {
    // The handler has seen WM_NCDESTROY by now. Clearing the user data first keeps a later message
    // from reaching the freed handler.
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    {
      std::lock_guard<std::mutex> lock(g_handlersMu);
      g_handlers.erase(h);
    }
    delete handler;
  }
  return handled ? result : DefWindowProcW(h, msg, w, l);
}

// Destroys the test windows of this thread that are left and frees the handlers of those
// that went without a WM_NCDESTROY.
void ReleaseTestWindows() {
  // The handles are collected first because DestroyWindow runs TestProc, which locks g_handlersMu
  // and erases from the map; doing that inside the loop would deadlock and break the iteration.
  std::vector<HWND> own;
  {
    std::lock_guard<std::mutex> lock(g_handlersMu);
    for (auto& [h, handler] : g_handlers)
      if (IsWindow(h) && GetWindowThreadProcessId(h, nullptr) == win32::CurrentThreadId()) own.push_back(h);
  }
  // Destroying a parent takes its children with it, so a handle collected above may be gone when
  // its turn comes.
  for (HWND h : own)
    if (IsWindow(h)) DestroyWindow(h);
  std::lock_guard<std::mutex> lock(g_handlersMu);
  for (auto it = g_handlers.begin(); it != g_handlers.end();) {
    // A window that still exists here can belong to another thread; its handler is still in use
    // and stays.
    if (IsWindow(it->first)) {
      ++it;
      continue;
    }
    delete it->second;
    it = g_handlers.erase(it);
  }
}

void EnsureClass() {
  WNDCLASSEXW wc;
  if (GetClassInfoExW(nullptr, kClass, &wc)) return;
  // Without CS_DBLCLKS the second press of DoubleClick would arrive as a plain button-down
  // message.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
}

BOOL CollectOwn(HWND h, LPARAM l) {
  if (GetWindowThreadProcessId(h, nullptr) == win32::CurrentThreadId())
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
  return TRUE;
}

POINT ScreenPoint(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

void ClickScreen(POINT p, win32::input::Button b) {
  // Each step is pumped before the next, so a window can react to the move, or take the capture on
  // the press, before the release is routed.
  win32::input::MouseMove(p);
  PumpUntilIdle();
  win32::input::MouseButton(p, b, true);
  PumpUntilIdle();
  win32::input::MouseButton(p, b, false);
  PumpUntilIdle();
}

}  // namespace

Session::Session() {
  Initialize("headless");
  win32::UseVirtualClock(true, 0);
  win32::SetScreen(1920, 1080, RECT{0, 0, 1920, 1040});
  SetCursorPos(0, 0);
}

Session::~Session() {
  std::vector<HWND> left;
  EnumWindows(CollectOwn, reinterpret_cast<LPARAM>(&left));
  for (HWND h : left)
    if (IsWindow(h)) DestroyWindow(h);
  ReleaseTestWindows();
  PumpUntilIdle();
  // Lets go of keys a test left down, such as a KeyDown without its KeyUp, so they don't leak into
  // the next test. The high bit 0x8000 of GetKeyState means down.
  for (UINT vk = 1; vk < 256; ++vk)
    if (GetKeyState(static_cast<int>(vk)) & 0x8000) win32::input::Key(vk, false);
  MSG m;
  // Unlike PumpUntilIdle, this loop drops a WM_QUIT instead of posting it again, so it can't end a
  // loop of the next test.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  ReleaseCapture();
  Shutdown();
  win32::UseVirtualClock(false);
}

HWND CreateWindowForTest(const std::wstring& title, const RECT& rect, HWND parent, Handler handler, DWORD style,
                         DWORD exStyle) {
  EnsureClass();
  if (parent && !(style & WS_POPUP)) style |= WS_CHILD;
  auto* heap = new Handler(std::move(handler));
  HWND h = CreateWindowExW(exStyle, kClass, title.c_str(), style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, nullptr, nullptr, heap);
  if (!h) {
    std::lock_guard<std::mutex> lock(g_handlersMu);
    for (auto it = g_handlers.begin(); it != g_handlers.end();) it = it->second == heap ? g_handlers.erase(it) : std::next(it);
    delete heap;
  }
  return h;
}

int PumpUntilIdle() {
  int n = 0;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));  // leave it for the loop that waits for it
      // Going on would fetch the reposted WM_QUIT again and again. It is not counted: two messages
      // and then a quit return 2.
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
    ++n;
  }
  return n;
}

bool PumpUntil(const std::function<bool()>& done, int realTimeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  for (;;) {
    // Pumping comes before the first look at done(), so even a timeout of 0 handles what is
    // pending and checks once.
    PumpUntilIdle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    win32::WaitMessageFor(20);
  }
}

bool WaitFromOutside(const std::function<bool()>& done, int realTimeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  for (;;) {
    // The counter is read before done() is asked, so a loop turn that ends between the check and
    // the wait is noticed instead of slept through.
    const uint64_t seen = win32::LoopTurns();
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    win32::WaitLoopTurn(seen, left.count());
  }
}

// With the clock at 0 and timers due at 30 and 80, AdvanceClock(100) stops at 30, 80 and 100 and
// pumps at each. The next due time is asked anew each round, so a timer started by a handler on
// the way also fires if it falls within the target.
void AdvanceClock(int64_t ms) {
  int64_t target = win32::NowMs() + ms;
  PumpUntilIdle();
  for (;;) {
    int64_t next = win32::NextTimerDue();
    if (next < 0 || next > target) break;
    // A timer that is already overdue is handled at the current time; the clock is not set back to
    // it.
    if (next > win32::NowMs()) win32::SetVirtualClock(next);
    PumpUntilIdle();
  }
  win32::SetVirtualClock(target);
  PumpUntilIdle();
}

POINT CenterOf(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return POINT{r.right / 2, r.bottom / 2};
}

void MoveMouse(HWND hwnd, POINT client) {
  win32::input::MouseMove(ScreenPoint(hwnd, client));
  PumpUntilIdle();
}

void Click(HWND hwnd) { Click(hwnd, CenterOf(hwnd)); }

void Click(HWND hwnd, POINT client) { ClickScreen(ScreenPoint(hwnd, client), win32::input::Button::Left); }

void ClickAt(POINT screen) { ClickScreen(screen, win32::input::Button::Left); }

void DoubleClick(HWND hwnd, POINT client) {
  POINT p = ScreenPoint(hwnd, client);
  ClickScreen(p, win32::input::Button::Left);
  ClickScreen(p, win32::input::Button::Left);
}

void RightClick(HWND hwnd, POINT client) { ClickScreen(ScreenPoint(hwnd, client), win32::input::Button::Right); }

void KeyDown(UINT vk) {
  win32::input::Key(vk, true);
  PumpUntilIdle();
}

void KeyUp(UINT vk) {
  win32::input::Key(vk, false);
  PumpUntilIdle();
}

void PressKey(UINT vk) {
  KeyDown(vk);
  KeyUp(vk);
}

void TypeText(const std::wstring& text) {
  win32::input::Text(text);
  PumpUntilIdle();
}

void Compose(const std::wstring& text, int cursor) {
  win32::input::Composition(text, cursor);
  PumpUntilIdle();
}

Image Screenshot(HWND top) { return Capture(top); }

uint32_t PixelAt(HWND top, int x, int y) {
  // Captures the whole window for one pixel; to look at many, take one Screenshot. Points outside
  // return 0, the same as a fully transparent pixel.
  Image img = Capture(top);
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0;
  return img.At(x, y);
}

bool SaveScreenshot(HWND top, const std::string& path) { return SavePng(top, path); }

}  // namespace display::test
