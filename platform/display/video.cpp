/*
 * Passes decoded pictures from player threads to readers by swapping shared pointers, so neither
 * side waits while the other draws or reads pixels. A writer takes a spare Picture, fills it
 * without the lock and publishes it; the picture it replaces becomes the next spare. A reader's
 * picture stays unchanged for as long as it is held. I420 pictures are turned into BGRX when
 * Latest is asked for one, and the result is cached by picture count. The map from window to
 * surface has its own lock, g_mu, apart from each surface's mu_.
 */
#include "platform/display/video.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

#include "platform/win32/backend.h"
#include "platform/win32/window.h"

namespace display {

namespace {

std::mutex g_mu;
std::unordered_map<HWND, std::shared_ptr<VideoSurface>>& Surfaces() {
  // Allocated once and never freed, so a player thread still running while the program exits
  // doesn't meet a destroyed map. Callers hold g_mu.
  static auto* m = new std::unordered_map<HWND, std::shared_ptr<VideoSurface>>;
  return *m;
}

// Surfaces of windows that are gone are dropped now and then; handles are never reused, so a
// stale entry is only memory.
void PurgeLocked() {
  auto& m = Surfaces();
  for (auto it = m.begin(); it != m.end();) {
    if (!IsWindow(it->first)) {
      // This drops only the map's reference; a player that still holds the surface can go on using
      // it.
      it = m.erase(it);
    } else {
      ++it;
    }
  }
}

std::atomic<bool> g_presentsYuv{true};

// I420 (limited range, BT.601, as the decoders' pictures are converted everywhere else) to BGRX
// at the picture's shown size, taking the nearest sample: for readers of single pictures only.
void ToBgrx(const Picture& in, Picture* out) {
  out->width = in.width;
  out->height = in.height;
  out->pixels.resize(static_cast<size_t>(in.width) * in.height);
  std::vector<int> columns(static_cast<size_t>(in.width));
  // The source column for each shown column is the same in every row, so it is worked out once. A
  // plane 8 wide shown 4 wide gives columns 0, 2, 4, 6.
  for (int x = 0; x < in.width; ++x) columns[static_cast<size_t>(x)] = static_cast<int>(int64_t(x) * in.planeWidth / in.width);
  auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < in.height; ++y) {
    const int sy = static_cast<int>(int64_t(y) * in.planeHeight / in.height);
    const uint8_t* yr = in.planes[0] + static_cast<size_t>(sy) * in.strides[0];
    // Two luma rows and two luma columns share one chroma sample, hence sy / 2 here and sx / 2
    // below.
    const uint8_t* ur = in.planes[1] + static_cast<size_t>(sy / 2) * in.strides[1];
    const uint8_t* vr = in.planes[2] + static_cast<size_t>(sy / 2) * in.strides[2];
    uint32_t* row = out->pixels.data() + static_cast<size_t>(y) * in.width;
    for (int x = 0; x < in.width; ++x) {
      const int sx = columns[static_cast<size_t>(x)];
      // The factors are scaled by 256; adding 128 before the shift by 8 rounds. Y 16 with neutral
      // chroma (128) gives 0, and Y 235 gives (219 * 298 + 128) >> 8 = 255. Strong colours leave
      // the range, which is why clamp is needed: Y 235 with V 240 gives a red of 434.
      const int c = (yr[sx] - 16) * 298, d = ur[sx / 2] - 128, e = vr[sx / 2] - 128;
      const uint32_t r = clamp((c + 409 * e + 128) >> 8);
      const uint32_t g = clamp((c - 100 * d - 208 * e + 128) >> 8);
      const uint32_t b = clamp((c + 516 * d + 128) >> 8);
      row[x] = (r << 16) | (g << 8) | b;
    }
  }
}

}  // namespace

bool VideoSurface::Put(const uint8_t* bgrx, int width, int height, int stride) {
  if (!bgrx || stride < width * 4) return false;
  return Draw(width, height, [&](uint8_t* dst, int dstStride) {
    // Rows are copied one at a time because the source may have padding: a picture 100 wide needs
    // 400 bytes a row, but its stride may be 512.
    for (int y = 0; y < height; ++y) {
      std::memcpy(dst + static_cast<size_t>(y) * dstStride, bgrx + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(width) * 4);
    }
    return true;
  });
}

std::shared_ptr<Picture> VideoSurface::TakeSpare() {
  std::shared_ptr<Picture> pic;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A count of 1 means that only spare_ holds the buffer. No reader can gain it after that, as
    // only latest_ is handed out. A buffer still being read is let go and freed by its last
    // reader.
    if (spare_ && spare_.use_count() == 1) pic = std::move(spare_);
    spare_.reset();
  }
  if (!pic) pic = std::make_shared<Picture>();
  return pic;
}

void VideoSurface::KeepSpare(std::shared_ptr<Picture> pic) {
  // The buffer of a failed draw goes back for reuse. If another thread has filled the spare slot
  // meanwhile, this one is freed.
  pic->lent.reset();
  std::lock_guard<std::mutex> lock(mu_);
  if (!spare_) spare_ = std::move(pic);
}

