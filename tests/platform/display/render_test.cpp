#include <gtest/gtest.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <thread>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "platform/win32/gdi.h"
#include "platform/win32/message.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "testing/support/TempDir.h"

namespace t = display::test;

namespace {

RECT Rc(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

constexpr uint32_t kOpaqueBlack = 0xFF000000;

uint32_t Argb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Paints the whole window in one colour, and optionally draws text on it.
t::Handler Paint(COLORREF bg, std::wstring text = L"", UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE) {
  return [bg, text, format](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH b = CreateSolidBrush(bg);
    FillRect(dc, &rc, b);
    DeleteObject(b);
    if (!text.empty()) {
      HFONT f = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"微软雅黑");
      HGDIOBJ old = SelectObject(dc, f);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      DrawTextW(dc, text.c_str(), -1, &rc, format);
      SelectObject(dc, old);
      DeleteObject(f);
    }
    EndPaint(h, &ps);
    return true;
  };
}

// Bounding box of the pixels that differ from the background inside a rectangle.
RECT InkBox(const display::Image& img, RECT area, uint32_t bg) {
  RECT box{area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (img.At(x, y) != bg) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
}

class RenderTest : public ::testing::Test {
 protected:
  t::Session session;
};

}  // namespace

TEST_F(RenderTest, ChineseTextAndAVideoPictureReachTheScreenshot) {
  const COLORREF bg = RGB(0x1E, 0x3A, 0x3A);
  HWND top = t::CreateWindowForTest(L"main", Rc(50, 50, 450, 250), nullptr, Paint(bg, L"哨望视频巡查", DT_CENTER | DT_TOP | DT_SINGLELINE));
  HWND cell = t::CreateWindowForTest(L"cell", Rc(100, 100, 300, 200), top);

  // The font chain has glyphs for Chinese: nothing is drawn as a missing-glyph box.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(ctx);
  PangoFontDescription* desc =
      pango_font_description_from_string((std::string(win32::kFallbackFontFamilies) + " 20px").c_str());
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, "哨望视频巡查", -1);
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
  pango_font_description_free(desc);
  g_object_unref(layout);
  g_object_unref(ctx);

  // A 4x2 picture from a player thread: left half red, right half blue.
  std::vector<uint32_t> pic(8);
  for (int i = 0; i < 8; ++i) pic[i] = (i % 4) < 2 ? 0x00FF0000 : 0x000000FF;
  std::thread player([&] {
    auto surface = display::VideoSurfaceFor(cell);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->Put(reinterpret_cast<const uint8_t*>(pic.data()), 4, 2, 16));
  });
  player.join();

  display::Image img = t::Screenshot(top);
  ASSERT_EQ(img.width, 400);
  ASSERT_EQ(img.height, 200);
  EXPECT_EQ(img.At(5, 5), Argb(bg));
  EXPECT_EQ(img.At(110, 150), 0xFFFF0000u);  // scaled over the whole cell
  EXPECT_EQ(img.At(290, 150), 0xFF0000FFu);
  RECT ink = InkBox(img, Rc(0, 0, 400, 60), Argb(bg));
  EXPECT_GT(ink.right - ink.left, 80);  // six glyphs of 20 px, centred
  EXPECT_LT(std::abs((ink.left + ink.right) / 2 - 200), 6);
  EXPECT_GE(ink.bottom - ink.top, 14);

  testing_support::TempDir dir;
  std::string png = dir.file("main.png");
  ASSERT_TRUE(t::SaveScreenshot(top, png));
  cairo_surface_t* back = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back), 400);
  auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(back) + 150 * cairo_image_surface_get_stride(back));
  EXPECT_EQ(row[110], 0xFFFF0000u);
  cairo_surface_destroy(back);

  // Pictures that would overrun their buffer are refused; clearing shows the window again.
  auto surface = display::FindVideoSurface(cell);
  EXPECT_FALSE(surface->Put(reinterpret_cast<const uint8_t*>(pic.data()), 4, 2, 8));
  EXPECT_FALSE(surface->Put(reinterpret_cast<const uint8_t*>(pic.data()), display::VideoSurface::kMaxSide + 1, 1, 1 << 20));
  surface->Clear();
  EXPECT_EQ(t::PixelAt(top, 110, 150), Argb(bg));  // the cell paints nothing: its parent shows
}

