#include "testing/videowindow/VideoWindow.h"

#include <cstdint>
#include <cstdio>

#include "platform/display/test_api.h"
#include "platform/display/video.h"

namespace videowindow {

bool ShowsQuads(HWND hwnd, const mediapeer::Quads& q, std::string* seen) {
  auto surface = display::FindVideoSurface(hwnd);
  auto pic = surface ? surface->Latest() : nullptr;
  if (!pic) {
    if (seen) *seen = "no picture";
    return false;
  }
  auto at = [&](int x, int y) { return pic->pixels[static_cast<size_t>(y) * pic->width + x] & 0xFFFFFF; };
  int w = pic->width, h = pic->height;
  uint32_t got[4] = {at(w / 4, h / 4), at(3 * w / 4, h / 4), at(w / 4, 3 * h / 4), at(3 * w / 4, 3 * h / 4)};
  if (seen) {
    char b[96];
    std::snprintf(b, sizeof b, "%dx%d %06X %06X %06X %06X", w, h, got[0], got[1], got[2], got[3]);
    *seen = b;
  }
  return mediapeer::NearColour(got[0], q.tl) && mediapeer::NearColour(got[1], q.tr) &&
         mediapeer::NearColour(got[2], q.bl) && mediapeer::NearColour(got[3], q.br);
}

HWND VideoWindow(int width, int height) {
  HWND top = display::test::CreateWindowForTest(L"top", RECT{0, 0, width + 20, height + 20});
  return display::test::CreateWindowForTest(L"video", RECT{10, 10, 10 + width, 10 + height}, top);
}

}  // namespace videowindow
