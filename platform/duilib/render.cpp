// Drawing with cairo, text with pango, pictures decoded by gdk-pixbuf.
#include "platform/duilib/render.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "platform/duilib/manager.h"
#include "platform/duilib/text_layout.h"
#include "platform/win32/gdi.h"
#include "platform/win32/text.h"

namespace DuiLib {

namespace {

constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = 64LL * 1024 * 1024;

cairo_t* CairoOf(HDC hDC) { return hDC ? win32::DcCairo(hDC) : nullptr; }

// Pictures come from plain files only: reading a pipe or a device would never end.
bool IsPlainFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SetColor(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

DWORD TextColor(DWORD c) { return (c & 0xFF000000) ? c : (c | 0xFF000000); }

bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A rounded rectangle path; rx/ry are the corner radii.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  auto corner = [&](double cx, double cy, double a0, double a1) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  corner(x + w - rx, y + ry, -M_PI / 2, 0);
  corner(x + w - rx, y + h - ry, 0, M_PI / 2);
  corner(x + rx, y + h - ry, M_PI / 2, M_PI);
  corner(x + rx, y + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// One pango context per thread: fonts stay cached between layouts.
PangoContext* SharedContext() {
  static thread_local PangoContext* ctx = nullptr;
  if (!ctx) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    ctx = pango_font_map_create_context(map);
    // The options of an image surface, so measuring and drawing agree.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    pango_cairo_update_context(cr, ctx);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  return ctx;
}

std::string FamilyOf(const TFontInfo* f) {
  std::string face = f && !f->sFontName.IsEmpty() ? win32::WideToUtf8(f->sFontName.str())
                                                  : win32::WideToUtf8(win32::kDefaultFontFace);
  return face + "," + win32::kFallbackFontFamilies;
}

PangoFontDescription* DescOf(const TFontInfo* f) {
  PangoFontDescription* d = pango_font_description_new();
  std::string fam = FamilyOf(f);
  pango_font_description_set_family(d, fam.c_str());
  int size = f && f->iSize > 0 ? f->iSize : 12;
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  pango_font_description_set_weight(d, f && f->bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  if (f && f->bItalic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  return d;
}

TFontInfo* FontFor(CPaintManagerUI* pm, int iFont) {
  if (!pm) return nullptr;
  return iFont >= 0 ? pm->GetFontInfo(iFont) : pm->GetDefaultFontInfo();
}

PangoLayout* NewLayout(const TFontInfo* font, const std::string& utf8) {
  PangoLayout* layout = pango_layout_new(SharedContext());
  PangoFontDescription* d = DescOf(font);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  if (font && font->bUnderline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

void ShowLayout(cairo_t* cr, PangoLayout* layout, double x, double y) {
  pango_cairo_update_context(cr, pango_layout_get_context(layout));
  pango_layout_context_changed(layout);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
}

bool ParseRectText(const std::wstring& v, RECT* rc) {
  long n[4] = {0, 0, 0, 0};
  const wchar_t* p = v.c_str();
  for (int i = 0; i < 4; ++i) {
    wchar_t* end = nullptr;
    n[i] = std::wcstol(p, &end, 10);
    if (end == p) break;
    p = end;
    while (*p == L',' || *p == L' ') ++p;
  }
  *rc = RECT{static_cast<LONG>(n[0]), static_cast<LONG>(n[1]), static_cast<LONG>(n[2]), static_cast<LONG>(n[3])};
  return true;
}

}  // namespace

// ---- Clips ---------------------------------------------------------------------------------

CRenderClip::~CRenderClip() {
  if (cairo_t* cr = CairoOf(m_hDC)) cairo_restore(cr);
}

void CRenderClip::GenerateClip(HDC hDC, RECT rc, CRenderClip& clip) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || clip.m_hDC) return;
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left), std::max<LONG>(0, rc.bottom - rc.top));
  cairo_clip(cr);
  clip.m_hDC = hDC;
}

void CRenderClip::GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || clip.m_hDC) return;
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left), std::max<LONG>(0, rc.bottom - rc.top));
  cairo_clip(cr);
  RoundRectPath(cr, rcItem.left, rcItem.top, rcItem.right - rcItem.left, rcItem.bottom - rcItem.top, width / 2.0,
                height / 2.0);
  cairo_clip(cr);
  clip.m_hDC = hDC;
}

