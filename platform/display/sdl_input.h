// Turns SDL events into window-system input and window changes (mouse, keys, text, IME
// composition, moves, sizes, close, focus). Kept apart from the backend so it can be driven
// with made-up events, without a display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>

#include "platform/win32/types.h"

namespace display {

// The virtual key of an SDL key, 0 when there is none.
UINT VirtualKeyFromSdl(SDL_Keycode key);

class SdlEventTranslator {
 public:
  // Maps an SDL window id to its top-level window (nullptr when it is not ours).
  using WindowLookup = std::function<HWND(uint32_t sdlWindowId)>;

  explicit SdlEventTranslator(WindowLookup lookup) : lookup_(std::move(lookup)) {}

  // Handles one event on the UI thread; false when the event means nothing here.
  bool Handle(const SDL_Event& e);

 private:
  HWND Top(uint32_t id) const { return lookup_ ? lookup_(id) : nullptr; }
  WindowLookup lookup_;
};

}  // namespace display
