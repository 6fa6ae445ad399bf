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

// One picture, shown at width x height. BGRX: rows of 32-bit pixels, blue, green, red, then an
// unused byte. I420: the decoder's 8-bit 4:2:0 planes (Y, then U and V at half the size, rounded
// up), at the planes' own size, which a display that presents YUV scales itself; readers that
// want pixels get them converted (VideoSurface::Latest).
struct Picture {
  enum class Format { kBgrx, kI420 };
  Format format = Format::kBgrx;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // BGRX: width * height, row after row
  uint64_t serial = 0;           // counts the surface's pictures: a new one has a higher number

  // I420 only.
  int planeWidth = 0, planeHeight = 0;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int strides[3] = {0, 0, 0};
  std::vector<uint8_t> yuv;         // the planes, when the surface holds them itself
  std::shared_ptr<const void> lent;  // what keeps lent planes alive (a decoded frame)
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
  // The same for I420 planes of width x height, in a buffer the surface lends.
  bool DrawI420(int width, int height, const std::function<bool(uint8_t* const planes[3], const int strides[3])>& draw);
  // Takes I420 planes of planeWidth x planeHeight without a copy, shown at width x height;
  // `lent` keeps them alive for as long as the surface or a reader holds the picture.
  bool PutI420(int width, int height, int planeWidth, int planeHeight, const uint8_t* const planes[3],
               const int strides[3], std::shared_ptr<const void> lent);
  // No picture any more: the window shows its own painting again.
  void Clear();

  // The latest picture as BGRX at the size it is shown at (an I420 one is converted, once).
  std::shared_ptr<const Picture> Latest() const;
  // The latest picture as it was put, BGRX or I420: for a display that presents YUV.
  std::shared_ptr<const Picture> LatestAsPut() const;
  uint64_t PictureCount() const;
  HWND Window() const { return hwnd_; }

 private:
  std::shared_ptr<Picture> TakeSpare();
  void Publish(std::shared_ptr<Picture> pic);
  void KeepSpare(std::shared_ptr<Picture> pic);

  HWND hwnd_;
  mutable std::mutex mu_;
  std::shared_ptr<Picture> latest_;
  std::shared_ptr<Picture> spare_;  // the previous buffer, reused when no reader holds it
  uint64_t count_ = 0;
  mutable std::shared_ptr<const Picture> converted_;  // the latest I420 picture as BGRX
  mutable uint64_t convertedCount_ = 0;
};

// Whether players may put I420 pictures: true where the display presents YUV itself (scaling it
// on the graphics card) or reads pictures back only now and then (headless); false where every
// picture shown is converted to BGRX anyway, which is then best done on the player's thread.
bool PresentsYuv();
void SetPresentsYuv(bool yes);

// The window's surface, made on first use (any thread); nullptr when hwnd is not a window.
std::shared_ptr<VideoSurface> VideoSurfaceFor(HWND hwnd);
// The window's surface when it has one.
std::shared_ptr<VideoSurface> FindVideoSurface(HWND hwnd);
// Drops the window's surface (a player that stops showing video).
void RemoveVideoSurface(HWND hwnd);

}  // namespace display
