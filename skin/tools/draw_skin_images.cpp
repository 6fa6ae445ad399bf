// Draws every image of the skins: sentrella-skin-images <skin folder>.
//
// The look is the canteen edition's: deep teal surfaces, a bright teal accent, white text.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gif_writer.h"

namespace {

namespace fs = std::filesystem;

// Colours are written 0xRRGGBB without an alpha byte. Color and Stop split them into channels and
// take the opacity as a separate argument.
constexpr uint32_t kDeep = 0x0B1F22;
constexpr uint32_t kSurface = 0x0F2A2E;
constexpr uint32_t kPanel = 0x143539;
constexpr uint32_t kLine = 0x24535A;
constexpr uint32_t kAccent = 0x1FA89A;
constexpr uint32_t kAccentHot = 0x2CC7B5;
constexpr uint32_t kAccentDark = 0x168377;
constexpr uint32_t kText = 0xFFFFFF;
constexpr uint32_t kSubtle = 0x8FB9B4;
constexpr uint32_t kError = 0xE8615A;
constexpr uint32_t kWarn = 0xF0A43A;
constexpr double kPi = 3.14159265358979323846;

// Set once by main before the first picture, since every output path is built from it.
std::string g_root;
int g_written = 0;

// Turns each byte into cairo's range of 0 to 1: kAccent, 0x1FA89A, has the bytes 31, 168 and 154
// and becomes about 0.12, 0.66 and 0.60. It replaces the context's current source, so a gradient
// set earlier is no longer used by the next fill or stroke.
void Color(cairo_t* cr, uint32_t rgb, double alpha = 1.0) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

// Adds one gradient stop, where 0 is the start of the pattern's line or circle and 1 its end. Two
// stops of the same colour with different alpha make a fade instead of a colour change.
void Stop(cairo_pattern_t* p, double at, uint32_t rgb, double alpha = 1.0) {
  cairo_pattern_add_color_stop_rgba(p, at, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                                    (rgb & 0xff) / 255.0, alpha);
}

// Builds the path and leaves filling, stroking or clipping to the caller. The arcs run clockwise
// from the top right corner, and cairo joins each to the next with a straight edge. A radius of
// half the height turns the ends into half circles, as the switch and the edition badge use it.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Without a new sub-path the first arc would be joined by a line to whatever point an earlier
  // path ended at.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Text centred in a box (or starting at x when align is left).
void Text(cairo_t* cr, const std::string& text, const char* font, uint32_t rgb, double x, double y, double w,
          double h, bool center = true, double alpha = 1.0) {
  // No width is set on the layout, so text is neither wrapped nor shortened; a string wider than
  // its box runs out on both sides when centred.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, text.c_str(), -1);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  Color(cr, rgb, alpha);
  // Centring uses the measured size: a text 40 wide in a box of 72 starts 16 from the box's left.
  // With center false only the horizontal part changes, and the text is still centred in the
  // height.
  cairo_move_to(cr, center ? x + (w - tw) / 2.0 : x, y + (h - th) / 2.0);
  pango_cairo_show_layout(cr, layout);
  // The layout keeps its own copy of the description, so both objects are released here, each with
  // the call its library requires.
  pango_font_description_free(desc);
  g_object_unref(layout);
}

// The path from a paint function to a PNG. The ARGB32 surface starts fully transparent, so
// whatever paint does not cover stays see-through. paint is called once, before Draw returns,
// which is why the callers' lambdas can hold local variables by reference.
void Draw(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  paint(cr);
  cairo_destroy(cr);
  const fs::path path = fs::path(g_root) / name;
  // The name may contain folders, which are made as needed. A folder that cannot be made throws,
  // while a picture that cannot be written is reported on stderr, is not counted, and the run goes
  // on with the next one.
  fs::create_directories(path.parent_path());
  // path.c_str() is handed on as a plain char string, so this relies on a platform where
  // std::filesystem stores narrow paths.
  if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
  } else {
    ++g_written;
  }
  cairo_surface_destroy(s);
}

// ---- Glyphs ---------------------------------------------------------------------------------

// The product's mark: a shield with a watching eye.
void Shield(cairo_t* cr, double x, double y, double w, double h) {
  // The outline is given in a box of 100 by 120 units and scaled to w by h. The pen is scaled with
  // it: at 60 by 72 the factor is 0.6 and the outline of 3 becomes 1.8 pixels wide. Save and
  // restore keep the scaling away from what the caller draws next.
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / 100.0, h / 120.0);
  cairo_move_to(cr, 50, 4);
  cairo_curve_to(cr, 66, 14, 82, 18, 96, 18);
  cairo_curve_to(cr, 96, 64, 84, 96, 50, 116);
  cairo_curve_to(cr, 16, 96, 4, 64, 4, 18);
  cairo_curve_to(cr, 18, 18, 34, 14, 50, 4);
  cairo_close_path(cr);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 100, 120);
  Stop(fill, 0, kAccentHot);
  Stop(fill, 1, kAccentDark);
  cairo_set_source(cr, fill);
  // The path is preserved so that the translucent outline below follows the same edge. The pattern
  // can be destroyed straight afterwards because the context holds its own reference.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  Color(cr, 0xFFFFFF, 0.35);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // The eye.
  cairo_move_to(cr, 20, 58);
  cairo_curve_to(cr, 34, 38, 66, 38, 80, 58);
  cairo_curve_to(cr, 66, 78, 34, 78, 20, 58);
  cairo_close_path(cr);
  Color(cr, 0xFFFFFF, 0.95);
  cairo_fill(cr);
  // The pupil and the small light spot are painted over the white of the eye, so the order of
  // these fills matters. Each fill clears the path, so every arc starts a new shape.
  cairo_arc(cr, 50, 58, 12, 0, 2 * kPi);
  Color(cr, kDeep);
  cairo_fill(cr);
  cairo_arc(cr, 54, 54, 4, 0, 2 * kPi);
  Color(cr, 0xFFFFFF);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Centred on cx, cy, with all measures as fractions of s. The head has a radius of 0.22 s and ends
// 0.06 s above the centre; the curve of the shoulders peaks 0.12 s below it, which leaves a gap of
// 0.18 s between the two. At s = 20 the head is 8.8 wide and the shoulders 16.8.
void Person(cairo_t* cr, double cx, double cy, double s, uint32_t rgb, double alpha = 1.0) {
  Color(cr, rgb, alpha);
  cairo_arc(cr, cx, cy - s * 0.28, s * 0.22, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_move_to(cr, cx - s * 0.42, cy + s * 0.42);
  cairo_curve_to(cr, cx - s * 0.42, cy + s * 0.02, cx + s * 0.42, cy + s * 0.02, cx + s * 0.42, cy + s * 0.42);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Centred on cx, cy. The arc from pi to 2 pi is the upper half of a circle, since y grows
// downwards, and the two lines extend it into the legs of the shackle.
void Lock(cairo_t* cr, double cx, double cy, double s, uint32_t rgb) {
  Color(cr, rgb);
  cairo_set_line_width(cr, s * 0.1);
  cairo_arc(cr, cx, cy - s * 0.12, s * 0.22, kPi, 2 * kPi);
  cairo_line_to(cr, cx + s * 0.22, cy);
  cairo_move_to(cr, cx - s * 0.22, cy);
  cairo_line_to(cr, cx - s * 0.22, cy - s * 0.12);
  cairo_stroke(cr);
  // Filled after the shackle is stroked: the body starts 0.02 s above the ends of the legs and
  // covers them.
  RoundRect(cr, cx - s * 0.34, cy - s * 0.02, s * 0.68, s * 0.48, s * 0.08);
  cairo_fill(cr);
  // The keyhole is painted in the surface colour and is not a transparent hole, so it keeps this
  // colour on any background.
  Color(cr, kSurface);
  cairo_arc(cr, cx, cy + s * 0.2, s * 0.06, 0, 2 * kPi);
  cairo_fill(cr);
}

// s is the side of the square whose diagonals are drawn; the round caps reach half the line width
// beyond it. Width and cap stay set on the context, which matters to a caller that strokes
// something afterwards.
void Cross(cairo_t* cr, double cx, double cy, double s, uint32_t rgb, double width) {
  Color(cr, rgb);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - s / 2, cy - s / 2);
  cairo_line_to(cr, cx + s / 2, cy + s / 2);
  cairo_move_to(cr, cx + s / 2, cy - s / 2);
  cairo_line_to(cr, cx - s / 2, cy + s / 2);
  cairo_stroke(cr);
}

// The line is 2 thick whatever s is. The fold marks rely on this when they add an upright bar of
// width 2 to make a plus.
void Minus(cairo_t* cr, double cx, double cy, double s, uint32_t rgb) {
  Color(cr, rgb);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - s / 2, cy);
  cairo_line_to(cr, cx + s / 2, cy);
  cairo_stroke(cr);
}

void Power(cairo_t* cr, double cx, double cy, double s, uint32_t rgb) {
  Color(cr, rgb);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The arc starts and ends 0.7 radians from the top, leaving an opening of about 80 degrees for
  // the upright bar. Its centre is one pixel low: with s = 14 the ring has a radius of 7 around cy
  // + 1 and the bar runs from cy - 8 to cy + 1.
  cairo_arc(cr, cx, cy + 1, s / 2, -kPi / 2 + 0.7, 3 * kPi / 2 - 0.7);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, cy - s / 2 - 1);
  cairo_line_to(cr, cx, cy + 1);
  cairo_stroke(cr);
}

