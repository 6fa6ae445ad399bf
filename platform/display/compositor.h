// The compositor: stacks a top-level window's picture, its video and its child windows (in
// z-order, clipped to their parents and regions, with layered alpha) into one image.
// UI thread only: windows that need painting are painted first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace display {

// Premultiplied 0xAARRGGBB pixels, row after row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Empty() const { return pixels.empty(); }
};

Image Capture(HWND top);
// Writes the window as it would be shown to a PNG file; false when it cannot.
bool SavePng(HWND top, const std::string& path);

struct Picture;

// A YUV picture left to the presenter: where it goes in the composed picture, and the part of
// that which its windows leave visible (their parents' edges).
struct VideoPlacement {
  HWND hwnd = nullptr;
  std::shared_ptr<const Picture> picture;
  int x = 0, y = 0, width = 0, height = 0;
  int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
};

// The composed picture as a new cairo image surface (the caller destroys it), or nullptr.
// applyTopAlpha=false leaves the top-level window's own alpha to the presenter. With `yuv`, YUV
// pictures are not converted: their place is left transparent for the presenter to fill in
// under what lies over it, and listed there.
cairo_surface_t* ComposeSurface(HWND top, bool applyTopAlpha, std::vector<VideoPlacement>* yuv = nullptr);

}  // namespace display
