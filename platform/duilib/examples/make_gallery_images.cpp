// Draws the gallery skin's pictures (PNG, and the spinner GIF) into a folder. The pictures are
// checked in; run this after changing one:  make_gallery_images platform/duilib/examples/skin/gallery
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Channels as fractions from 0 to 1, the form cairo takes.
struct Rgb {
  double r, g, b;
};

// Splits 0xRRGGBB and ignores higher bits: 0x2FA8A8 gives about 0.18, 0.66, 0.66.
Rgb Hex(unsigned v) { return Rgb{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }

const unsigned kAccent = 0x2FA8A8, kAccentHot = 0x3DC4C4, kAccentPushed = 0x238080, kMuted = 0x8FB3B3,
               kBorder = 0x2D5252, kField = 0x102222, kTrack = 0x223B3B, kDisabled = 0x2A4040;

// Draws nothing itself; the colour stays in force for later fills and strokes until it is set
// again.
void Color(cairo_t* cr, unsigned v, double a = 1.0) {
  Rgb c = Hex(v);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

// Adds a path and leaves filling or stroking to the caller. Cairo joins the four quarter arcs with
// straight edges, and the new sub-path keeps a line from being drawn from an earlier point. The
// radius must not exceed half the width or height.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

template <typename Fn>
void Png(const std::string& dir, const char* name, int w, int h, Fn draw) {
  // A new ARGB surface is fully transparent, so what draw leaves untouched stays see-through in
  // the PNG.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  draw(cr, w, h);
  cairo_destroy(cr);
  std::string path = dir + "/" + name;
  // A failed write is reported and the run goes on with the next picture.
  if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  cairo_surface_destroy(s);
}

void Button(const std::string& dir, const char* name, unsigned fill, bool highlight) {
  Png(dir, name, 24, 24, [&](cairo_t* cr, int w, int h) {
    // The half-pixel inset puts the middle of the one-pixel line on pixel centres, so the straight
    // edges come out sharp and end exactly at the picture's border.
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    Color(cr, fill);
    // Keeps the path, so the same outline can be stroked over the fill.
    cairo_fill_preserve(cr);
    Color(cr, highlight ? 0xFFFFFF : kBorder, highlight ? 0.18 : 1.0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
}

// The spinner: eight dots around a circle, the bright one moving on each frame. Written as a
// four-colour GIF whose pixels each follow a clear code, which keeps the encoder trivial.
void Spinner(const std::string& dir) {
  const int size = 32, frames = 8;
  // Index 0 is the background, 1 a dim dot, 2 the tail and 3 the bright dot. Four entries fit in
  // two bits, which the code size and the table flags below depend on.
  const unsigned palette[4] = {0x152A2A, 0x234444, 0x2F8080, 0x5FE0E0};
  std::string g = "GIF89a";
  // GIF stores 16-bit numbers low byte first: 32 becomes 20 00 in hex.
  auto le16 = [&](int v) {
    g += static_cast<char>(v & 0xFF);
    g += static_cast<char>((v >> 8) & 0xFF);
  };
  le16(size);
  le16(size);
  g += '\x81';  // global colour table of 4
  // Appended as a character, because a string literal holding just a zero would add nothing.
  g += '\0';
  g += '\0';
  for (unsigned c : palette) {
    g += static_cast<char>((c >> 16) & 0xFF);
    g += static_cast<char>((c >> 8) & 0xFF);
    g += static_cast<char>(c & 0xFF);
  }
  // The explicit length of 19 keeps the zero bytes, at which a plain C string would end. The loop
  // count of zero makes the animation repeat without end.
  g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int f = 0; f < frames; ++f) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(s);
    Color(cr, palette[0]);
    cairo_paint(cr);
    for (int d = 0; d < 8; ++d) {
      // Starts at the top and goes clockwise in steps of 45 degrees, since y grows downwards.
      double a = d * M_PI / 4 - M_PI / 2;
      // How many frames ago this dot was the bright one; adding 8 keeps the remainder from going
      // negative. In frame 1, dot 1 has age 0 and is bright, dot 7 has age 2 and belongs to the
      // tail, and dot 2 has age 7 and is dim.
      int age = (f - d + 8) % 8;
      Color(cr, age == 0 ? palette[3] : age < 3 ? palette[2] : palette[1]);
      cairo_arc(cr, 16 + 11 * std::cos(a), 16 + 11 * std::sin(a), 3.2, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Cairo has to finish pending drawing before the pixels are read directly.
    cairo_surface_flush(s);
    const unsigned char* px = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    std::vector<int> idx;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // The stride is in bytes, so the row is found before the cast to 32-bit pixels. The mask
        // drops the top byte, which RGB24 leaves unused.
        unsigned v = reinterpret_cast<const uint32_t*>(px + y * stride)[x] & 0xFFFFFF;
        int best = 0;
        // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry
        // is always taken. Smoothed dot edges go to the nearest palette colour, and a tie keeps
        // the lower index.
        long bestD = 1L << 30;
        for (int k = 0; k < 4; ++k) {
          long dr = static_cast<long>((v >> 16) & 0xFF) - ((palette[k] >> 16) & 0xFF);
          long dg = static_cast<long>((v >> 8) & 0xFF) - ((palette[k] >> 8) & 0xFF);
          long db = static_cast<long>(v & 0xFF) - (palette[k] & 0xFF);
          long dist = dr * dr + dg * dg + db * db;
          if (dist < bestD) {
            bestD = dist;
            best = k;
          }
        }
        idx.push_back(best);
      }
    cairo_surface_destroy(s);
    // Opens the frame's timing block. Its delay counts hundredths of a second, so eight frames
    // make one turn in 0.8 seconds.
    g += std::string("\x21\xF9\x04\x00", 4);
    le16(10);  // 100 ms
    g += std::string("\x00\x00", 2);
    g += '\x2C';
    le16(0);
    le16(0);
    le16(size);
    le16(size);
    // No local colour table: the frame uses the global palette.
    g += '\0';
    // With a minimum code size of 2, codes 0 to 3 are colours, 4 is clear and 5 is the end, and
    // codes start out three bits wide.
    g += '\x02';
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    // Packs three-bit codes from the low bit up and moves out full bytes. Codes 4, 3, 4 make 0x11C
    // in nine bits: 0x1C is written and one bit waits. At most ten bits are ever held.
    auto put = [&](int code) {
      acc |= static_cast<uint32_t>(code) << bits;
      bits += 3;
      while (bits >= 8) {
        data += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    };
    for (int i : idx) {
      // Clearing before each pixel keeps the decoder's table from growing, so the codes never get
      // wider than three bits. Without it, put would have to widen them as the table fills.
      put(4);
      put(i);
    }
    put(5);
    // Writes the bits left over, padded with zeros. The 1024 pixels fill whole bytes, so the end
    // code's three bits are what remains here.
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    // GIF data goes in blocks of at most 255 bytes, each led by its length. A frame's 769 bytes
    // make three full blocks and one of 4; the zero after the loop ends the series.
    for (size_t at = 0; at < data.size(); at += 255) {
      size_t n = std::min<size_t>(255, data.size() - at);
      g += static_cast<char>(n);
      g += data.substr(at, n);
    }
    g += '\0';
  }
  g += '\x3B';
  std::string path = dir + "/spinner.gif";
  // Binary mode, since a text mode could alter bytes that look like line ends.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(g.data(), 1, g.size(), f);
  std::fclose(f);
}

// The pictures of the lists page: the drop list's scroll bar, tree and menu icons.
void ListPictures(const std::string& dir) {
  Png(dir, "drop_scroll_bk.png", 10, 24, [](cairo_t* cr, int w, int h) {
    Color(cr, 0x172E2E);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
  });
  Png(dir, "drop_scroll_thumb.png", 10, 40, [](cairo_t* cr, int w, int h) {
    RoundRect(cr, 2, 1, w - 4, h - 2, 2);
    Color(cr, 0x4D8585);
    cairo_fill(cr);
  });
  // Sets the shared colour and pen before calling draw, which may then change them for its own
  // parts. The size of 16 matches the rectangle the tree nodes give their icons, so those aren't
  // scaled.
  auto icon = [&](const char* name, auto draw) {
    Png(dir, name, 16, 16, [draw](cairo_t* cr, int, int) {
      Color(cr, kMuted);
      cairo_set_line_width(cr, 1.3);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      draw(cr);
    });
  };
  icon("tree_area.png", [](cairo_t* cr) {  // a building
    cairo_rectangle(cr, 3.5, 4.5, 9, 10);
    cairo_stroke(cr);
    for (double y : {7.0, 10.0})
      for (double x : {5.5, 8.5}) cairo_rectangle(cr, x, y, 2, 1.6);
    // The stroke above emptied the path, so this fills the four windows and not the wall.
    cairo_fill(cr);
    cairo_move_to(cr, 2, 4.5);
    cairo_line_to(cr, 8, 1.5);
    cairo_line_to(cr, 14, 4.5);
    cairo_stroke(cr);
  });
  icon("tree_floor.png", [](cairo_t* cr) {  // stacked floors
    for (double y : {4.5, 8.0, 11.5}) {
      cairo_move_to(cr, 3, y);
      cairo_line_to(cr, 13, y);
    }
    cairo_stroke(cr);
  });
  icon("tree_camera.png", [](cairo_t* cr) {
    RoundRect(cr, 2.5, 4.5, 8, 7, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 10.5, 7);
    cairo_line_to(cr, 14, 5);
    cairo_line_to(cr, 14, 11);
    cairo_line_to(cr, 10.5, 9);
    cairo_close_path(cr);
    // Just the lens gets the accent colour; the body was stroked before the change.
    Color(cr, kAccent);
    cairo_fill(cr);
  });
  icon("menu_full.png", [](cairo_t* cr) {
    for (int c = 0; c < 4; ++c) {
      // The low bit of c picks left or right, the high bit top or bottom, and dx and dy point
      // inwards. For c = 1 the corner runs from 9.5,2.5 to 13.5,2.5 and down to 13.5,6.5.
      double x = c % 2 ? 13.5 : 2.5, y = c / 2 ? 13.5 : 2.5, dx = c % 2 ? -4 : 4, dy = c / 2 ? -4 : 4;
      cairo_move_to(cr, x + dx, y);
      cairo_line_to(cr, x, y);
      cairo_line_to(cr, x, y + dy);
    }
    cairo_stroke(cr);
  });
  icon("menu_photo.png", [](cairo_t* cr) {
    RoundRect(cr, 2.5, 4.5, 11, 8, 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, 8, 8.5, 2.3, 0, 2 * M_PI);
    cairo_stroke(cr);
  });
  icon("menu_sound.png", [](cairo_t* cr) {
    cairo_move_to(cr, 2.5, 6);
    cairo_line_to(cr, 5, 6);
    cairo_line_to(cr, 8.5, 3);
    cairo_line_to(cr, 8.5, 13);
    cairo_line_to(cr, 5, 10);
    cairo_line_to(cr, 2.5, 10);
    cairo_close_path(cr);
    cairo_stroke(cr);
    // A sound wave opening to the right, about 40 degrees above and below the middle.
    cairo_arc(cr, 8.5, 8, 4.5, -0.7, 0.7);
    cairo_stroke(cr);
  });
  icon("menu_close.png", [](cairo_t* cr) {
    cairo_move_to(cr, 4, 4);
    cairo_line_to(cr, 12, 12);
    cairo_move_to(cr, 12, 4);
    cairo_line_to(cr, 4, 12);
    cairo_stroke(cr);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_gallery_images folder\n");
    return 2;
  }
  // The folder must already exist, as nothing here creates it.
  std::string dir = argv[1];
  Button(dir, "btn_normal.png", kAccent, true);
  Button(dir, "btn_hot.png", kAccentHot, true);
  Button(dir, "btn_pushed.png", kAccentPushed, false);
  Button(dir, "btn_disabled.png", kDisabled, false);
  Png(dir, "btn_ghost.png", 24, 24, [](cairo_t* cr, int w, int h) {
    // Stroked without a fill, so the middle stays transparent. The radius of 5 fits within the
    // 6-pixel corners the preview buttons set, which keeps the curve out of the stretched part.
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    Color(cr, kAccent);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  Png(dir, "btn_ghost_hot.png", 24, 24, [](cairo_t* cr, int w, int h) {
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    Color(cr, kAccent, 0.25);
    cairo_fill_preserve(cr);
    Color(cr, kAccentHot);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  auto radio = [&](const char* name, bool on) {
    Png(dir, name, 16, 16, [on](cairo_t* cr, int, int) {
      cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
      Color(cr, kField);
      cairo_fill_preserve(cr);
      Color(cr, on ? kAccent : kMuted);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      if (on) {
        cairo_arc(cr, 8, 8, 3.5, 0, 2 * M_PI);
        Color(cr, kAccentHot);
        cairo_fill(cr);
      }
    });
  };
  radio("radio.png", false);
  radio("radio_sel.png", true);
  auto check = [&](const char* name, bool on) {
    Png(dir, name, 16, 16, [on](cairo_t* cr, int, int) {
      RoundRect(cr, 1.5, 1.5, 13, 13, 3);
      Color(cr, on ? kAccent : kField);
      cairo_fill_preserve(cr);
      Color(cr, on ? kAccent : kMuted);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
      // The tick comes last, to lie on top of the accent-coloured box.
      if (on) {
        cairo_move_to(cr, 4.5, 8.2);
        cairo_line_to(cr, 7, 10.8);
        cairo_line_to(cr, 11.8, 5.2);
        Color(cr, 0xFFFFFF);
        cairo_set_line_width(cr, 1.8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
      }
    });
  };
  check("check.png", false);
  check("check_sel.png", true);
  // The three edit states differ in border colour alone, so switching pictures doesn't move the
  // text area.
  auto field = [&](const char* name, unsigned border) {
    Png(dir, name, 24, 24, [border](cairo_t* cr, int w, int h) {
      RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
      Color(cr, kField);
      cairo_fill_preserve(cr);
      Color(cr, border);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    });
  };
  field("edit.png", kBorder);
  field("edit_hot.png", kMuted);
  field("edit_focus.png", kAccent);
  Png(dir, "progress_bk.png", 24, 8, [](cairo_t* cr, int w, int h) {
    // A radius of half the height gives round ends. With no outline to centre, no half-pixel inset
    // is needed.
    RoundRect(cr, 0, 0, w, h, 4);
    Color(cr, kTrack);
    cairo_fill(cr);
  });
  Png(dir, "progress_fore.png", 24, 8, [](cairo_t* cr, int w, int h) {
    // Runs from top to bottom, so stretching the bar sideways leaves the shading unchanged.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    Rgb a = Hex(kAccentHot), b = Hex(kAccentPushed);
    cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
    RoundRect(cr, 0, 0, w, h, 4);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  });
  auto thumb = [&](const char* name, unsigned fill) {
    Png(dir, name, 16, 16, [fill](cairo_t* cr, int, int) {
      cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
      Color(cr, fill);
      cairo_fill_preserve(cr);
      Color(cr, kAccent);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    });
  };
  thumb("slider_thumb.png", 0xE6F5F5);
  thumb("slider_thumb_hot.png", 0xFFFFFF);
  auto bar = [&](const char* name, unsigned fill) {
    Png(dir, name, 8, 24, [fill](cairo_t* cr, int w, int h) {
      // Leaves one clear pixel at each side; the remaining 6 pixels with radius 3 give half-round
      // ends.
      RoundRect(cr, 1, 0, w - 2, h, 3);
      Color(cr, fill);
      cairo_fill(cr);
    });
  };
  bar("scroll_thumb.png", 0x3A6363);
  bar("scroll_thumb_hot.png", 0x4D8F8F);
  bar("scroll_bk.png", 0x122424);
  Png(dir, "tab_sel.png", 24, 24, [](cairo_t* cr, int w, int h) {
    Color(cr, 0x1C3636);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    Color(cr, kAccent);
    cairo_rectangle(cr, 0, h - 3, w, 3);
    cairo_fill(cr);
  });
  Png(dir, "logo.png", 24, 24, [](cairo_t* cr, int, int) {
    RoundRect(cr, 2, 6, 16, 12, 3);
    Color(cr, kAccent);
    cairo_fill(cr);
    cairo_move_to(cr, 18, 10);
    cairo_line_to(cr, 23, 7);
    cairo_line_to(cr, 23, 17);
    cairo_line_to(cr, 18, 14);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Painted over the finished body as a dark disc, so it isn't a transparent hole.
    cairo_arc(cr, 10, 12, 3.2, 0, 2 * M_PI);
    Color(cr, 0x0F2222);
    cairo_fill(cr);
  });
  auto glyph = [&](const char* name, bool close, unsigned color) {
    Png(dir, name, 16, 16, [close, color](cairo_t* cr, int, int) {
      Color(cr, color);
      cairo_set_line_width(cr, 1.6);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      if (close) {
        cairo_move_to(cr, 4, 4);
        cairo_line_to(cr, 12, 12);
        cairo_move_to(cr, 12, 4);
        cairo_line_to(cr, 4, 12);
      } else {
        cairo_move_to(cr, 4, 8.5);
        cairo_line_to(cr, 12, 8.5);
      }
      cairo_stroke(cr);
    });
  };
  glyph("close.png", true, kMuted);
  glyph("close_hot.png", true, 0xFFFFFF);
  glyph("min.png", false, kMuted);
  glyph("min_hot.png", false, 0xFFFFFF);
  Spinner(dir);
  ListPictures(dir);
  return 0;
}