void Question(cairo_t* cr, double cx, double cy, double s, uint32_t rgb) {
  Color(cr, rgb);
  cairo_set_line_width(cr, 1.8);
  cairo_arc(cr, cx, cy, s / 2, 0, 2 * kPi);
  cairo_stroke(cr);
  // The font size is fixed, so a different s changes the ring but not the question mark in it.
  Text(cr, "?", "DejaVu Sans Bold 10px", rgb, cx - s / 2, cy - s / 2, s, s);
}

void QrGlyph(cairo_t* cr, double cx, double cy, double s, uint32_t rgb) {
  Color(cr, rgb);
  cairo_set_line_width(cr, 1.6);
  // Three squares of side q stand in the corners, with the fourth corner left for the smaller
  // blocks. At s = 16, q is about 6.7, which leaves about 2.7 between neighbouring squares.
  const double q = s / 2.4;
  for (int i = 0; i < 3; ++i) {
    // i = 0 is the top left square, 1 the top right and 2 the bottom left.
    const double x = i == 1 ? cx + s / 2 - q : cx - s / 2, y = i == 2 ? cy + s / 2 - q : cy - s / 2;
    // The inset of 0.8 is half the line width, so the outer edge of the stroke fits the square of
    // side q exactly.
    cairo_rectangle(cr, x + 0.8, y + 0.8, q - 1.6, q - 1.6);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + q / 2 - 1.2, y + q / 2 - 1.2, 2.4, 2.4);
    cairo_fill(cr);
  }
  // The first block ends where the second begins, so the two touch at one corner and form a step
  // in the bottom right. Both are in one path and are filled together.
  cairo_rectangle(cr, cx + s / 2 - q + 1, cy + s / 2 - q + 1, q / 2 - 1, q / 2 - 1);
  cairo_rectangle(cr, cx + s / 2 - q / 2, cy + s / 2 - q / 2, q / 2, q / 2);
  cairo_fill(cr);
}

// ---- Buttons --------------------------------------------------------------------------------

enum State { kNormal, kHot, kPushed, kDisabled };
// Indexed by State, so the order must stay that of the enum; the names become part of the file
// names.
const char* kStateNames[] = {"normal", "hot", "pushed", "disabled"};

// Writes three pictures for one title bar button. The normal one has no plate, so the title bar
// shows through behind the glyph; hot and pushed add a plate, red for danger and translucent white
// otherwise. The glyph receives its centre and the colour to use.
void TitleButton(const std::string& name, const std::function<void(cairo_t*, double, double, uint32_t)>& glyph,
                 bool danger) {
  for (State st : {kNormal, kHot, kPushed}) {
    // For the name "close" and the hot state this gives MainFrame/btn_close_hot.png.
    Draw("MainFrame/btn_" + name + "_" + kStateNames[st] + ".png", 36, 36, [&](cairo_t* cr) {
      if (st != kNormal) {
        RoundRect(cr, 2, 2, 32, 32, 6);
        if (danger) {
          Color(cr, st == kHot ? 0xD9534F : 0xB03A36);
        } else {
          Color(cr, 0xFFFFFF, st == kHot ? 0.12 : 0.2);
        }
        cairo_fill(cr);
      }
      glyph(cr, 18, 18, st == kNormal ? 0xCFE6E3 : 0xFFFFFF);
    });
  }
}