void VideoSurface::Publish(std::shared_ptr<Picture> pic) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The replaced picture keeps its lent planes while it is the spare, so a surface can hold two
    // decoder frames at once: the latest and the one before.
    spare_ = std::move(latest_);
    pic->serial = ++count_;
    latest_ = std::move(pic);
  }
  // Asked for after mu_ is released, so a present that starts at once can read the picture without
  // waiting for this thread.
  win32::RequestPresent(hwnd_);
}

bool VideoSurface::Draw(int width, int height, const std::function<bool(uint8_t* bgrx, int stride)>& draw) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  std::shared_ptr<Picture> pic = TakeSpare();
  pic->format = Picture::Format::kBgrx;
  pic->lent.reset();
  pic->width = width;
  pic->height = height;
  // A reused buffer still has old pixels in it, so draw must fill every one.
  pic->pixels.resize(static_cast<size_t>(width) * height);
  if (!draw(reinterpret_cast<uint8_t*>(pic->pixels.data()), width * 4)) {
    KeepSpare(std::move(pic));
    return false;
  }
  Publish(std::move(pic));
  return true;
}

bool VideoSurface::DrawI420(int width, int height,
                            const std::function<bool(uint8_t* const planes[3], const int strides[3])>& draw) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  std::shared_ptr<Picture> pic = TakeSpare();
  pic->format = Picture::Format::kI420;
  pic->lent.reset();
  pic->width = pic->planeWidth = width;
  pic->height = pic->planeHeight = height;
  // Chroma sizes round up: a 5 x 3 picture has 3 x 2 chroma planes, so the buffer takes 15 + 6 + 6
  // = 27 bytes.
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const size_t ySize = static_cast<size_t>(width) * height, cSize = static_cast<size_t>(cw) * ch;
  pic->yuv.resize(ySize + 2 * cSize);
  // Taken after the resize, which may move the buffer.
  uint8_t* const planes[3] = {pic->yuv.data(), pic->yuv.data() + ySize, pic->yuv.data() + ySize + cSize};
  const int strides[3] = {width, cw, cw};
  for (int i = 0; i < 3; ++i) {
    pic->planes[i] = planes[i];
    pic->strides[i] = strides[i];
  }
  if (!draw(planes, strides)) {
    KeepSpare(std::move(pic));
    return false;
  }
  Publish(std::move(pic));
  return true;
}

bool VideoSurface::PutI420(int width, int height, int planeWidth, int planeHeight, const uint8_t* const planes[3],
                           const int strides[3], std::shared_ptr<const void> lent) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || planeWidth <= 0 || planeHeight <= 0 ||
      planeWidth > kMaxSide || planeHeight > kMaxSide || !planes[0] || !planes[1] || !planes[2] ||
      strides[0] < planeWidth || strides[1] < (planeWidth + 1) / 2 || strides[2] < (planeWidth + 1) / 2)
    return false;
  std::shared_ptr<Picture> pic = TakeSpare();
  pic->format = Picture::Format::kI420;
  pic->width = width;
  pic->height = height;
  pic->planeWidth = planeWidth;
  pic->planeHeight = planeHeight;
  for (int i = 0; i < 3; ++i) {
    pic->planes[i] = planes[i];
    pic->strides[i] = strides[i];
  }
  pic->lent = std::move(lent);
  Publish(std::move(pic));
  return true;
}

void VideoSurface::Clear() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // count_ is left as it is, so the next picture still gets a higher serial than those before
    // the clear.
    latest_.reset();
    spare_.reset();
    converted_.reset();
  }
  win32::RequestPresent(hwnd_);
}

std::shared_ptr<const Picture> VideoSurface::LatestAsPut() const {
  std::lock_guard<std::mutex> lock(mu_);
  return latest_;
}

std::shared_ptr<const Picture> VideoSurface::Latest() const {
  std::shared_ptr<const Picture> pic;
  uint64_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!latest_ || latest_->format == Picture::Format::kBgrx) return latest_;
    if (converted_ && convertedCount_ == count_) return converted_;
    pic = latest_;
    count = count_;
  }
  // The conversion runs without the lock so that players can go on publishing. Two readers may
  // convert the same picture at once, with equal results.
  auto bgrx = std::make_shared<Picture>();
  ToBgrx(*pic, bgrx.get());
  bgrx->serial = pic->serial;
  std::lock_guard<std::mutex> lock(mu_);
  // If a newer picture has come in meanwhile, the caller still gets this one, but it is not cached
  // as the latest.
  if (count == count_) {
    converted_ = bgrx;
    convertedCount_ = count;
  }
  return bgrx;
}

bool PresentsYuv() { return g_presentsYuv.load(std::memory_order_relaxed); }

void SetPresentsYuv(bool yes) { g_presentsYuv.store(yes, std::memory_order_relaxed); }

uint64_t VideoSurface::PictureCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

std::shared_ptr<VideoSurface> VideoSurfaceFor(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard<std::mutex> lock(g_mu);
  auto& m = Surfaces();
  // Done before the slot is looked up, because the purge erases from the same map.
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
    // Moved out so that the picture buffers are freed after g_mu is released. A player still
    // holding this surface can put pictures into it, but they are no longer found through the
    // window; a later VideoSurfaceFor makes a new surface whose count starts again.
    gone = std::move(it->second);
    Surfaces().erase(it);
  }
  win32::RequestPresent(hwnd);
}

}  // namespace display
