#include "platform/display/video.h"

#include <cstring>
#include <unordered_map>

#include "platform/win32/backend.h"
#include "platform/win32/window.h"

namespace display {

namespace {

std::mutex g_mu;
std::unordered_map<HWND, std::shared_ptr<VideoSurface>>& Surfaces() {
  static auto* m = new std::unordered_map<HWND, std::shared_ptr<VideoSurface>>;
  return *m;
}

// Surfaces of windows that are gone are dropped now and then; handles are never reused, so a
// stale entry is only memory.
void PurgeLocked() {
  auto& m = Surfaces();
  for (auto it = m.begin(); it != m.end();) {
    if (!IsWindow(it->first)) {
      it = m.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

bool VideoSurface::Put(const uint8_t* bgrx, int width, int height, int stride) {
  if (!bgrx || stride < width * 4) return false;
  return Draw(width, height, [&](uint8_t* dst, int dstStride) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(dst + static_cast<size_t>(y) * dstStride, bgrx + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(width) * 4);
    }
    return true;
  });
}

bool VideoSurface::Draw(int width, int height, const std::function<bool(uint8_t* bgrx, int stride)>& draw) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  std::shared_ptr<Picture> pic;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (spare_ && spare_.use_count() == 1) pic = std::move(spare_);
    spare_.reset();
  }
  if (!pic) pic = std::make_shared<Picture>();
  pic->width = width;
  pic->height = height;
  pic->pixels.resize(static_cast<size_t>(width) * height);
  if (!draw(reinterpret_cast<uint8_t*>(pic->pixels.data()), width * 4)) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!spare_) spare_ = std::move(pic);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    spare_ = std::move(latest_);
    latest_ = std::move(pic);
    ++count_;
  }
  win32::RequestPresent(hwnd_);
  return true;
}

void VideoSurface::Clear() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    latest_.reset();
    spare_.reset();
  }
  win32::RequestPresent(hwnd_);
}

std::shared_ptr<const Picture> VideoSurface::Latest() const {
  std::lock_guard<std::mutex> lock(mu_);
  return latest_;
}

uint64_t VideoSurface::PictureCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

std::shared_ptr<VideoSurface> VideoSurfaceFor(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard<std::mutex> lock(g_mu);
  auto& m = Surfaces();
  if (m.size() > 64) PurgeLocked();
  auto& slot = m[hwnd];
  if (!slot) slot = std::make_shared<VideoSurface>(hwnd);
  return slot;
}

std::shared_ptr<VideoSurface> FindVideoSurface(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = Surfaces().find(hwnd);
  return it == Surfaces().end() ? nullptr : it->second;
}

void RemoveVideoSurface(HWND hwnd) {
  std::shared_ptr<VideoSurface> gone;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = Surfaces().find(hwnd);
    if (it == Surfaces().end()) return;
    gone = std::move(it->second);
    Surfaces().erase(it);
  }
  win32::RequestPresent(hwnd);
}

}  // namespace display