// One button face with a vertical gradient and a border. alpha applies to both gradient stops and
// to the border alike.
void FlatButton(const std::string& name, int w, int h, uint32_t top, uint32_t bottom, uint32_t border, double alpha) {
  Draw(name, w, h, [&](cairo_t* cr) {
    // A line one pixel wide is centred on its path, so a path starting at 0.5 covers whole pixels
    // and stays sharp. At a width of 40 the right edge lies at 39.5 and the line fills the last
    // column.
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    Stop(g, 0, top, alpha);
    Stop(g, 1, bottom, alpha);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    Color(cr, border, alpha);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
}

void Buttons() {
  FlatButton("Common/btn_primary_normal.png", 40, 36, kAccentHot, kAccent, kAccent, 1);
  FlatButton("Common/btn_primary_hot.png", 40, 36, 0x45DCCB, kAccentHot, kAccentHot, 1);
  FlatButton("Common/btn_primary_pushed.png", 40, 36, kAccentDark, 0x116A61, kAccentDark, 1);
  FlatButton("Common/btn_primary_disabled.png", 40, 36, 0x3E5F62, 0x35504F, 0x35504F, 1);
  FlatButton("Common/btn_secondary_normal.png", 40, 36, kPanel, kPanel, 0x3B6B70, 1);
  FlatButton("Common/btn_secondary_hot.png", 40, 36, 0x1B4449, 0x1B4449, kAccent, 1);
  FlatButton("Common/btn_secondary_pushed.png", 40, 36, 0x10302F, 0x10302F, kAccentDark, 1);

  for (State st : {kNormal, kHot, kPushed}) {
    Draw(std::string("Common/btn_close_") + kStateNames[st] + ".png", 32, 32, [&](cairo_t* cr) {
      if (st != kNormal) {
        RoundRect(cr, 2, 2, 28, 28, 5);
        Color(cr, st == kHot ? 0xD9534F : 0xB03A36);
        cairo_fill(cr);
      }
      Cross(cr, 16, 16, 10, st == kNormal ? kSubtle : 0xFFFFFF, 1.8);
    });
  }
  // Check boxes: the common ones, and the larger ones of the popup dialogs' rows.
  auto checkBox = [](cairo_t* cr, int kind) {
    // Drawn in units of a 16 by 16 picture; kind 0 is the plain box, 1 the box under the pointer
    // and 2 the ticked one. The ticked box is a full accent face without an outline.
    RoundRect(cr, 1, 1, 14, 14, 3);
    if (kind == 2) {
      Color(cr, kAccent);
      cairo_fill(cr);
      Color(cr, 0xFFFFFF);
      cairo_set_line_width(cr, 2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_move_to(cr, 4.2, 8.2);
      cairo_line_to(cr, 7, 11);
      cairo_line_to(cr, 11.8, 5.2);
      cairo_stroke(cr);
    } else {
      Color(cr, kDeep);
      // The dark face is filled first and its path kept, so the outline lies on top of it.
      cairo_fill_preserve(cr);
      Color(cr, kind == 1 ? kAccentHot : 0x4A7D82);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
  };
  // kind selects the drawing as well as the name in both lists, so the three must keep the same
  // order.
  for (int kind = 0; kind < 3; ++kind) {
    const char* names[] = {"normal", "hot", "selected"};
    Draw(std::string("Common/checkbox_") + names[kind] + ".png", 16, 16, [&](cairo_t* cr) { checkBox(cr, kind); });
    const char* popupNames[] = {"未打钩", "未打钩经过", "已打钩"};
    // The same boxes in the settings' dialogs and in the patrol plan chooser.
    for (const char* folder : {"系统设置/弹出框/", "20181227补充切图/"}) {
      Draw(std::string(folder) + popupNames[kind] + ".png", 22, 22, [&](cairo_t* cr) {
        // The drawing is scaled by 1.375 from 16 to 22 units, outline and tick included: the line
        // of 1.2 becomes 1.65 pixels. The same lambda therefore serves both sizes.
        cairo_scale(cr, 22.0 / 16.0, 22.0 / 16.0);
        checkBox(cr, kind);
      });
    }
  }
  // Text fields (stretched by their nine parts).
  for (int kind = 0; kind < 3; ++kind) {
    const char* names[] = {"normal", "hot", "error"};
    // Runs in the order of names above. The face is the same in all three pictures and the border
    // alone tells the states apart.
    const uint32_t border[] = {0x3B6B70, kAccentHot, kError};
    Draw(std::string("Common/edit_") + names[kind] + ".png", 40, 40, [&](cairo_t* cr) {
      RoundRect(cr, 0.5, 0.5, 39, 39, 5);
      Color(cr, kDeep);
      cairo_fill_preserve(cr);
      Color(cr, border[kind]);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    });
  }
}

// ---- Login window ---------------------------------------------------------------------------

void LoginImages() {
  // Painted from back to front: background, glow, rings, ticks, mark and texts. Moving a step
  // changes what covers what.
  Draw("LoginWnd/banner.png", 460, 176, [](cairo_t* cr) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 460, 176);
    Stop(g, 0, 0x0E3B3F);
    Stop(g, 1, 0x0A2427);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // A soft glow behind the mark and a few contour lines, like a radar's sweep over a map.
    cairo_pattern_t* glow = cairo_pattern_create_radial(230, 70, 10, 230, 70, 220);
    // The glow fades to full transparency at a radius of 220. Gradients carry their last stop on
    // outwards, so the area beyond it is painted with alpha 0 and keeps the background.
    Stop(glow, 0, kAccent, 0.35);
    Stop(glow, 1, kAccent, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    cairo_set_line_width(cr, 1);
    // The rings grow from a radius of 60 to 230 while their alpha falls from 0.10 to 0.04. The
    // step of 0.012 reaches zero after the ninth ring, so more rings would need a smaller step.
    for (int i = 0; i < 6; ++i) {
      Color(cr, kAccentHot, 0.10 - i * 0.012);
      cairo_arc(cr, 230, 70, 60 + i * 34, 0, 2 * kPi);
      cairo_stroke(cr);
    }
    Color(cr, kAccentHot, 0.08);
    // Twenty ticks, from x = 0 to 437, are collected in one path and stroked once. The half pixel
    // puts each one-pixel line on a single column.
    for (int x = 0; x < 460; x += 23) {
      cairo_move_to(cr, x + 0.5, 150);
      cairo_line_to(cr, x + 0.5, 176);
    }
    cairo_stroke(cr);
    Shield(cr, 130, 34, 60, 72);
    // These two texts are aligned left, beginning at the right of the mark, which ends at x = 190;
    // the last line is centred over the full width.
    Text(cr, "哨望", "WenQuanYi Micro Hei Bold 34px", kText, 204, 30, 200, 48, false);
    Text(cr, "膳安版 · 食堂视频巡查", "WenQuanYi Micro Hei 14px", 0xBFE3DF, 206, 78, 200, 24, false);
    Text(cr, "校园安全  ·  明厨亮灶", "WenQuanYi Micro Hei 12px", kSubtle, 0, 132, 460, 20, true, 0.8);
  });
  // border and states share the index i, so their order must match.
  const uint32_t border[] = {0x3B6B70, kAccentHot, kError};
  const char* states[] = {"normal", "hover", "error"};
  for (int i = 0; i < 3; ++i) {
    // Two fields in three states make six pictures, which differ in the icon, the border and the
    // file name.
    for (int field = 0; field < 2; ++field) {
      const std::string name = std::string("LoginWnd/") + (field == 0 ? "账号-" : "密码-") + states[i] + ".png";
      Draw(name, 340, 44, [&](cairo_t* cr) {
        RoundRect(cr, 0.5, 0.5, 339, 43, 6);
        Color(cr, kDeep);
        cairo_fill_preserve(cr);
        Color(cr, border[i]);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // The divider between icon and input area takes the border's colour at half strength, so
        // it changes along with the state.
        Color(cr, border[i], 0.5);
        cairo_move_to(cr, 42.5, 10);
        cairo_line_to(cr, 42.5, 34);
        cairo_stroke(cr);
        // In the normal state the icon has a lighter colour than the border; otherwise it takes
        // the hover or error colour.
        const uint32_t glyph = i == 0 ? kSubtle : border[i];
        if (field == 0) {
          Person(cr, 22, 22, 20, glyph);
        } else {
          Lock(cr, 22, 22, 22, glyph);
        }
      });
    }
  }
}

// ---- Main window ----------------------------------------------------------------------------

void MainFrameImages() {
  Draw("版本号/产品图标.png", 43, 56, [](cairo_t* cr) { Shield(cr, 2, 3, 39, 50); });
  Draw("版本号/哨望_96.png", 121, 46, [](cairo_t* cr) {
    Text(cr, "哨望", "WenQuanYi Micro Hei Bold 27px", kText, 0, 0, 121, 30, false);
    Text(cr, "校园视频巡查平台", "WenQuanYi Micro Hei 11px", kSubtle, 1, 30, 121, 14, false);
  });
  Draw("版本号/膳安版.png", 72, 26, [](cairo_t* cr) {
    // The radius of 12 is half the height of 24, which makes the badge a pill.
    RoundRect(cr, 1, 1, 70, 24, 12);
    Color(cr, kAccent, 0.25);
    cairo_fill_preserve(cr);
    Color(cr, kAccentHot);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    Text(cr, "膳安版", "WenQuanYi Micro Hei Bold 13px", kAccentHot, 0, 0, 72, 26);
  });
  // Tabs: a lighter band when hovered; the chosen one glows with a bar along its foot.
  Draw("MainFrame/tab_hot.png", 130, 79, [](cairo_t* cr) {
    Color(cr, 0xFFFFFF, 0.06);
    cairo_paint(cr);
  });
  Draw("MainFrame/tab_selected.png", 130, 79, [](cairo_t* cr) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 79);
    // The same colour at both stops: the tint rises from nothing at the top to 0.35 at the foot,
    // and the transparent part lets the bar behind the tab show.
    Stop(g, 0, kAccent, 0.0);
    Stop(g, 1, kAccent, 0.35);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    Color(cr, kAccentHot);
    // The bar fills the bottom four rows, from 75 to 79, and is inset by 20 on both sides.
    cairo_rectangle(cr, 20, 75, 90, 4);
    cairo_fill(cr);
  });
  // The lambdas fit glyph functions with differing parameters to the one signature TitleButton
  // calls, and fix each glyph's size here. The last argument gives the close button its red plate.
  TitleButton("help", [](cairo_t* cr, double x, double y, uint32_t c) { Question(cr, x, y, 16, c); }, false);
  TitleButton("qr", [](cairo_t* cr, double x, double y, uint32_t c) { QrGlyph(cr, x, y, 16, c); }, false);
  TitleButton("logout", [](cairo_t* cr, double x, double y, uint32_t c) { Power(cr, x, y, 14, c); }, false);
  TitleButton("min", [](cairo_t* cr, double x, double y, uint32_t c) { Minus(cr, x, y, 14, c); }, false);
  TitleButton("close", [](cairo_t* cr, double x, double y, uint32_t c) { Cross(cr, x, y, 12, c, 2); }, true);
  Draw("MainFrame/默认头像.png", 40, 40, [](cairo_t* cr) {
    cairo_arc(cr, 20, 20, 19, 0, 2 * kPi);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 40);
    Stop(g, 0, 0x2B6A70);
    Stop(g, 1, 0x1A4A4F);
    cairo_set_source(cr, g);
    // The path is kept because the clip below is made from the same circle.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_save(cr);
    // The clip cuts the shoulders to the round portrait: their lower corners lie at y = 36.8,
    // about 11.8 from the middle, where the circle is only about 9 wide to each side.
    cairo_clip(cr);
    Person(cr, 20, 25, 28, 0xCFE6E3);
    cairo_restore(cr);
    // cairo_clip used up the path, so the circle is built again. The restore has already lifted
    // the clip, so the outer half of the ring is drawn too.
    cairo_arc(cr, 20, 20, 19, 0, 2 * kPi);
    Color(cr, kAccentHot, 0.8);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
  Draw("哨望屏/IC0006.png", 28, 28, [](cairo_t* cr) {
    cairo_arc(cr, 14, 14, 13, 0, 2 * kPi);
    Color(cr, kAccent);
    cairo_fill(cr);
    Person(cr, 14, 15, 16, 0xFFFFFF);
  });
}

// The camera tree's mark of a camera whose picture did not load.
void CameraTreeImages() {
  Draw("课巡/左侧/加载失败_39.png", 60, 19, [](cairo_t* cr) {
    RoundRect(cr, 0.5, 0.5, 59, 18, 4);
    Color(cr, kError, 0.18);
    cairo_fill_preserve(cr);
    Color(cr, kError);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Text(cr, "加载失败", "WenQuanYi Micro Hei 11px", kError, 0, 0, 60, 19);
  });
}

// ---- Message box, loading, QR, combo drop list ------------------------------------------------

void DialogImages() {
  Draw("MessageBox/提示.png", 40, 40, [](cairo_t* cr) {
    cairo_arc(cr, 20, 20, 18, 0, 2 * kPi);
    Color(cr, kAccent);
    cairo_fill(cr);
    Text(cr, "i", "DejaVu Serif Bold Italic 22px", 0xFFFFFF, 0, 0, 40, 40);
  });
  Draw("MessageBox/警告.png", 40, 40, [](cairo_t* cr) {
    cairo_move_to(cr, 20, 3);
    cairo_line_to(cr, 38, 36);
    cairo_line_to(cr, 2, 36);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Color(cr, kWarn);
    cairo_set_line_width(cr, 3);
    // The stroke with round joins goes on first and keeps the path. It adds 1.5 pixels around the
    // triangle, which rounds its corners, and the fill then closes the inside.
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    // The text box begins at y = 10 so that the mark sits in the broad lower part of the triangle.
    Text(cr, "!", "DejaVu Sans Bold 20px", kDeep, 0, 10, 40, 28);
  });

  // The QR code window's picture: a code-like pattern with the three finder squares.
  Draw("QRCode/qrcode.png", 180, 180, [](cairo_t* cr) {
    Color(cr, 0xFFFFFF);
    cairo_paint(cr);
    // 25 cells of 6 pixels are 150, and a margin of 15 on both sides makes the 180 of the picture.
    // A change to one of these needs the others, and the picture size, changed with it.
    const int n = 25, cell = 6, margin = 15;
    // The seed is fixed and the generator's output is laid down by the standard, so each run draws
    // the same pattern.
    std::mt19937 random(20220228);
    // Gives the value of a cell inside the 7 by 7 finder square at fx, fy: 1 for dark, 0 for
    // light, -1 for a cell outside. With the offset (0, 3) it is the dark outer ring, with (1, 3)
    // the light ring and with (3, 3) the dark centre of 3 by 3.
    auto finder = [&](int fx, int fy, int x, int y) {
      const int dx = x - fx, dy = y - fy;
      if (dx < 0 || dy < 0 || dx > 6 || dy > 6) return -1;
      if (dx == 0 || dy == 0 || dx == 6 || dy == 6) return 1;
      if (dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4) return 1;
      return 0;
    };
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        int v = -1;
        // The squares begin at (0, 0), (18, 0) and (0, 18). They do not overlap, so at most one of
        // them answers with 0 or 1 and the order of the three does not matter.
        for (auto [fx, fy] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
          const int f = finder(fx, fy, x, y);
          if (f >= 0) v = f;
        }
        if (v < 0) {
          // Takes in one more row and column than the finder square, cells 0 to 7 instead of 0 to
          // 6, which keeps a light band between the square and the random cells.
          const bool nearFinder = (x < 8 && y < 8) || (x >= n - 8 && y < 8) || (x < 8 && y >= n - 8);
          // A number is drawn only for cells outside the finder areas, in row order, and 48 of the
          // 100 remainders give a dark cell. Changing the finder layout therefore also changes the
          // random cells that follow.
          v = nearFinder ? 0 : (random() % 100 < 48 ? 1 : 0);
        }
        if (v) {
          Color(cr, kDeep);
          cairo_rectangle(cr, margin + x * cell, margin + y * cell, cell, cell);
          cairo_fill(cr);
        }
      }
    }
    // The mark in the middle.
    RoundRect(cr, 72, 72, 36, 36, 6);
    Color(cr, 0xFFFFFF);
    cairo_fill(cr);
    Shield(cr, 77, 75, 26, 31);
  });

  Draw("Sentrasafeskin/系统设置/弹出框/滚动条beijng.png", 10, 60, [](cairo_t* cr) {
    RoundRect(cr, 1, 0, 8, 60, 4);
    Color(cr, 0x0E2628);
    cairo_fill(cr);
  });
  Draw("Sentrasafeskin/系统设置/弹出框/滚动条原始.png", 10, 60, [](cairo_t* cr) {
    // The thumb is 6 wide on a track of 8, so the track shows one pixel at each side of it.
    RoundRect(cr, 2, 1, 6, 58, 3);
    Color(cr, 0x3F8A86);
    cairo_fill(cr);
  });
}

