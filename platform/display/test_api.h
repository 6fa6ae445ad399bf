// The test API: windows for tests, pumping, the virtual clock, injected input, pixels.
//
// Everything runs on the calling thread, which owns the windows. Input goes through the same
// routing as a real display's input (hit-testing, capture, focus); the injecting calls pump
// afterwards, so a test sees their effects at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/display/compositor.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

namespace display::test {

// For the life of one test: the headless backend, the virtual clock (starting at 0), the
// default 1920x1080 screen. Afterwards the windows the test left are destroyed and the system
// clock is back.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

// A window procedure for tests: return true (and set *result) when the message is handled;
// false leaves it to DefWindowProcW.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT* result)>;

// A window of the class "SentrellaTestWindow" (CS_DBLCLKS). rect is in the parent's client
// coordinates (screen for top-level windows). style WS_CHILD is added when parent is given
// unless style says WS_POPUP (then parent is the owner).
HWND CreateWindowForTest(const std::wstring& title, const RECT& rect, HWND parent = nullptr, Handler handler = nullptr,
                         DWORD style = WS_VISIBLE, DWORD exStyle = 0);

// Handles everything pending now (sent, posted, paint, due timers); returns how many messages.
int PumpUntilIdle();
// Pumps (waiting for messages) until done() holds; false after realTimeoutMs of real time.
bool PumpUntil(const std::function<bool()>& done, int realTimeoutMs = 10000);
// From a thread that owns no windows, while the windows' threads run: waits until done() holds,
// looking again each time one of those threads has handled all it had; false after
// realTimeoutMs of real time.
bool WaitFromOutside(const std::function<bool()>& done, int realTimeoutMs = 10000);
// Moves the virtual clock forward, stopping at every timer due on the way, in order.
void AdvanceClock(int64_t ms);

// Input at a point in a window's client coordinates (default: its centre), or on the screen.
POINT CenterOf(HWND hwnd);
void MoveMouse(HWND hwnd, POINT client);
void Click(HWND hwnd);
void Click(HWND hwnd, POINT client);
void ClickAt(POINT screen);
void DoubleClick(HWND hwnd, POINT client);
void RightClick(HWND hwnd, POINT client);
void PressKey(UINT vk);  // down and up
void KeyDown(UINT vk);
void KeyUp(UINT vk);
void TypeText(const std::wstring& text);
void Compose(const std::wstring& text, int cursor);  // IME preedit; empty ends it

// Called on the UI thread with each top-level window the headless backend presents, once its
// windows are painted: the pictures a desktop would show, first one first. nullptr stops it.
void SetPresentObserver(std::function<void(HWND top)> observer);

// Pixels of a top-level window as it would be shown.
Image Screenshot(HWND top);
// 0xAARRGGBB at a point of the top-level window (premultiplied).
uint32_t PixelAt(HWND top, int x, int y);
bool SaveScreenshot(HWND top, const std::string& path);

}  // namespace display::test
