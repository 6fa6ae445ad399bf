#include "platform/display/sdl_backend.h"

#include <SDL.h>
#include <cairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/display/compositor.h"
#include "platform/display/sdl_input.h"
#include "platform/display/video.h"
#include "platform/display/x11_window.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace display {

namespace {

SDL_SystemCursor SystemCursor(int id) {
  switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

std::string TitleOf(HWND h) {
  std::wstring t(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
  return win32::WideToUtf8(t);
}

// Whether windows are drawn by a renderer that takes YUV textures and scales them on the
// graphics card: tried on a hidden window of its own. A renderer that draws on the processor
// (a software OpenGL, as under a virtual X server) costs the window's thread more than drawing
// in software does, so it is taken only when SENTRELLA_VIDEO_RENDERER=any asks for it;
// SENTRELLA_VIDEO_RENDERER=none keeps every window drawn in software.
bool YuvRendererWorks() {
  const char* env = std::getenv("SENTRELLA_VIDEO_RENDERER");
  const std::string want = env ? env : "";
  if (want == "none") return false;
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!w) return false;
  bool ok = false;
  if (SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED)) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) == 0) {
      for (Uint32 i = 0; i < info.num_texture_formats; ++i) ok = ok || info.texture_formats[i] == SDL_PIXELFORMAT_IYUV;
    }
    // The renderer's context is current: it names the driver.
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    const std::string driver = name ? reinterpret_cast<const char*>(name) : "";
    const bool onProcessor = driver.empty() || driver.find("llvmpipe") != std::string::npos ||
                             driver.find("softpipe") != std::string::npos ||
                             driver.find("swrast") != std::string::npos || driver.find("Software") != std::string::npos;
    if (onProcessor && want != "any") ok = false;
    if (SDL_Texture* t = ok ? SDL_CreateTexture(r, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, 16, 16) : nullptr) {
      SDL_DestroyTexture(t);
    } else {
      ok = false;
    }
    SDL_DestroyRenderer(r);
  }
  SDL_DestroyWindow(w);
  return ok;
}

// A window drawn by a renderer: its painting as one texture over the YUV textures of its video.
struct Rendered {
  struct Video {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    uint64_t serial = 0;  // the picture in it
  };
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* painting = nullptr;
  int width = 0, height = 0;
  std::unordered_map<HWND, Video> videos;

  void Destroy() {
    for (auto& [h, v] : videos) SDL_DestroyTexture(v.texture);
    videos.clear();
    if (painting) SDL_DestroyTexture(painting);
    painting = nullptr;
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
};

class SdlBackend final : public win32::DisplayBackend {
 public:
  SdlBackend(int wakeFd, bool yuv)
      : wakeFd_(wakeFd), yuv_(yuv), translator_([this](uint32_t id) {
          auto it = byId_.find(id);
          return it == byId_.end() ? nullptr : it->second;
        }, [](uint32_t id, POINT* screen) {
          // Asked of the display server: SDL's global pointer state may be one it kept.
          int x = 0, y = 0;
          if (!x11::PointerOnScreen(SDL_GetWindowFromID(id), &x, &y)) return false;
          *screen = POINT{x, y};
          return true;
        }) {
    // With a renderer, video stays YUV up to the graphics card, which scales it. Without one,
    // windows are drawn into their surfaces in software, video and all: players then hand over
    // pictures ready to show, converted on their own threads rather than this one.
    SetPresentsYuv(yuv_);
  }

  ~SdlBackend() override {
    SetPresentsYuv(true);
    for (auto& [h, r] : rendered_) r.Destroy();
    for (auto& [h, w] : windows_) SDL_DestroyWindow(w);
    for (auto& [id, c] : cursors_) SDL_FreeCursor(c);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    close(wakeFd_);
  }

  const char* Name() const override { return "sdl"; }
  bool HasNativeEvents() const override { return true; }

  void TopLevelRemoved(HWND h) override {
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    byId_.erase(SDL_GetWindowID(it->second));
    if (auto r = rendered_.find(h); r != rendered_.end()) {
      r->second.Destroy();
      rendered_.erase(r);
    }
    SDL_DestroyWindow(it->second);
    windows_.erase(it);
    toShow_.erase(h);
    shaped_.erase(h);
    if (lastCaption_ == h) lastCaption_ = nullptr;
  }

