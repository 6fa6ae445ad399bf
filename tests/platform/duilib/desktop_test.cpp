// Skin windows on a real X server through the SDL2 backend, with and without a window manager
// (desktop_session.sh starts both). Input comes from the X server (XTest), as a user's would.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <vector>
#include <string>

#include "platform/display/display.h"
#include "platform/display/test_api.h"
#include "platform/duilib/UIlib.h"
#include "platform/duilib/menu.h"
#include "platform/duilib/msgbox.h"
#include "platform/win32/text.h"
#include "testing/support/SdlDesktopSuite.h"
#include "tests/platform/duilib/kit_fixture.h"

namespace {

using display::test::PumpUntil;
using display::test::PumpUntilIdle;

bool WantWindowManager() {
  const char* v = std::getenv("SENTRELLA_TEST_WM");
  return v && std::string(v) == "1";
}

SDL_Window* SdlWindowOf(const std::string& title) {
  for (Uint32 id = 1; id < 256; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && title == SDL_GetWindowTitle(w)) return w;
  }
  return nullptr;
}

// The X window SDL made for a top-level window, found by its title.
Window XWindowOf(HWND h) {
  wchar_t title[256];
  GetWindowTextW(h, title, 256);
  const std::string want = win32::WideToUtf8(title);
  for (Uint32 id = 1; id < 256; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (!w || want != SDL_GetWindowTitle(w)) continue;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
  }
  return 0;
}

class Desktop : public SdlDesktopSuite {
 public:
  void SetUp() override {
    SdlDesktopSuite::SetUp();
    if (IsSkipped()) return;
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    if (WantWindowManager()) {
      // The manager was started with the server; it announces itself on the root window.
      const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
      ASSERT_TRUE(PumpUntil([&] { return Property(DefaultRootWindow(x_), check, XA_WINDOW).size() == 1; }, 30000))
          << "the window manager did not start";
      // It announces itself before it maps windows, and a request to map a window that comes
      // while it is still starting may be dropped: a probe window of ours is asked again until
      // it shows (SDL waits for its own windows to be mapped without a limit).
      const Window probe = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 16, 16, 0, 0, 0);
      bool mapped = false;
      for (int attempt = 0; attempt < 30 && !mapped; ++attempt) {
        XMapWindow(x_, probe);
        XFlush(x_);
        mapped = PumpUntil([&] { return Viewable(probe); }, 1000);
      }
      XDestroyWindow(x_, probe);
      XSync(x_, False);
      ASSERT_TRUE(mapped) << "the window manager maps no window";
    }
  }

  void TearDown() override {
    if (x_) XCloseDisplay(x_);
  }

  std::vector<long> Property(Window w, Atom name, Atom type) {
    Atom got = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(x_, w, name, 0, 64, False, type, &got, &format, &count, &after, &data) == Success &&
        got == type && format == 32) {
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    }
    if (data) XFree(data);
    return out;
  }

  // Where the X server has the window's top-left corner.
  POINT OnScreen(Window w) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return POINT{x, y};
  }

  // A top-level window at (x, y), once the X server shows it; nullptr when it does not.
  HWND OpenOnScreen(kit_test::SkinWindow& window, const wchar_t* title, int x, int y) {
    HWND h = window.Create(nullptr, title, WS_POPUP | WS_VISIBLE, 0, x, y, 0, 0);
    return h && PumpUntil([&] { return Viewable(XWindowOf(h)); }) ? h : nullptr;
  }

  bool Viewable(Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(x_, w, &a) && a.map_state == IsViewable;
  }

  void PointerTo(POINT p) {
    XTestFakeMotionEvent(x_, -1, p.x, p.y, 0);
    XFlush(x_);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(x_, 1, down, 0);
    XFlush(x_);
  }
  void Type(const std::string& ascii) {
    for (char c : ascii) {
      const KeyCode code = XKeysymToKeycode(x_, static_cast<KeySym>(c));
      XTestFakeKeyEvent(x_, code, True, 0);
      XTestFakeKeyEvent(x_, code, False, 0);
    }
    XFlush(x_);
  }

  // The window that has the keyboard focus on the X server.
  Window Focused() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(x_, &w, &revert);
    return w;
  }

  // The whole screen as the X server shows it, saved as a PNG beside the test.
  void SaveScreen(const char* path) {
    const Window root = DefaultRootWindow(x_);
    XWindowAttributes a;
    XGetWindowAttributes(x_, root, &a);
    XImage* image = XGetImage(x_, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return;
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (int y = 0; y < a.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < a.width; ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    }
    cairo_surface_mark_dirty(png);
    cairo_surface_write_to_png(png, path);
    cairo_surface_destroy(png);
    XDestroyImage(image);
  }

  void ClickAt(POINT p) {
    PointerTo(p);
    PumpUntil([&] {
      POINT c;
      GetCursorPos(&c);
      return c.x == p.x && c.y == p.y;
    });
    Button(true);
    Button(false);
  }

  Display* x_ = nullptr;
};