// A small camera: a body with its lens and a mount, in one colour.
void CameraGlyph(cairo_t* cr, double x, double y, double s, uint32_t rgb) {
  // x, y is the top left corner of a square of side s, unlike Person, Lock and Cross, which take a
  // centre. The shape covers 0.08 to 0.94 of the width and 0.22 to 0.88 of the height, so the top
  // fifth of the square stays empty.
  Color(cr, rgb);
  RoundRect(cr, x + s * 0.08, y + s * 0.22, s * 0.62, s * 0.40, s * 0.08);
  cairo_fill(cr);
  // The hood widens away from the body: 0.16 s high where it meets it and 0.36 s at the outer end.
  cairo_move_to(cr, x + s * 0.70, y + s * 0.34);
  cairo_line_to(cr, x + s * 0.94, y + s * 0.24);
  cairo_line_to(cr, x + s * 0.94, y + s * 0.60);
  cairo_line_to(cr, x + s * 0.70, y + s * 0.50);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_rectangle(cr, x + s * 0.30, y + s * 0.62, s * 0.10, s * 0.18);
  cairo_fill(cr);
  cairo_rectangle(cr, x + s * 0.18, y + s * 0.80, s * 0.34, s * 0.08);
  cairo_fill(cr);
  // The lens is a spot in the deep background colour, painted last over the body. It stays dark
  // whatever rgb is and whatever lies behind the picture.
  Color(cr, kDeep);
  cairo_arc(cr, x + s * 0.22, y + s * 0.42, s * 0.07, 0, 2 * kPi);
  cairo_fill(cr);
}

// A camera crossed out: a live cell that shows no picture (closed, or not loaded).
void CameraOffIcon(const std::string& name, int w, int h) {
  Draw(name, w, h, [w, h](cairo_t* cr) {
    // The glyph's square may be up to a quarter taller than the picture, because its top is empty.
    // For 40 by 32, s is 40 and the square starts at y = -2.4, but the camera's body begins at
    // 6.4, inside the picture.
    const double s = std::min<double>(w, h * 1.25);
    CameraGlyph(cr, (w - s) / 2.0, (h - s) / 2.0 + s * 0.04, s, 0x7FA3A8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The stroke is drawn twice along the same line, first wide and dark, then narrower and red,
    // which leaves a dark edge between the red and the camera. At s = 40 the widths are 2.8 and
    // 1.8, so the edge is 0.5 at each side. The minimum widths take over for small pictures.
    cairo_set_line_width(cr, std::max(1.6, s * 0.07));
    Color(cr, kDeep);
    cairo_move_to(cr, w * 0.14, h * 0.12);
    cairo_line_to(cr, w * 0.86, h * 0.88);
    cairo_stroke(cr);
    cairo_set_line_width(cr, std::max(1.2, s * 0.045));
    Color(cr, kError);
    // The path is laid out again because the first stroke cleared it.
    cairo_move_to(cr, w * 0.14, h * 0.12);
    cairo_line_to(cr, w * 0.86, h * 0.88);
    cairo_stroke(cr);
  });
}

// The live cells' status pictures, large and small.
void CellImages() {
  CameraOffIcon("哨望屏/此摄像头未开图标.png", 40, 32);
  CameraOffIcon("哨望屏/此摄像头未开图标_30_24.png", 30, 24);
}

// A round "remove" mark.
void RemoveMark(const std::string& name, int size, uint32_t fill, double alpha) {
  Draw(name, size, size, [&](cairo_t* cr) {
    // The radius is one less than half the size, which leaves a clear pixel around the disc: 8 for
    // a size of 18, with a cross of about 6.5 inside.
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - 1, 0, 2 * kPi);
    Color(cr, fill, alpha);
    cairo_fill(cr);
    Cross(cr, size / 2.0, size / 2.0, size * 0.36, 0xFFFFFF, 1.6);
  });
}

