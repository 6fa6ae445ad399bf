// GDI over cairo and pango: device contexts, window pictures, brushes, bitmaps, fonts, text,
// regions.
#include "platform/win32/gdi.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/win32/backend.h"
#include "platform/win32/message.h"
#include "platform/win32/text.h"
#include "platform/win32/ui_internal.h"
#include "platform/win32/window.h"

namespace win32 {
const char* const kFallbackFontFamilies = "WenQuanYi Micro Hei,Noto Sans CJK SC,Droid Sans Fallback,Sans";
const wchar_t* const kDefaultFontFace = L"WenQuanYi Micro Hei";
}  // namespace win32

namespace win32::ui {

namespace {

struct Brush : GdiObject {
  Brush() : GdiObject(OBJ_BRUSH) {}
  COLORREF color = 0;
  bool hollow = false;
};

struct Font : GdiObject {
  Font() : GdiObject(OBJ_FONT) {}
  ~Font() override {
    if (desc) pango_font_description_free(desc);
  }
  LOGFONTW lf;
  PangoFontDescription* desc = nullptr;
};

struct Bitmap : GdiObject {
  Bitmap() : GdiObject(OBJ_BITMAP) {}
  ~Bitmap() override {
    if (surface) cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface = nullptr;
};

enum class DcKind { Paint, Window, Memory, Screen };

struct Dc {
  DcKind kind = DcKind::Window;
  HWND hwnd = nullptr;
  cairo_surface_t* target = nullptr;  // referenced
  cairo_t* cr = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  Bitmap* bitmap = nullptr;  // memory DCs
  Bitmap* defaultBitmap = nullptr;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
};

std::mutex g_mu;
std::unordered_set<const void*>& Live() {
  static auto* s = new std::unordered_set<const void*>;
  return *s;
}

template <typename T>
T* Track(T* p) {
  std::lock_guard<std::mutex> lock(g_mu);
  Live().insert(p);
  return p;
}

bool IsLive(const void* p) {
  std::lock_guard<std::mutex> lock(g_mu);
  return p && Live().count(p);
}

void Untrack(const void* p) {
  std::lock_guard<std::mutex> lock(g_mu);
  Live().erase(p);
}

GdiObject* ObjectOf(HGDIOBJ h) { return IsLive(h) ? static_cast<GdiObject*>(h) : nullptr; }

Dc* DcOf(HDC h) {
  const void* p = h;
  return IsLive(p) ? reinterpret_cast<Dc*>(h) : nullptr;
}

HGDIOBJ Handle(GdiObject* o) { return static_cast<HGDIOBJ>(o); }

Brush* StockBrush(int index) {
  static Brush* brushes[6] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    const COLORREF colors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                RGB(0, 0, 0)};
    for (int i = 0; i < 6; ++i) {
      brushes[i] = Track(new Brush);
      brushes[i]->stock = true;
      if (i < 5) {
        brushes[i]->color = colors[i];
      } else {
        brushes[i]->hollow = true;
      }
    }
  });
  return brushes[index];
}

Font* StockFont() {
  static Font* font = [] {
    Font* f = Track(new Font);
    f->stock = true;
    f->lf.lfHeight = -12;
    std::wcsncpy(f->lf.lfFaceName, win32::kDefaultFontFace, LF_FACESIZE - 1);
    return f;
  }();
  return font;
}

void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Small values stand for the system colours (COLOR_* + 1), as window classes use them.
bool BrushColor(HBRUSH h, COLORREF* color) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v > 0 && v <= 31) {
    switch (v - 1) {
      case 5:  // COLOR_WINDOW
        *color = RGB(255, 255, 255);
        return true;
      case 8:  // COLOR_WINDOWTEXT
        *color = RGB(0, 0, 0);
        return true;
      default:  // COLOR_BTNFACE and the rest
        *color = RGB(240, 240, 240);
        return true;
    }
  }
  auto* o = ObjectOf(h);
  if (!o || o->type != OBJ_BRUSH) return false;
  auto* b = static_cast<Brush*>(o);
  if (b->hollow) return false;
  *color = b->color;
  return true;
}

void Select(GdiObject*& slot, GdiObject* obj) {
  if (slot) --slot->selected;
  slot = obj;
  if (slot) ++slot->selected;
}

void ResetCairo(Dc* dc) {
  if (dc->cr) cairo_destroy(dc->cr);
  dc->cr = cairo_create(dc->target);
}