constexpr const wchar_t* kFormSkin = LR"(<Window size="420,220" caption="0,0,0,32" mininfo="400,180">
  <VerticalLayout bkcolor="#FF1C3333" inset="20,50,20,20">
    <Edit name="user" height="32" tooltip="Your account, as the school gave it" bkcolor="#FFFFFFFF" textcolor="#FF000000"/>
  </VerticalLayout>
</Window>)";

TEST_F(Desktop, TypingWhileATooltipShowsKeepsEveryKey) {
  kit_test::SkinWindow form(kFormSkin);
  HWND h = form.Create(nullptr, L"膳安 desktop test", WS_POPUP | WS_VISIBLE | WS_THICKFRAME, 0, 200, 150, 0, 0);
  ASSERT_NE(h, nullptr);
  const Window xw = XWindowOf(h);
  ASSERT_NE(xw, 0u);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(xw); }));
  // The title is readable as UTF-8 in WM_NAME too (tools that search windows by name read it).
  XTextProperty name;
  ASSERT_TRUE(XGetWMName(x_, xw, &name));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name.value), name.nitems), "膳安 desktop test");
  XFree(name.value);
  // A window with a sizing frame may be resized by a window manager down to the smallest size
  // its layout takes.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x_, xw, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 400);
  EXPECT_EQ(hints.min_height, 180);
  EXPECT_TRUE(!(hints.flags & PMaxSize) || (hints.max_width > 420 && hints.max_height > 220));

  auto* edit = form.Find<DuiLib::CEditUI>(L"user");
  ASSERT_NE(edit, nullptr);
  const POINT at = OnScreen(xw);
  const POINT centre = kit_test::CenterOf(edit);
  PointerTo(POINT{at.x + centre.x, at.y + centre.y});
  Button(true);
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return edit->IsFocused(); }));

  // The pointer rests on the field: its tooltip comes up.
  const POINT rest{at.x + centre.x + 3, at.y + centre.y + 1};
  PointerTo(rest);
  HWND tip = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    tip = FindWindowW(L"SentrellaSkinTooltip", nullptr);
    return tip && IsWindowVisible(tip) && Viewable(XWindowOf(tip));
  }));
  // It is the field's, under the pointer where the X server has it.
  RECT tipRect;
  GetWindowRect(tip, &tipRect);
  EXPECT_LE(std::abs(tipRect.left - rest.x), 8) << tipRect.left << " " << rest.x;
  EXPECT_LE(std::abs(tipRect.top - (rest.y + 22)), 8) << tipRect.top << " " << rest.y;
  Type("sentrella2024");
  EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == L"sentrella2024"; }))
      << win32::WideToUtf8(edit->GetText().str());
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_TRUE(edit->IsFocused());
  DestroyWindow(h);
}

