// Turns SDL events into window-system input and window changes (mouse, keys, text, IME
// composition, moves, sizes, close, focus). Kept apart from the backend so it can be driven
// with made-up events, without a display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>

#include "platform/win32/types.h"

namespace display {

// What the desktop is told a top-level window is. Tooltips (and every window that must not
// take the focus) and pop-ups (menus, drop lists) are placed by us and never get the keyboard
// from the desktop; tool dialogs are utility windows.
enum class WindowKind { kNormal, kUtility, kPopup, kTooltip };
WindowKind KindOf(HWND top);

// The virtual key of an SDL key, 0 when there is none.
UINT VirtualKeyFromSdl(SDL_Keycode key);

class SdlEventTranslator {
 public:
  // Maps an SDL window id to its top-level window (nullptr when it is not ours).
  using WindowLookup = std::function<HWND(uint32_t sdlWindowId)>;
  // Where the pointer is now, in screen coordinates (asked with the SDL window of the event);
  // false when it cannot be told.
  using PointerQuery = std::function<bool(uint32_t sdlWindowId, POINT* screen)>;

  // Without a pointer query, motion is placed by the event's window coordinates and the
  // window's rectangle, which lag behind while the window itself is being moved.
  explicit SdlEventTranslator(WindowLookup lookup, PointerQuery pointer = nullptr)
      : lookup_(std::move(lookup)), pointer_(std::move(pointer)) {}

  // Handles one event on the UI thread; false when the event means nothing here.
  bool Handle(const SDL_Event& e);

 private:
  HWND Top(uint32_t id) const { return lookup_ ? lookup_(id) : nullptr; }
  WindowLookup lookup_;
  PointerQuery pointer_;
};

}  // namespace display
