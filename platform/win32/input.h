// Input: mouse, keyboard, text and IME composition, capture, cursor, hover tracking, hot keys.
//
// A display backend (or a test) feeds raw input through win32::input; it is routed like the
// desktop routes it: mouse input goes to the capture window or to the deepest visible, enabled
// window under the pointer (after WM_NCHITTEST, so a caption drags its top-level window),
// keyboard and text input to the focus window. Input messages are posted, so they arrive in
// order with the rest of the queue. A disabled top-level window (the owner of a modal window)
// gets no input.
#pragma once

#include <string_view>

#include "platform/win32/types.h"

// Virtual keys. Letters and digits are their upper-case ASCII codes.
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_OEM_1 = 0xBA;
constexpr UINT VK_OEM_PLUS = 0xBB;
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_MINUS = 0xBD;
constexpr UINT VK_OEM_PERIOD = 0xBE;
constexpr UINT VK_OEM_2 = 0xBF;
constexpr UINT VK_OEM_3 = 0xC0;
constexpr UINT VK_OEM_4 = 0xDB;
constexpr UINT VK_OEM_5 = 0xDC;
constexpr UINT VK_OEM_6 = 0xDD;
constexpr UINT VK_OEM_7 = 0xDE;

// Hot-key modifiers.
constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;
constexpr UINT MOD_NOREPEAT = 0x4000;

// TrackMouseEvent.
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = HOVER_DEFAULT;
};

// Cursors: LoadCursorW(nullptr, IDC_*) gives the system cursors.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)

// IME composition strings (ImmGetCompositionStringW).
constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_CURSORPOS = 0x0080;
constexpr DWORD GCS_RESULTSTR = 0x0800;
constexpr DWORD CFS_POINT = 0x0002;
constexpr DWORD CFS_RECT = 0x0001;

struct COMPOSITIONFORM {
  DWORD dwStyle = 0;
  POINT ptCurrentPos;
  RECT rcArea;
};

// Mouse capture, cursor.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);  // moves the pointer; no mouse message is made
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
UINT GetDoubleClickTime();

// Posts WM_MOUSELEAVE when the pointer leaves the window (at once when it is not over it) and
// WM_MOUSEHOVER when it rests over the window for the hover time; each once per call.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);

// Keyboard state (as last seen by this process): the high bit is set while the key is down.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

// Hot keys of the application: while the application has the keyboard, the key with exactly
// these modifiers becomes WM_HOTKEY(id, MAKELPARAM(modifiers, vk)) for hwnd instead of a key
// message.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND hwnd, int id);

// IME composition of the focus window. Sizes are in bytes of wchar_t; with a zero size the
// size needed is returned. GCS_CURSORPOS returns the cursor position in characters.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC himc);
LONG ImmGetCompositionStringW(HIMC himc, DWORD index, LPVOID buf, DWORD bufBytes);
BOOL ImmSetCompositionWindow(HIMC himc, const COMPOSITIONFORM* form);

inline HCURSOR LoadCursor(HINSTANCE i, LPCWSTR n) { return LoadCursorW(i, n); }

namespace win32::input {

enum class Button { Left, Right, Middle };

// Raw input in screen coordinates, on the thread that owns the windows.
void MouseMove(POINT screen);
void MouseButton(POINT screen, Button button, bool down);
void MouseWheel(POINT screen, int delta);  // delta in WHEEL_DELTA units (120 per notch)
void PointerLeftApp();                      // the pointer is over no window of ours
void Key(UINT vk, bool down);
void Text(std::wstring_view text);  // committed text: WM_CHAR per character
// The IME's text being composed (empty ends the composition); cursor in characters.
void Composition(std::wstring_view text, int cursor);

// The system cursor id (32512 = arrow, ...) last set, for backends.
int CurrentCursorId();

}  // namespace win32::input