// ---- Image strings -------------------------------------------------------------------------

void TDrawInfo::Parse(LPCTSTR pStrImage) {
  if (!pStrImage) return;
  std::wstring s(pStrImage);
  if (s.find(L'=') == std::wstring::npos) {
    // A bare file name.
    sImageName = s;
    return;
  }
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::iswspace(s[i])) ++i;
    size_t keyStart = i;
    while (i < s.size() && s[i] != L'=' && !std::iswspace(s[i])) ++i;
    std::wstring key = s.substr(keyStart, i - keyStart);
    while (i < s.size() && std::iswspace(s[i])) ++i;
    if (i >= s.size() || s[i] != L'=') {
      ++i;
      continue;
    }
    ++i;
    while (i < s.size() && std::iswspace(s[i])) ++i;
    if (i >= s.size()) break;
    wchar_t quote = s[i];
    std::wstring value;
    if (quote == L'\'' || quote == L'"') {
      size_t end = s.find(quote, i + 1);
      if (end == std::wstring::npos) end = s.size();
      value = s.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      size_t end = i;
      while (end < s.size() && !std::iswspace(s[end])) ++end;
      value = s.substr(i, end - i);
      i = end;
    }
    if (key == L"file" || key == L"res") {
      sImageName = value;
    } else if (key == L"restype") {
      sResType = value;
    } else if (key == L"dest") {
      ParseRectText(value, &rcDest);
      bDestSet = true;
    } else if (key == L"source") {
      ParseRectText(value, &rcSource);
      bSourceSet = true;
    } else if (key == L"corner") {
      ParseRectText(value, &rcCorner);
    } else if (key == L"mask") {
      CRenderEngine::ParseColor(value.c_str(), &dwMask);
    } else if (key == L"fade") {
      long f = std::wcstol(value.c_str(), nullptr, 10);
      uFade = static_cast<BYTE>(std::clamp<long>(f, 0, 255));
    } else if (key == L"hole") {
      bHole = value == L"true";
    } else if (key == L"xtiled") {
      bTiledX = value == L"true";
    } else if (key == L"ytiled") {
      bTiledY = value == L"true";
    }
  }
}

// ---- Colours -------------------------------------------------------------------------------

bool CRenderEngine::ParseColor(LPCTSTR pstrValue, DWORD* pColor) {
  if (!pstrValue) return false;
  const wchar_t* p = pstrValue;
  while (std::iswspace(*p)) ++p;
  if (*p == L'#') {
    ++p;
  } else if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
    p += 2;
  }
  DWORD v = 0;
  int digits = 0;
  for (; *p && digits < 8; ++p, ++digits) {
    wchar_t c = *p;
    int d;
    if (c >= L'0' && c <= L'9') {
      d = c - L'0';
    } else if (c >= L'a' && c <= L'f') {
      d = c - L'a' + 10;
    } else if (c >= L'A' && c <= L'F') {
      d = c - L'A' + 10;
    } else {
      break;
    }
    v = (v << 4) | static_cast<DWORD>(d);
  }
  if (digits == 0) return false;
  if (pColor) *pColor = v;
  return true;
}

DWORD CRenderEngine::ParseColor(LPCTSTR pstrValue) {
  DWORD c = 0;
  ParseColor(pstrValue, &c);
  return c;
}

// ---- Images --------------------------------------------------------------------------------

