// Input routing: pointer, buttons, wheel, keys, text, IME; capture, cursor, hover, hot keys.
#include "platform/win32/input.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/ui_internal.h"
#include "platform/win32/window.h"

namespace win32::ui {

namespace {

struct InputState {
  POINT cursor{0, 0};
  std::array<bool, 256> keys{};
  HCURSOR cursorHandle = nullptr;
  // Double clicks.
  bool clickValid = false;
  HWND lastClickWnd = nullptr;
  int lastClickButton = -1;
  int64_t lastClickTime = 0;
  POINT lastClickPos{0, 0};
  // Moving a window by its caption.
  HWND dragTop = nullptr;
  POINT dragCursor{0, 0};
  RECT dragRect;
  // TrackMouseEvent.
  HWND trackWnd = nullptr;
  DWORD trackFlags = 0;
  DWORD hoverTime = 400;
  POINT hoverAnchor{0, 0};
  UINT_PTR hoverTimer = 0;
  // IME composition.
  bool composing = false;
  std::wstring composition;
  int compositionCursor = 0;
  std::wstring result;
};

std::mutex g_mu;
InputState& CurrentInput() {
  static auto* s = new InputState;
  return *s;
}

constexpr int64_t kDoubleClickMs = 500;
constexpr int kHoverSlop = 2;

WPARAM MouseKeys() {
  std::lock_guard<std::mutex> lock(g_mu);
  const auto& k = CurrentInput().keys;
  WPARAM w = 0;
  if (k[VK_LBUTTON]) w |= MK_LBUTTON;
  if (k[VK_RBUTTON]) w |= MK_RBUTTON;
  if (k[VK_MBUTTON]) w |= MK_MBUTTON;
  if (k[VK_SHIFT]) w |= MK_SHIFT;
  if (k[VK_CONTROL]) w |= MK_CONTROL;
  return w;
}

LPARAM ClientParam(HWND h, POINT screen) {
  ScreenToClient(h, &screen);
  return MAKELPARAM(screen.x, screen.y);
}

// The window that gets mouse input at a screen point, with its hit-test code.
HWND MouseTarget(POINT screen, LRESULT* hit) {
  HWND capture = GetCapture();
  if (capture) {
    *hit = HTCLIENT;
    return capture;
  }
  HWND h = WindowFromPoint(screen);
  if (!h || !IsWindowEnabled(GetAncestor(h, GA_ROOT))) return nullptr;
  for (;;) {
    LRESULT ht = SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (ht != HTTRANSPARENT) {
      *hit = ht;
      return h;
    }
    HWND parent = GetAncestor(h, GA_PARENT);
    if (!parent || parent == GetDesktopWindow()) return nullptr;
    h = parent;
  }
}

void StopTracking(InputState& s) {
  if (s.hoverTimer) KillInternalTimer(*CurrentQueue(), s.hoverTimer);
  s.hoverTimer = 0;
  s.trackWnd = nullptr;
  s.trackFlags = 0;
}

void StartHoverTimer(HWND h) {
  DWORD ms;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    ms = CurrentInput().hoverTime;
    if (CurrentInput().hoverTimer) KillInternalTimer(*CurrentQueue(), CurrentInput().hoverTimer);
  }
  UINT_PTR id = SetInternalTimer(*CurrentQueue(), h, ms, [h] {
    bool fire;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      fire = CurrentInput().trackWnd == h && (CurrentInput().trackFlags & TME_HOVER);
      if (fire) {
        CurrentInput().trackFlags &= ~TME_HOVER;
        CurrentInput().hoverTimer = 0;
      }
    }
    if (fire) {
      POINT p;
      GetCursorPos(&p);
      PostMessageW(h, WM_MOUSEHOVER, MouseKeys(), ClientParam(h, p));
    }
  });
  std::lock_guard<std::mutex> lock(g_mu);
  CurrentInput().hoverTimer = id;
}

// The pointer is now over target (nullptr: none of our windows).
void PointerOver(HWND target, POINT screen) {
  HWND leave = nullptr;
  bool restartHover = false;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    InputState& s = CurrentInput();
    if (s.trackWnd && s.trackWnd != target) {
      if (s.trackFlags & TME_LEAVE) leave = s.trackWnd;
      StopTracking(s);
    } else if (s.trackWnd && (s.trackFlags & TME_HOVER) &&
               (std::abs(screen.x - s.hoverAnchor.x) > kHoverSlop || std::abs(screen.y - s.hoverAnchor.y) > kHoverSlop)) {
      s.hoverAnchor = screen;
      restartHover = true;
    }
  }
  if (leave) PostMessageW(leave, WM_MOUSELEAVE, 0, 0);
  if (restartHover) StartHoverTimer(target);
}

