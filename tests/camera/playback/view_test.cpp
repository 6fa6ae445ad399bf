// The video view on the soft Direct3D device: the picture formats tried in order as the
// adapter offers less, each showing the picture's colours in the window; pictures of a new
// size; the repair after a lost device; the source rectangle; and a window playing an H.265
// clip, saved as a picture.
#include <xvid.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "camera/base/avm_types.h"
#include "camera/playback/decoders/video_decoder.h"
#include "camera/playback/library.h"
#include "camera/playback/view/d3d_view.h"
#include "platform/d3d9/standin.h"
#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "testing/mediapeer/MediaPeer.h"
#include "tests/camera/playback/fixture.h"

namespace {

namespace t = display::test;
using vidrosa::CKqD3DView;
using vidrosa_test::Planes;

// Gives each test a window and a default adapter. The adapter is set through free functions and
// not held by the fixture, so it is reset both before and after a test to keep one test's limits
// out of the next.
class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d9::standin::ResetAdapter();
    window_ = t::CreateWindowForTest(L"view", RECT{0, 0, 320, 240});
  }
  void TearDown() override { d3d9::standin::ResetAdapter(); }

  // Passes the planes' own strides, which are wider than the picture, so each draw also checks
  // that the view honours them.
  int Draw(CKqD3DView& view, const Planes& p) {
    return view.Draw(p.y.data(), p.u.data(), p.v.data(), p.width, p.height, p.yStride, p.uvStride);
  }
  std::shared_ptr<const display::Picture> Shown() { return display::VideoSurfaceFor(window_)->Latest(); }
  // The size checks must come first: pixels are indexed with `w` as the row length, which holds
  // only if the picture really is that wide. A failed ASSERT leaves this helper only, and the
  // calling test goes on.
  void ExpectShown(int w, int h, const mediapeer::Quads& q, int tolerance = 12) {
    auto pic = Shown();
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(pic->width, w);
    ASSERT_EQ(pic->height, h);
    vidrosa_test::ExpectQuarters(w, h, q, [&](int x, int y) { return pic->pixels[static_cast<size_t>(y) * w + x]; },
                                 tolerance);
  }

  // As a member it is constructed before SetUp creates the window and destroyed after TearDown.
  t::Session session_;
  HWND window_ = nullptr;
};

// Each case limits the adapter, opens a new view and checks both the format chosen and the colours
// shown. A wrong conversion therefore fails even where the choice of format is right.
TEST_F(Views, PictureFormatsAreTriedInOrderAndEachShowsTheColours) {
  struct Case {
    const char* what;
    DWORD pixelShader;
    std::set<DWORD> refused;
    int format;
    int tolerance;
  };
  // Below shader 2.0, so the cases using it expect a packed format instead of I420.
  const DWORD ps14 = D3DPS_VERSION(1, 4);
  // The three RGB rows refuse one more format each, which forces the next choice in the order. The
  // 16-bit row allows a difference of 10 because five bits per channel give steps of about 8.
  const Case cases[] = {
      {"shader model 3", D3DPS_VERSION(3, 0), {}, XVID_CSP_I420, 4},
      {"shader model 2", D3DPS_VERSION(2, 0), {}, XVID_CSP_I420, 4},
      {"no shader 2.0: YUY2", ps14, {}, XVID_CSP_YUY2, 4},
      {"32-bit RGB", ps14, {D3DFMT_YUY2}, XVID_CSP_BGRA, 4},
      {"16-bit RGB", ps14, {D3DFMT_YUY2, D3DFMT_A8R8G8B8}, XVID_CSP_RGB565, 10},
      {"24-bit RGB", ps14, {D3DFMT_YUY2, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}, XVID_CSP_RGB, 4},
      {"shader 3 without L8: YUY2", D3DPS_VERSION(3, 0), {D3DFMT_L8}, XVID_CSP_YUY2, 4},
  };
  const Planes planes = vidrosa_test::QuarterPlanes(96, 64, mediapeer::kQuadsA);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3d9::standin::Adapter a;
    a.pixelShaderVersion = c.pixelShader;
    a.refusedTextureFormats = c.refused;
    d3d9::standin::SetAdapter(a);
    // Cleared so that a picture from the previous case cannot pass for this one's.
    display::VideoSurfaceFor(window_)->Clear();
    CKqD3DView view;
    ASSERT_EQ(view.Open(window_, 96, 64), 0);
    EXPECT_EQ(view.Format(), c.format);
    ASSERT_EQ(Draw(view, planes), 0);
    ExpectShown(96, 64, mediapeer::kQuadsA, c.tolerance);
  }
  d3d9::standin::Adapter none;
  none.pixelShaderVersion = ps14;
  // With shaders too old and all four packed formats refused, Open has nothing to fall back on.
  // Drawing on the view that failed to open must fail too.
  none.refusedTextureFormats = {D3DFMT_YUY2, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_R8G8B8};
  d3d9::standin::SetAdapter(none);
  CKqD3DView view;
  EXPECT_EQ(view.Open(window_, 96, 64), -1) << "no format left";
  EXPECT_EQ(Draw(view, planes), -1);
}

