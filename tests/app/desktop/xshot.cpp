// Reads the X screen as the user sees it (whatever the program's own surfaces hold) and writes
// it to a PNG file; for each rectangle given, prints how much of it is picture: the share of
// pixels that are neither near black nor one flat colour, and how many distinct colours it
// holds.
//
//   sentrella-xshot out.png|- [x,y,w,h ...]     ("-": no picture, the rectangles only)
//   -> one line per rectangle: "x,y,w,h lit=<0..1> colours=<n> sum=<hash of its pixels>"
//
//   sentrella-xshot --windows
//   -> one line per viewable window on the screen that has a name or a class, top of the
//      stack last:
//      "<id>\t<x>\t<y>\t<w>\t<h>\t<class>\t<name>" (x and y on the screen)
//
//   sentrella-xshot --wait MS [x,y,w,h]
//   -> waits for the next change on the X server: a window made, gone, shown, hidden or moved,
//      or anything drawn in the rectangle when one is given; exit 0 on a change, 1 when MS pass
//      first
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <set>
#include <string>

namespace {

std::string NameOf(Display* d, Window w) {
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data && type == utf8) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  if (!name.empty()) return name;
  XTextProperty text{};
  if (XGetWMName(d, w, &text) && text.value) {
    char** list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(d, &text, &list, &n) >= Success && list && n > 0) name = list[0];
    if (list) XFreeStringList(list);
    XFree(text.value);
  }
  return name;
}

// Walks the window tree bottom to top, as XQueryTree gives each parent's children.
void ListWindows(Display* d, Window root, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return;
  if (w != root && a.map_state != IsViewable) return;
  if (w != root) {
    XClassHint hint{};
    std::string cls;
    if (XGetClassHint(d, w, &hint)) {
      if (hint.res_class) cls = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    const std::string name = NameOf(d, w);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    // The window manager's own support window lies off the screen.
    const bool onScreen = x + a.width > 0 && y + a.height > 0;
    if (onScreen && (!cls.empty() || !name.empty())) {
      std::printf("%lu\t%d\t%d\t%d\t%d\t%s\t%s\n", w, x, y, a.width, a.height, cls.c_str(), name.c_str());
    }
  }
  Window r = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &r, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) ListWindows(d, root, children[i]);
  if (children) XFree(children);
}

// Waits up to ms for a change of the window tree (a window made, gone, shown, hidden or moved),
// or, with a region, for anything drawn in it too. 0 when one came, 1 when the time was up.
int WaitForChange(int ms, const XRectangle* region) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window root = DefaultRootWindow(d);
  // Top-level windows are children of the root, or of a window manager's frame below it.
  XSelectInput(d, root, SubstructureNotifyMask);
  Window r = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, root, &r, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) XSelectInput(d, children[i], SubstructureNotifyMask);
    if (children) XFree(children);
  }
  int damageEvent = 0, damageError = 0;
  const bool damage = region && XDamageQueryExtension(d, &damageEvent, &damageError);
  // Each drawn rectangle is reported, so that drawing elsewhere (a playing camera) is told apart.
  if (damage) XDamageCreate(d, root, XDamageReportRawRectangles);
  XSync(d, False);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long end = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + ms;
  int status = 1;
  while (status != 0) {
    while (status != 0 && XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (damage && e.type == damageEvent + XDamageNotify) {
        const XRectangle& a = reinterpret_cast<XDamageNotifyEvent*>(&e)->area;
        const bool inside = a.x < region->x + region->width && region->x < a.x + a.width &&
                            a.y < region->y + region->height && region->y < a.y + a.height;
        if (inside) status = 0;
      } else if (e.type == CreateNotify || e.type == DestroyNotify || e.type == MapNotify ||
                 e.type == UnmapNotify || e.type == ConfigureNotify || e.type == ReparentNotify) {
        status = 0;
      }
    }
    if (status == 0) break;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = end - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
    if (left <= 0) break;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0) break;
  }
  XCloseDisplay(d);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "--wait") == 0) {
    if (argc == 3) return WaitForChange(std::atoi(argv[2]), nullptr);
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(argv[3], "%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) {
      std::fprintf(stderr, "bad rectangle %s\n", argv[3]);
      return 2;
    }
    const XRectangle region{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                            static_cast<unsigned short>(h)};
    return WaitForChange(std::atoi(argv[2]), &region);
  }
  if (argc == 2 && std::strcmp(argv[1], "--windows") == 0) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
      std::fprintf(stderr, "no X display\n");
      return 1;
    }
    // A window may go while it is read: its requests fail, and the walk goes on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window root = DefaultRootWindow(d);
    ListWindows(d, root, root);
    XCloseDisplay(d);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s out.png|- [x,y,w,h ...]\n", argv[0]);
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
  // "-" reads the rectangles only, without a picture.
  int status = 0;
  if (std::strcmp(argv[1], "-") != 0) status = cairo_surface_write_to_png(s, argv[1]) == CAIRO_STATUS_SUCCESS ? 0 : 1;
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
    // Every pixel goes into the sum, so that a change anywhere in the rectangle shows.
    uint32_t sum = 2166136261u;
    for (int y = std::max(0, ry); y < std::min(a.height, ry + rh); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = std::max(0, rx); x < std::min(a.width, rx + rw); ++x) sum = (sum ^ (row[x] & 0xFFFFFF)) * 16777619u;
    }
    std::printf("%s lit=%.3f colours=%zu sum=%08x\n", argv[i], total ? static_cast<double>(lit) / total : 0.0,
                colours.size(), sum);
  }
  cairo_surface_destroy(s);
  XDestroyImage(img);
  XCloseDisplay(d);
  return status;
}