HWND KeyTarget() {
  HWND h = GetFocus();
  if (!h) h = GetActiveWindow();
  if (!h || !IsWindowEnabled(GetAncestor(h, GA_ROOT))) return nullptr;
  return h;
}

UINT Modifiers(const InputState& s) {
  UINT m = 0;
  if (s.keys[VK_MENU]) m |= MOD_ALT;
  if (s.keys[VK_CONTROL]) m |= MOD_CONTROL;
  if (s.keys[VK_SHIFT]) m |= MOD_SHIFT;
  if (s.keys[VK_LWIN]) m |= MOD_WIN;
  return m;
}

}  // namespace

void InputWindowGone(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mu);
  InputState& s = CurrentInput();
  if (s.trackWnd == hwnd) StopTracking(s);
  if (s.lastClickWnd == hwnd) s.clickValid = false;
  if (s.dragTop == hwnd) s.dragTop = nullptr;
}

void BeginCaptionDrag(HWND top, POINT pressed) {
  RECT r;
  if (!GetWindowRect(top, &r)) return;
  POINT now;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    InputState& s = CurrentInput();
    if (!s.keys[VK_LBUTTON]) return;  // the button was released before the message arrived
    s.dragTop = top;
    s.dragCursor = pressed;
    s.dragRect = r;
    now = s.cursor;
  }
  // The pointer may have gone on before the press was handled: the window catches up.
  if (now.x != pressed.x || now.y != pressed.y) {
    SetWindowPos(top, nullptr, r.left + now.x - pressed.x, r.top + now.y - pressed.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace win32::ui

using namespace win32::ui;

HWND SetCapture(HWND hwnd) {
  if (!CheckOwner(hwnd, "SetCapture")) return nullptr;
  HWND old;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    old = UiState().capture;
    UiState().capture = hwnd;
  }
  if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    old = UiState().capture;
    UiState().capture = nullptr;
  }
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return FindLocked(UiState().capture) ? UiState().capture : nullptr;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  std::lock_guard<std::mutex> lock(g_mu);
  *pt = CurrentInput().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    CurrentInput().cursor = POINT{x, y};
  }
  if (win32::DisplayBackend* b = BackendHere()) b->WarpPointer(POINT{x, y});
  return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (id == 0 || id > 0xFFFF) return nullptr;  // only the system cursors exist here
  return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    old = CurrentInput().cursorHandle;
    CurrentInput().cursorHandle = cursor;
  }
  if (old != cursor) {
    if (win32::DisplayBackend* b = BackendHere()) b->SetCursorShape(static_cast<int>(reinterpret_cast<uintptr_t>(cursor)));
  }
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(g_mu);
  return CurrentInput().cursorHandle;
}

UINT GetDoubleClickTime() { return static_cast<UINT>(kDoubleClickMs); }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return FALSE;
  HWND h = tme->hwndTrack;
  if (tme->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> lock(g_mu);
    InputState& s = CurrentInput();
    if (s.trackWnd == h) {
      s.trackFlags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
      if (!(s.trackFlags & TME_HOVER) && s.hoverTimer) {
        KillInternalTimer(*CurrentQueue(), s.hoverTimer);
        s.hoverTimer = 0;
      }
      if (!s.trackFlags) s.trackWnd = nullptr;
    }
    return TRUE;
  }
  if (!CheckOwner(h, "TrackMouseEvent")) return FALSE;
  POINT cursor;
  GetCursorPos(&cursor);
  bool over = GetCapture() == h || WindowFromPoint(cursor) == h;
  if (!over) {  // nothing to track: a leave is due at once, a hover never
    if (tme->dwFlags & TME_LEAVE) PostMessageW(h, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  {
    std::lock_guard<std::mutex> lock(g_mu);
    InputState& s = CurrentInput();
    if (s.trackWnd != h) StopTracking(s);
    s.trackWnd = h;
    s.trackFlags |= tme->dwFlags & (TME_LEAVE | TME_HOVER);
    if (tme->dwFlags & TME_HOVER) {
      s.hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
      s.hoverAnchor = cursor;
    }
  }
  if (tme->dwFlags & TME_HOVER) StartHoverTimer(h);
  return TRUE;
}

SHORT GetKeyState(int vk) {
  std::lock_guard<std::mutex> lock(g_mu);
  return CurrentInput().keys[vk & 0xFF] ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
  if (hwnd && !CheckOwner(hwnd, "RegisterHotKey")) return FALSE;
  std::lock_guard<std::mutex> lock(UiState().mu);
  for (const HotKey& k : UiState().hotKeys) {
    if ((k.modifiers & ~MOD_NOREPEAT) == (modifiers & ~MOD_NOREPEAT) && k.vk == vk) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  UiState().hotKeys.push_back(HotKey{hwnd, id, modifiers, vk});
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  auto& v = UiState().hotKeys;
  auto before = v.size();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const HotKey& k) { return k.hwnd == hwnd && k.id == id; }), v.end());
  if (v.size() == before) {
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  return TRUE;
}

