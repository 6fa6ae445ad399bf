// The seam between the window system and whatever presents top-level windows.
//
// Layering: platform/win32 knows nothing of SDL or of image files. It defines this small
// interface; platform/display implements it (an SDL2 backend for desktops, a headless one for
// tests and machines without a display) together with the compositor and video surfaces, and
// installs one at start-up. Without any backend the window system works the same way, only
// nothing is shown, which is what tests of the layers above need.
//
// The backend lives on the thread that installs it (the UI thread) and is called only there,
// except Wake(). It learns about top-level windows of that thread; windows of other threads
// are never presented.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/types.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace win32 {

class DisplayBackend {
 public:
  // What changed on a top-level window.
  enum Change : unsigned {
    kShown = 1u << 0,
    kHidden = 1u << 1,
    kGeometry = 1u << 2,
    kZOrder = 1u << 3,
    kTitle = 1u << 4,
    kStyle = 1u << 5,  // style, ex-style (topmost, layered)
    kAlpha = 1u << 6,
    kRegion = 1u << 7,
    kShowState = 1u << 8,  // minimized, maximized, restored
  };

  virtual ~DisplayBackend() = default;
  virtual const char* Name() const = 0;

  // A window became top-level (created, or SetParent to none) / stopped being one (destroyed,
  // or made a child).
  virtual void TopLevelAdded(HWND) {}
  virtual void TopLevelRemoved(HWND) {}
  virtual void TopLevelChanged(HWND, unsigned /*changes*/) {}

  // Native events. A backend without them (headless) leaves waiting to the message queue.
  // Poll turns the pending ones into input without blocking; Wait blocks until there are some,
  // Wake() is called, or timeoutMs passes (-1: no limit), then does the same.
  virtual bool HasNativeEvents() const { return false; }
  virtual void Poll() {}
  virtual void Wait(int64_t /*timeoutMs*/) {}
  virtual void Wake() {}  // any thread

  // Called when the UI thread has nothing else to do: these top-level windows changed and
  // their windows are painted; show them.
  virtual void Present(const std::vector<HWND>& /*topLevels*/) {}

  virtual void SetCursorShape(int /*systemCursorId*/) {}
  virtual void WarpPointer(POINT /*screen*/) {}
  virtual void SetTextInputRect(const RECT& /*screen*/) {}
};

// Installs the backend for the calling thread's windows (nullptr removes it). Top-level
// windows that already exist are announced to it.
void InstallDisplayBackend(std::unique_ptr<DisplayBackend> backend);
DisplayBackend* CurrentDisplayBackend();

// Asks for the top-level window of hwnd to be presented again (any thread): a video picture
// arrived, for example.
void RequestPresent(HWND hwnd);

// For the compositor (UI thread): paints every window of the tree that needs it now, with
// WM_PAINT, as UpdateWindow does for one window.
void UpdateWindowTree(HWND top);
// The window's picture, or nullptr when it has never been drawn. Owned by the window.
cairo_surface_t* WindowLayer(HWND hwnd);
// Adds the window region's outline (window coordinates) to cr's path; false without a region.
bool AppendWindowRegionPath(HWND hwnd, cairo_t* cr);

}  // namespace win32