TEST_F(Desktop, MessageBoxHasNoSystemFrameAndMovesByItsCaption) {
  DuiLib::UseSkinnedMessageBoxes(true);
  struct Seen {
    bool managed = false;
    std::vector<long> frame;
    bool cornerCut = false;
    RECT before{}, after{};
    const char* stage = "not shown";
  } seen;
  static Desktop* self;
  static Seen* out;
  self = this;
  out = &seen;
  // Checked from inside the box's modal run, then the box is answered with Escape.
  SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND box = FindWindowW(L"SkinMessageBox", nullptr);
    // However far the checks get, the box is answered (OK) and the modal run ends.
    struct Answer {
      HWND box;
      ~Answer() {
        if (box) PostMessageW(box, WM_CLOSE, IDOK, 0);
      }
    } answer{box};
    Window xw = box ? XWindowOf(box) : 0;
    Display* x = self->x_;
    out->stage = "mapped";
    if (!xw || !PumpUntil([&] { return self->Viewable(xw); })) return;
    out->stage = "framed";
    const Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
    if (WantWindowManager()) {
      out->managed = PumpUntil([&] { return self->Property(xw, extents, XA_CARDINAL).size() == 4; });
      out->frame = self->Property(xw, extents, XA_CARDINAL);
    }
    // Round corners: the first and the last corner pixel are outside the window's shape.
    XWindowAttributes size;
    XGetWindowAttributes(x, xw, &size);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(x, xw, ShapeBounding, &count, &ordering);
    auto inside = [&](int px, int py) {
      for (int i = 0; i < count; ++i) {
        const XRectangle& r = rects[i];
        if (r.x <= px && r.y <= py && r.x + r.width > px && r.y + r.height > py) return true;
      }
      return false;
    };
    out->cornerCut = inside(20, 20) && !inside(0, 0) && !inside(size.width - 1, size.height - 1) &&
                     inside(size.width - 1, size.height / 2);
    if (rects) XFree(rects);

    // A drag on the caption moves the box, whoever does the moving: the manager (which then
    // holds the pointer) or, without one, the window system.
    out->stage = "dragged";
    GetWindowRect(box, &out->before);
    const POINT at = self->OnScreen(xw);
    const POINT p{at.x + 150, at.y + 12};
    self->PointerTo(p);
    PumpUntil([&] {
      POINT c;
      GetCursorPos(&c);
      return c.x == p.x && c.y == p.y;
    });
    self->Button(true);
    // Whoever moves the window may take the pointer only after the first motions: the last
    // point is given again (from one pixel off) until the X server has the box there. A window
    // manager tells the window where it is when the button goes up.
    const POINT end{p.x + 40, p.y + 32};
    for (int step = 1; step <= 3; ++step) self->PointerTo(POINT{p.x + 10 * step, p.y + 8 * step});
    for (int attempt = 0; attempt < 5; ++attempt) {
      self->PointerTo(POINT{end.x - 1, end.y});
      self->PointerTo(end);
      if (PumpUntil([&] {
            const POINT now = self->OnScreen(xw);
            return now.x == at.x + 40 && now.y == at.y + 32;
          }, 2000)) {
        break;
      }
    }
    self->Button(false);
    PumpUntil([&] {
      GetWindowRect(box, &out->after);
      return out->after.left == out->before.left + 40 && out->after.top == out->before.top + 32;
    });
    out->stage = "done";
  });
  EXPECT_EQ(DuiLib::ShowSkinnedMessageBox(nullptr, L"The recorder does not answer.", L"提示", MB_OK), IDOK);
  EXPECT_STREQ(seen.stage, "done");
  if (WantWindowManager()) {
    ASSERT_TRUE(seen.managed) << "the window manager never framed the box";
    EXPECT_EQ(seen.frame, (std::vector<long>{0, 0, 0, 0}));
  }
  EXPECT_TRUE(seen.cornerCut);
  EXPECT_EQ(seen.after.left - seen.before.left, 40);
  EXPECT_EQ(seen.after.top - seen.before.top, 32);
}