Dc* NewDc(DcKind kind, HWND hwnd, cairo_surface_t* target) {
  auto* dc = new Dc;
  dc->kind = kind;
  dc->hwnd = hwnd;
  dc->target = target;
  dc->cr = cairo_create(target);
  GdiObject* slot = nullptr;
  Select(slot, StockBrush(WHITE_BRUSH));
  dc->brush = static_cast<Brush*>(slot);
  slot = nullptr;
  Select(slot, StockFont());
  dc->font = static_cast<Font*>(slot);
  return Track(dc);
}

cairo_surface_t* EnsureLayerLocked(Window& w) {
  int width = std::max(1, w.Width()), height = std::max(1, w.Height());
  if (w.layer && (cairo_image_surface_get_width(w.layer) != width || cairo_image_surface_get_height(w.layer) != height)) {
    cairo_surface_destroy(w.layer);
    w.layer = nullptr;
  }
  if (!w.layer) w.layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  return w.layer;
}

HDC WindowDc(HWND hwnd, DcKind kind) {
  cairo_surface_t* layer;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    if (!w) return nullptr;
    layer = cairo_surface_reference(EnsureLayerLocked(*w));
  }
  return reinterpret_cast<HDC>(NewDc(kind, hwnd, layer));
}

void FreeDc(Dc* dc) {
  Untrack(dc);
  GdiObject* slot = dc->brush;
  Select(slot, nullptr);
  slot = dc->font;
  Select(slot, nullptr);
  slot = dc->bitmap;
  Select(slot, nullptr);
  if (dc->cr) cairo_destroy(dc->cr);
  if (dc->target) cairo_surface_destroy(dc->target);
  if (dc->defaultBitmap) {
    Untrack(dc->defaultBitmap);
    delete dc->defaultBitmap;
  }
  delete dc;
}

PangoFontDescription* FontDesc(Font* f) {
  if (f->desc) return f->desc;
  const LOGFONTW& lf = f->lf;
  std::string face = win32::WideToUtf8(lf.lfFaceName[0] ? lf.lfFaceName : win32::kDefaultFontFace);
  std::string families = face + "," + win32::kFallbackFontFamilies;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, families.c_str());
  double px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight > 0 ? lf.lfHeight * 0.8 : 12;
  pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
  int weight = lf.lfWeight > 0 ? std::clamp<int>(lf.lfWeight, 100, 1000) : 400;
  pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
  if (lf.lfItalic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  f->desc = d;
  return d;
}

// The text as pango lays it out in the DC's font; the caller unrefs it.
PangoLayout* MakeLayout(Dc* dc, const std::string& utf8) {
  PangoLayout* layout = pango_cairo_create_layout(dc->cr);
  pango_layout_set_font_description(layout, FontDesc(dc->font));
  if (dc->font->lf.lfUnderline || dc->font->lf.lfStrikeOut) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (dc->font->lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (dc->font->lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

std::wstring TextOf(LPCWSTR text, int count) {
  if (!text) return {};
  return count < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(count));
}

// "&x" marks a mnemonic and "&&" is a literal "&"; both lose the marker.
std::wstring StripPrefixes(const std::wstring& s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

}  // namespace

bool Region::Contains(int x, int y) const {
  POINT p{x, y};
  if (!PtInRect(&rect, p)) return false;
  double rx = ellipseWidth / 2.0, ry = ellipseHeight / 2.0;
  if (rx <= 0 || ry <= 0) return true;
  double cx = x + 0.5, cy = y + 0.5;
  double ex = cx < rect.left + rx ? rect.left + rx : cx > rect.right - rx ? rect.right - rx : cx;
  double ey = cy < rect.top + ry ? rect.top + ry : cy > rect.bottom - ry ? rect.bottom - ry : cy;
  double dx = (cx - ex) / rx, dy = (cy - ey) / ry;
  return dx * dx + dy * dy <= 1.0;
}

void DestroyLayer(cairo_surface_t* layer) {
  if (layer) cairo_surface_destroy(layer);
}

void DeleteRegion(Region* region) {
  if (!region) return;
  Untrack(region);
  delete region;
}

Region* RegionFromHandle(HRGN h) {
  GdiObject* o = ObjectOf(h);
  return o && o->type == OBJ_REGION ? static_cast<Region*>(o) : nullptr;
}

}  // namespace win32::ui

using namespace win32::ui;

// ---- Device contexts ------------------------------------------------------------------------

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps || !CheckOwner(hwnd, "BeginPaint")) return nullptr;
  RECT update{};
  bool erase = false;
  cairo_surface_t* layer;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    layer = cairo_surface_reference(EnsureLayerLocked(*w));
    if (w->invalid) {
      update = w->update;
      erase = w->erase;
    }
    w->invalid = false;
    w->erase = false;
    w->update = RECT{};
  }
  Dc* dc = NewDc(DcKind::Paint, hwnd, layer);
  cairo_rectangle(dc->cr, update.left, update.top, update.right - update.left, update.bottom - update.top);
  cairo_clip(dc->cr);
  HDC hdc = reinterpret_cast<HDC>(dc);
  *ps = PAINTSTRUCT();
  ps->hdc = hdc;
  ps->rcPaint = update;
  if (erase) {
    // Nothing of the old picture stays under an erased area.
    cairo_save(dc->cr);
    cairo_set_operator(dc->cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(dc->cr);
    cairo_restore(dc->cr);
    ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  }
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  if (Dc* dc = DcOf(ps->hdc)) {
    cairo_surface_flush(dc->target);
    FreeDc(dc);
  }
  win32::RequestPresent(hwnd);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    return reinterpret_cast<HDC>(NewDc(DcKind::Screen, nullptr, cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)));
  }
  if (!CheckOwner(hwnd, "GetDC")) return nullptr;
  return WindowDc(hwnd, DcKind::Window);
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND hwnd, HDC hdc) {
  Dc* dc = DcOf(hdc);
  if (!dc || (dc->kind != DcKind::Window && dc->kind != DcKind::Screen)) return 0;
  cairo_surface_flush(dc->target);
  FreeDc(dc);
  if (hwnd) win32::RequestPresent(hwnd);
  return 1;
}

