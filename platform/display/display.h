// Choosing and installing the display backend of the UI thread.
//
// SENTRELLA_DISPLAY=sdl|headless picks one; without it the SDL2 backend is used when a display
// is there (DISPLAY or WAYLAND_DISPLAY set and SDL starts), else the headless one. Call on the
// thread that will own the windows, before creating them.
#pragma once

#include <string>

namespace display {

// mode: "sdl", "headless", or empty for the environment's choice. Returns false (with a reason)
// when the asked backend cannot start; an automatic choice falls back to headless instead.
bool Initialize(const std::string& mode = "", std::string* error = nullptr);
// Removes the backend (and closes SDL).
void Shutdown();
// "sdl", "headless", or "" before Initialize.
std::string BackendName();

}  // namespace display
