#include <gtest/gtest.h>

#include <vector>

#include "platform/display/display.h"
#include "platform/display/sdl_input.h"
#include "platform/display/test_api.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "testing/support/TempDir.h"

namespace t = display::test;

namespace {

RECT Rc(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

constexpr uint32_t kSdlId = 7;

// SDL events made by hand: the translator needs no display.
SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = kSdlId;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = kSdlId;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event Text(Uint32 type, const char* utf8, int start = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_TEXTINPUT) {
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
  } else {
    SDL_strlcpy(e.edit.text, utf8, sizeof(e.edit.text));
    e.edit.start = start;
  }
  return e;
}

SDL_Event Window(Uint8 event, int a = 0, int b = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = kSdlId;
  e.window.event = event;
  e.window.data1 = a;
  e.window.data2 = b;
  return e;
}

struct Got {
  HWND hwnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
};

class SdlInputTest : public ::testing::Test {
 protected:
  std::vector<Got> got;
  t::Session session;
  HWND top = nullptr;
  HWND child = nullptr;

  void SetUp() override {
    auto log = [this](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT*) {
      if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_KEYDOWN || m == WM_CHAR ||
          m == WM_IME_STARTCOMPOSITION || m == WM_IME_ENDCOMPOSITION || m == WM_CLOSE) {
        got.push_back(Got{h, m, w, l});
      }
      return false;
    };
    top = t::CreateWindowForTest(L"top", Rc(200, 100, 600, 400), nullptr, log);
    child = t::CreateWindowForTest(L"child", Rc(50, 60, 150, 160), top, log);
  }

  display::SdlEventTranslator Translator() {
    return display::SdlEventTranslator([this](uint32_t id) { return id == kSdlId ? top : nullptr; });
  }
};

}  // namespace

TEST_F(SdlInputTest, PointerEventsAreHitTestedToTheChildInItsCoordinates) {
  auto tr = Translator();
  ASSERT_TRUE(tr.Handle(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 60, 70)));
  ASSERT_TRUE(tr.Handle(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 60, 70)));
  t::PumpUntilIdle();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, child);
  EXPECT_EQ(got[0].msg, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(GET_X_LPARAM(got[0].l), 10);
  EXPECT_EQ(GET_Y_LPARAM(got[0].l), 10);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor, (POINT{260, 170}));  // screen = window origin + event position

  SDL_Event foreign = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
  foreign.button.windowID = 99;
  EXPECT_FALSE(tr.Handle(foreign));
}

TEST_F(SdlInputTest, KeysTextAndCompositionReachTheFocusWindow) {
  auto tr = Translator();
  SetFocus(child);
  tr.Handle(Key(SDL_KEYDOWN, SDLK_F5));
  tr.Handle(Key(SDL_KEYUP, SDLK_F5));
  tr.Handle(Text(SDL_TEXTEDITING, "ni", 2));
  tr.Handle(Text(SDL_TEXTINPUT, "你"));
  t::PumpUntilIdle();
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (auto& g : got) {
    EXPECT_EQ(g.hwnd, child);
    seen.emplace_back(g.msg, g.w);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{
                      {WM_KEYDOWN, VK_F1 + 4}, {WM_IME_STARTCOMPOSITION, 0}, {WM_IME_ENDCOMPOSITION, 0}, {WM_CHAR, L'你'}}));

  struct Case {
    SDL_Keycode key;
    UINT vk;
  };
  for (const Case& c : {Case{SDLK_a, 'A'}, Case{SDLK_7, '7'}, Case{SDLK_ESCAPE, VK_ESCAPE}, Case{SDLK_RETURN, VK_RETURN},
                        Case{SDLK_KP_ENTER, VK_RETURN}, Case{SDLK_RCTRL, VK_CONTROL}, Case{SDLK_KP_3, VK_NUMPAD0 + 3},
                        Case{SDLK_PAGEDOWN, VK_NEXT}, Case{SDLK_SLASH, VK_OEM_2}})
    EXPECT_EQ(display::VirtualKeyFromSdl(c.key), c.vk) << c.key;
}

TEST_F(SdlInputTest, TheDesktopMovesResizesAndClosesWindows) {
  auto tr = Translator();
  tr.Handle(Window(SDL_WINDOWEVENT_MOVED, 30, 40));
  tr.Handle(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 350));
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r, Rc(30, 40, 530, 390));
  GetWindowRect(child, &r);
  EXPECT_EQ(r, Rc(80, 100, 180, 200));

  tr.Handle(Window(SDL_WINDOWEVENT_CLOSE));
  t::PumpUntilIdle();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().msg, static_cast<UINT>(WM_CLOSE));
  EXPECT_FALSE(IsWindow(top));
}

TEST(DisplayChoice, TheEnvironmentPicksTheBackendAndUnknownNamesAreRefused) {
  std::string error;
  EXPECT_FALSE(display::Initialize("x11", &error));
  EXPECT_NE(error.find("unknown display backend"), std::string::npos);
  EXPECT_EQ(display::BackendName(), "");
  testing_support::ScopedEnv env("SENTRELLA_DISPLAY", "headless");
  ASSERT_TRUE(display::Initialize());
  EXPECT_EQ(display::BackendName(), "headless");
  display::Shutdown();
  EXPECT_EQ(display::BackendName(), "");
}