HDC CreateCompatibleDC(HDC) {
  auto* bmp = Track(new Bitmap);
  bmp->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  Dc* dc = NewDc(DcKind::Memory, nullptr, cairo_surface_reference(bmp->surface));
  dc->defaultBitmap = bmp;
  GdiObject* slot = nullptr;
  Select(slot, bmp);
  dc->bitmap = bmp;
  return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC hdc) {
  Dc* dc = DcOf(hdc);
  if (!dc || dc->kind != DcKind::Memory) return FALSE;
  FreeDc(dc);
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* bmp = Track(new Bitmap);
  bmp->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  return reinterpret_cast<HBITMAP>(Handle(bmp));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  Dc* dc = DcOf(hdc);
  GdiObject* o = ObjectOf(obj);
  if (!dc || !o) return nullptr;
  GdiObject* slot;
  switch (o->type) {
    case OBJ_BRUSH:
      slot = dc->brush;
      Select(slot, o);
      dc->brush = static_cast<Brush*>(o);
      return slot ? Handle(slot) : nullptr;
    case OBJ_FONT: {
      GdiObject* old = dc->font;
      slot = old;
      Select(slot, o);
      dc->font = static_cast<Font*>(o);
      return Handle(old);
    }
    case OBJ_BITMAP: {
      if (dc->kind != DcKind::Memory) return nullptr;
      auto* bmp = static_cast<Bitmap*>(o);
      if (bmp->selected > 0 && bmp != dc->bitmap) return nullptr;  // a bitmap sits in one DC at a time
      GdiObject* old = dc->bitmap;
      slot = old;
      Select(slot, bmp);
      dc->bitmap = bmp;
      cairo_surface_destroy(dc->target);
      dc->target = cairo_surface_reference(bmp->surface);
      ResetCairo(dc);
      return Handle(old);
    }
    default:
      return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = ObjectOf(obj);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  if (o->selected > 0) return FALSE;  // still in a DC
  if (o->type == OBJ_REGION && static_cast<Region*>(o)->ownedByWindow) return FALSE;
  Untrack(o);
  delete o;
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return Handle(StockBrush(index));
  if (index == DEFAULT_GUI_FONT || index == SYSTEM_FONT) return Handle(StockFont());
  return nullptr;
}

DWORD GetObjectType(HGDIOBJ obj) {
  if (Dc* dc = DcOf(reinterpret_cast<HDC>(obj))) return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  GdiObject* o = ObjectOf(obj);
  return o ? o->type : 0;
}

int GetObjectW(HGDIOBJ obj, int size, void* out) {
  GdiObject* o = ObjectOf(obj);
  if (!o) return 0;
  if (o->type == OBJ_FONT) {
    if (!out) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    *static_cast<LOGFONTW*>(out) = static_cast<Font*>(o)->lf;
    return sizeof(LOGFONTW);
  }
  if (o->type == OBJ_BITMAP) {
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    auto* s = static_cast<Bitmap*>(o)->surface;
    BITMAP bm;
    bm.bmWidth = cairo_image_surface_get_width(s);
    bm.bmHeight = cairo_image_surface_get_height(s);
    bm.bmWidthBytes = cairo_image_surface_get_stride(s);
    *static_cast<BITMAP*>(out) = bm;
    return sizeof(BITMAP);
  }
  return 0;
}

int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case HORZRES:
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL:
      return 32;
    default:
      return 0;
  }
}

