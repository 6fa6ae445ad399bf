// What reaches the screen: colours, nine-part images, text, animated GIFs.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>

#include "testing/support/TempDir.h"
#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
namespace t = display::test;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00,
                   kWhite = 0xFFFFFFFF, kGrey = 0xFF808080, kBlack = 0xFF000000;

// A 30x30 picture: 10-pixel corners in four colours, grey edges, a white middle.
void WriteNinePatch(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30);
  cairo_t* cr = cairo_create(s);
  auto fill = [&](int x, int y, int w, int h, uint32_t c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  };
  fill(0, 0, 30, 30, kGrey);
  fill(10, 10, 10, 10, kWhite);
  fill(0, 0, 10, 10, kRed);
  fill(20, 0, 10, 10, kGreen);
  fill(0, 20, 10, 10, kBlue);
  fill(20, 20, 10, 10, kYellow);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// A GIF of 4x4 frames in the given palette indexes (red 0, blue 1), 100 ms each. Every pixel
// is written after a clear code, so the codes stay three bits wide.
std::string TwoColourGif(const std::vector<int>& frames) {
  std::string g = "GIF89a";
  auto le16 = [&](int v) {
    g += static_cast<char>(v & 0xFF);
    g += static_cast<char>((v >> 8) & 0xFF);
  };
  le16(4);
  le16(4);
  g += '\x80';
  g += '\0';
  g += '\0';
  g += std::string("\xFF\x00\x00\x00\x00\xFF", 6);
  g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int index : frames) {
    g += std::string("\x21\xF9\x04\x00", 4);
    le16(10);
    g += std::string("\x00\x00", 2);
    g += '\x2C';
    le16(0);
    le16(0);
    le16(4);
    le16(4);
    g += '\0';
    g += '\x02';
    std::vector<int> codes;
    for (int i = 0; i < 16; ++i) {
      codes.push_back(4);
      codes.push_back(index);
    }
    codes.push_back(5);
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
      acc |= static_cast<uint32_t>(c) << bits;
      bits += 3;
      while (bits >= 8) {
        data += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    g += static_cast<char>(data.size());
    g += data;
    g += '\0';
  }
  g += '\x3B';
  return g;
}

class RenderTest : public KitTest {
 protected:
  void SetUp() override { CPaintManagerUI::SetResourcePath(CDuiString(dir_.wpath())); }
  void TearDown() override { CPaintManagerUI::SetResourcePath(L""); }
  testing_support::TempDir dir_;
};

