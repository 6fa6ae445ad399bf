// What the SDL2 backend needs of X11 beyond SDL's own calls: whether a window manager runs,
// window titles a C-locale process can still name, and window shapes. Every call does nothing
// (or answers false) when the window is not on X11.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

namespace display::x11 {

// True when an EWMH window manager manages the screen of this window.
bool WindowManagerRuns(SDL_Window* window);

// Sets WM_NAME as UTF-8 text. SDL encodes it through the process locale, which for a program
// that never calls setlocale is "C", and every character beyond ASCII is lost; _NET_WM_NAME is
// already UTF-8.
void SetUtf8Name(SDL_Window* window, const std::string& utf8);

// Where the pointer is on the screen now, asked of the X server; false when the window is not
// on X11.
bool PointerOnScreen(SDL_Window* window, int* x, int* y);

// Where the X server has the window's top-left corner on the screen now; false when the window
// is not on X11. SDL's own report of a move may be read against a frame the window got after
// the move, and then counts the position twice.
bool WindowOnScreen(SDL_Window* window, int* x, int* y);

// Raises the window above its siblings on the screen without giving it the focus.
void RaiseWithoutFocus(SDL_Window* window);

// Tells the window manager that the window belongs to owner, so it keeps the window above
// owner whenever owner is raised (a click into owner raises it) and minimises them together.
void SetTransientFor(SDL_Window* window, SDL_Window* owner);

struct Run {
  int x, y, width;
};
// Limits the window's visible and clickable area to these one-pixel-high runs (window
// coordinates); with none, nothing of the window shows.
void SetShape(SDL_Window* window, const std::vector<Run>& runs);
// Takes the limit away: all of the window shows again.
void ClearShape(SDL_Window* window);

// The descriptor of the X connection this window lives on, -1 when it is not on X11.
int ConnectionFd(SDL_Window* window);
// True when events already read from that connection wait in Xlib's queue (a wait on the
// descriptor would not see them).
bool EventsQueued(SDL_Window* window);

// Makes X errors survivable for the whole process: each is logged (the request, the resource,
// the serial) and counted, and the program goes on. An error about a window that no longer
// exists is the common kind: the server had destroyed it (ours, or a window manager's frame)
// by the time a request naming it arrived. Losing the connection still ends the program, with
// a log line. Install after SDL's video start, whose own handler ends the program.
void InstallErrorHandlers();

struct ErrorCounts {
  uint64_t goneWindows = 0;  // BadWindow and BadDrawable
  uint64_t others = 0;
};
ErrorCounts Errors();

}  // namespace display::x11