// A player's YUV planes: lent (a decoded frame, shown larger than it is) or drawn into the
// surface's own buffer. Whoever reads pixels sees the picture at the cell's size in its colours;
// the lent planes go back to their owner when the surface lets the picture go.
TEST_F(RenderTest, YuvPicturesAreShownAtTheCellsSizeAndLentPlanesAreGivenBack) {
  HWND top = t::CreateWindowForTest(L"main", Rc(0, 0, 300, 200), nullptr, Paint(RGB(0, 0, 0)));
  HWND cell = t::CreateWindowForTest(L"cell", Rc(100, 100, 300, 200), top);
  // 4x2, left half red (Y 81, U 90, V 240), right half blue (Y 41, U 240, V 110), studio range.
  const uint8_t y[8] = {81, 81, 41, 41, 81, 81, 41, 41};
  const uint8_t u[2] = {90, 240}, v[2] = {240, 110};
  const uint8_t* const planes[3] = {y, u, v};
  const int strides[3] = {4, 2, 2};
  auto released = std::make_shared<bool>(false);
  auto surface = display::VideoSurfaceFor(cell);
  std::thread player([&] {
    std::shared_ptr<const void> lent(y, [released](const void*) { *released = true; });
    EXPECT_TRUE(surface->PutI420(200, 100, 4, 2, planes, strides, std::move(lent)));
  });
  player.join();
  auto near = [](uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 6) return false;
    return true;
  };
  auto pic = surface->Latest();
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->format, display::Picture::Format::kBgrx);
  EXPECT_EQ(pic->width, 200);
  EXPECT_EQ(pic->height, 100);
  EXPECT_EQ(surface->Latest(), pic) << "converted once for every reader";
  EXPECT_EQ(surface->LatestAsPut()->format, display::Picture::Format::kI420);
  EXPECT_TRUE(near(t::PixelAt(top, 140, 150), 0xFFFF0000u)) << std::hex << t::PixelAt(top, 140, 150);
  EXPECT_TRUE(near(t::PixelAt(top, 260, 150), 0xFF0000FFu)) << std::hex << t::PixelAt(top, 260, 150);

  // The same picture drawn into the surface's buffer, at the size it is shown.
  EXPECT_TRUE(surface->DrawI420(2, 2, [&](uint8_t* const dst[3], const int dstStrides[3]) {
    for (int row = 0; row < 2; ++row) {
      dst[0][row * dstStrides[0]] = 41;
      dst[0][row * dstStrides[0] + 1] = 41;
    }
    dst[1][0] = 240;
    dst[2][0] = 110;
    return true;
  }));
  EXPECT_TRUE(near(t::PixelAt(top, 140, 150), 0xFF0000FFu)) << std::hex << t::PixelAt(top, 140, 150);
  pic.reset();
  surface->Clear();
  EXPECT_TRUE(*released);
  EXPECT_FALSE(surface->PutI420(200, 100, 4, 2, planes, (const int[3]){2, 1, 1}, nullptr)) << "rows too short";
  EXPECT_EQ(t::PixelAt(top, 140, 150), kOpaqueBlack);
}

TEST_F(RenderTest, ChildrenStackInZOrderWithRegionsAndLayeredAlpha) {
  HWND top = t::CreateWindowForTest(L"top", Rc(0, 0, 200, 200), nullptr, Paint(RGB(0, 0, 0)));
  HWND red = t::CreateWindowForTest(L"red", Rc(10, 10, 110, 110), top, Paint(RGB(255, 0, 0)));
  HWND green = t::CreateWindowForTest(L"green", Rc(60, 60, 160, 160), top, Paint(RGB(0, 255, 0)));
  HWND inner = t::CreateWindowForTest(L"inner", Rc(80, 80, 180, 180), green, Paint(RGB(0, 0, 255)));  // clipped by green
  EXPECT_EQ(t::PixelAt(top, 80, 80), 0xFF00FF00u);
  EXPECT_EQ(t::PixelAt(top, 150, 150), 0xFF0000FFu);
  EXPECT_EQ(t::PixelAt(top, 170, 170), kOpaqueBlack);  // outside green, so inner is cut off

  SetWindowPos(red, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(t::PixelAt(top, 80, 80), 0xFFFF0000u);
  ShowWindow(red, SW_HIDE);
  EXPECT_EQ(t::PixelAt(top, 80, 80), 0xFF00FF00u);

  // A skin's round corners (a region one pixel larger than the window, as skins make it): all
  // four corner pixels are cut alike, the edges between them are kept.
  SetWindowRgn(green, CreateRoundRectRgn(0, 0, 101, 101, 8, 8), TRUE);
  for (POINT corner : {POINT{60, 60}, POINT{159, 60}, POINT{60, 159}, POINT{159, 159}}) {
    EXPECT_EQ(t::PixelAt(top, corner.x, corner.y), kOpaqueBlack) << corner.x << "," << corner.y;
  }
  for (POINT edge : {POINT{110, 60}, POINT{159, 110}, POINT{110, 159}, POINT{60, 110}}) {
    EXPECT_NE(t::PixelAt(top, edge.x, edge.y), kOpaqueBlack) << edge.x << "," << edge.y;
  }

  SetWindowRgn(green, CreateRoundRectRgn(0, 0, 100, 100, 40, 40), TRUE);
  EXPECT_EQ(t::PixelAt(top, 61, 61), kOpaqueBlack);  // the rounded corner shows what is below
  EXPECT_EQ(t::PixelAt(top, 110, 110), 0xFF00FF00u);

  SetWindowLongW(top, GWL_EXSTYLE, WS_EX_LAYERED);
  SetLayeredWindowAttributes(top, 0, 128, LWA_ALPHA);
  uint32_t p = t::PixelAt(top, 110, 110);
  EXPECT_NEAR(static_cast<int>(p >> 24), 128, 1);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 1);  // premultiplied green
  (void)inner;
}

