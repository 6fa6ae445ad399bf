#include "platform/display/compositor.h"

#include <cairo.h>

#include <cstring>

#include "platform/display/video.h"
#include "platform/win32/backend.h"
#include "platform/win32/window.h"

namespace display {

namespace {

void DrawVideo(cairo_t* cr, HWND hwnd, int w, int h, std::vector<VideoPlacement>* yuv) {
  auto surface = FindVideoSurface(hwnd);
  if (!surface) return;
  if (yuv) {
    auto put = surface->LatestAsPut();
    if (put && put->format == Picture::Format::kI420) {
      double x0 = 0, y0 = 0, x1 = w, y1 = h;
      cairo_user_to_device(cr, &x0, &y0);
      cairo_user_to_device(cr, &x1, &y1);
      double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
      cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
      cairo_user_to_device(cr, &cx0, &cy0);
      cairo_user_to_device(cr, &cx1, &cy1);
      VideoPlacement v;
      v.hwnd = hwnd;
      v.picture = std::move(put);
      v.x = static_cast<int>(x0), v.y = static_cast<int>(y0);
      v.width = static_cast<int>(x1 - x0), v.height = static_cast<int>(y1 - y0);
      v.clipX = static_cast<int>(cx0), v.clipY = static_cast<int>(cy0);
      v.clipWidth = static_cast<int>(cx1 - cx0), v.clipHeight = static_cast<int>(cy1 - cy0);
      yuv->push_back(std::move(v));
      cairo_save(cr);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_fill(cr);
      cairo_restore(cr);
      return;
    }
  }
  auto pic = surface->Latest();
  if (!pic || pic->width <= 0 || pic->height <= 0) return;
  cairo_surface_t* src = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pic->pixels.data())), CAIRO_FORMAT_RGB24, pic->width,
      pic->height, pic->width * 4);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_scale(cr, static_cast<double>(w) / pic->width, static_cast<double>(h) / pic->height);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(src);
}

void DrawWindow(cairo_t* cr, HWND hwnd, int x, int y, bool applyAlpha, bool evenHidden,
                std::vector<VideoPlacement>* yuv) {
  if (!evenHidden && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE)) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  if (win32::AppendWindowRegionPath(hwnd, cr)) cairo_clip(cr);
  BYTE alpha = 255;
  DWORD flags = 0;
  bool fade = applyAlpha && GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) &&
              alpha < 255;
  if (fade) cairo_push_group(cr);
  if (cairo_surface_t* layer = win32::WindowLayer(hwnd)) {
    cairo_set_source_surface(cr, layer, 0, 0);
    cairo_paint(cr);
  }
  DrawVideo(cr, hwnd, w, h, yuv);
  // Children from the bottom of the z-order up.
  std::vector<HWND> kids;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    RECT cr2;
    GetWindowRect(*it, &cr2);
    DrawWindow(cr, *it, cr2.left - r.left, cr2.top - r.top, true, false, yuv);
  }
  if (fade) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha / 255.0);
  }
  cairo_restore(cr);
}

}  // namespace

cairo_surface_t* ComposeSurface(HWND top, bool applyTopAlpha, std::vector<VideoPlacement>* yuv) {
  if (!IsWindow(top)) return nullptr;
  win32::UpdateWindowTree(top);
  RECT r;
  GetWindowRect(top, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  // A hidden top-level window is composed as if shown, so tests and screenshots can look at it.
  DrawWindow(cr, top, 0, 0, applyTopAlpha, true, yuv);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  return out;
}

Image Capture(HWND top) {
  Image img;
  cairo_surface_t* s = ComposeSurface(top, true);
  if (!s) return img;
  img.width = cairo_image_surface_get_width(s);
  img.height = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    std::memcpy(&img.pixels[static_cast<size_t>(y) * img.width], data + static_cast<size_t>(y) * stride,
                static_cast<size_t>(img.width) * 4);
  cairo_surface_destroy(s);
  return img;
}

bool SavePng(HWND top, const std::string& path) {
  cairo_surface_t* s = ComposeSurface(top, true);
  if (!s) return false;
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace display