TImageInfo* CRenderEngine::LoadImage(STRINGorID bitmap, LPCTSTR, DWORD mask) {
  CDuiString name;
  if (bitmap.m_lpstr) {
    name = bitmap.m_lpstr;
  } else {
    name.Format(_T("%u"), bitmap.m_id);
  }
  return LoadImageFile(CPaintManagerUI::ResolveResourceFile(name), mask);
}

TImageInfo* CRenderEngine::LoadImageFile(const CDuiString& path, DWORD mask) {
  std::string file = win32::WideToUtf8(path.str());
  if (!IsPlainFile(file)) return nullptr;
  int w = 0, h = 0;
  if (!gdk_pixbuf_get_file_info(file.c_str(), &w, &h)) return nullptr;
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || static_cast<int64_t>(w) * h > kMaxImagePixels)
    return nullptr;
  GError* err = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(file.c_str(), &err);
  if (!pb) {
    if (err) g_error_free(err);
    return nullptr;
  }
  w = gdk_pixbuf_get_width(pb);
  h = gdk_pixbuf_get_height(pb);
  int channels = gdk_pixbuf_get_n_channels(pb);
  int rowstride = gdk_pixbuf_get_rowstride(pb);
  bool hasAlpha = gdk_pixbuf_get_has_alpha(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    g_object_unref(pb);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  int dstride = cairo_image_surface_get_stride(surface);
  bool anyAlpha = false;
  DWORD maskRgb = mask & 0x00FFFFFF;
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + static_cast<size_t>(y) * rowstride;
    auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstride);
    for (int x = 0; x < w; ++x, s += channels) {
      uint32_t r = s[0], g = s[1], b = s[2];
      uint32_t a = hasAlpha && channels >= 4 ? s[3] : 255;
      if (mask != 0 && ((r << 16) | (g << 8) | b) == maskRgb) a = 0;
      if (a < 255) anyAlpha = true;
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  g_object_unref(pb);
  auto* info = new TImageInfo;
  info->surface = surface;
  info->nX = w;
  info->nY = h;
  info->bAlpha = anyAlpha;
  info->dwMask = mask;
  return info;
}

void CRenderEngine::FreeImage(TImageInfo* bitmap) {
  if (!bitmap) return;
  if (bitmap->surface) cairo_surface_destroy(static_cast<cairo_surface_t*>(bitmap->surface));
  delete bitmap;
}

