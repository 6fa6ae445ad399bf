// X errors on a real X server (desktop_session.sh, without a window manager, which would only
// stand in for the ended one below): errors the server sends back, and a lost connection.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/display/display.h"
#include "platform/display/test_api.h"
#include "platform/display/x11_window.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "testing/support/SdlDesktopSuite.h"

namespace {

using display::test::PumpUntil;
using display::test::PumpUntilIdle;

// The connection SDL draws our windows on.
Display* SdlDisplay() {
  for (Uint32 id = 1; id < 1024; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
  }
  return nullptr;
}

HWND Shown(const wchar_t* title, RECT r) {
  HWND h = display::test::CreateWindowForTest(title, r, nullptr, nullptr, WS_POPUP | WS_VISIBLE);
  PumpUntil([&] {
    PumpUntilIdle();
    return SdlDisplay() != nullptr;
  }, 5000);
  return h;
}

using XErrors = SdlDesktopSuite;

}  // namespace

TEST_F(XErrors, AnErrorIsLoggedAndCountedAndTheProgramGoesOn) {
  // The root names a window manager's window that is gone (a manager that ended): showing a
  // window of ours reads it under a handler of its own, which must hand the errors back to ours.
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  Window ended = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XChangeProperty(x, DefaultRootWindow(x), check, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&ended), 1);
  XDestroyWindow(x, ended);
  XSync(x, False);
  HWND main = Shown(L"main", RECT{0, 0, 400, 300});
  XDeleteProperty(x, DefaultRootWindow(x), check);
  XCloseDisplay(x);
  Display* d = SdlDisplay();
  ASSERT_NE(d, nullptr);
  const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d, gone);
  struct Case {
    const char* what;
    std::function<void()> request;
    bool aboutGoneWindow;
  } cases[] = {
      {"a window destroyed already", [&] { XMapWindow(d, gone); }, true},
      {"a bad value", [&] { XCreatePixmap(d, DefaultRootWindow(d), 0, 0, 24); }, false},
  };
  for (const Case& c : cases) {
    const auto before = display::x11::Errors();
    c.request();
    XSync(d, False);
    const auto after = display::x11::Errors();
    EXPECT_EQ(after.goneWindows - before.goneWindows, c.aboutGoneWindow ? 1u : 0u) << c.what;
    EXPECT_EQ(after.others - before.others, c.aboutGoneWindow ? 0u : 1u) << c.what;
  }
  PumpUntilIdle();
  EXPECT_TRUE(IsWindow(main));
  DestroyWindow(main);
}

TEST_F(XErrors, LostConnectionEndsTheProgramWithALogLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Display* d = XOpenDisplay(nullptr);
        if (!d) std::_Exit(2);
        close(ConnectionNumber(d));
        XSync(d, False);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "connection to the X server is lost");
}
