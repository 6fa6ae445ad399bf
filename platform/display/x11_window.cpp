/*
 * Does with Xlib what is needed on the native window behind an SDL window: naming, stacking,
 * ownership, shape, positions and the state of the connection. Every call that takes an SDL window
 * first resolves it through NativeOf, and does nothing or reports failure when it is not an X11
 * window. Changes are flushed at once, since Xlib otherwise holds requests back in its buffer. The
 * error handlers are process-wide; they log and count X errors, and end the program when the
 * connection is lost.
 */
#include "platform/display/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace display::x11 {

namespace {

struct Native {
  Display* display = nullptr;
  Window window = 0;
};

Native NativeOf(SDL_Window* w) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know which layout the caller was built with, so it
  // must be set before the call.
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return Native{info.info.x11.display, info.info.x11.window};
}

// The window named by a WINDOW property of `on`, or 0.
Window WindowProperty(Display* d, Window on, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window result = 0;
  if (XGetWindowProperty(d, on, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    // Xlib hands out format 32 items as C longs, also where a long has 64 bits, so reading a
    // Window here fits.
    result = *reinterpret_cast<Window*>(data);
  }
  if (data) XFree(data);
  return result;
}

}  // namespace

bool WindowManagerRuns(SDL_Window* window) {
  Native n = NativeOf(window);
  if (!n.display) return false;
  // EWMH: the manager names a child window of its own on the root, which names itself back.
  const Atom check = XInternAtom(n.display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window root = DefaultRootWindow(n.display);
  const Window child = WindowProperty(n.display, root, check);
  if (!child) return false;
  // The child may be gone with a manager that ended; reading it must not end us.
  auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // If the child is gone, the error goes to the silent handler, the property reads as 0, and the
  // comparison below fails.
  const Window self = WindowProperty(n.display, child, check);
  // Waits until the server has answered everything sent so far, so a late error still meets the
  // silent handler and not the restored one.
  XSync(n.display, False);
  XSetErrorHandler(previous);
  return self == child;
}

void SetUtf8Name(SDL_Window* window, const std::string& utf8) {
  Native n = NativeOf(window);
  if (!n.display) return;
  const Atom utf8String = XInternAtom(n.display, "UTF8_STRING", False);
  // The length is in bytes, not characters, and no terminator is sent. WM_NAME gets the type
  // UTF8_STRING here in place of the older text types.
  XChangeProperty(n.display, n.window, XA_WM_NAME, utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  XFlush(n.display);
}

bool PointerOnScreen(SDL_Window* window, int* x, int* y) {
  Native n = NativeOf(window);
  if (!n.display) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  // Fails when the pointer is on another screen than the window; x and y are then left untouched.
  if (!XQueryPointer(n.display, n.window, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) return false;
  *x = rootX;
  *y = rootY;
  return true;
}

bool WindowOnScreen(SDL_Window* window, int* x, int* y) {
  Native n = NativeOf(window);
  if (!n.display) return false;
  Window child = 0;
  // Translates the window's own corner (0, 0) to the root, so the result is where its content
  // begins, without a frame put around it by a window manager.
  return XTranslateCoordinates(n.display, n.window, DefaultRootWindow(n.display), 0, 0, x, y, &child) != 0;
}

void RaiseWithoutFocus(SDL_Window* window) {
  Native n = NativeOf(window);
  if (!n.display) return;
  XRaiseWindow(n.display, n.window);
  XFlush(n.display);
}

void SetTransientFor(SDL_Window* window, SDL_Window* owner) {
  Native n = NativeOf(window);
  Native o = NativeOf(owner);
  // Both windows must be X11 ones. A null owner leaves an earlier hint in place; it does not
  // remove it.
  if (!n.display || !o.display) return;
  XSetTransientForHint(n.display, n.window, o.window);
  XFlush(n.display);
}

void SetShape(SDL_Window* window, const std::vector<Run>& runs) {
  Native n = NativeOf(window);
  if (!n.display) return;
  int event = 0, error = 0;
  if (!XShapeQueryExtension(n.display, &event, &error)) return;
  std::vector<XRectangle> rects;
  rects.reserve(runs.size());
  for (const Run& r : runs) {
    // Each run becomes a rectangle one pixel high. The protocol has 16-bit coordinates, so the
    // values must fit. YXBanded below promises the server that the runs are sorted by row and then
    // from left to right, so the caller must pass them in that order.
    rects.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width), 1});
  }
  // No rectangle at all is an empty shape: nothing of the window shows or takes the pointer.
  XShapeCombineRectangles(n.display, n.window, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          ShapeSet, YXBanded);
  XFlush(n.display);
}

void ClearShape(SDL_Window* window) {
  Native n = NativeOf(window);
  if (!n.display) return;
  int event = 0, error = 0;
  if (!XShapeQueryExtension(n.display, &event, &error)) return;
  // The mask None takes the shape away and the window is its full rectangle again, unlike an empty
  // run list, which hides it all.
  XShapeCombineMask(n.display, n.window, ShapeBounding, 0, 0, None, ShapeSet);
  XFlush(n.display);
}

int ConnectionFd(SDL_Window* window) {
  Native n = NativeOf(window);
  return n.display ? ConnectionNumber(n.display) : -1;
}

bool EventsQueued(SDL_Window* window) {
  Native n = NativeOf(window);
  // Counts only events Xlib has already read from the connection. Those no longer make the
  // descriptor from ConnectionFd readable, so a loop that sleeps on it should look here first.
  return n.display && XEventsQueued(n.display, QueuedAlready) > 0;
}

namespace {

std::atomic<uint64_t> g_goneWindows{0};
std::atomic<uint64_t> g_otherErrors{0};

// Stands in for Xlib's default handler, which ends the program. An error handler must not send
// requests to the server; the text lookups here are local.
int OnError(Display* d, XErrorEvent* e) {
  const bool gone = e->error_code == BadWindow || e->error_code == BadDrawable;
  (gone ? g_goneWindows : g_otherErrors).fetch_add(1);
  char error[128] = "";
  XGetErrorText(d, e->error_code, error, sizeof error);
  char number[16];
  std::snprintf(number, sizeof number, "%d", e->request_code);
  char request[128] = "";
  // The database is searched by the decimal request code, such as XRequest.42; a code it doesn't
  // know gets the default text.
  XGetErrorDatabaseText(d, "XRequest", number, "an extension's request", request, sizeof request);
  std::fprintf(stderr,
               "sentrella: X error %d (%s) on request %s (%d.%d), resource 0x%lx, serial %lu: %s; going on\n",
               e->error_code, error, request, e->request_code, e->minor_code, e->resourceid, e->serial,
               gone ? "a window that no longer exists" : "not about a window that is gone");
  std::fflush(stderr);
  return 0;
}

int OnConnectionLost(Display*) {
  std::fprintf(stderr, "sentrella: the connection to the X server is lost; the program ends\n");
  std::fflush(stderr);
  // Xlib would end the program anyway if this returned. _Exit skips exit handlers and static
  // destructors, which might still use the dead connection.
  std::_Exit(1);
}

}  // namespace

void InstallErrorHandlers() {
  // Xlib has one such handler for the whole process, so a later XSetErrorHandler call elsewhere
  // replaces this one.
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
}

// The counters are read one after the other, so an error in between may show in only one of them.
ErrorCounts Errors() { return ErrorCounts{g_goneWindows.load(), g_otherErrors.load()}; }

}  // namespace display::x11