// Windows placed over another one land where they were placed, by the X server's account too:
// a layer over a child window of a main window, a dialog centred over its owner.
TEST_F(Desktop, OwnedWindowsLieWhereTheyArePlaced) {
  kit_test::SkinWindow main(LR"(<Window size="900,600"><VerticalLayout bkcolor="#FF1C3333"/></Window>)");
  const HWND top = OpenOnScreen(main, L"owner window", 60, 40);
  ASSERT_NE(top, nullptr);
  HWND cell = display::test::CreateWindowForTest(L"cell", RECT{500, 330, 800, 500}, top);
  ASSERT_NE(cell, nullptr);
  RECT cellRect;
  GetWindowRect(cell, &cellRect);
  ASSERT_EQ(cellRect.left, 560);

  kit_test::SkinWindow layer(LR"(<Window size="100,60"><VerticalLayout bkcolor="#FF802020"/></Window>)");
  HWND over = layer.Create(cell, L"layer window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
  ASSERT_NE(over, nullptr);
  SetWindowPos(over, HWND_TOP, cellRect.left + 2, cellRect.top, cellRect.right - cellRect.left,
               cellRect.bottom - cellRect.top, SWP_NOACTIVATE);
  kit_test::SkinWindow dialog(LR"(<Window size="300,200"><VerticalLayout bkcolor="#FF208020"/></Window>)");
  HWND box = dialog.Create(top, L"dialog window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
  ASSERT_NE(box, nullptr);
  dialog.CenterWindow();
  for (HWND h : {over, box}) {
    const Window xw = XWindowOf(h);
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(xw); }));
    RECT placed;
    GetWindowRect(h, &placed);
    POINT seen{};
    // A window manager may place a window once more after it mapped it: what counts is where it
    // stays.
    PumpUntil([&] {
      seen = OnScreen(xw);
      return false;
    }, 500);
    GetWindowRect(h, &placed);
    EXPECT_EQ(seen.x, placed.left) << win32::WideToUtf8(std::wstring(h == over ? L"layer" : L"dialog"));
    EXPECT_EQ(seen.y, placed.top) << win32::WideToUtf8(std::wstring(h == over ? L"layer" : L"dialog"));
    if (h == over) {
      EXPECT_EQ(placed.left, 562);
      EXPECT_EQ(placed.top, 370);
    } else {
      EXPECT_EQ(placed.left, 60 + 450 - 150);
      EXPECT_EQ(placed.top, 40 + 300 - 100);
    }
  }
  DestroyWindow(box);
  DestroyWindow(over);
  DestroyWindow(top);
}

// A window the user clicks comes up, and the windows it owns stay above it: a strip or layer
// owned by a part of the window is not buried under it.
TEST_F(Desktop, OwnedWindowsStayAboveTheirClickedOwner) {
  kit_test::SkinWindow main(LR"(<Window size="600,400"><VerticalLayout bkcolor="#FF1C3333"/></Window>)");
  const HWND top = OpenOnScreen(main, L"clicked owner", 100, 100);
  ASSERT_NE(top, nullptr);
  HWND pane = display::test::CreateWindowForTest(L"pane", RECT{0, 40, 600, 400}, top);
  kit_test::SkinWindow strip(LR"(<Window size="200,80"><VerticalLayout bkcolor="#FFC03030"/></Window>)");
  HWND owned = strip.Create(pane, L"owned strip", WS_POPUP | WS_VISIBLE, 0, 300, 380, 0, 0);
  ASSERT_NE(owned, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(XWindowOf(owned)); }));
  auto stripShows = [&] {
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), 400, 420, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel == 0xC03030;
  };
  ASSERT_TRUE(PumpUntil(stripShows, 3000));
  for (int click = 0; click < 2; ++click) {
    PointerTo(POINT{150, 150});
    Button(true);
    Button(false);
    PumpUntil([] { return false; }, 500);
    EXPECT_TRUE(PumpUntil(stripShows, 2000)) << "click " << click;
  }
  DestroyWindow(owned);
  DestroyWindow(top);
}

}  // namespace

