// Opens a window with Chinese and Latin text over a video surface fed by a thread with a moving
// test picture (colour bars and a white square), or by the media pipeline playing a live
// stream (--url), then, when asked, saves what the screen shows and checks it.
//
//   display_example [--backend sdl|headless] [--url rtsp://...] [--frames N] [--screenshot file.png] [--check]
//
// With the SDL2 backend on X11 the screenshot is taken from the X server's root window, so it
// shows what really reached the display; headless, it is the composed window.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/display/video.h"
#include "platform/media/player.h"
#include "platform/win32/gdi.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr RECT kVideo{20, 70, 620, 340};
constexpr int kPicW = 320, kPicH = 180;
constexpr COLORREF kBackground = RGB(0x1E, 0x3A, 0x3A);
constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

struct Options {
  std::string backend;
  int frames = 0;
  std::string screenshot;
  bool check = false;
  std::string url;
};

HWND g_main = nullptr;
HWND g_video = nullptr;
std::atomic<bool> g_stop{false};
std::atomic<uint64_t> g_painted{0};
// The video's picture count when the window was first painted: --frames counts from there, as
// pictures made before the window reached the screen (a loaded machine may take a while to
// start it) were never shown.
uint64_t g_picturesAtFirstPaint = 0;
Options g_opt;
int g_exit = 0;

// A picture of colour bars with a white square that moves with the frame number.
void MakePicture(std::vector<uint32_t>& px, uint64_t n) {
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) px[y * kPicW + x] = kBars[x * 8 / kPicW];
  int size = 24, sx = static_cast<int>((n * 6) % (kPicW - size)), sy = kPicH / 2 - size / 2;
  for (int y = sy; y < sy + size; ++y)
    for (int x = sx; x < sx + size; ++x) px[y * kPicW + x] = 0xFFFFFF;
}

void Producer() {
  auto surface = display::VideoSurfaceFor(g_video);
  std::vector<uint32_t> px(kPicW * kPicH);
  for (uint64_t n = 0; !g_stop; ++n) {
    MakePicture(px, n);
    surface->Put(reinterpret_cast<const uint8_t*>(px.data()), kPicW, kPicH, kPicW * 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

// What the screen shows inside the window's rectangle, as 0xRRGGBB.
bool Grab(const RECT& r, std::vector<uint32_t>* out, const std::string& png) {
  int w = r.right - r.left, h = r.bottom - r.top;
  cairo_surface_t* img = nullptr;
  if (display::BackendName() == "sdl" && std::getenv("DISPLAY")) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    int scr = DefaultScreen(dpy);
    cairo_surface_t* root = cairo_xlib_surface_create(dpy, RootWindow(dpy, scr), DefaultVisual(dpy, scr),
                                                      DisplayWidth(dpy, scr), DisplayHeight(dpy, scr));
    img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(img);
    cairo_set_source_surface(cr, root, -r.left, -r.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(root);
    XCloseDisplay(dpy);
  } else {
    img = display::ComposeSurface(g_main, true);
  }
  if (!img) return false;
  cairo_surface_flush(img);
  if (!png.empty() && cairo_surface_write_to_png(img, png.c_str()) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return false;
  }
  out->assign(static_cast<size_t>(w) * h, 0);
  const unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      (*out)[static_cast<size_t>(y) * w + x] = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
  cairo_surface_destroy(img);
  return true;
}

bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > 40 || d < -40) return false;
  }
  return true;
}

// A stream's picture fills the video area: many colours, not the surface's black.
bool CheckLive(const std::vector<uint32_t>& px) {
  std::vector<uint32_t> seen;
  int dark = 0, total = 0;
  for (int y = kVideo.top + 4; y < kVideo.bottom - 4; y += 6)
    for (int x = kVideo.left + 4; x < kVideo.right - 4; x += 6) {
      uint32_t p = px[y * kWidth + x];
      ++total;
      if (Near(p, 0x000000)) ++dark;
      bool known = false;
      for (uint32_t c : seen) known = known || Near(c, p);
      if (!known && seen.size() < 64) seen.push_back(p);
    }
  std::printf("check: %zu colours in the video, %d of %d points dark\n", seen.size(), dark, total);
  return seen.size() >= 6 && dark * 2 < total;
}

// The title text drew glyphs over the background, and the video shows the bars.
bool Check(const std::vector<uint32_t>& px) {
  uint32_t bg = (GetRValue(kBackground) << 16) | (GetGValue(kBackground) << 8) | GetBValue(kBackground);
  int bright = 0, backgroundSeen = 0;
  for (int y = 10; y < 60; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t p = px[y * kWidth + x];
      if (Near(p, 0xFFFFFF)) ++bright;
      if (Near(p, bg)) ++backgroundSeen;
    }
  int barW = (kVideo.right - kVideo.left) / 8;
  int cy = kVideo.top + (kVideo.bottom - kVideo.top) / 4;  // above the moving square
  int barsOk = 0;
  for (int i = 0; i < 8; ++i)
    if (Near(px[cy * kWidth + kVideo.left + barW * i + barW / 2], kBars[i])) ++barsOk;
  std::printf("check: text pixels %d, background pixels %d, bars %d/8\n", bright, backgroundSeen, barsOk);
  return bright > 100 && backgroundSeen > 1000 && barsOk == 8;
}

