// Reads the X screen as the user sees it (whatever the program's own surfaces hold) and writes
// it to a PNG file; for each rectangle given, prints how much of it is picture: the share of
// pixels that are neither near black nor one flat colour, and how many distinct colours it
// holds.
//
//   sentrella-xshot out.png [x,y,w,h ...]
//   -> one line per rectangle: "x,y,w,h lit=<0..1> colours=<n>"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s out.png [x,y,w,h ...]\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) {
    std::fprintf(stderr, "cannot read the screen\n");
    return 1;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < a.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < a.width; ++x) row[x] = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
  }
  cairo_surface_mark_dirty(s);
  int status = cairo_surface_write_to_png(s, argv[1]) == CAIRO_STATUS_SUCCESS ? 0 : 1;
  for (int i = 2; i < argc; ++i) {
    int rx = 0, ry = 0, rw = 0, rh = 0;
    if (std::sscanf(argv[i], "%d,%d,%d,%d", &rx, &ry, &rw, &rh) != 4 || rw <= 0 || rh <= 0) {
      std::fprintf(stderr, "bad rectangle %s\n", argv[i]);
      status = 2;
      continue;
    }
    long lit = 0, total = 0;
    std::set<uint32_t> colours;
    for (int y = std::max(0, ry); y < std::min(a.height, ry + rh); y += 2) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = std::max(0, rx); x < std::min(a.width, rx + rw); x += 2) {
        const uint32_t p = row[x];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        ++total;
        if (r + g + b > 60) ++lit;
        if (colours.size() < 100000) colours.insert(p & 0xF8F8F8);
      }
    }
    std::printf("%s lit=%.3f colours=%zu\n", argv[i], total ? static_cast<double>(lit) / total : 0.0, colours.size());
  }
  cairo_surface_destroy(s);
  XDestroyImage(img);
  XCloseDisplay(d);
  return status;
}
