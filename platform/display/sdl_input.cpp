#include "platform/display/sdl_input.h"
#include "platform/display/x11_window.h"
#include "platform/win32/backend.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace display {

namespace {

POINT ToScreen(HWND top, int x, int y) {
  POINT p{x, y};
  ClientToScreen(top, &p);
  return p;
}

bool ButtonOf(Uint8 b, win32::input::Button* out) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      *out = win32::input::Button::Left;
      return true;
    case SDL_BUTTON_RIGHT:
      *out = win32::input::Button::Right;
      return true;
    case SDL_BUTTON_MIDDLE:
      *out = win32::input::Button::Middle;
      return true;
    default:
      return false;
  }
}

bool HandleWindowEvent(HWND top, const SDL_WindowEvent& we) {
  RECT r;
  if (!GetWindowRect(top, &r)) return false;
  switch (we.event) {
    case SDL_WINDOWEVENT_MOVED: {
      // For a window the window manager has just framed, SDL can report the place from the
      // manager's notice counted once more from the frame's corner (twice the true offset):
      // where the window is comes from the X server.
      int x = we.data1, y = we.data2;
      if (SDL_Window* w = SDL_GetWindowFromID(we.windowID)) x11::WindowOnScreen(w, &x, &y);
      if (r.left != x || r.top != y) SetWindowPos(top, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return true;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (r.right - r.left != we.data1 || r.bottom - r.top != we.data2)
        SetWindowPos(top, nullptr, 0, 0, we.data1, we.data2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return true;
    case SDL_WINDOWEVENT_CLOSE:
      // As the desktop's close button does: the window decides (WM_SYSCOMMAND, then WM_CLOSE).
      PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      // A tooltip or pop-up the desktop focuses anyway leaves the active window as it is, so
      // keys keep going where the user types.
      const WindowKind kind = KindOf(top);
      if (kind == WindowKind::kTooltip || kind == WindowKind::kPopup) return true;
      // The desktop does not focus a pop-up (a menu, a drop list): while one is open it focuses
      // the pop-up's owner, often only after the pop-up showed. That keeps the pop-up active;
      // a click outside it or another window's activation still closes it.
      const HWND active = GetActiveWindow();
      if (active && KindOf(active) == WindowKind::kPopup && GetWindow(active, GW_OWNER) == top) return true;
      if (active != top && IsWindowEnabled(top)) SetActiveWindow(top);
      return true;
    }
    case SDL_WINDOWEVENT_LEAVE:
      win32::input::PointerLeftApp();
      return true;
    case SDL_WINDOWEVENT_EXPOSED:
      win32::RequestPresent(top);
      return true;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!IsIconic(top)) ShowWindow(top, SW_SHOWMINNOACTIVE);
      return true;
    case SDL_WINDOWEVENT_RESTORED:
      if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowKind KindOf(HWND top) {
  const DWORD style = GetWindowLongW(top, GWL_STYLE), ex = GetWindowLongW(top, GWL_EXSTYLE);
  if (ex & WS_EX_NOACTIVATE) return WindowKind::kTooltip;
  if (ex & WS_EX_TOOLWINDOW) {
    return (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION ? WindowKind::kPopup : WindowKind::kUtility;
  }
  return WindowKind::kNormal;
}

UINT VirtualKeyFromSdl(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<UINT>(key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<UINT>(key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_LGUI:
    case SDLK_RGUI: return VK_LWIN;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
  }
}

bool SdlEventTranslator::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      HWND top = Top(e.motion.windowID);
      if (!top) return false;
      // Motion queued before a move of its window is placed where the pointer is now, not
      // against the window's new place: a window dragged by its caption does not run away.
      POINT screen;
      if (!pointer_ || !pointer_(e.motion.windowID, &screen)) screen = ToScreen(top, e.motion.x, e.motion.y);
      win32::input::MouseMove(screen);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND top = Top(e.button.windowID);
      win32::input::Button b;
      if (!top || !ButtonOf(e.button.button, &b)) return false;
      win32::input::MouseButton(ToScreen(top, e.button.x, e.button.y), b, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (!Top(e.wheel.windowID)) return false;
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches == 0) return true;
      POINT p;
      GetCursorPos(&p);
      win32::input::MouseWheel(p, notches * WHEEL_DELTA);
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      UINT vk = VirtualKeyFromSdl(e.key.keysym.sym);
      if (!vk) return false;
      win32::input::Key(vk, e.type == SDL_KEYDOWN);
      return true;
    }
    case SDL_TEXTINPUT:
      win32::input::Text(win32::Utf8ToWide(e.text.text));
      return true;
    case SDL_TEXTEDITING:
      win32::input::Composition(win32::Utf8ToWide(e.edit.text), e.edit.start);
      return true;
    case SDL_WINDOWEVENT: {
      HWND top = Top(e.window.windowID);
      return top && HandleWindowEvent(top, e.window);
    }
    default:
      return false;
  }
}

}  // namespace display