void Finish() {
  RECT r;
  GetWindowRect(g_main, &r);
  std::vector<uint32_t> px;
  if (!g_opt.screenshot.empty() || g_opt.check) {
    if (!Grab(r, &px, g_opt.screenshot)) {
      std::fprintf(stderr, "display_example: cannot take the screenshot\n");
      g_exit = 3;
    } else if (g_opt.check && !(g_opt.url.empty() ? Check(px) : CheckLive(px))) {
      g_exit = 2;
    }
  }
  DestroyWindow(g_main);
}

LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT all{0, 0, kWidth, kHeight};
      HBRUSH bg = CreateSolidBrush(kBackground);
      FillRect(dc, &all, bg);
      DeleteObject(bg);
      HFONT font = CreateFontW(-26, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Microsoft YaHei");
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      RECT title{0, 10, kWidth, 60};
      DrawTextW(dc, L"哨望 视频巡查 Sentrella", -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, old);
      DeleteObject(font);
      auto s = display::FindVideoSurface(g_video);
      std::wstring line = L"画面 " + std::to_wstring(s ? s->PictureCount() : 0);
      RECT foot{20, 340, kWidth - 20, kHeight};
      SetTextColor(dc, RGB(0x9F, 0xD8, 0xD0));
      DrawTextW(dc, line.c_str(), -1, &foot, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
      EndPaint(h, &ps);
      if (g_painted++ == 0) g_picturesAtFirstPaint = s ? s->PictureCount() : 0;
      return 0;
    }
    case WM_TIMER: {
      RECT foot{20, 340, kWidth - 20, kHeight};
      InvalidateRect(h, &foot, TRUE);
      auto s = display::FindVideoSurface(g_video);
      if (g_opt.frames > 0 && g_painted > 0 && s &&
          s->PictureCount() >= g_picturesAtFirstPaint + static_cast<uint64_t>(g_opt.frames)) {
        KillTimer(h, 1);
        Finish();
      }
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(g_exit);
      return 0;
    default:
      return DefWindowProcW(h, msg, w, l);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--backend" && i + 1 < argc) {
      g_opt.backend = argv[++i];
    } else if (a == "--frames" && i + 1 < argc) {
      g_opt.frames = std::atoi(argv[++i]);
    } else if (a == "--screenshot" && i + 1 < argc) {
      g_opt.screenshot = argv[++i];
    } else if (a == "--url" && i + 1 < argc) {
      g_opt.url = argv[++i];
    } else if (a == "--check") {
      g_opt.check = true;
    } else {
      std::fprintf(stderr,
                   "usage: display_example [--backend sdl|headless] [--url rtsp://...] [--frames N] "
                   "[--screenshot file.png] [--check]\n");
      return 1;
    }
  }
  std::string error;
  if (!display::Initialize(g_opt.backend, &error)) {
    std::fprintf(stderr, "display_example: %s\n", error.c_str());
    return 1;
  }
  std::printf("display backend: %s\n", display::BackendName().c_str());

  WNDCLASSEXW wc;
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = L"SentrellaDisplayExample";
  RegisterClassExW(&wc);
  WNDCLASSEXW vc;
  vc.lpfnWndProc = DefWindowProcW;
  vc.lpszClassName = L"SentrellaVideo";
  vc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassExW(&vc);

  g_main = CreateWindowExW(0, wc.lpszClassName, L"Sentrella 显示示例", WS_POPUP | WS_VISIBLE, 40, 40, kWidth, kHeight,
                           nullptr, nullptr, nullptr, nullptr);
  g_video = CreateWindowExW(0, vc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, kVideo.left, kVideo.top,
                            kVideo.right - kVideo.left, kVideo.bottom - kVideo.top, g_main, nullptr, nullptr, nullptr);
  if (!g_main || !g_video) {
    std::fprintf(stderr, "display_example: cannot create the windows\n");
    return 1;
  }
  std::thread producer;
  std::unique_ptr<media::Player> player;
  if (g_opt.url.empty()) {
    producer = std::thread(Producer);
  } else {
    player = std::make_unique<media::Player>();
    media::PlayerEvents events;
    events.failed = [](media::PlayerError e) {
      std::fprintf(stderr, "display_example: the stream failed: %s\n", media::PlayerErrorName(e));
      g_exit = 4;
      PostMessageW(g_main, WM_CLOSE, 0, 0);
    };
    player->SetEvents(events);
    player->SetWindow(g_video);
    media::OpenOptions live;
    live.live = true;
    player->Open(g_opt.url, live);
  }
  SetTimer(g_main, 1, 200, nullptr);
  int code = win32::RunMessageLoop();
  g_stop = true;
  if (producer.joinable()) producer.join();
  if (player) player->Stop();
  display::Shutdown();
  return code;
}