// primary chooses the bright accent face over the muted one, and hot lightens the chosen face. The
// border follows hot for the muted button alone; a primary button keeps its dark edge in both
// states.
void PlanButton(const std::string& name, int w, int h, bool hot, bool primary) {
  Draw(name, w, h, [&](cairo_t* cr) {
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    if (primary) {
      Stop(g, 0, hot ? 0x45DCCB : kAccentHot);
      Stop(g, 1, hot ? kAccentHot : kAccent);
    } else {
      Stop(g, 0, hot ? 0x1F4E53 : 0x173D41);
      Stop(g, 1, hot ? 0x1B4449 : 0x12393C);
    }
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    Color(cr, primary ? kAccentDark : (hot ? kAccentHot : 0x3B6B70));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
}

// The plan and group dialogs, the camera chooser and the plan cards.
void PlanImages() {
  Draw("系统设置/摄像头1.png", 20, 20, [](cairo_t* cr) { CameraGlyph(cr, 0, 0, 20, kAccentHot); });
  // A recorder channel's tile in the host dialog, and the tile under the pointer.
  Draw("系统设置/摄像头.png", 22, 19, [](cairo_t* cr) { CameraGlyph(cr, 1.5, 0, 19, 0x7FA3A8); });
  Draw("系统设置/摄像头经过.png", 22, 19, [](cairo_t* cr) { CameraGlyph(cr, 1.5, 0, 19, 0x0B8BF7); });
  Draw("系统设置/弹出框/椭圆1.png", 6, 6, [](cairo_t* cr) {
    cairo_arc(cr, 3, 3, 2.6, 0, 2 * kPi);
    Color(cr, kAccentHot);
    cairo_fill(cr);
  });
  // A ticked classroom: a tinted band with an accent edge and a tick at the right.
  Draw("系统设置/弹出框/监视组已选择背景.png", 756, 30, [](cairo_t* cr) {
    RoundRect(cr, 0.5, 0.5, 755, 29, 4);
    Color(cr, kAccent, 0.28);
    cairo_fill_preserve(cr);
    Color(cr, kAccentHot, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Color(cr, kAccentHot);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 728, 15);
    cairo_line_to(cr, 733, 20);
    cairo_line_to(cr, 742, 10);
    cairo_stroke(cr);
  });
  RemoveMark("20210609哨望补充切图/删除原始.png", 18, 0x5E7F82, 1);
  RemoveMark("20210609哨望补充切图/删除经过.png", 18, kError, 1);
  RemoveMark("监视巡视计划UI/删除经过.png", 18, kError, 0.85);
  RemoveMark("监视巡视计划UI/删除原始.png", 18, 0xFF7A73, 1);

  // The card: a raised panel with a darker title band.
  for (const char* name : {"系统设置/内容背景.png", "系统设置/设置背景框1_02.png"}) {
    // The same card is written under both names.
    Draw(name, 396, 362, [](cairo_t* cr) {
      RoundRect(cr, 0.5, 0.5, 395, 361, 8);
      Color(cr, kPanel);
      cairo_fill_preserve(cr);
      Color(cr, kLine);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_save(cr);
      // The title band is a plain rectangle, so it is clipped to the rounded panel; otherwise its
      // square corners would stick out at the top. The stroke above cleared the path, so the
      // panel's shape is built once more.
      RoundRect(cr, 0.5, 0.5, 395, 361, 8);
      cairo_clip(cr);
      Color(cr, kDeep, 0.55);
      cairo_rectangle(cr, 0, 0, 396, 38);
      cairo_fill(cr);
      cairo_restore(cr);
      Color(cr, kAccentHot);
      cairo_rectangle(cr, 10, 12, 3, 16);
      cairo_fill(cr);
    });
  }
  Draw("系统设置/弹出框/输入框原始.png", 40, 40, [](cairo_t* cr) {
    RoundRect(cr, 0.5, 0.5, 39, 39, 5);
    Color(cr, kDeep);
    cairo_fill_preserve(cr);
    Color(cr, 0x3B6B70);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  // Each pass writes one complete set, first the normal pictures and then those under the pointer,
  // with hot choosing both file name and colours.
  for (bool hot : {false, true}) {
    Draw(hot ? "哨望屏/顶部/关闭经过.png" : "哨望屏/顶部/没背景关闭.png", 26, 21, [hot](cairo_t* cr) {
      if (hot) {
        RoundRect(cr, 2, 0.5, 22, 20, 4);
        Color(cr, 0xD9534F);
        cairo_fill(cr);
      }
      Cross(cr, 13, 10.5, 8, hot ? 0xFFFFFF : kSubtle, 1.6);
    });
    // A pencil.
    Draw(hot ? "系统设置/修改经过.png" : "系统设置/修改原始.png", 22, 24, [hot](cairo_t* cr) {
      const uint32_t c = hot ? kAccentHot : kSubtle;
      // The pencil is drawn upright around the origin and turned by 45 degrees, so its coordinates
      // stay simple. The tip at (0, 9) ends up at about (4.6, 18.4), pointing to the lower left.
      cairo_save(cr);
      cairo_translate(cr, 11, 12);
      cairo_rotate(cr, kPi / 4);
      Color(cr, c);
      cairo_rectangle(cr, -2.5, -9, 5, 13);
      cairo_fill(cr);
      cairo_move_to(cr, -2.5, 5);
      cairo_line_to(cr, 2.5, 5);
      cairo_line_to(cr, 0, 9);
      cairo_close_path(cr);
      cairo_fill(cr);
      // The rotation ends here so that the line under the pencil is level.
      cairo_restore(cr);
      Color(cr, c, 0.7);
      cairo_rectangle(cr, 3, 21, 16, 1.5);
      cairo_fill(cr);
    });
    Draw(hot ? "监视巡视计划UI/页码经过.png" : "监视巡视计划UI/页码原始.png", 32, 30, [hot](cairo_t* cr) {
      RoundRect(cr, 1.5, 2.5, 29, 25, 4);
      Color(cr, hot ? 0x1F4E53 : kDeep);
      cairo_fill_preserve(cr);
      Color(cr, hot ? 0xFD8903 : 0x3B6B70);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    });
    PlanButton(hot ? "监视巡视计划UI/一键添加摄像头背景经过.png" : "监视巡视计划UI/一键添加摄像头背景原始.png", 100, 32, hot,
               false);
    PlanButton(hot ? "监视巡视计划UI/确定按钮背景经过.png" : "监视巡视计划UI/确定按钮背景原始.png", 62, 32, hot, true);
    // A cell of a card's page: a dark screen with a faint camera.
    Draw(hot ? "哨望屏/1_05.png" : "哨望屏/1_03.png", 125, 77, [hot](cairo_t* cr) {
      RoundRect(cr, 0.5, 0.5, 124, 76, 4);
      Color(cr, hot ? 0x12373B : 0x0D2B2E);
      cairo_fill_preserve(cr);
      Color(cr, hot ? kAccentHot : kLine);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_save(cr);
      cairo_translate(cr, 4, 4);
      CameraGlyph(cr, 0, 0, 14, hot ? kAccentHot : 0x2E6569);
      cairo_restore(cr);
    });
  }
}

// The settings page: the row buttons of its tables, the area strip's separator, the mark of
// the selected tab and the empty-area picture.
void SettingsImages() {
  for (bool hot : {false, true}) {
    const uint32_t c = hot ? kAccentHot : kSubtle;
    // A globe: the device's own web page.
    Draw(hot ? "系统设置/网页跳转经过.png" : "系统设置/网页跳转.png", 22, 24, [c](cairo_t* cr) {
      Color(cr, c);
      cairo_set_line_width(cr, 1.5);
      cairo_arc(cr, 11, 12, 8, 0, 2 * kPi);
      cairo_stroke(cr);
      cairo_save(cr);
      cairo_translate(cr, 11, 12);
      cairo_scale(cr, 0.45, 1.0);
      // The arc is added while the axes are squeezed, giving an ellipse 7.2 wide and 16 high. The
      // restore comes before the stroke because the path survives it and the pen does not stay
      // squeezed: the meridian gets the same even line as the rim.
      cairo_arc(cr, 0, 0, 8, 0, 2 * kPi);
      cairo_restore(cr);
      cairo_stroke(cr);
      cairo_move_to(cr, 3, 12);
      cairo_line_to(cr, 19, 12);
      cairo_stroke(cr);
    });
    // A waste bin.
    Draw(hot ? "系统设置/删除经过.png" : "系统设置/删除原始.png", 22, 24, [hot](cairo_t* cr) {
      const uint32_t bin = hot ? kError : kSubtle;
      Color(cr, bin);
      cairo_rectangle(cr, 4, 6, 14, 2);
      cairo_fill(cr);
      cairo_rectangle(cr, 9, 3.5, 4, 2);
      cairo_fill(cr);
      cairo_move_to(cr, 5.5, 9);
      cairo_line_to(cr, 16.5, 9);
      cairo_line_to(cr, 15.5, 21);
      cairo_line_to(cr, 6.5, 21);
      cairo_close_path(cr);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      // The two slats are gathered into one path and stroked after the loop.
      for (double x : {9.0, 13.0}) {
        cairo_move_to(cr, x, 11.5);
        cairo_line_to(cr, x, 18.5);
      }
      cairo_stroke(cr);
    });
  }
  Draw("系统设置/二级脖子分栏线.png", 2, 28, [](cairo_t* cr) {
    Color(cr, kLine);
    // The picture is two pixels wide but the left column alone is painted, so the right one stays
    // transparent as spacing.
    cairo_rectangle(cr, 0, 0, 1, 28);
    cairo_fill(cr);
  });
  Draw("系统设置/选中标记.png", 4, 46, [](cairo_t* cr) {
    Color(cr, kAccentHot);
    // The bar is 30 high in a picture of 46, with 8 transparent rows above and below it.
    cairo_rectangle(cr, 0, 8, 4, 30);
    cairo_fill(cr);
  });
  Draw("系统设置/暂无摄像头.png", 120, 96, [](cairo_t* cr) {
    RoundRect(cr, 10.5, 12.5, 99, 71, 8);
    Color(cr, kPanel);
    cairo_fill_preserve(cr);
    Color(cr, kLine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    CameraGlyph(cr, 34, 22, 52, 0x2E6569);
  });
}

// The device alarm tab's play button and the electric-fence strip's thumbnails and slide
// buttons.
void AlarmImages() {
  for (bool hot : {false, true}) {
    Draw(hot ? "大华主机模式录像回放xml/translateWrapperWnd/播放经过.png"
             : "大华主机模式录像回放xml/translateWrapperWnd/播放原始.png",
         26, 26, [hot](cairo_t* cr) {
           cairo_arc(cr, 13, 13, 12, 0, 2 * kPi);
           Color(cr, hot ? kAccent : kPanel);
           cairo_fill_preserve(cr);
           Color(cr, hot ? kAccentHot : kSubtle);
           cairo_set_line_width(cr, 1.2);
           cairo_stroke(cr);
           // The triangle reaches from 10.5 to 18.5, further right than left of the centre at 13.
           // Its centre of gravity then lies near the disc's middle, which makes it look centred.
           cairo_move_to(cr, 10.5, 8);
           cairo_line_to(cr, 18.5, 13);
           cairo_line_to(cr, 10.5, 18);
           cairo_close_path(cr);
           Color(cr, hot ? kText : kAccentHot);
           cairo_fill(cr);
         });
  }
  // Thumbnails: a dark tile with a camera glyph above the name; hot and selected are framed.
  const struct {
    const char* name;
    uint32_t frame;
    // The frame's line width, which grows with the state along with the brightness of the colour,
    // so the selected tile stands out by both.
    double width;
  } tiles[] = {{"哨望屏/分屏和全屏/分屏后原始.png", kLine, 1},
               {"哨望屏/分屏和全屏/分屏效果.png", kAccent, 1.5},
               {"哨望屏/分屏和全屏/分屏选中.png", kAccentHot, 2.5}};
  for (const auto& t : tiles) {
    Draw(t.name, 90, 60, [&t](cairo_t* cr) {
      RoundRect(cr, 1, 1, 88, 58, 5);
      Color(cr, kPanel);
      cairo_fill_preserve(cr);
      Color(cr, t.frame);
      cairo_set_line_width(cr, t.width);
      cairo_stroke(cr);
      // The glyph stays in the upper part, rows 6 to 26 of 60, which leaves the lower half free.
      CameraGlyph(cr, 35, 6, 20, 0x2E6569);
    });
  }
  // Two directions in three states make six pictures, named by direction and then by state.
  for (bool right : {false, true}) {
    const struct {
      const char* state;
      uint32_t color;
    } states[] = {{"原始", kSubtle}, {"经过", kAccentHot}, {"禁用", 0x2E4F4C}};
    for (const auto& st : states) {
      const std::string name = std::string("哨望屏/分屏和全屏/") + (right ? "向右" : "向左") + st.state + ".png";
      Draw(name, 36, 60, [right, &st](cairo_t* cr) {
        // x0 is where the two arms end and x1 the tip between them: 14 and 22 point to the right,
        // and swapping them mirrors the arrow.
        const double x0 = right ? 14 : 22, x1 = right ? 22 : 14;
        cairo_move_to(cr, x0, 20);
        cairo_line_to(cr, x1, 30);
        cairo_line_to(cr, x0, 40);
        Color(cr, st.color);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
      });
    }
  }
}

// The download list's row buttons: pause, go on (a downward arrow) and cancel, each with a hot
// state.
void DownloadImages() {
  // The disc behind pause and go on. Cancel draws its own further down, because its hot colour is
  // red instead of the accent.
  auto round = [](cairo_t* cr, bool hot) {
    cairo_arc(cr, 13, 13, 12, 0, 2 * kPi);
    Color(cr, hot ? kAccent : kPanel);
    cairo_fill_preserve(cr);
    Color(cr, hot ? kAccentHot : kLine);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  };
  for (bool hot : {false, true}) {
    const std::string suffix = hot ? "_hot.png" : ".png";
    const uint32_t glyph = hot ? kText : kAccentHot;
    Draw("下载列表/暂停" + suffix, 26, 26, [&](cairo_t* cr) {
      round(cr, hot);
      Color(cr, glyph);
      // The bars take 9 to 12 and 14 to 17, evenly around the middle of the disc at 13.
      cairo_rectangle(cr, 9, 8, 3, 10);
      cairo_rectangle(cr, 14, 8, 3, 10);
      cairo_fill(cr);
    });
    Draw("下载列表/下载" + suffix, 26, 26, [&](cairo_t* cr) {
      round(cr, hot);
      Color(cr, glyph);
      cairo_set_line_width(cr, 2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      // Shaft, arrow head and base line are three parts of one path, so a single stroke gives them
      // the same caps and width.
      cairo_move_to(cr, 13, 7);
      cairo_line_to(cr, 13, 17);
      cairo_move_to(cr, 9, 13.5);
      cairo_line_to(cr, 13, 17.5);
      cairo_line_to(cr, 17, 13.5);
      cairo_move_to(cr, 8.5, 19.5);
      cairo_line_to(cr, 17.5, 19.5);
      cairo_stroke(cr);
    });
    Draw("下载列表/取消" + suffix, 26, 26, [&](cairo_t* cr) {
      cairo_arc(cr, 13, 13, 12, 0, 2 * kPi);
      Color(cr, hot ? kError : kPanel);
      cairo_fill_preserve(cr);
      Color(cr, hot ? kError : kLine);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
      Cross(cr, 13, 13, 8, hot ? kText : kSubtle, 2);
    });
  }
}

// The loading animation: twelve dots on a ring, the brightest running round.
void LoadingAnimation() {
  // The number of frames is also the number of dots. The head moves on by one dot per frame and,
  // after the last frame, stands just before its place in the first, so a repeat shows no jump.
  const int size = 96, frames = 12;
  // All frames share this one palette of 256 entries. The picture uses only mixtures of surface,
  // accent and near white, so two colour ramps come close to every pixel.
  std::vector<uint32_t> palette(256);
  // Mixes two colours channel by channel and rounds each one. Between kSurface and kAccent at t =
  // 0.5 the red bytes 15 and 31 give 23.
  auto lerp = [](uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
      const double ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
      out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
  };
  // Entry 0 is exactly the surface colour and entry 191 exactly the accent.
  for (int i = 0; i < 192; ++i) palette[i] = lerp(kSurface, kAccent, i / 191.0);
  // Starts at 1/64, because entry 191 already holds the accent, and ends at 64/64, which is pure
  // white in entry 255.
  for (int i = 192; i < 256; ++i) palette[i] = lerp(kAccent, 0xFFFFFF, (i - 191) / 64.0);
  std::vector<GifFrame> out;
  for (int f = 0; f < frames; ++f) {
    // RGB24 has no alpha, so the translucent dots are blended with the painted background here and
    // each pixel is a plain colour that the palette can stand for.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(s);
    Color(cr, kSurface);
    cairo_paint(cr);
    for (int i = 0; i < frames; ++i) {
      // The quarter turn taken off puts dot 0 at the top; as y grows downwards, larger i go round
      // clockwise.
      const double angle = 2 * kPi * i / frames - kPi / 2;
      // Adding frames keeps the value from going negative: for f = 0 and i = 11 the sum is 1, so
      // that dot is just behind the head, while the dot in front of the head has age 11.
      const int age = (f - i + frames) % frames;  // 0: the head of the run
      // Falls by a seventh per step: 1 at the head, about 0.57 at age 3. From age 6 on the minimum
      // of 0.18 holds, so the rest of the ring stays faintly visible.
      const double strength = std::max(0.18, 1.0 - age / 7.0);
      Color(cr, age == 0 ? 0xBFF5EE : kAccent, strength);
      // The head has a radius of 7; the others shrink from 5.75 at age 1 to 3.25 at age 11. The
      // outermost point is 34 + 7 = 41 from the centre, inside the half size of 48.
      cairo_arc(cr, size / 2 + std::cos(angle) * 34, size / 2 + std::sin(angle) * 34, age == 0 ? 7 : 6 - age * 0.25, 0,
                2 * kPi);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly, so that pending drawing is
    // in it.
    cairo_surface_flush(s);
    GifFrame frame;
    // In hundredths of a second: twelve frames of 0.08 s make a turn of 0.96 s.
    frame.delayCs = 8;
    frame.indices.resize(size * size);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Rows may be padded, so each is found by the stride and not by size * 4.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // Each pixel is a native 32-bit word with red in bits 16 to 23, the same layout as the
        // palette. The mask drops the unused top byte.
        const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff;
        // Searches for the palette entry with the smallest sum of squared channel differences. The
        // distance -1 means that none has been looked at yet, and of equally close entries the
        // lowest index wins. The search makes about 28 million comparisons over all frames, so a
        // larger picture or more frames slow the run noticeably.
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < 256; ++i) {
          long d = 0;
          for (int shift : {16, 8, 0}) {
            const long c = static_cast<long>((px >> shift) & 0xff) - static_cast<long>((palette[i] >> shift) & 0xff);
            d += c * c;
          }
          if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
          }
        }
        frame.indices[y * size + x] = static_cast<uint8_t>(best);
      }
    }
    cairo_surface_destroy(s);
    out.push_back(std::move(frame));
  }
  // The animation does not pass through Draw, so the folder is made and the picture counted here.
  // It is counted only when WriteGif reports success.
  const fs::path path = fs::path(g_root) / "Loading/loading.gif";
  fs::create_directories(path.parent_path());
  if (WriteGif(path.string(), size, size, palette, out)) ++g_written;
}

// The recording-plan tiles: their background and separator, and the glyphs of their buttons and
// recorder state.
void RecordingPlanImages() {
  Draw("录像计划UI/录像计划背景.png", 225, 225, [](cairo_t* cr) {
    RoundRect(cr, 0.5, 0.5, 224, 224, 8);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 225);
    Stop(g, 0, 0x17434A);
    Stop(g, 1, kPanel);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    Color(cr, kLine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  Draw("录像计划UI/分栏线.png", 200, 2, [](cairo_t* cr) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 200, 0);
    // Transparent at both ends and strongest in the middle, so the separator fades out towards the
    // edges of the tile.
    Stop(g, 0, kAccentHot, 0);
    Stop(g, 0.5, kAccentHot, 0.8);
    Stop(g, 1, kAccentHot, 0);
    cairo_rectangle(cr, 0, 0, 200, 2);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  });
  for (bool hot : {false, true}) {
    const uint32_t c = hot ? 0xFFD200 : 0x76DCFF;
    // A magnifier.
    Draw(hot ? "录像计划UI/查看pass.png" : "录像计划UI/查看.png", 17, 18, [c](cairo_t* cr) {
      Color(cr, c);
      cairo_set_line_width(cr, 2);
      cairo_arc(cr, 7, 7, 5, 0, 2 * kPi);
      cairo_stroke(cr);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, 11, 11.5);
      cairo_line_to(cr, 15.5, 16);
      cairo_stroke(cr);
    });
    // A waste bin.
    Draw(hot ? "录像计划UI/删除经过.png" : "录像计划UI/删除.png", 16, 18, [hot](cairo_t* cr) {
      Color(cr, hot ? 0xFFD200 : 0x00FFFF);
      cairo_rectangle(cr, 1, 3, 14, 2);
      cairo_rectangle(cr, 6, 1, 4, 2);
      cairo_fill(cr);
      cairo_set_line_width(cr, 1.6);
      cairo_move_to(cr, 3, 6);
      cairo_line_to(cr, 4, 17);
      cairo_line_to(cr, 12, 17);
      cairo_line_to(cr, 13, 6);
      cairo_stroke(cr);
      for (double x : {6.5, 9.5}) {
        cairo_move_to(cr, x, 8);
        cairo_line_to(cr, x, 15);
      }
      cairo_stroke(cr);
    });
    // A circling arrow around a power stroke: restart the recorder.
    Draw(hot ? "录像计划UI/安全重启经过.png" : "录像计划UI/安全重启.png", 20, 24, [c](cairo_t* cr) {
      Color(cr, c);
      cairo_set_line_width(cr, 2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      // The sweep leaves an opening of 0.3 pi, 54 degrees, centred at the top, through which the
      // upright bar passes.
      cairo_arc(cr, 10, 13, 7, -0.35 * kPi, 1.35 * kPi);
      cairo_stroke(cr);
      cairo_move_to(cr, 10, 4);
      cairo_line_to(cr, 10, 12);
      cairo_stroke(cr);
    });
    // A pencil.
    Draw(hot ? "录像计划UI/编辑经过.png" : "录像计划UI/编辑.png", 21, 20, [hot](cairo_t* cr) {
      Color(cr, hot ? 0xFFD200 : 0x00FFFF);
      cairo_move_to(cr, 4, 13);
      cairo_line_to(cr, 14, 3);
      cairo_line_to(cr, 18, 7);
      cairo_line_to(cr, 8, 17);
      cairo_line_to(cr, 3, 18);
      cairo_close_path(cr);
      cairo_fill(cr);
      // A line across the pencil in the panel colour, which is also the foot of the tile's
      // gradient, so it looks like a gap between shaft and end.
      Color(cr, kPanel);
      cairo_set_line_width(cr, 1.2);
      cairo_move_to(cr, 12, 5);
      cairo_line_to(cr, 16, 9);
      cairo_stroke(cr);
    });
  }
  for (bool online : {true, false}) {
    Draw(online ? "录像计划UI/摄像头在线.png" : "录像计划UI/摄像头离线.png", 19, 21, [online](cairo_t* cr) {
      CameraGlyph(cr, 0, 1, 19, online ? kAccentHot : 0x6E7072);
      // The cross is laid over the lower right of the grey camera, so the offline state is told by
      // shape as well as colour.
      if (!online) Cross(cr, 14.5, 16.5, 6, kError, 1.6);
    });
  }
  // The recording switch: on (teal, knob right) and off (grey, knob left).
  for (bool on : {true, false}) {
    Draw(on ? "录像计划UI/开启录像.png" : "录像计划UI/关闭录像.png", 51, 23, [on](cairo_t* cr) {
      // A radius of 10.5 is half the height of 21 and gives round ends. The knob's centre is at 39
      // or 12, equally far from the middle at 25.5.
      RoundRect(cr, 1, 1, 49, 21, 10.5);
      Color(cr, on ? kAccent : 0x3E5F62);
      cairo_fill(cr);
      cairo_arc(cr, on ? 39 : 12, 11.5, 8, 0, 2 * kPi);
      Color(cr, kText);
      cairo_fill(cr);
      // The small dot in the knob repeats the state: red while recording is on and grey while it
      // is off.
      cairo_arc(cr, on ? 39 : 12, 11.5, 3, 0, 2 * kPi);
      Color(cr, on ? kError : 0x6E7072);
      cairo_fill(cr);
    });
  }
}

// A speaker, with sound waves (on) or a cross (off).
void Speaker(cairo_t* cr, double x, double y, double s, bool on, uint32_t rgb) {
  // x, y is the top left of a square of side s. rgb colours the body and the waves, while the
  // cross of the off state is drawn in the error colour regardless of rgb.
  Color(cr, rgb);
  cairo_move_to(cr, x + s * 0.10, y + s * 0.36);
  cairo_line_to(cr, x + s * 0.30, y + s * 0.36);
  cairo_line_to(cr, x + s * 0.54, y + s * 0.14);
  cairo_line_to(cr, x + s * 0.54, y + s * 0.86);
  cairo_line_to(cr, x + s * 0.30, y + s * 0.64);
  cairo_line_to(cr, x + s * 0.10, y + s * 0.64);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The minimum of 1.2 applies below s = 15, so the 14-high mute pictures do not get too thin a
  // line.
  cairo_set_line_width(cr, std::max(1.2, s * 0.08));
  if (on) {
    // Two arcs around a point just right of the horn, each opening about 56 degrees above and
    // below the horizontal. The larger reaches 0.88 s, so the waves stay within the square.
    for (double r : {0.16, 0.30}) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + s * 0.58, y + s * 0.5, s * r, -kPi / 3.2, kPi / 3.2);
      cairo_stroke(cr);
    }
  } else {
    Color(cr, kError);
    cairo_move_to(cr, x + s * 0.66, y + s * 0.36);
    cairo_line_to(cr, x + s * 0.92, y + s * 0.64);
    cairo_move_to(cr, x + s * 0.92, y + s * 0.36);
    cairo_line_to(cr, x + s * 0.66, y + s * 0.64);
    cairo_stroke(cr);
  }
}

// The alarm recording player's pause and sound buttons, beside the play button of the alarm tab.
void AlarmPlayerImages() {
  for (bool hot : {false, true}) {
    // The disc leaves one pixel free at the edge, with a radius of 12 at size 26 and 16 at size
    // 34, and so serves both the pause and the sound buttons.
    auto disc = [hot](cairo_t* cr, double size) {
      cairo_arc(cr, size / 2, size / 2, size / 2 - 1, 0, 2 * kPi);
      Color(cr, hot ? kAccent : kPanel);
      cairo_fill_preserve(cr);
      Color(cr, hot ? kAccentHot : kSubtle);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    };
    Draw(hot ? "大华主机模式录像回放xml/translateWrapperWnd/暂停经过.png"
             : "大华主机模式录像回放xml/translateWrapperWnd/暂停原始.png",
         26, 26, [hot, disc](cairo_t* cr) {
           disc(cr, 26);
           Color(cr, hot ? kText : kAccentHot);
           cairo_rectangle(cr, 9, 8, 3, 10);
           cairo_rectangle(cr, 14, 8, 3, 10);
           cairo_fill(cr);
         });
    for (bool on : {false, true}) {
      std::string name = std::string("大华主机模式录像回放xml/translateWrapperWnd/") + (on ? "打开声音" : "静音") +
                         (hot ? "经过.png" : "原始.png");
      Draw(name, 34, 34, [hot, on, disc](cairo_t* cr) {
        disc(cr, 34);
        // A speaker of 20 in a button of 34 leaves 7 on each side.
        Speaker(cr, 7, 7, 20, on, hot ? kText : kAccentHot);
      });
    }
  }
}

// Four corner marks pointing out (enter full screen) or in (leave it).
void Corners(cairo_t* cr, double x, double y, double s, bool out, uint32_t rgb) {
  Color(cr, rgb);
  cairo_set_line_width(cr, std::max(1.4, s * 0.1));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // As fractions of the square these are the outer marks near the edges, a and m, and the inner
  // reach of an arm, b. At s = 16 they are 1.92, 14.08 and 6.4, which makes each arm 4.48 long.
  const double a = s * 0.12, b = s * 0.40, m = s * 0.88;
  // Bit 0 of the index means right and bit 1 means bottom, so 0 to 3 are top left, top right,
  // bottom left and bottom right.
  for (int corner = 0; corner < 4; ++corner) {
    const bool right = corner & 1, bottom = corner & 2;
    const double cx = x + (right ? m : a), cy = y + (bottom ? m : a);
    // The signs turn the arm towards the middle from whichever corner it starts.
    const double dx = (right ? -1 : 1) * (b - a), dy = (bottom ? -1 : 1) * (b - a);
    if (out) {
      // The bend lies at the outer corner. At the top left with s = 16 the line runs from (6.4,
      // 1.92) over (1.92, 1.92) to (1.92, 6.4).
      cairo_move_to(cr, cx + dx, cy);
      cairo_line_to(cr, cx, cy);
      cairo_line_to(cr, cx, cy + dy);
    } else {
      // Here the bend lies at the inner point, (6.4, 6.4) in the same example, and the arms run
      // out to the edges, so the marks point inwards.
      const double ix = cx + dx, iy = cy + dy;
      cairo_move_to(cr, cx + dx, cy);
      cairo_line_to(cr, ix, iy);
      cairo_line_to(cr, cx, iy);
    }
    cairo_stroke(cr);
  }
}

// A top-bar button: a rounded teal band with an icon at its left.
void TopBarButton(const std::string& name, bool hot, const std::function<void(cairo_t*)>& icon) {
  Draw(name, 104, 34, [&](cairo_t* cr) {
    RoundRect(cr, 0.5, 0.5, 103, 33, 17);
    // The plate is opaque under the pointer and slightly translucent otherwise. The icon is
    // painted last and in the picture's own coordinates, so its position is the caller's choice.
    Color(cr, hot ? kAccent : 0x1B4449, hot ? 1.0 : 0.9);
    cairo_fill_preserve(cr);
    Color(cr, hot ? kAccentHot : 0x2E6569);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    icon(cr);
  });
}

// The live cell's own windows: sound states, the tool button, the menu's icons, the top bar and
// the full-screen transition.
void CellWindowImages() {
  Draw("哨望屏/打开声音_4.png", 16, 16, [](cairo_t* cr) { Speaker(cr, 0, 0, 16, true, kText); });
  Draw("哨望屏/关闭声音_4.png", 16, 16, [](cairo_t* cr) { Speaker(cr, 0, 0, 16, false, kSubtle); });
  Draw("哨望屏/菜单/关闭.png", 16, 16, [](cairo_t* cr) { Cross(cr, 8, 8, 10, kText, 1.6); });
  Draw("哨望屏/菜单/全屏.png", 16, 16, [](cairo_t* cr) { Corners(cr, 0, 0, 16, true, kText); });
  Draw("哨望屏/菜单/退出全屏.png", 16, 16, [](cairo_t* cr) { Corners(cr, 0, 0, 16, false, kText); });
  Draw("哨望屏/菜单/拍照.png", 16, 16, [](cairo_t* cr) { CameraGlyph(cr, 1, 1, 14, kText); });
  for (bool hot : {false, true}) {
    Draw(hot ? "哨望屏/菜单/工具_hot.png" : "哨望屏/菜单/工具.png", 29, 20, [hot](cairo_t* cr) {
      RoundRect(cr, 0.5, 0.5, 28, 19, 4);
      Color(cr, hot ? kAccent : 0x0B1F22, hot ? 1.0 : 0.75);
      cairo_fill(cr);
      Color(cr, kText);
      // The dots are centred at 8.5, 14.5 and 20.5, so the middle one lies at half the width of
      // 29.
      for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, 8.5 + i * 6, 10, 1.6, 0, 2 * kPi);
        cairo_fill(cr);
      }
    });
    TopBarButton(hot ? "哨望屏/顶部/广播_hot.png" : "哨望屏/顶部/广播.png", hot, [](cairo_t* cr) {
      // A loudspeaker horn with waves.
      Speaker(cr, 8, 7, 20, true, kText);
    });
    TopBarButton(hot ? "哨望屏/顶部/退出全屏_hot.png" : "哨望屏/顶部/退出全屏.png", hot,
                 [](cairo_t* cr) { Corners(cr, 10, 9, 16, false, kText); });
  }
  // Every column is the same because the gradient runs downwards, so the narrow strip can be
  // widened without a visible change.
  Draw("哨望屏/顶部/顶栏.png", 8, 60, [](cairo_t* cr) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 60);
    Stop(g, 0, kDeep, 0.95);
    Stop(g, 1, kDeep, 0.55);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
  });
  Draw("哨望屏/过渡.png", 64, 64, [](cairo_t* cr) {
    cairo_arc(cr, 32, 32, 30, 0, 2 * kPi);
    Color(cr, kAccent, 0.18);
    cairo_fill(cr);
    Corners(cr, 14, 14, 36, true, kAccentHot);
  });
}