void CRenderEngine::DrawImage(HDC hDC, TImageInfo* image, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool, BYTE uFade, bool hole, bool xtiled, bool ytiled) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || !image || !image->surface || uFade == 0) return;
  auto* surface = static_cast<cairo_surface_t*>(image->surface);
  RECT src = rcBmpPart;
  src.left = std::clamp<LONG>(src.left, 0, image->nX);
  src.right = std::clamp<LONG>(src.right, src.left, image->nX);
  src.top = std::clamp<LONG>(src.top, 0, image->nY);
  src.bottom = std::clamp<LONG>(src.bottom, src.top, image->nY);
  if (src.right <= src.left || src.bottom <= src.top || rc.right <= rc.left || rc.bottom <= rc.top) return;
  RECT corner = rcCorners;
  int srcW = src.right - src.left, srcH = src.bottom - src.top;
  int dstW = rc.right - rc.left, dstH = rc.bottom - rc.top;
  // Corners larger than the source or the destination shrink to fit.
  auto fit = [](LONG& a, LONG& b, int limitSrc, int limitDst) {
    a = std::max<LONG>(0, a);
    b = std::max<LONG>(0, b);
    int limit = std::min(limitSrc, limitDst);
    if (a + b > limit) {
      double k = static_cast<double>(limit) / (a + b);
      a = static_cast<LONG>(a * k);
      b = static_cast<LONG>(b * k);
    }
  };
  fit(corner.left, corner.right, srcW, dstW);
  fit(corner.top, corner.bottom, srcH, dstH);

  const int sx[4] = {static_cast<int>(src.left), static_cast<int>(src.left + corner.left),
                     static_cast<int>(src.right - corner.right), static_cast<int>(src.right)};
  const int sy[4] = {static_cast<int>(src.top), static_cast<int>(src.top + corner.top),
                     static_cast<int>(src.bottom - corner.bottom), static_cast<int>(src.bottom)};
  const int dx[4] = {static_cast<int>(rc.left), static_cast<int>(rc.left + corner.left),
                     static_cast<int>(rc.right - corner.right), static_cast<int>(rc.right)};
  const int dy[4] = {static_cast<int>(rc.top), static_cast<int>(rc.top + corner.top),
                     static_cast<int>(rc.bottom - corner.bottom), static_cast<int>(rc.bottom)};
  double alpha = uFade / 255.0;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (hole && row == 1 && col == 1) continue;
      int sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
      int dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
      if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
      RECT part{dx[col], dy[row], dx[col + 1], dy[row + 1]};
      if (!Intersects(part, rcPaint)) continue;
      bool tileX = xtiled && col == 1, tileY = ytiled && row == 1;
      cairo_surface_t* sub = cairo_surface_create_for_rectangle(surface, sx[col], sy[row], sw, sh);
      cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
      cairo_matrix_t m;
      cairo_matrix_init_identity(&m);
      double kx = tileX ? 1.0 : static_cast<double>(sw) / dw;
      double ky = tileY ? 1.0 : static_cast<double>(sh) / dh;
      cairo_matrix_scale(&m, kx, ky);
      cairo_matrix_translate(&m, -dx[col], -dy[row]);
      cairo_pattern_set_matrix(pat, &m);
      cairo_pattern_set_extend(pat, (tileX || tileY) ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
      cairo_pattern_set_filter(pat, (kx == 1.0 && ky == 1.0) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
      cairo_save(cr);
      cairo_rectangle(cr, dx[col], dy[row], dw, dh);
      cairo_clip(cr);
      cairo_set_source(cr, pat);
      if (alpha >= 1.0) {
        cairo_paint(cr);
      } else {
        cairo_paint_with_alpha(cr, alpha);
      }
      cairo_restore(cr);
      cairo_pattern_destroy(pat);
      cairo_surface_destroy(sub);
    }
  }
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    LPCTSTR pStrImage, LPCTSTR pStrModify) {
  if (!pManager || !pStrImage || !*pStrImage) return false;
  TDrawInfo info;
  info.Parse(pStrImage);
  if (pStrModify && *pStrModify) info.Parse(pStrModify);
  if (info.sImageName.IsEmpty()) return false;
  const TImageInfo* image =
      pManager->GetImageEx(info.sImageName, info.sResType.IsEmpty() ? nullptr : info.sResType.GetData(), info.dwMask);
  if (!image) return false;
  RECT dest = rcItem;
  if (info.bDestSet) {
    dest.left = rcItem.left + info.rcDest.left;
    dest.top = rcItem.top + info.rcDest.top;
    dest.right = std::min<LONG>(rcItem.left + info.rcDest.right, rcItem.right);
    dest.bottom = std::min<LONG>(rcItem.top + info.rcDest.bottom, rcItem.bottom);
  }
  RECT source{0, 0, image->nX, image->nY};
  if (info.bSourceSet) {
    source = info.rcSource;
    if (source.right > image->nX) source.right = image->nX;
    if (source.bottom > image->nY) source.bottom = image->nY;
  }
  RECT clipTo;
  if (!::IntersectRect(&clipTo, &dest, &rcPaint)) return true;
  DrawImage(hDC, const_cast<TImageInfo*>(image), dest, rcPaint, source, info.rcCorner, image->bAlpha, info.uFade,
            info.bHole, info.bTiledX, info.bTiledY);
  return true;
}

