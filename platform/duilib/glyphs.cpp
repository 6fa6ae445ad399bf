#include "platform/duilib/glyphs.h"

#include <cairo.h>

#include <algorithm>

namespace DuiLib::glyph {

namespace {

void SetColor(cairo_t* cr, DWORD c) {
  double a = ((c >> 24) & 0xFF) / 255.0;
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, a);
}

// Three points of a triangle or chevron pointing in dir, centred on (cx, cy).
void Points(double cx, double cy, double size, Direction dir, double p[6]) {
  double h = size / 2.0, d = size / 4.0;
  switch (dir) {
    case Direction::Up: p[0] = cx - h; p[1] = cy + d; p[2] = cx; p[3] = cy - d; p[4] = cx + h; p[5] = cy + d; break;
    case Direction::Down: p[0] = cx - h; p[1] = cy - d; p[2] = cx; p[3] = cy + d; p[4] = cx + h; p[5] = cy - d; break;
    case Direction::Left: p[0] = cx + d; p[1] = cy - h; p[2] = cx - d; p[3] = cy; p[4] = cx + d; p[5] = cy + h; break;
    case Direction::Right: p[0] = cx - d; p[1] = cy - h; p[2] = cx + d; p[3] = cy; p[4] = cx - d; p[5] = cy + h; break;
  }
}

}  // namespace

void Triangle(HDC hDC, const RECT& rc, int size, Direction dir, DWORD color) {
  cairo_t* cr = win32::DcCairo(hDC);
  if (!cr || (color >> 24) == 0) return;
  double p[6];
  Points((rc.left + rc.right) / 2.0, (rc.top + rc.bottom) / 2.0, size, dir, p);
  cairo_save(cr);
  SetColor(cr, color);
  cairo_move_to(cr, p[0], p[1]);
  cairo_line_to(cr, p[2], p[3]);
  cairo_line_to(cr, p[4], p[5]);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

void Chevron(HDC hDC, const RECT& rc, int size, Direction dir, DWORD color) {
  cairo_t* cr = win32::DcCairo(hDC);
  if (!cr || (color >> 24) == 0) return;
  double p[6];
  Points((rc.left + rc.right) / 2.0, (rc.top + rc.bottom) / 2.0, size, dir, p);
  cairo_save(cr);
  SetColor(cr, color);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, p[0], p[1]);
  cairo_line_to(cr, p[2], p[3]);
  cairo_line_to(cr, p[4], p[5]);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Tick(HDC hDC, const RECT& rc, DWORD color, double width) {
  cairo_t* cr = win32::DcCairo(hDC);
  if (!cr || (color >> 24) == 0) return;
  double w = rc.right - rc.left, h = rc.bottom - rc.top;
  cairo_save(cr);
  SetColor(cr, color);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, rc.left + w * 0.18, rc.top + h * 0.52);
  cairo_line_to(cr, rc.left + w * 0.42, rc.top + h * 0.76);
  cairo_line_to(cr, rc.left + w * 0.84, rc.top + h * 0.26);
  cairo_stroke(cr);
  cairo_restore(cr);
}

RECT Box(HDC hDC, const RECT& rc, int size, DWORD fill, DWORD line, int radius) {
  int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
  RECT box{cx - size / 2, cy - size / 2, cx - size / 2 + size, cy - size / 2 + size};
  cairo_t* cr = win32::DcCairo(hDC);
  if (!cr) return box;
  double r = std::min<double>(radius, size / 2.0);
  double x = box.left + 0.5, y = box.top + 0.5, s = size - 1.0;
  cairo_save(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + s - r, y + r, r, -1.5708, 0);
  cairo_arc(cr, x + s - r, y + s - r, r, 0, 1.5708);
  cairo_arc(cr, x + r, y + s - r, r, 1.5708, 3.14159);
  cairo_arc(cr, x + r, y + r, r, 3.14159, 4.71239);
  cairo_close_path(cr);
  if ((fill >> 24) != 0) {
    SetColor(cr, fill);
    cairo_fill_preserve(cr);
  }
  if ((line >> 24) != 0) {
    SetColor(cr, line);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  cairo_restore(cr);
  return box;
}

void Line(HDC hDC, double x0, double y0, double x1, double y1, DWORD color, double width) {
  cairo_t* cr = win32::DcCairo(hDC);
  if (!cr || (color >> 24) == 0) return;
  cairo_save(cr);
  SetColor(cr, color);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace DuiLib::glyph