HIMC ImmGetContext(HWND hwnd) { return IsWindow(hwnd) ? reinterpret_cast<HIMC>(hwnd) : nullptr; }

BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

LONG ImmGetCompositionStringW(HIMC himc, DWORD index, LPVOID buf, DWORD bufBytes) {
  if (!himc) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  const InputState& s = CurrentInput();
  if (index == GCS_CURSORPOS) return s.compositionCursor;
  const std::wstring* text = index == GCS_COMPSTR ? &s.composition : index == GCS_RESULTSTR ? &s.result : nullptr;
  if (!text) return -1;
  LONG bytes = static_cast<LONG>(text->size() * sizeof(wchar_t));
  if (!buf || bufBytes == 0) return bytes;
  LONG n = std::min<LONG>(bytes, static_cast<LONG>(bufBytes / sizeof(wchar_t) * sizeof(wchar_t)));
  std::memcpy(buf, text->data(), n);
  return n;
}

BOOL ImmSetCompositionWindow(HIMC himc, const COMPOSITIONFORM* form) {
  HWND h = reinterpret_cast<HWND>(himc);
  if (!form || !IsWindow(h)) return FALSE;
  RECT r;
  if (form->dwStyle & CFS_RECT) {
    r = form->rcArea;
  } else {
    r = RECT{form->ptCurrentPos.x, form->ptCurrentPos.y, form->ptCurrentPos.x + 1, form->ptCurrentPos.y + 20};
  }
  POINT o{0, 0};
  ClientToScreen(h, &o);
  OffsetRect(&r, o.x, o.y);
  if (win32::DisplayBackend* b = BackendHere()) b->SetTextInputRect(r);
  return TRUE;
}