namespace {

// Bars over the cells of a wall: plain pop-ups shown and then placed at once, several together,
// as the wall does with the name bars of cameras started together. Each stays where it was put,
// in the program's table and on the X server: the window manager's notice of a window it has
// just framed must not move it to twice its place.
TEST_F(Desktop, PopUpsShownAndPlacedTogetherStayWhereTheyArePut) {
  constexpr const wchar_t* kBarSkin = LR"(<Window size="300,25"><HorizontalLayout bkcolor="#FF000000"/></Window>)";
  kit_test::SkinWindow owner(kFormSkin);
  ASSERT_NE(owner.Create(nullptr, L"wall", WS_POPUP | WS_VISIBLE, 0, 0, 0, 900, 600), nullptr);
  std::vector<std::unique_ptr<kit_test::SkinWindow>> bars;
  std::vector<POINT> places;
  for (int i = 0; i < 4; ++i) {
    bars.push_back(std::make_unique<kit_test::SkinWindow>(kBarSkin));
    const std::wstring title = L"ToolWnd" + std::to_wstring(i);
    ASSERT_NE(bars.back()->Create(owner.GetHWND(), title.c_str(), WS_POPUP, 0, 0, 0, 300, 25), nullptr);
    places.push_back(POINT{290 + (i % 2) * 400, 170 + (i / 2) * 300});
  }
  for (size_t i = 0; i < bars.size(); ++i) {
    bars[i]->ShowWindow(true, false);
    SetWindowPos(bars[i]->GetHWND(), nullptr, places[i].x, places[i].y, 300, 25, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  std::vector<Window> xs;
  ASSERT_TRUE(PumpUntil([&] {
    xs.clear();
    for (auto& b : bars) xs.push_back(XWindowOf(b->GetHWND()));
    for (Window w : xs) {
      if (!Viewable(w)) return false;
    }
    return true;
  }, 30000));
  // Whatever the window manager tells of the new frames has come in and been handled.
  XSync(x_, False);
  display::test::PumpUntilIdle();
  for (size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(i);
    RECT r{};
    GetWindowRect(bars[i]->GetHWND(), &r);
    EXPECT_EQ(r.left, places[i].x);
    EXPECT_EQ(r.top, places[i].y);
    ASSERT_TRUE(PumpUntil([&] {
      const POINT at = OnScreen(xs[i]);
      return at.x == places[i].x && at.y == places[i].y;
    }, 5000)) << "on the X server at " << OnScreen(xs[i]).x << "," << OnScreen(xs[i]).y;
  }
  for (auto& b : bars) DestroyWindow(b->GetHWND());
  DestroyWindow(owner.GetHWND());
}

constexpr const wchar_t* kPlainSkin = LR"(<Window size="480,320"><VerticalLayout bkcolor="#FF0B1F22"/></Window>)";
constexpr const wchar_t* kMenuSkin = LR"(<Window>
  <Menu width="160">
    <MenuElement name="menu_closeWindow" text="关闭窗口"/>
    <MenuElement name="menu_fullScreen" text="全屏"/>
    <MenuElement name="menu_takephoto" text="拍照"/>
  </Menu>
</Window>)";

// A window that records the menu commands it receives.
class MenuOwner : public kit_test::SkinWindow {
 public:
  MenuOwner() : SkinWindow(kPlainSkin) {}
  std::vector<std::wstring> commands;

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg == DuiLib::WM_MENUCLICK) {
      commands.push_back(reinterpret_cast<const DuiLib::MenuCmd*>(wParam)->szName.str());
      bHandled = TRUE;
      return 0;
    }
    return SkinWindow::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }
};