// ---- Shapes --------------------------------------------------------------------------------

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || (color >> 24) == 0 || rc.right <= rc.left || rc.bottom <= rc.top) return;
  cairo_save(cr);
  SetColor(cr, color);
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(cr);
  cairo_restore(cr);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || rc.right <= rc.left || rc.bottom <= rc.top) return;
  cairo_pattern_t* pat = bVertical ? cairo_pattern_create_linear(0, rc.top, 0, rc.bottom)
                                   : cairo_pattern_create_linear(rc.left, 0, rc.right, 0);
  auto stop = [pat](double at, DWORD c) {
    cairo_pattern_add_color_stop_rgba(pat, at, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                      (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
  };
  stop(0, dwFirst);
  stop(1, dwSecond);
  cairo_save(cr);
  cairo_set_source(cr, pat);
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pat);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || nSize <= 0 || (dwPenColor >> 24) == 0) return;
  cairo_save(cr);
  SetColor(cr, dwPenColor);
  cairo_set_line_width(cr, nSize);
  if (nStyle == 1 /* PS_DASH */) {
    double dash[] = {4.0 * nSize, 2.0 * nSize};
    cairo_set_dash(cr, dash, 2, 0);
  } else if (nStyle == 2 /* PS_DOT */) {
    double dash[] = {1.0 * nSize, 1.0 * nSize};
    cairo_set_dash(cr, dash, 2, 0);
  }
  // Lines of odd width sit on pixel centres, so a 1-pixel line is one crisp pixel wide.
  double off = (nSize % 2) ? 0.5 : 0.0;
  bool vertical = rc.left == rc.right;
  bool horizontal = rc.top == rc.bottom;
  cairo_move_to(cr, rc.left + (vertical ? off : 0), rc.top + (horizontal ? off : 0));
  cairo_line_to(cr, rc.right + (vertical ? off : 0), rc.bottom + (horizontal ? off : 0));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || nSize <= 0 || (dwPenColor >> 24) == 0) return;
  double half = nSize / 2.0;
  cairo_save(cr);
  SetColor(cr, dwPenColor);
  cairo_set_line_width(cr, nSize);
  cairo_rectangle(cr, rc.left + half, rc.top + half, rc.right - rc.left - nSize, rc.bottom - rc.top - nSize);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || nSize <= 0 || (dwPenColor >> 24) == 0) return;
  double half = nSize / 2.0;
  cairo_save(cr);
  SetColor(cr, dwPenColor);
  cairo_set_line_width(cr, nSize);
  RoundRectPath(cr, rc.left + half, rc.top + half, rc.right - rc.left - nSize, rc.bottom - rc.top - nSize, width / 2.0,
                height / 2.0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void CRenderEngine::FillRoundRect(HDC hDC, const RECT& rc, int width, int height, DWORD color) {
  cairo_t* cr = CairoOf(hDC);
  if (!cr || (color >> 24) == 0) return;
  cairo_save(cr);
  SetColor(cr, color);
  RoundRectPath(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, width / 2.0, height / 2.0);
  cairo_fill(cr);
  cairo_restore(cr);
}

// ---- Text ----------------------------------------------------------------------------------

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                             int iFont, UINT uStyle) {
  if (!pstrText) return;
  std::wstring text(pstrText);
  bool single = (uStyle & DT_SINGLELINE) != 0;
  if (single) std::replace_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  TFontInfo* font = FontFor(pManager, iFont);
  PangoLayout* layout = NewLayout(font, win32::WideToUtf8(text));
  int boxW = rc.right - rc.left, boxH = rc.bottom - rc.top;
  bool wrap = (uStyle & DT_WORDBREAK) && !single;
  bool ellipsis = (uStyle & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  bool calc = (uStyle & DT_CALCRECT) != 0;
  bool widthSet = false;
  if (single) pango_layout_set_single_paragraph_mode(layout, TRUE);
  if (boxW > 0 && (wrap || (ellipsis && !calc))) {
    pango_layout_set_width(layout, boxW * PANGO_SCALE);
    widthSet = true;
    if (wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (ellipsis && !calc) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      if (wrap && boxH > 0) pango_layout_set_height(layout, boxH * PANGO_SCALE);
    }
    pango_layout_set_alignment(layout, (uStyle & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (uStyle & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT);
  }
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  int textW = logical.width, textH = logical.height;
  if (calc) {
    if (!wrap || !widthSet) rc.right = rc.left + textW;
    rc.bottom = rc.top + textH;
    g_object_unref(layout);
    return;
  }
  cairo_t* cr = CairoOf(hDC);
  if (!cr) {
    g_object_unref(layout);
    return;
  }
  double x = rc.left, y = rc.top;
  if (!widthSet) {
    if (uStyle & DT_CENTER) {
      x += (boxW - textW) / 2.0;
    } else if (uStyle & DT_RIGHT) {
      x += boxW - textW;
    }
    x = std::floor(x);
  }
  if (uStyle & DT_VCENTER) {
    y += (boxH - textH) / 2.0;
  } else if (uStyle & DT_BOTTOM) {
    y += boxH - textH;
  }
  y = std::floor(y);
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, std::max(0, boxW), std::max(0, boxH));
  cairo_clip(cr);
  SetColor(cr, TextColor(dwTextColor));
  ShowLayout(cr, layout, x, y);
  cairo_restore(cr);
  g_object_unref(layout);
}

SIZE CRenderEngine::GetTextSize(HDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle) {
  SIZE size;
  if (!pstrText) return size;
  std::wstring text(pstrText);
  if (uStyle & DT_SINGLELINE)
    std::replace_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  PangoLayout* layout = NewLayout(FontFor(pManager, iFont), win32::WideToUtf8(text));
  if (uStyle & DT_SINGLELINE) pango_layout_set_single_paragraph_mode(layout, TRUE);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  size.cx = w;
  size.cy = h;
  return size;
}

int CRenderEngine::GetFontHeight(const TFontInfo* font) {
  PangoLayout* layout = NewLayout(font, "Ag\xe4\xb8\xad");
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return h;
}

// ---- TextLayout ----------------------------------------------------------------------------

namespace {
PangoLayout* PL(void* p) { return static_cast<PangoLayout*>(p); }
}  // namespace

TextLayout::TextLayout(CPaintManagerUI* pm, int font, const std::wstring& text, int wrapWidth) {
  std::string utf8;
  m_byteOf.reserve(text.size() + 1);
  for (wchar_t c : text) {
    m_byteOf.push_back(static_cast<int>(utf8.size()));
    utf8 += win32::WideToUtf8(std::wstring_view(&c, 1));
  }
  m_byteOf.push_back(static_cast<int>(utf8.size()));
  PangoLayout* layout = NewLayout(FontFor(pm, font), utf8);
  if (wrapWidth > 0) {
    pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  m_layout = layout;
}

TextLayout::~TextLayout() { g_object_unref(PL(m_layout)); }

int TextLayout::ByteOf(int index) const {
  index = std::clamp(index, 0, static_cast<int>(m_byteOf.size()) - 1);
  return m_byteOf[static_cast<size_t>(index)];
}

int TextLayout::IndexOfByte(int byte) const {
  auto it = std::lower_bound(m_byteOf.begin(), m_byteOf.end(), byte);
  if (it == m_byteOf.end()) return static_cast<int>(m_byteOf.size()) - 1;
  return static_cast<int>(it - m_byteOf.begin());
}

SIZE TextLayout::Size() const {
  int w = 0, h = 0;
  pango_layout_get_pixel_size(PL(m_layout), &w, &h);
  SIZE s;
  s.cx = w;
  s.cy = h;
  return s;
}

RECT TextLayout::CaretRect(int index) const {
  PangoRectangle strong, weak;
  pango_layout_get_cursor_pos(PL(m_layout), ByteOf(index), &strong, &weak);
  int x = PANGO_PIXELS(strong.x), y = PANGO_PIXELS(strong.y), h = PANGO_PIXELS(strong.height);
  return RECT{x, y, x + 1, y + std::max(1, h)};
}

int TextLayout::HitTest(int x, int y) const {
  int idx = 0, trailing = 0;
  pango_layout_xy_to_index(PL(m_layout), x * PANGO_SCALE, y * PANGO_SCALE, &idx, &trailing);
  return std::min(IndexOfByte(idx) + trailing, static_cast<int>(m_byteOf.size()) - 1);
}

int TextLayout::LineCount() const { return pango_layout_get_line_count(PL(m_layout)); }

int TextLayout::LineOf(int index) const {
  int line = 0, xpos = 0;
  pango_layout_index_to_line_x(PL(m_layout), ByteOf(index), FALSE, &line, &xpos);
  return line;
}

int TextLayout::IndexAt(int line, int x) const {
  line = std::clamp(line, 0, LineCount() - 1);
  PangoLayoutLine* l = pango_layout_get_line_readonly(PL(m_layout), line);
  if (!l) return 0;
  int idx = 0, trailing = 0;
  pango_layout_line_x_to_index(l, x * PANGO_SCALE, &idx, &trailing);
  int result = IndexOfByte(idx) + trailing;
  // A trailing position after the last character of a wrapped line belongs to the next line.
  return std::min(result, LineEnd(line));
}

int TextLayout::LineStart(int line) const {
  PangoLayoutLine* l = pango_layout_get_line_readonly(PL(m_layout), std::clamp(line, 0, LineCount() - 1));
  return l ? IndexOfByte(l->start_index) : 0;
}

int TextLayout::LineEnd(int line) const {
  PangoLayoutLine* l = pango_layout_get_line_readonly(PL(m_layout), std::clamp(line, 0, LineCount() - 1));
  if (!l) return 0;
  int end = IndexOfByte(l->start_index + l->length);
  bool last = line >= LineCount() - 1;
  // A wrapped (not broken) line ends before its last character only when that is a space.
  if (!last && end > 0) {
    int lineStartIdx = IndexOfByte(l->start_index);
    if (end > lineStartIdx && end - 1 >= 0) {
      const char* text = pango_layout_get_text(PL(m_layout));
      char c = text[ByteOf(end - 1)];
      if (c == '\n' || c == ' ') return end - 1;
    }
  }
  return end;
}

int TextLayout::LineHeight() const {
  PangoLayoutLine* l = pango_layout_get_line_readonly(PL(m_layout), 0);
  if (!l) return 0;
  PangoRectangle ink, logical;
  pango_layout_line_get_pixel_extents(l, &ink, &logical);
  return logical.height;
}

void TextLayout::Draw(HDC hDC, int x, int y, DWORD color, const Marks& marks) const {
  cairo_t* cr = CairoOf(hDC);
  if (!cr) return;
  PangoLayout* layout = PL(m_layout);
  PangoAttrList* attrs = pango_attr_list_new();
  auto range = [&](PangoAttribute* a, int start, int end) {
    a->start_index = static_cast<guint>(ByteOf(start));
    a->end_index = static_cast<guint>(ByteOf(end));
    pango_attr_list_insert(attrs, a);
  };
  if (marks.selEnd > marks.selStart) {
    DWORD bk = marks.selBk;
    range(pango_attr_background_new(((bk >> 16) & 0xFF) * 257, ((bk >> 8) & 0xFF) * 257, (bk & 0xFF) * 257),
          marks.selStart, marks.selEnd);
    if (marks.selText) {
      DWORD t = marks.selText;
      range(pango_attr_foreground_new(((t >> 16) & 0xFF) * 257, ((t >> 8) & 0xFF) * 257, (t & 0xFF) * 257),
            marks.selStart, marks.selEnd);
    }
  }
  if (marks.underlineEnd > marks.underlineStart)
    range(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), marks.underlineStart, marks.underlineEnd);
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  cairo_save(cr);
  SetColor(cr, TextColor(color));
  ShowLayout(cr, layout, x, y);
  cairo_restore(cr);
  pango_layout_set_attributes(layout, nullptr);
}

}  // namespace DuiLib