TEST_F(RenderTest, NinePartImagesKeepTheirCorners) {
  WriteNinePatch(dir_.file("img/np.png"));
  SkinWindow w(LR"(<Window size="300,300">
    <VerticalLayout bkcolor="#FF000000">
      <Control name="np" height="100" bkimage="file='img\np.png' corner='10,10,10,10'"/>
      <Control name="part" height="40" bkimage="file='.\img\np.png' source='20,0,30,10' dest='10,10,30,30'"/>
      <Control name="faded" height="40" bkimage="file='img/np.png' source='0,0,10,10' fade='128'"/>
      <Control name="broken" height="40" bkcolor="#FF0000FF" bkimage="nothing-here.png"/>
      <Control/>
    </VerticalLayout>
  </Window>)");
  HWND h = w.Open(0, 0);
  struct Px {
    int x, y;
    uint32_t color;
  } expect[] = {
      {2, 2, kRed},      {297, 2, kGreen},  {2, 97, kBlue},     {297, 97, kYellow},  // corners unscaled
      {150, 50, kWhite}, {150, 3, kGrey},   {3, 50, kGrey},                           // middle and edges stretched
      {5, 105, kBlack},  {15, 115, kGreen}, {29, 129, kGreen},  {35, 115, kBlack},   // source and dest
      {150, 200, kBlue},                                                              // a missing image leaves the colour
  };
  for (const Px& p : expect) EXPECT_EQ(t::PixelAt(h, p.x, p.y), p.color) << p.x << "," << p.y;
  uint32_t faded = t::PixelAt(h, 150, 160);
  EXPECT_NEAR(static_cast<int>((faded >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(faded & 0xFFFF, 0u);
}

int BrightIn(HWND h, const RECT& r) {
  display::Image img = t::Screenshot(h);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += ((img.At(x, y) >> 8) & 0xFF) > 160;
  return n;
}

TEST_F(RenderTest, TextIsDrawnWhereItsAlignmentSays) {
  SkinWindow w(LR"(<Window size="300,120">
    <VerticalLayout bkcolor="#FF000000">
      <Label name="left" text="测试文字" height="30" textcolor="#FFFFFF"/>
      <Label name="right" text="测试文字" height="30" align="right" textcolor="0xFFFFFFFF"/>
      <Label name="gone" text="看不见" height="30" textcolor="#FFFFFFFF" visible="false"/>
      <Control/>
    </VerticalLayout>
  </Window>)");
  HWND h = w.Open(0, 0);
  RECT l = w.Find(L"left")->GetPos(), r = w.Find(L"right")->GetPos();
  int half = 150;
  EXPECT_GT(BrightIn(h, RECT{l.left, l.top, half, l.bottom}), 30);
  EXPECT_EQ(BrightIn(h, RECT{half, l.top, l.right, l.bottom}), 0);
  EXPECT_EQ(BrightIn(h, RECT{r.left, r.top, half, r.bottom}), 0);
  EXPECT_GT(BrightIn(h, RECT{half, r.top, r.right, r.bottom}), 30);
  EXPECT_EQ(BrightIn(h, RECT{0, 60, 300, 120}), 0);
}

TEST_F(RenderTest, TextMeasuresAsTheWindowFontDoes) {
  SkinWindow w(LR"(<Window size="200,100"><Font id="0" name="WenQuanYi Micro Hei" size="14"/><Control/></Window>)");
  w.Open();
  const wchar_t* texts[] = {L"中", L"中文测试", L"Sentrella 1234", L"监控 Monitor"};
  HDC dc = w.m_PaintManager.GetPaintDC();
  HGDIOBJ old = SelectObject(dc, w.m_PaintManager.GetFont(0));
  int lastWidth = 0;
  for (const wchar_t* text : texts) {
    SIZE kit = CRenderEngine::GetTextSize(nullptr, &w.m_PaintManager, text, 0, DT_SINGLELINE);
    SIZE gdi;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, text, -1, &gdi));
    EXPECT_EQ(kit.cx, gdi.cx);
    EXPECT_EQ(kit.cy, gdi.cy);
    EXPECT_GT(kit.cx, 0);
    lastWidth = kit.cx;
  }
  SelectObject(dc, old);
  // Two CJK characters are twice as wide as one in this font.
  SIZE one = CRenderEngine::GetTextSize(nullptr, &w.m_PaintManager, L"中", 0, DT_SINGLELINE);
  SIZE two = CRenderEngine::GetTextSize(nullptr, &w.m_PaintManager, L"中中", 0, DT_SINGLELINE);
  EXPECT_EQ(two.cx, 2 * one.cx);
  EXPECT_GT(lastWidth, 0);
}

TEST_F(RenderTest, GifFramesFollowTheClock) {
  testing_support::WriteFile(dir_.file("anim.gif"), TwoColourGif({0, 1}));
  SkinWindow w(LR"(<Window size="100,60">
    <HorizontalLayout>
      <GifAnim name="play" bkimage="anim.gif" width="40"/>
      <GifAnim name="still" bkimage="anim.gif" width="40" autoplay="false"/>
      <Control/>
    </HorizontalLayout>
  </Window>)");
  HWND h = w.Open(0, 0);
  auto* play = w.Find<CGifAnimUI>(L"play");
  EXPECT_TRUE(play->IsPlaying());
  EXPECT_EQ(t::PixelAt(h, 20, 30), kRed);
  t::AdvanceClock(100);
  EXPECT_EQ(t::PixelAt(h, 20, 30), kBlue);
  t::AdvanceClock(100);
  EXPECT_EQ(t::PixelAt(h, 20, 30), kRed);
  EXPECT_EQ(play->GetFramesShown(), 2);
  EXPECT_EQ(t::PixelAt(h, 60, 30), kRed);
  EXPECT_EQ(w.Find<CGifAnimUI>(L"still")->GetFramesShown(), 0);
  play->PauseGif();
  t::AdvanceClock(300);
  EXPECT_EQ(play->GetFramesShown(), 2);
}

}  // namespace
