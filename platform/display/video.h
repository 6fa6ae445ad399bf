// Video surfaces: a thread-safe slot for the latest decoded picture of a window.
//
// Player threads (stream player kit, vendor SDK stand-ins, libvlc callbacks, the Direct3D
// stand-in) put pictures; the compositor scales the latest one over the window's own painting,
// under its child windows, whenever the top-level window is presented. Putting a picture asks
// the UI thread to present; nothing else of the window is touched from the player's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/types.h"

namespace display {

// One picture: rows of 32-bit pixels, blue, green, red, then an unused byte (BGRX).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height, row after row
};

class VideoSurface {
 public:
  // Largest picture side accepted; anything larger is refused.
  static constexpr int kMaxSide = 8192;

  explicit VideoSurface(HWND hwnd) : hwnd_(hwnd) {}

  // Copies a picture in as the latest one (any thread). stride is the distance between rows in
  // bytes. False for a picture with no pixels, a side above kMaxSide or a stride too short.
  bool Put(const uint8_t* bgrx, int width, int height, int stride);
  // Draws the next picture in place (any thread): `draw` fills width * height BGRX pixels, rows
  // width * 4 bytes apart, in a buffer the surface lends, and returns true to make it the
  // latest picture (false keeps the one before). Saves a player the copy Put makes.
  bool Draw(int width, int height, const std::function<bool(uint8_t* bgrx, int stride)>& draw);
  // No picture any more: the window shows its own painting again.
  void Clear();

  std::shared_ptr<const Picture> Latest() const;
  uint64_t PictureCount() const;
  HWND Window() const { return hwnd_; }

 private:
  HWND hwnd_;
  mutable std::mutex mu_;
  std::shared_ptr<Picture> latest_;
  std::shared_ptr<Picture> spare_;  // the previous buffer, reused when no reader holds it
  uint64_t count_ = 0;
};

// The window's surface, made on first use (any thread); nullptr when hwnd is not a window.
std::shared_ptr<VideoSurface> VideoSurfaceFor(HWND hwnd);
// The window's surface when it has one.
std::shared_ptr<VideoSurface> FindVideoSurface(HWND hwnd);
// Drops the window's surface (a player that stops showing video).
void RemoveVideoSurface(HWND hwnd);

}  // namespace display