// ---- Filling and copying --------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = Track(new Brush);
  b->color = color & 0xFFFFFF;
  return reinterpret_cast<HBRUSH>(Handle(b));
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  Dc* dc = DcOf(hdc);
  COLORREF color;
  if (!dc || !rc || !BrushColor(brush, &color)) return 0;
  cairo_save(dc->cr);
  SetColor(dc->cr, color);
  cairo_rectangle(dc->cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  cairo_fill(dc->cr);
  cairo_restore(dc->cr);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  Dc* dc = DcOf(hdc);
  COLORREF color;
  if (!dc || !rc || !BrushColor(brush, &color) || IsRectEmpty(rc)) return 0;
  cairo_save(dc->cr);
  SetColor(dc->cr, color);
  cairo_set_line_width(dc->cr, 1);
  cairo_rectangle(dc->cr, rc->left + 0.5, rc->top + 0.5, rc->right - rc->left - 1, rc->bottom - rc->top - 1);
  cairo_stroke(dc->cr);
  cairo_restore(dc->cr);
  return 1;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  Dc* d = DcOf(dst);
  if (!d || width <= 0 || height <= 0) return FALSE;
  cairo_t* cr = d->cr;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  BOOL ok = TRUE;
  switch (rop) {
    case SRCCOPY: {
      Dc* s = DcOf(src);
      if (!s) {
        ok = FALSE;
        break;
      }
      cairo_surface_flush(s->target);
      cairo_surface_t* source = s->target;
      cairo_surface_t* copy = nullptr;
      int sx = srcX, sy = srcY;
      if (s->target == d->target) {  // overlapping copy inside one picture: go through a copy
        copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* c = cairo_create(copy);
        cairo_set_source_surface(c, s->target, -srcX, -srcY);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c);
        cairo_destroy(c);
        source = copy;
        sx = sy = 0;
      }
      cairo_set_source_surface(cr, source, x - sx, y - sy);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      if (copy) cairo_surface_destroy(copy);
      break;
    }
    case PATCOPY: {
      COLORREF color;
      if (BrushColor(reinterpret_cast<HBRUSH>(Handle(d->brush)), &color)) {
        SetColor(cr, color);
        cairo_paint(cr);
      }
      break;
    }
    case BLACKNESS:
    case WHITENESS:
      SetColor(cr, rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
      cairo_paint(cr);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      ok = FALSE;
      break;
  }
  cairo_restore(cr);
  return ok;
}