// The monitoring page's trees: the fold marks of areas and floors, the icons of areas, floors,
// cameras and monitor groups, a group's play button and the mark of a playing camera.
void MonitorTreeImages() {
  auto fold = [](const std::string& name, int size, bool plus) {
    // Both marks come from one drawing, and the minus sign is the base of the plus. All lengths
    // but the line widths are fractions of the size, so 26 and 16 look alike.
    Draw(name, size, size, [size, plus](cairo_t* cr) {
      const double s = size;
      RoundRect(cr, s * 0.12, s * 0.12, s * 0.76, s * 0.76, s * 0.16);
      Color(cr, kAccent, 0.25);
      cairo_fill_preserve(cr);
      Color(cr, kAccentHot);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      Minus(cr, s / 2, s / 2, s * 0.44, kText);
      if (plus) {
        // The upright bar completes the plus and has the same thickness of 2 as the line drawn by
        // Minus. At size 26 it covers 12 to 14 across and starts at 7.28.
        cairo_rectangle(cr, s / 2 - 1, s * 0.28, 2, s * 0.44);
        cairo_fill(cr);
      }
    });
  };
  fold("系统设置/减.png", 26, false);
  fold("系统设置/加.png", 26, true);
  fold("课巡/左侧/减.png", 16, false);
  fold("课巡/左侧/加.png", 16, true);
  Draw("系统设置/房子.png", 25, 25, [](cairo_t* cr) {
    Color(cr, kAccentHot);
    cairo_move_to(cr, 12.5, 3);
    cairo_line_to(cr, 23, 12);
    cairo_line_to(cr, 2, 12);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, 5, 12, 15, 10);
    cairo_fill(cr);
    // The door is painted in the deep colour over the wall and is not cut out of it.
    Color(cr, kDeep);
    cairo_rectangle(cr, 10.5, 15, 4, 7);
    cairo_fill(cr);
  });
  Draw("系统设置/楼层.png", 20, 20, [](cairo_t* cr) {
    Color(cr, kSubtle);
    for (int i = 0; i < 3; ++i) {
      // Each bar starts 2 further right and is 4 shorter than the one above, so all three stay
      // centred on x = 10: they run from 3 to 17, 5 to 15 and 7 to 13.
      cairo_rectangle(cr, 3 + i * 2, 4 + i * 5, 14 - i * 4, 3);
      cairo_fill(cr);
    }
  });
  Draw("系统设置/摄像头3.png", 16, 16, [](cairo_t* cr) { CameraGlyph(cr, 0, 0, 16, kAccentHot); });
  Draw("系统设置/监视.png", 25, 25, [](cairo_t* cr) {
    Color(cr, kAccentHot);
    RoundRect(cr, 2, 4, 21, 14, 2);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_rectangle(cr, 10, 18, 5, 3);
    cairo_fill(cr);
    cairo_rectangle(cr, 7, 21, 11, 2);
    cairo_fill(cr);
  });
  for (bool hot : {false, true}) {
    Draw(hot ? "系统设置/三角形经过1.png" : "系统设置/三角形1.png", 35, 35, [hot](cairo_t* cr) {
      cairo_arc(cr, 17.5, 17.5, 12, 0, 2 * kPi);
      Color(cr, hot ? kAccentHot : kAccent, hot ? 1.0 : 0.8);
      cairo_fill(cr);
      // The triangle reaches from 14 to 24 in a disc centred at 17.5, shifted right so that its
      // weight lies near the middle.
      cairo_move_to(cr, 14, 11);
      cairo_line_to(cr, 24, 17.5);
      cairo_line_to(cr, 14, 24);
      cairo_close_path(cr);
      Color(cr, kText);
      cairo_fill(cr);
    });
  }
  Draw("哨望屏/左侧/播放中.png", 41, 19, [](cairo_t* cr) {
    RoundRect(cr, 0.5, 0.5, 40, 18, 4);
    Color(cr, 0x1DC31D, 0.2);
    cairo_fill_preserve(cr);
    Color(cr, 0x1DC31D);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Text(cr, "播放中", "WenQuanYi Micro Hei 10px", 0x1DC31D, 0, 0, 41, 19);
  });
}