  void TopLevelChanged(HWND h, unsigned c) override {
    SDL_Window* w = nullptr;
    // A window is mapped with its first painted picture (Present), never black before it.
    if ((c & kShown) && Ensure(h)) toShow_.insert(h);
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    w = it->second;
    if (c & kHidden) {
      toShow_.erase(h);
      SDL_HideWindow(w);
    }
    if (c & kGeometry) {
      RECT r;
      GetWindowRect(h, &r);
      SDL_SetWindowPosition(w, r.left, r.top);
      SDL_SetWindowSize(w, std::max<int>(1, r.right - r.left), std::max<int>(1, r.bottom - r.top));
    }
    if (c & kTitle) SetTitle(w, TitleOf(h));
    if (c & kStyle) {
      SDL_SetWindowAlwaysOnTop(w, (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
      SDL_SetWindowResizable(w, Sizable(h) ? SDL_TRUE : SDL_FALSE);
    }
    if (c & (kRegion | kGeometry)) ApplyShape(h, w);
    if (c & kAlpha) {
      BYTE alpha = 255;
      DWORD flags = 0;
      if (!GetLayeredWindowAttributes(h, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) alpha = 255;
      SDL_SetWindowOpacity(w, alpha / 255.0f);  // where the desktop composites windows
    }
    if (c & kShowState) {
      if (IsIconic(h)) {
        SDL_MinimizeWindow(w);
      } else if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) {
        SDL_RestoreWindow(w);
      }
    }
    // The window the desktop focused already is not asked for again: the desktop's answer to
    // each request comes late, and asking anew for every answer keeps two windows taking the
    // focus from each other.
    if ((c & kZOrder) && GetActiveWindow() == h) {
      if (SDL_GetKeyboardFocus() != w) SDL_RaiseWindow(w);
      RaiseOwnedWindows(h);
    }
  }

  void Poll() override {
    if (handling_) return;  // a window procedure pumping while we hand out an event
    SDL_Event e;
    while (SDL_PollEvent(&e)) Dispatch(e);
  }

  // Waits for the X connection or a wake-up of our own. SDL's own wait is not used: a thread
  // that pushes an event while it waits makes SDL send a message to one of our windows from
  // another connection, which the server refuses (and Xlib's default handler ends the
  // program for) when the window is destroyed in the meantime.
  void Wait(int64_t timeoutMs) override {
    if (handling_) return;
    SDL_Event e;
    if (SDL_PollEvent(&e)) {
      Dispatch(e);
      Poll();
      return;
    }
    SDL_Window* any = windows_.empty() ? nullptr : windows_.begin()->second;
    const int xfd = x11::ConnectionFd(any);
    if (xfd >= 0 && x11::EventsQueued(any)) return;
    // Without a connection to watch (no window yet, or not X11), waits in short steps.
    if (xfd < 0 && (timeoutMs < 0 || timeoutMs > kUnwatchedStepMs)) timeoutMs = kUnwatchedStepMs;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {xfd, POLLIN, 0}};
    const int timeout = timeoutMs < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMs, INT_MAX));
    if (poll(fds, xfd >= 0 ? 2 : 1, timeout) > 0 && (fds[0].revents & POLLIN)) {
      uint64_t count = 0;
      if (read(wakeFd_, &count, sizeof count) < 0) count = 0;  // non-blocking: only drains
    }
    Poll();
  }