namespace win32::input {

void MouseMove(POINT screen) {
  HWND drag = nullptr;
  POINT start;
  RECT rect;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    CurrentInput().cursor = screen;
    drag = CurrentInput().dragTop;
    start = CurrentInput().dragCursor;
    rect = CurrentInput().dragRect;
  }
  if (drag) {
    if (IsWindow(drag)) {
      SetWindowPos(drag, nullptr, rect.left + screen.x - start.x, rect.top + screen.y - start.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    std::lock_guard<std::mutex> lock(g_mu);
    CurrentInput().dragTop = nullptr;
  }
  LRESULT hit = HTNOWHERE;
  HWND target = MouseTarget(screen, &hit);
  PointerOver(target, screen);
  if (!target) return;
  if (!GetCapture()) SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, WM_MOUSEMOVE));
  if (hit == HTCLIENT) {
    PostMessageW(target, WM_MOUSEMOVE, MouseKeys(), ClientParam(target, screen));
  } else {
    PostMessageW(target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
}

void MouseButton(POINT screen, Button button, bool down) {
  int b = static_cast<int>(button);
  UINT vk = button == Button::Left ? VK_LBUTTON : button == Button::Right ? VK_RBUTTON : VK_MBUTTON;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    CurrentInput().cursor = screen;
    CurrentInput().keys[vk] = down;
    if (!down && button == Button::Left && CurrentInput().dragTop) {
      CurrentInput().dragTop = nullptr;
      return;
    }
  }
  LRESULT hit = HTNOWHERE;
  HWND target = MouseTarget(screen, &hit);
  if (!target) return;
  bool dbl = false;
  if (down) {
    HWND root = GetAncestor(target, GA_ROOT);
    if (GetActiveWindow() != root && !(GetWindowLongW(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) SetActiveWindow(root);
    if (!IsWindow(target)) return;
    int64_t now = win32::NowMs();
    int slop = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    std::lock_guard<std::mutex> lock(g_mu);
    InputState& s = CurrentInput();
    if (s.clickValid && s.lastClickWnd == target && s.lastClickButton == b && now - s.lastClickTime <= kDoubleClickMs &&
        std::abs(screen.x - s.lastClickPos.x) <= slop && std::abs(screen.y - s.lastClickPos.y) <= slop) {
      dbl = true;
      s.clickValid = false;
    } else {
      s.clickValid = true;
      s.lastClickWnd = target;
      s.lastClickButton = b;
      s.lastClickTime = now;
      s.lastClickPos = screen;
    }
  }
  if (hit == HTCLIENT) {
    bool classDbl = false;
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      if (Window* w = FindLocked(target)) classDbl = (w->cls->style & CS_DBLCLKS) != 0;
    }
    static const UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const UINT kDbl[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    UINT msg = down ? (dbl && classDbl ? kDbl[b] : kDown[b]) : kUp[b];
    PostMessageW(target, msg, MouseKeys(), ClientParam(target, screen));
  } else if (button != Button::Middle) {
    UINT msg = button == Button::Left ? (down ? (dbl ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN) : WM_NCLBUTTONUP)
                                      : (down ? WM_NCRBUTTONDOWN : WM_NCRBUTTONUP);
    PostMessageW(target, msg, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
}

void MouseWheel(POINT screen, int delta) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    CurrentInput().cursor = screen;
  }
  LRESULT hit = HTNOWHERE;
  HWND target = MouseTarget(screen, &hit);
  if (!target) return;
  PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(), delta), MAKELPARAM(screen.x, screen.y));
}

void PointerLeftApp() {
  POINT p;
  GetCursorPos(&p);
  PointerOver(nullptr, p);
}

void Key(UINT vk, bool down) {
  vk &= 0xFF;
  bool wasDown;
  UINT mods;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    wasDown = CurrentInput().keys[vk];
    CurrentInput().keys[vk] = down;
    mods = Modifiers(CurrentInput());
  }
  if (down) {
    HotKey found{};
    bool hot = false;
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      for (const HotKey& k : UiState().hotKeys) {
        if (k.vk == vk && (k.modifiers & ~MOD_NOREPEAT) == mods) {
          found = k;
          hot = true;
          break;
        }
      }
    }
    if (hot) {
      if (!(wasDown && (found.modifiers & MOD_NOREPEAT))) {
        PostMessageW(found.hwnd, WM_HOTKEY, static_cast<WPARAM>(found.id), MAKELPARAM(mods, vk));
      }
      return;
    }
  }
  HWND target = KeyTarget();
  if (!target) return;
  bool alt = (mods & MOD_ALT) != 0;
  bool sys = alt || vk == VK_F10;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lp = 1;
  if (alt) lp |= 1 << 29;
  if (wasDown) lp |= 1 << 30;
  if (!down) lp |= static_cast<LPARAM>(0xC0000000u);
  PostMessageW(target, msg, vk, lp);
}

void Text(std::wstring_view text) {
  HWND target = KeyTarget();
  if (!target) return;
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    InputState& s = CurrentInput();
    if (s.composing) {
      s.result.assign(text);
      s.composition.clear();
      s.compositionCursor = 0;
      s.composing = false;
      ended = true;
    }
  }
  if (ended) {
    PostMessageW(target, WM_IME_COMPOSITION, text.empty() ? 0 : text.back(), static_cast<LPARAM>(GCS_RESULTSTR));
    PostMessageW(target, WM_IME_ENDCOMPOSITION, 0, 0);
  }
  for (wchar_t ch : text) PostMessageW(target, WM_CHAR, static_cast<WPARAM>(ch), 1);
}

void Composition(std::wstring_view text, int cursor) {
  HWND target = KeyTarget();
  if (!target) return;
  bool start = false, end = false;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    InputState& s = CurrentInput();
    if (text.empty()) {
      if (!s.composing) return;
      s.composing = false;
      s.composition.clear();
      s.compositionCursor = 0;
      end = true;
    } else {
      start = !s.composing;
      s.composing = true;
      s.composition.assign(text);
      s.compositionCursor = cursor;
    }
  }
  if (start) PostMessageW(target, WM_IME_STARTCOMPOSITION, 0, 0);
  if (end) {
    PostMessageW(target, WM_IME_COMPOSITION, 0, static_cast<LPARAM>(GCS_COMPSTR));
    PostMessageW(target, WM_IME_ENDCOMPOSITION, 0, 0);
    return;
  }
  PostMessageW(target, WM_IME_COMPOSITION, text.back(), static_cast<LPARAM>(GCS_COMPSTR | GCS_CURSORPOS));
}

int CurrentCursorId() {
  std::lock_guard<std::mutex> lock(g_mu);
  uintptr_t id = reinterpret_cast<uintptr_t>(CurrentInput().cursorHandle);
  return id ? static_cast<int>(id) : 32512;
}

}  // namespace win32::input