// The recorded-video control strip and the five-minute replay: the slider's thumb and the
// strip's sound button in its two looks (normal and hot).
void ReplayImages() {
  Draw("大华主机模式录像回放xml/translateWrapperWnd/滑块.png", 12, 12, [](cairo_t* cr) {
    cairo_arc(cr, 6, 6, 5.5, 0, 2 * kPi);
    Color(cr, kText);
    cairo_fill_preserve(cr);
    Color(cr, kAccent);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
  const struct {
    const char* name;
    int w, h;
    bool on, hot;
  } sounds[] = {{"20210609哨望补充切图/音量.png", 20, 18, true, false},
                {"20210609哨望补充切图/音量经过.png", 20, 18, true, true},
                {"20210609哨望补充切图/音量-静音原始.png", 20, 14, false, false},
                {"20210609哨望补充切图/音量-静音经过.png", 20, 14, false, true}};
  for (const auto& s : sounds) {
    Draw(s.name, s.w, s.h, [&s](cairo_t* cr) {
      // The speaker needs a square, so the shorter side is used and the rest is split: at 20 by 18
      // it is 18 wide and starts at x = 1, at 20 by 14 it is 14 wide and starts at x = 3.
      const double size = std::min(s.w, s.h);
      Speaker(cr, (s.w - size) / 2, (s.h - size) / 2, size, s.on, s.hot ? kAccentHot : kSubtle);
    });
  }
}

}  // namespace

// Takes exactly one argument, the skin folder; any other number prints the usage and ends with 2
// before anything is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sentrella-skin-images <skin folder>\n");
    return 2;
  }
  // Has to come before the calls below, whose file names are all relative to this folder.
  g_root = argv[1];
  Buttons();
  LoginImages();
  MainFrameImages();
  DialogImages();
  CameraTreeImages();
  MonitorTreeImages();
  PlanImages();
  CellImages();
  CellWindowImages();
  SettingsImages();
  AlarmImages();
  AlarmPlayerImages();
  RecordingPlanImages();
  DownloadImages();
  LoadingAnimation();
  ReplayImages();
  // The count covers the PNG pictures written by Draw and the loading animation; a picture that
  // failed is missing from it.
  std::printf("%d images written to %s\n", g_written, g_root.c_str());
  return 0;
}
