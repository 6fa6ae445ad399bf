// Messages: per-thread queues, posting and sending, message loops, modal loops and tasks.
//
// Each thread that owns a window (or asks for a message) has a queue. PostMessageW works from
// any thread and is harmless when the window is gone. SendMessageW to a window of the calling
// thread calls its procedure at once; to a window of another thread it blocks until the owner
// handles it. The owner handles incoming sent messages only while it is inside GetMessageW,
// PeekMessageW or WaitMessage (so also inside every modal loop) or while it waits in a
// SendMessageW of its own. A sender whose target dies or whose owner thread ends gets 0.
//
// GetMessageW hands out, in this order: posted (and input) messages, WM_QUIT, WM_PAINT for
// windows that need painting, WM_TIMER for due timers. Message ids are 32-bit.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32/types.h"
#include "platform/win32/window.h"

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_ACTIVATE.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// WM_NCHITTEST results.
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTSYSMENU = 3;
constexpr LRESULT HTMINBUTTON = 8;
constexpr LRESULT HTMAXBUTTON = 9;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;

// Mouse key state in wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<SHORT>(HIWORD(wp)))
#define GET_KEYSTATE_WPARAM(wp) (LOWORD(wp))

// PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// BroadcastSystemMessage.
constexpr DWORD BSF_QUERY = 0x00000001;
constexpr DWORD BSF_IGNORECURRENTTASK = 0x00000002;
constexpr DWORD BSF_FLUSHDISK = 0x00000004;
constexpr DWORD BSF_NOHANG = 0x00000008;
constexpr DWORD BSF_POSTMESSAGE = 0x00000010;
constexpr DWORD BSF_FORCEIFHUNG = 0x00000020;
constexpr DWORD BSF_NOTIMEOUTIFNOTHUNG = 0x00000040;
constexpr DWORD BSM_ALLCOMPONENTS = 0x00000000;
constexpr DWORD BSM_APPLICATIONS = 0x00000008;

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

// Posting and sending.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // nullptr: the calling thread's queue
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Message loops. GetMessageW returns 0 for WM_QUIT. A hwnd filter of nullptr takes every
// message of the thread, (HWND)-1 only messages posted without a window.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Turns key presses that carry a control character (Escape, Return, Backspace, Tab) into a
// WM_CHAR. Printable characters arrive as WM_CHAR from text input and are not derived here.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
BOOL WaitMessage();

// Registered messages: one id in 0xC000..0xFFF0 per name (names compare case-insensitively).
// The range stops below 0xFFF1 so it never meets the program's own messages there.
UINT RegisterWindowMessageW(LPCWSTR name);
UINT RegisterWindowMessageA(LPCSTR name);

// Sends (or with BSF_POSTMESSAGE posts) to every top-level window of this process.
// recipients is accepted as given (applications). Returns a positive value on success.
long BroadcastSystemMessageW(DWORD flags, DWORD* recipients, UINT msg, WPARAM wParam, LPARAM lParam);

inline BOOL PostMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessageW(h, m, w, l); }
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageW(h, m, w, l); }
inline BOOL GetMessage(MSG* m, HWND h, UINT a, UINT b) { return GetMessageW(m, h, a, b); }
inline BOOL PeekMessage(MSG* m, HWND h, UINT a, UINT b, UINT r) { return PeekMessageW(m, h, a, b, r); }
inline LRESULT DispatchMessage(const MSG* m) { return DispatchMessageW(m); }
inline UINT RegisterWindowMessage(LPCWSTR n) { return RegisterWindowMessageW(n); }
inline long BroadcastSystemMessage(DWORD f, DWORD* r, UINT m, WPARAM w, LPARAM l) {
  return BroadcastSystemMessageW(f, r, m, w, l);
}

namespace win32 {

// Runs fn on the thread that owns hwnd, after the messages already posted to it. Returns false
// (and fn is dropped without running) when hwnd is not a window; fn is also dropped if the
// window dies before its turn.
bool PostTask(HWND hwnd, std::function<void()> fn);
// Runs fn on the thread that owns hwnd and waits for it (at once when that is the calling
// thread), with SendMessageW's rules. Returns false when fn did not run.
bool SendTask(HWND hwnd, std::function<void()> fn);

// Decides before translation and dispatch whether a message is handled already (true).
using PreTranslate = std::function<bool(MSG&)>;

// The thread's main loop: runs until WM_QUIT and returns its exit code.
int RunMessageLoop(const PreTranslate& preTranslate = nullptr);

// The modal run of a window: disables the owner, shows the window, runs a nested loop until the
// window is gone, then gives the owner back its enabled state and activation. Returns the code
// of the last WM_CLOSE the window received (0 without one). A WM_CLOSE posted before the loop
// starts ends it at once; destroying the owner ends it cleanly (owned windows die first); a
// WM_QUIT ends it and is posted again for the loops outside. Loops nest.
int RunModalLoop(HWND hwnd, const PreTranslate& preTranslate = nullptr);

// Waits up to realMs of real time (whatever the clock) for a message to handle; true when one
// is there. Incoming sent messages are handled while waiting.
bool WaitMessageFor(int64_t realMs);

// Turns of the message loops, for a thread that waits on what the windows' threads do: the count
// grows each time a thread with a queue has handled all it had and begins to wait for more, or
// ends. Note the count, look, and when what is awaited is not there yet, wait for the count to
// move on: a change the loops made in between is never missed.
uint64_t LoopTurns();
// Waits up to realMs of real time for LoopTurns() to differ from seen; false when it did not.
bool WaitLoopTurn(uint64_t seen, int64_t realMs);

// From a thread that owns no windows: waits until done() holds, calling it on hwnd's thread at
// once and then each time that thread has handled all it had, so it may look at what that thread
// owns. False after realMs of real time, or when hwnd or its thread is gone first.
bool WaitOnWindowThread(HWND hwnd, std::function<bool()> done, int64_t realMs);

// How many modal loops the calling thread is inside.
int ModalDepth();

}  // namespace win32