// A live cell's menu gives the keyboard focus to its main window first and opens at once; the
// desktop focuses that window a little later, after the menu shows. The menu stays open
// through that, and closes on a choice or on a click outside it.
TEST_F(Desktop, AMenuOpenedAsItsOwnerTakesTheFocusStaysUntilAChoiceOrAClickOutside) {
  // Without a window manager the focus follows the pointer, not the windows' requests.
  if (!WantWindowManager()) GTEST_SKIP() << "the focus of a menu's owner comes from a window manager";
  MenuOwner owner;
  kit_test::SkinWindow other(kPlainSkin);
  HWND h = owner.Create(nullptr, L"menu owner", WS_POPUP | WS_VISIBLE, 0, 100, 150, 0, 0);
  HWND o = other.Create(nullptr, L"other window", WS_POPUP | WS_VISIBLE, 0, 700, 150, 0, 0);
  ASSERT_TRUE(h && o);
  const Window xh = XWindowOf(h), xo = XWindowOf(o);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(xh) && Viewable(xo); }));
  const POINT ownerAt = OnScreen(xh), otherAt = OnScreen(xo);

  // The desktop may refuse the owner's request and give the keyboard back to the other window
  // (its click was the last thing the user did), or report that window's focus late. That is
  // another window's activation, which closes a menu by design, so the round is tried again;
  // the fault under test is a menu closed while its owner or the menu itself is active.
  const auto desktopOnOther = [&] {
    SDL_Window* f = SDL_GetKeyboardFocus();
    return (f && f == SdlWindowOf("other window")) || GetActiveWindow() == o;
  };
  int givenBack = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_LT(givenBack, 12) << "the desktop kept giving the keyboard back to the other window";
    // The other window is the active one, on the desktop too. A click
    // the desktop takes while it still settles the windows' first focus is given again.
    const auto otherActive = [&] {
      return GetActiveWindow() == o && Focused() == xo && SDL_GetKeyboardFocus() == SdlWindowOf("other window");
    };
    bool settled = false;
    for (int attempt = 0; attempt < 5 && !settled; ++attempt) {
      ClickAt(POINT{otherAt.x + 240, otherAt.y + 160});
      settled = PumpUntil(otherActive, 2000);
    }
    ASSERT_TRUE(settled) << "X focus " << (Focused() == xo ? "other" : Focused() == xh ? "owner" : "elsewhere")
                         << ", SDL focus "
                         << (SDL_GetKeyboardFocus() ? SDL_GetWindowTitle(SDL_GetKeyboardFocus()) : "none")
                         << ", active " << (GetActiveWindow() == o ? "other" : GetActiveWindow() == h ? "owner" : "?");
    PumpUntilIdle();

    // The owner asks the desktop for the focus; the desktop's answer comes after the menu shows.
    SetFocus(h);
    PumpUntilIdle();
    DuiLib::CMenuWnd* menu =
        DuiLib::CMenuWnd::CreateMenu(kMenuSkin, POINT{ownerAt.x + 100, ownerAt.y + 60}, &owner.m_PaintManager, 6);
    ASSERT_NE(menu, nullptr);
    const HWND mh = menu->GetHWND();
    PumpUntilIdle();
    // The desktop answers: its focus goes to the owner (or to the menu itself); the menu stays.
    SDL_Window* ownerSdl = SdlWindowOf("menu owner");
    SDL_Window* menuSdl = SdlWindowOf("");
    ASSERT_TRUE(PumpUntil([&] {
      SDL_Window* f = SDL_GetKeyboardFocus();
      return !IsWindow(mh) || (f && (f == ownerSdl || f == menuSdl));
    }));
    PumpUntilIdle();
    if (!IsWindow(mh) && desktopOnOther()) {
      ++givenBack;
      --round;
      continue;
    }
    wchar_t activeTitle[64] = {0};
    GetWindowTextW(GetActiveWindow(), activeTitle, 64);
    ASSERT_TRUE(IsWindow(mh) && IsWindowVisible(mh))
        << "the menu closed by itself; active: " << win32::WideToUtf8(activeTitle) << ", desktop focus: "
        << (SDL_GetKeyboardFocus() ? SDL_GetWindowTitle(SDL_GetKeyboardFocus()) : "none");
    const Window xm = XWindowOf(mh);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(xm); }));
    ASSERT_EQ(DuiLib::CMenuWnd::GetOpenMenu(), menu);
    if (round == 0) SaveScreen("desktop_menu_open.png");

    if (round < 2) {
      // A choice: the owner hears it once the menu is gone.
      DuiLib::CControlUI* item = menu->GetMenuUI()->GetItemAt(1);
      RECT rc;
      GetWindowRect(mh, &rc);
      const POINT c = kit_test::CenterOf(item);
      ClickAt(POINT{rc.left + c.x, rc.top + c.y});
      const bool chosen = PumpUntil([&] { return owner.commands.size() == static_cast<size_t>(round + 1); });
      if (!chosen && !IsWindow(mh) && desktopOnOther()) {
        ++givenBack;
        --round;
        continue;
      }
      ASSERT_TRUE(chosen);
      EXPECT_EQ(owner.commands.back(), L"menu_fullScreen");
      EXPECT_FALSE(IsWindow(mh));
    } else {
      // A click outside it closes it without a choice.
      ClickAt(POINT{ownerAt.x + 400, ownerAt.y + 280});
      ASSERT_TRUE(PumpUntil([&] { return !IsWindow(mh); }));
      PumpUntilIdle();
      EXPECT_EQ(owner.commands.size(), 2u);
    }
  }
  DestroyWindow(o);
  DestroyWindow(h);
}

// A click on the caption, the button up before anyone took the pointer, moves nothing: the
// next click elsewhere on the screen must not drag the window along to it.
TEST_F(Desktop, AQuickClickOnTheCaptionLeavesTheWindowWhereItIs) {
  kit_test::SkinWindow form(kFormSkin);
  HWND h = OpenOnScreen(form, L"caption click", 300, 200);
  ASSERT_NE(h, nullptr);
  const Window xw = XWindowOf(h);
  const POINT at = OnScreen(xw);
  // The press and the release both wait in the queue when the window takes the press.
  PointerTo(POINT{at.x + 150, at.y + 12});
  Button(true);
  Button(false);
  PumpUntilIdle();
  PointerTo(POINT{at.x + 600, at.y + 400});
  Button(true);
  Button(false);
  PumpUntilIdle();
  // Whatever would move the window takes a moment: it is given the time to do it.
  EXPECT_FALSE(PumpUntil([&] {
    const POINT now = OnScreen(xw);
    return now.x != at.x || now.y != at.y;
  }, 1500)) << "moved to " << OnScreen(xw).x << "," << OnScreen(xw).y << " from " << at.x << "," << at.y;
  DestroyWindow(h);
}

}  // namespace