  void Wake() override {
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
      // The counter is full (EAGAIN): the loop has wake-ups pending anyway.
    }
  }

  void Present(const std::vector<HWND>& tops) override {
    for (HWND h : tops) {
      auto it = windows_.find(h);
      if (it == windows_.end() || IsIconic(h)) continue;
      SDL_Window* w = it->second;
      if (auto r = rendered_.find(h); r != rendered_.end()) {
        PresentRendered(h, w, r->second);
        continue;
      }
      cairo_surface_t* s = ComposeSurface(h, false);
      if (!s) continue;
      if (toShow_.erase(h)) SDL_ShowWindow(w);
      SDL_Surface* dst = SDL_GetWindowSurface(w);
      if (dst) {
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
            cairo_image_surface_get_data(s), cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), 32,
            cairo_image_surface_get_stride(s), SDL_PIXELFORMAT_ARGB8888);
        if (src) {
          SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
          SDL_FillRect(dst, nullptr, SDL_MapRGB(dst->format, 0, 0, 0));
          SDL_BlitSurface(src, nullptr, dst, nullptr);
          SDL_FreeSurface(src);
          SDL_UpdateWindowSurface(w);
        }
      }
      cairo_surface_destroy(s);
    }
  }

  void SetCursorShape(int id) override {
    auto& c = cursors_[id];
    if (!c) c = SDL_CreateSystemCursor(SystemCursor(id));
    if (c) SDL_SetCursor(c);
  }

  void WarpPointer(POINT p) override { SDL_WarpMouseGlobal(p.x, p.y); }

  void SetTextInputRect(const RECT& screen) override {
    HWND active = GetActiveWindow();
    RECT r;
    if (!active || !GetWindowRect(active, &r)) return;
    SDL_Rect rect{screen.left - r.left, screen.top - r.top, screen.right - screen.left, screen.bottom - screen.top};
    SDL_SetTextInputRect(&rect);
  }

 private:
  // The painting goes up as one texture with holes where YUV video lies; the video's textures
  // are drawn first, scaled by the renderer, and the painting (children over the video) on top.
  void PresentRendered(HWND h, SDL_Window* w, Rendered& r) {
    std::vector<VideoPlacement> videos;
    cairo_surface_t* s = ComposeSurface(h, false, &videos);
    if (!s) return;
    if (toShow_.erase(h)) SDL_ShowWindow(w);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    if (!r.painting || r.width != width || r.height != height) {
      if (r.painting) SDL_DestroyTexture(r.painting);
      r.painting = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
      r.width = width, r.height = height;
      // Cairo's pixels carry their alpha multiplied in already.
      const SDL_BlendMode premultiplied =
          SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                     SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
      if (r.painting && SDL_SetTextureBlendMode(r.painting, premultiplied) != 0)
        SDL_SetTextureBlendMode(r.painting, SDL_BLENDMODE_BLEND);
    }
    if (r.painting) {
      cairo_surface_flush(s);
      SDL_UpdateTexture(r.painting, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
    }
    cairo_surface_destroy(s);
    SDL_SetRenderDrawColor(r.renderer, 0, 0, 0, 255);
    SDL_RenderClear(r.renderer);
    std::unordered_set<HWND> seen;
    for (const VideoPlacement& v : videos) {
      const Picture& p = *v.picture;
      Rendered::Video& t = r.videos[v.hwnd];
      seen.insert(v.hwnd);
      if (!t.texture || t.width != p.planeWidth || t.height != p.planeHeight) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        t.texture = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, p.planeWidth,
                                      p.planeHeight);
        t.width = p.planeWidth, t.height = p.planeHeight, t.serial = 0;
        if (t.texture) SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
      }
      if (!t.texture) continue;
      if (t.serial != p.serial) {
        SDL_UpdateYUVTexture(t.texture, nullptr, p.planes[0], p.strides[0], p.planes[1], p.strides[1], p.planes[2],
                             p.strides[2]);
        t.serial = p.serial;
      }
      const SDL_Rect clip{v.clipX, v.clipY, v.clipWidth, v.clipHeight};
      const SDL_Rect place{v.x, v.y, v.width, v.height};
      SDL_RenderSetClipRect(r.renderer, &clip);
      SDL_RenderCopy(r.renderer, t.texture, nullptr, &place);
    }
    SDL_RenderSetClipRect(r.renderer, nullptr);
    for (auto it = r.videos.begin(); it != r.videos.end();) {
      if (seen.count(it->first)) {
        ++it;
      } else {
        SDL_DestroyTexture(it->second.texture);
        it = r.videos.erase(it);
      }
    }
    if (r.painting) SDL_RenderCopy(r.renderer, r.painting, nullptr, nullptr);
    SDL_RenderPresent(r.renderer);
  }

  SDL_Window* Ensure(HWND h) {
    auto it = windows_.find(h);
    if (it != windows_.end()) return it->second;
    RECT r;
    if (!GetWindowRect(h, &r)) return nullptr;
    const DWORD ex = GetWindowLongW(h, GWL_EXSTYLE);
    // No window here has a non-client area: its rectangle is all its own drawing (the skin
    // draws captions and edges), so the desktop adds no frame of its own.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    if (yuv_) flags |= SDL_WINDOW_OPENGL;  // the renderer's, made with the window
    if (ex & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // A window with a sizing frame may be resized by the desktop (its edges, as WM_NCHITTEST
    // reports them); SDL holds any other window at the size it is given.
    if (Sizable(h)) flags |= SDL_WINDOW_RESIZABLE;
    if (ex & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
    switch (KindOf(h)) {
      case WindowKind::kTooltip: flags |= SDL_WINDOW_TOOLTIP; break;
      case WindowKind::kPopup: flags |= SDL_WINDOW_POPUP_MENU; break;
      case WindowKind::kUtility: flags |= SDL_WINDOW_UTILITY; break;
      case WindowKind::kNormal: break;
    }
    SDL_Window* w = SDL_CreateWindow(TitleOf(h).c_str(), r.left, r.top, std::max<int>(1, r.right - r.left),
                                     std::max<int>(1, r.bottom - r.top), flags);
    if (!w) {
      SDL_Log("sentrella: cannot create a window: %s", SDL_GetError());
      return nullptr;
    }
    windows_[h] = w;
    byId_[SDL_GetWindowID(w)] = h;
    if (yuv_) {
      // Without its renderer the window is drawn in software like any other; its video is then
      // converted here, which is slower but shows the same.
      if (SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED)) rendered_[h].renderer = r;
    }
    SetTitle(w, TitleOf(h));
    // An owned window stays above its owner on the desktop too: raising a window on a click is
    // the window manager's, and only the owner's hint keeps a cell's control layer or a dialog
    // from going under the window that was clicked. Menus and tooltips are the window
    // manager's to leave alone.
    const WindowKind kind = KindOf(h);
    if (const HWND owner = GetWindow(h, GW_OWNER); owner && (kind == WindowKind::kNormal || kind == WindowKind::kUtility)) {
      if (auto o = windows_.find(owner); o != windows_.end()) x11::SetTransientFor(w, o->second);
    }
    // The smallest size the window's layout takes, for a window manager that resizes it.
    MINMAXINFO limits{};
    SendMessageW(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    if (limits.ptMinTrackSize.x > 0 || limits.ptMinTrackSize.y > 0) {
      SDL_SetWindowMinimumSize(w, std::max<int>(1, limits.ptMinTrackSize.x), std::max<int>(1, limits.ptMinTrackSize.y));
    }
    // Under a window manager, moves and resizes by the caption and edges the window reports
    // (WM_NCHITTEST) are the manager's, as with its own frame; without one the window system
    // moves the window itself.
    if (x11::WindowManagerRuns(w)) SDL_SetWindowHitTest(w, &SdlBackend::HitTest, this);
    TopLevelChanged(h, kAlpha | kRegion);
    return w;
  }

  static bool Sizable(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & WS_THICKFRAME) != 0; }

  static void SetTitle(SDL_Window* w, const std::string& title) {
    SDL_SetWindowTitle(w, title.c_str());
    x11::SetUtf8Name(w, title);
  }

  // The window's region as its shape on the desktop: round corners cut away, also where no
  // compositor draws transparency.
  void ApplyShape(HWND h, SDL_Window* w) {
    RECT r;
    if (!GetWindowRect(h, &r)) return;
    const int width = r.right - r.left, height = r.bottom - r.top;
    std::vector<x11::Run> runs;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, width), std::max(1, height));
    cairo_t* cr = cairo_create(mask);
    const bool shaped = win32::AppendWindowRegionPath(h, cr);
    if (shaped) {
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      cairo_fill(cr);
      cairo_surface_flush(mask);
      const unsigned char* data = cairo_image_surface_get_data(mask);
      const int stride = cairo_image_surface_get_stride(mask);
      for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width;) {
          if (row[x] < 128) {
            ++x;
            continue;
          }
          int end = x;
          while (end < width && row[end] >= 128) ++end;
          runs.push_back(x11::Run{x, y, end - x});
          x = end;
        }
      }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(mask);
    if (shaped) {
      x11::SetShape(w, runs);
      shaped_.insert(h);
    } else if (shaped_.erase(h)) {
      x11::ClearShape(w);
    }
  }

  static SDL_HitTestResult HitTest(SDL_Window* w, const SDL_Point* p, void* self) {
    return static_cast<SdlBackend*>(self)->HitTestAt(w, *p);
  }

  SDL_HitTestResult HitTestAt(SDL_Window* w, SDL_Point p) {
    auto id = byId_.find(SDL_GetWindowID(w));
    if (id == byId_.end()) return SDL_HITTEST_NORMAL;
    HWND h = id->second;
    RECT r;
    if (!IsWindowEnabled(h) || !GetWindowRect(h, &r)) return SDL_HITTEST_NORMAL;
    POINT screen{r.left + p.x, r.top + p.y};
    HWND target = WindowFromPoint(screen);
    if (!target || GetAncestor(target, GA_ROOT) != h) target = h;
    LRESULT hit = HTCLIENT;
    for (HWND t = target; t;) {
      hit = SendMessageW(t, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
      if (hit != HTTRANSPARENT || t == h) break;
      t = GetAncestor(t, GA_PARENT);
    }
    switch (hit) {
      case HTCAPTION: {
        // The manager takes the press, so a second one soon after on the caption is the
        // double click the window would have seen.
        const Uint32 now = SDL_GetTicks();
        if (lastCaption_ == h && now - lastCaptionTicks_ <= GetDoubleClickTime() &&
            std::abs(screen.x - lastCaptionAt_.x) <= 4 && std::abs(screen.y - lastCaptionAt_.y) <= 4) {
          lastCaption_ = nullptr;
          PostMessageW(h, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(screen.x, screen.y));
          return SDL_HITTEST_NORMAL;
        }
        lastCaption_ = h;
        lastCaptionTicks_ = now;
        lastCaptionAt_ = screen;
        if (IsZoomed(h)) return SDL_HITTEST_NORMAL;
        // A click whose button is up again by now (both were queued) must not hand the window
        // to the manager: it would move the window along with the pointer until the next click.
        // The window's own caption drag sees the release and does nothing.
        if (!(SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK)) return SDL_HITTEST_NORMAL;
        return SDL_HITTEST_DRAGGABLE;
      }
      case HTTOPLEFT: return SDL_HITTEST_RESIZE_TOPLEFT;
      case HTTOP: return SDL_HITTEST_RESIZE_TOP;
      case HTTOPRIGHT: return SDL_HITTEST_RESIZE_TOPRIGHT;
      case HTRIGHT: return SDL_HITTEST_RESIZE_RIGHT;
      case HTBOTTOMRIGHT: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
      case HTBOTTOM: return SDL_HITTEST_RESIZE_BOTTOM;
      case HTBOTTOMLEFT: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
      case HTLEFT: return SDL_HITTEST_RESIZE_LEFT;
      default: return SDL_HITTEST_NORMAL;
    }
  }

  void Dispatch(const SDL_Event& e) {
    handling_ = true;
    translator_.Handle(e);
    handling_ = false;
    // A window manager raises a window when it gets the focus or a click.
    const bool raised = (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) ||
                        e.type == SDL_MOUSEBUTTONDOWN;
    if (raised) {
      auto it = byId_.find(e.type == SDL_MOUSEBUTTONDOWN ? e.button.windowID : e.window.windowID);
      if (it != byId_.end() && IsWindow(it->second)) RaiseOwnedWindows(it->second);
    }
  }

  // A window manager raises the window the user clicks; the windows it owns (a cell's control
  // layer, a strip of thumbnails over a player) come up above it again, as owned windows stay
  // above their owner.
  void RaiseOwnedWindows(HWND top) {
    for (const auto& [h, w] : windows_) {
      if (h == top || !IsWindowVisible(h)) continue;
      HWND owner = GetWindow(h, GW_OWNER);
      for (int depth = 0; owner && depth < 8; ++depth) {
        const HWND root = GetAncestor(owner, GA_ROOT);
        if (root == top) {
          x11::RaiseWithoutFocus(w);
          break;
        }
        owner = GetWindow(root, GW_OWNER);
      }
    }
  }

  static constexpr int64_t kUnwatchedStepMs = 10;
  int wakeFd_;
  const bool yuv_;  // windows get renderers that take YUV video
  std::unordered_map<HWND, Rendered> rendered_;
  bool handling_ = false;
  std::unordered_map<HWND, SDL_Window*> windows_;
  std::unordered_map<uint32_t, HWND> byId_;
  std::unordered_map<int, SDL_Cursor*> cursors_;
  std::unordered_set<HWND> toShow_;  // shown, waiting for their first picture
  std::unordered_set<HWND> shaped_;
  HWND lastCaption_ = nullptr;
  Uint32 lastCaptionTicks_ = 0;
  POINT lastCaptionAt_{};
  SdlEventTranslator translator_;
};

}  // namespace

std::unique_ptr<win32::DisplayBackend> CreateSdlBackend(std::string* error) {
  // Keep the program's own signal handling; give clicks on inactive windows to the window, as
  // desktops usually do; a window without a renderer is drawn in software, needing no GL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // After SDL's start, which puts a handler of its own in place that ends the program.
  x11::InstallErrorHandlers();
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    if (error) *error = "no event descriptor for wake-ups";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_Rect bounds, usable;
  if (SDL_GetDisplayBounds(0, &bounds) == 0) {
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = bounds;
    win32::SetScreen(bounds.w, bounds.h, RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h});
  }
  SDL_StartTextInput();
  return std::make_unique<SdlBackend>(wake, YuvRendererWorks());
}

}  // namespace display