// Checks which capabilities Open requires and which only change how vertices are processed: absent
// dynamic textures make it fail, while absent hardware transform selects software processing.
TEST_F(Views, TheAdapterDecidesHowTheDeviceIsMade) {
  struct Case {
    const char* what;
    bool capsFail;
    DWORD caps2, devCaps;
    int result;
    DWORD processing;
  };
  const Case cases[] = {
      {"hardware transform", false, D3DCAPS2_DYNAMICTEXTURES, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0,
       D3DCREATE_HARDWARE_VERTEXPROCESSING},
      {"no hardware transform", false, D3DCAPS2_DYNAMICTEXTURES, 0, 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
      {"no dynamic textures", false, 0, D3DDEVCAPS_HWTRANSFORMANDLIGHT, -1, 0},
      // Without capabilities there is no pixel shader either: the packed formats serve.
      {"capabilities unknown", true, 0, 0, 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3d9::standin::Adapter a;
    a.capsFail = c.capsFail;
    a.caps2 = c.caps2;
    a.devCaps = c.devCaps;
    d3d9::standin::SetAdapter(a);
    // The counter runs on across cases, so the check below compares against its value before Open.
    const int made = d3d9::standin::GetCounts().devicesMade;
    CKqD3DView view;
    ASSERT_EQ(view.Open(window_, 64, 48), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(d3d9::standin::GetCounts().devicesMade, made + 1);
    EXPECT_EQ(d3d9::standin::GetCounts().lastBehaviour, c.processing | D3DCREATE_MULTITHREADED);
  }
  CKqD3DView view;
  // The last case opened on this same adapter, so these two refusals come from the arguments: no
  // window, and a width of zero.
  EXPECT_EQ(view.Open(nullptr, 64, 48), -1);
  EXPECT_EQ(view.Open(window_, 0, 48), -1);
}

// Follows one view through a size change, a loss found by Draw, a loss found by Refresh, and
// Release. The steps build on each other, as the device counts are compared with an earlier value.
TEST_F(Views, ANewSizeReopensTheViewAndALostDeviceIsRepaired) {
  CKqD3DView view;
  ASSERT_EQ(view.Open(window_, 96, 64), 0);
  ASSERT_EQ(Draw(view, vidrosa_test::QuarterPlanes(96, 64, mediapeer::kQuadsA)), 0);
  const Planes bigger = vidrosa_test::QuarterPlanes(160, 120, mediapeer::kQuadsB);
  // The view was opened for 96x64; Draw itself adapts to 160x120, with no call to Open.
  ASSERT_EQ(Draw(view, bigger), 0);
  ExpectShown(160, 120, mediapeer::kQuadsB);

  // Lost while drawing: this picture fails, the next one opens a new device.
  d3d9::standin::LoseDevices();
  // Baseline for both repairs: the one in Draw brings the count to made + 1, the one in Refresh to
  // made + 2.
  const int made = d3d9::standin::GetCounts().devicesMade;
  EXPECT_EQ(Draw(view, bigger), -1);
  EXPECT_TRUE(view.Lost());
  ASSERT_EQ(Draw(view, bigger), 0);
  EXPECT_FALSE(view.Lost());
  EXPECT_EQ(d3d9::standin::GetCounts().devicesMade, made + 1);
  // One live device after the repair shows that the lost one was let go.
  EXPECT_EQ(d3d9::standin::GetCounts().devicesLive, 1);

  // Lost while refreshing: the refresh reports it and repairs the view at once.
  const uint64_t shown = display::VideoSurfaceFor(window_)->PictureCount();
  // On a working device a refresh shows one more picture without new planes being passed in.
  EXPECT_EQ(view.Refresh(), D3D_OK);
  EXPECT_EQ(display::VideoSurfaceFor(window_)->PictureCount(), shown + 1);
  d3d9::standin::LoseDevices();
  EXPECT_EQ(view.Refresh(), D3DERR_DEVICELOST);
  EXPECT_FALSE(view.Lost());
  EXPECT_EQ(d3d9::standin::GetCounts().devicesMade, made + 2);
  ASSERT_EQ(Draw(view, bigger), 0);
  ExpectShown(160, 120, mediapeer::kQuadsB);
  view.Release();
  EXPECT_EQ(d3d9::standin::GetCounts().devicesLive, 0);
  EXPECT_EQ(Draw(view, bigger), -1) << "a released view draws nothing";
}

TEST_F(Views, TheSourceRectangleAloneFillsTheWindow) {
  CKqD3DView view;
  ASSERT_EQ(view.Open(window_, 200, 100), 0);
  // The arguments are left, top, right and bottom, not a width and height: 200 - 100 by 100 - 50
  // gives the 100x50 picture expected below.
  view.SetSourceRect(100, 50, 200, 100);  // the bottom-right quarter
  ASSERT_EQ(Draw(view, vidrosa_test::QuarterPlanes(200, 100, mediapeer::kQuadsA)), 0);
  auto pic = Shown();
  ASSERT_EQ(pic->width, 100);
  ASSERT_EQ(pic->height, 50);
  // Points two or three pixels from the edges would show a strip of a neighbouring quarter if the
  // rectangle were off by more than that.
  for (int y : {2, 25, 47})
    for (int x : {2, 50, 97})
      EXPECT_TRUE(mediapeer::NearColour(pic->pixels[static_cast<size_t>(y) * 100 + x] & 0xFFFFFF,
                                        mediapeer::kQuadsA.br, 12))
          << x << "," << y;
}

TEST_F(Views, AWindowPlaysAnH265Clip) {
  vidrosa::Init();
  testing_support::TempDir dir;
  // The rectangle measures 640 by 360, the size of the clip, so window and picture coordinates
  // agree when pixels are read back.
  HWND top = t::CreateWindowForTest(L"H.265 in a video view", RECT{100, 100, 740, 460});
  CKqD3DView view;
  ASSERT_EQ(view.Open(top, 640, 360), 0);
  // Each call starts a new decoder, so no reference pictures carry over from one clip to the next,
  // while the view is shared. The result counts units that were both decoded and drawn.
  auto play = [&](const std::vector<vidrosa_test::Unit>& units) {
    auto decoder = vidrosa::MakeVideoDecoder(AVM_CODEC_H265, 640, 360);
    int drawn = 0;
    for (const auto& u : units) {
      vidrosa::KqPicture p;
      p.data = reinterpret_cast<const uint8_t*>(u.data.data());
      p.size = static_cast<int>(u.data.size());
      p.key = u.key;
      if (decoder->Decode(&p) != vidrosa::kDecodeOk) continue;
      if (view.Draw(p.y, p.u, p.v, p.width, p.height, p.yStride, p.uvStride) == 0) ++drawn;
    }
    return drawn;
  };
  // The quarters' colours reach the window's pixels...
  vidrosa_test::Video quarters = vidrosa_test::MakeVideo(dir, "h265", 640, 360, 25, 25);
  EXPECT_EQ(play(quarters.units), 25);
  // The window's pending work has to finish before its pixels are read.
  t::PumpUntilIdle();
  vidrosa_test::ExpectQuarters(640, 360, mediapeer::kQuadsA, [&](int x, int y) { return t::PixelAt(top, x, y); }, 16);
  // ...and a test pattern plays to its last picture, kept as a picture of the window.
  const std::string pattern = dir.file("pattern.hevc");
  // Two seconds at 25 fps make the 50 pictures expected below. Without B-frames the pictures are
  // coded in the order they are shown.
  ASSERT_TRUE(mediapeer::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=s=640x360:r=25:d=2", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                              "keyint=25:bframes=0:log-level=error", "-pix_fmt", "yuv420p", "-f", "hevc", pattern},
                             pattern + ".log"));
  EXPECT_EQ(play(vidrosa_test::ReadUnits(pattern)), 50);
  t::PumpUntilIdle();
  // Relative to the working directory, not the temporary one, so the picture remains after the
  // test.
  std::filesystem::create_directories("shots");
  EXPECT_TRUE(t::SaveScreenshot(top, "shots/vidrosa_h265_view.png"));
}

}  // namespace