TEST_F(RenderTest, MemoryBitmapsBlitAndTextIsMeasuredAndAligned) {
  HWND top = t::CreateWindowForTest(L"ghost", Rc(0, 0, 300, 100), nullptr, [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // A drag ghost: drawn into a memory bitmap, then copied to the window.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 100, 40);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    RECT r{0, 0, 100, 40};
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    FillRect(mem, &r, yellow);
    BitBlt(dc, 150, 30, 100, 40, mem, 0, 0, SRCCOPY);
    EXPECT_FALSE(DeleteObject(bmp));  // still selected into the memory DC
    SelectObject(mem, oldBmp);
    EXPECT_TRUE(DeleteObject(yellow));
    EXPECT_TRUE(DeleteObject(bmp));
    DeleteDC(mem);
    EndPaint(h, &ps);
    return true;
  });
  EXPECT_EQ(t::PixelAt(top, 160, 40), 0xFFFFFF00u);
  EXPECT_EQ(t::PixelAt(top, 149, 40), 0u);

  HDC dc = GetDC(nullptr);
  HFONT f = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, nullptr);
  SelectObject(dc, f);
  SIZE one, two;
  GetTextExtentPoint32W(dc, L"巡查", -1, &one);
  GetTextExtentPoint32W(dc, L"巡查巡查", -1, &two);
  EXPECT_GT(one.cx, 20);
  EXPECT_NEAR(two.cx, 2 * one.cx, 2);
  RECT calc{10, 10, 11, 11};
  int h = DrawTextW(dc, L"巡查", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right - calc.left, one.cx);
  EXPECT_EQ(calc.bottom - calc.top, h);
  RECT wrapped{0, 0, one.cx + 2, 0};
  int h2 = DrawTextW(dc, L"巡查巡查", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(h2, 2 * h - 2);  // two lines in a box one word wide
  ReleaseDC(nullptr, dc);
  DeleteObject(f);

  const COLORREF bg = RGB(0, 0, 64);
  struct Case {
    UINT format;
    int expectedLeft;  // < 0: right edge at -expectedLeft
  };
  for (const Case& c : {Case{DT_LEFT, 0}, Case{DT_RIGHT, -300}}) {
    HWND w = t::CreateWindowForTest(L"text", Rc(0, 200, 300, 240), nullptr, Paint(bg, L"ABC", c.format | DT_SINGLELINE | DT_VCENTER));
    display::Image img = t::Screenshot(w);
    RECT ink = InkBox(img, Rc(0, 0, 300, 40), Argb(bg));
    if (c.expectedLeft >= 0) {
      EXPECT_LE(ink.left, c.expectedLeft + 3);
    } else {
      EXPECT_GE(ink.right, -c.expectedLeft - 3);
    }
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 20, 4);  // centred vertically
    DestroyWindow(w);
  }

  // With an end ellipsis a long text stays inside its box.
  HWND narrow = t::CreateWindowForTest(L"narrow", Rc(0, 300, 300, 340), nullptr, [&](HWND hw, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC d = BeginPaint(hw, &ps);
    RECT all{0, 0, 300, 40};
    HBRUSH b = CreateSolidBrush(bg);
    FillRect(d, &all, b);
    DeleteObject(b);
    SetTextColor(d, RGB(255, 255, 255));
    SetBkMode(d, TRANSPARENT);
    RECT box{10, 0, 90, 40};
    DrawTextW(d, L"一二三四五六七八九十一二三四五六", -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EndPaint(hw, &ps);
    return true;
  });
  RECT ink = InkBox(t::Screenshot(narrow), Rc(0, 0, 300, 40), Argb(bg));
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 91);
}