// ---- Text -----------------------------------------------------------------------------------

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto* f = Track(new Font);
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return reinterpret_cast<HFONT>(Handle(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  Dc* dc = DcOf(hdc);
  if (!dc) return 0xFFFFFFFF;
  COLORREF old = dc->text;
  dc->text = color & 0xFFFFFF;
  return old;
}

COLORREF GetTextColor(HDC hdc) {
  Dc* dc = DcOf(hdc);
  return dc ? dc->text : 0xFFFFFFFF;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  Dc* dc = DcOf(hdc);
  if (!dc) return 0xFFFFFFFF;
  COLORREF old = dc->bk;
  dc->bk = color & 0xFFFFFF;
  return old;
}

int SetBkMode(HDC hdc, int mode) {
  Dc* dc = DcOf(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rc, UINT format) {
  Dc* dc = DcOf(hdc);
  if (!dc || !rc) return 0;
  std::wstring s = TextOf(text, count);
  if (!(format & DT_NOPREFIX)) s = StripPrefixes(s);
  bool single = (format & DT_SINGLELINE) != 0;
  if (single) std::replace_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  std::string utf8 = win32::WideToUtf8(s);
  PangoLayout* layout = MakeLayout(dc, utf8);
  int boxW = rc->right - rc->left, boxH = rc->bottom - rc->top;
  bool wrap = (format & DT_WORDBREAK) && !single;
  bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  bool calc = (format & DT_CALCRECT) != 0;
  bool widthSet = false;
  if (boxW > 0 && (wrap || (ellipsis && !calc))) {
    pango_layout_set_width(layout, boxW * PANGO_SCALE);
    widthSet = true;
    if (wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (ellipsis && !calc) {
      pango_layout_set_ellipsize(layout, (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
      if (wrap && boxH > 0) pango_layout_set_height(layout, boxH * PANGO_SCALE);
    }
    pango_layout_set_alignment(layout, (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT);
  } else if (single) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  }
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  int textW = logical.width, textH = logical.height;
  if (calc) {
    if (!wrap) rc->right = rc->left + textW;
    rc->bottom = rc->top + textH;
    g_object_unref(layout);
    return textH;
  }
  double x = rc->left, y = rc->top;
  if (!widthSet) {
    if (format & DT_CENTER) {
      x += (boxW - textW) / 2.0;
    } else if (format & DT_RIGHT) {
      x += boxW - textW;
    }
  }
  if (single) {
    if (format & DT_VCENTER) {
      y += (boxH - textH) / 2.0;
    } else if (format & DT_BOTTOM) {
      y += boxH - textH;
    }
  }
  cairo_t* cr = dc->cr;
  cairo_save(cr);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rc->left, rc->top, boxW, boxH);
    cairo_clip(cr);
  }
  if (dc->bkMode == OPAQUE) {
    SetColor(cr, dc->bk);
    double lineX = widthSet ? x + logical.x : x;
    cairo_rectangle(cr, lineX, y, textW, textH);
    cairo_fill(cr);
  }
  SetColor(cr, dc->text);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  return textH;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  Dc* dc = DcOf(hdc);
  if (!dc || !size) return FALSE;
  std::string utf8 = win32::WideToUtf8(TextOf(text, count));
  PangoLayout* layout = MakeLayout(dc, utf8);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  size->cx = w;
  size->cy = h;
  return TRUE;
}

// ---- Regions --------------------------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return CreateRoundRectRgn(left, top, right, bottom, 0, 0);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  auto* r = Track(new Region);
  r->rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (ellipseWidth > 0 && ellipseHeight > 0) {
    // A rounded region is the shape a round rectangle is filled with, which leaves out the
    // right and bottom edge (callers pass one more to cover a window): the same inset
    // everywhere, so the four corners are cut alike.
    r->rect.right = std::max(r->rect.left, r->rect.right - 1);
    r->rect.bottom = std::max(r->rect.top, r->rect.bottom - 1);
  }
  r->ellipseWidth = std::max(0, std::min(ellipseWidth, r->rect.right - r->rect.left));
  r->ellipseHeight = std::max(0, std::min(ellipseHeight, r->rect.bottom - r->rect.top));
  return reinterpret_cast<HRGN>(Handle(r));
}

BOOL PtInRegion(HRGN region, int x, int y) {
  Region* r = RegionFromHandle(region);
  return r && r->Contains(x, y) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, RECT* box) {
  Region* r = RegionFromHandle(region);
  if (!r || !box) return RGN_ERROR;
  *box = r->rect;
  if (IsRectEmpty(&r->rect)) return NULLREGION;
  return (r->ellipseWidth > 0 && r->ellipseHeight > 0) ? COMPLEXREGION : SIMPLEREGION;
}

namespace win32 {

cairo_t* DcCairo(HDC hdc) {
  ui::Dc* dc = ui::DcOf(hdc);
  return dc ? dc->cr : nullptr;
}

cairo_surface_t* WindowLayer(HWND hwnd) {
  std::lock_guard<std::mutex> lock(ui::UiState().mu);
  ui::Window* w = ui::FindLocked(hwnd);
  return w ? w->layer : nullptr;
}

bool AppendWindowRegionPath(HWND hwnd, cairo_t* cr) {
  ui::Region region;
  {
    std::lock_guard<std::mutex> lock(ui::UiState().mu);
    ui::Window* w = ui::FindLocked(hwnd);
    if (!w || !w->region) return false;
    region.rect = w->region->rect;
    region.ellipseWidth = w->region->ellipseWidth;
    region.ellipseHeight = w->region->ellipseHeight;
  }
  const RECT& r = region.rect;
  double rx = region.ellipseWidth / 2.0, ry = region.ellipseHeight / 2.0;
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    return true;
  }
  auto corner = [&](double cx, double cy, double a0, double a1) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  corner(r.right - rx, r.top + ry, -M_PI / 2, 0);
  corner(r.right - rx, r.bottom - ry, 0, M_PI / 2);
  corner(r.left + rx, r.bottom - ry, M_PI / 2, M_PI);
  corner(r.left + rx, r.top + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  return true;
}

}  // namespace win32
