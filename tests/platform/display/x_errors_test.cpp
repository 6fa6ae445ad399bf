// X errors on a real X server (desktop_session.sh, with and without a window manager): errors
// the server sends back, and a lost connection.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>


#include "platform/display/display.h"
#include "platform/display/test_api.h"
#include "platform/display/x11_window.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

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

// Under a window manager, waits until it maps windows: a request to map a window that comes
// while it is still starting may be dropped, and SDL waits for its windows to be mapped.
bool WindowManagerReady() {
  const char* wm = std::getenv("SENTRELLA_TEST_WM");
  if (!wm || std::string(wm) != "1") return true;
  Display* x = XOpenDisplay(nullptr);
  if (!x) return false;
  const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 16, 16, 0, 0, 0);
  XSelectInput(x, probe, StructureNotifyMask);
  bool mapped = false;
  for (int attempt = 0; attempt < 30 && !mapped; ++attempt) {
    XMapWindow(x, probe);
    XFlush(x);
    mapped = PumpUntil([&] {
      XWindowAttributes a;
      return XGetWindowAttributes(x, probe, &a) && a.map_state == IsViewable;
    }, 1000);
  }
  XDestroyWindow(x, probe);
  XCloseDisplay(x);
  return mapped;
}

class XErrors : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    if (!WindowManagerReady()) {
      std::fprintf(stderr, "the window manager maps no window\n");
      return;
    }
    std::string why;
    ready_ = display::Initialize("sdl", &why);
    if (!ready_) std::fprintf(stderr, "no X display: %s\n", why.c_str());
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no X display";
  }
  static bool ready_;
};
bool XErrors::ready_ = false;

}  // namespace

TEST_F(XErrors, AnErrorIsLoggedAndCountedAndTheProgramGoesOn) {
  // A window of ours first: showing it reads a window manager's property under a handler of
  // its own, which must hand the errors back to ours.
  HWND main = Shown(L"main", RECT{0, 0, 400, 300});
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
