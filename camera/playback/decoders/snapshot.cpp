/*
 * Hands one decoded picture from the decode thread to a thread that wants it as a file. Take
 * claims the busy flag of its decoder class and format, raises requested_ and polls;
 * ServeSnapshot, called by the decoder after a picture, converts it to RGB and lowers the flag.
 * The mutex guards the buffer and its size, while the flag is atomic so that both sides can poll
 * it without locking.
 */
#include "camera/playback/decoders/snapshot.h"

#include <new>
#include <string>

#include "camera/playback/library.h"
#include "camera/playback/tunables.h"
#include "platform/media/image_file.h"
#include "platform/sdk/xvid/xvid_output.h"

namespace vidrosa {

namespace {

// One snapshot per decoder class and format at a time, process-wide.
std::atomic<bool> g_busy[3][2];

}  // namespace

void SnapshotDecoder::ServeSnapshot(const KqPicture& p) {
  // Checked without the lock first, so a picture nobody asked for costs one atomic read.
  if (!requested_.load()) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (!requested_.load()) return;  // the caller gave up meanwhile
  rgb_.clear();
  try {
    rgb_.resize(static_cast<size_t>(p.width) * p.height * 3);
    if (xvid_image_output(p.y, p.u, p.v, p.yStride, p.uvStride, p.width, p.height, rgb_.data(), p.width * 3,
                          XVID_CSP_RGB, 0) != 0) {
      rgb_.clear();
    }
  } catch (const std::bad_alloc&) {
    rgb_.clear();
  }
  width_ = p.width;
  height_ = p.height;
  // Cleared even when the conversion failed: the caller then stops waiting and finds an empty
  // buffer, which it reports as 0.
  requested_ = false;
}

void SnapshotDecoder::DropSnapshot() {
  std::lock_guard<std::mutex> lock(mu_);
  rgb_.clear();
  rgb_.shrink_to_fit();
}

int SnapshotDecoder::SnapshotBmp(const char* path) { return Take(true, 0, path); }

int SnapshotDecoder::SnapshotJpeg(int quality, const char* path) { return Take(false, quality, path); }

int SnapshotDecoder::Take(bool bmp, int quality, const char* path) {
  if (!path || !*path || !hasDecoder_.load() || !started_.load()) return 0;
  // A JPEG from the MJPEG decoder uses g_busy[2][1], so it waits for other MJPEG decoders' JPEGs
  // but not for a BMP.
  std::atomic<bool>& busy = g_busy[static_cast<int>(class_)][bmp ? 0 : 1];
  const bool mine = WaitMs(tun::kSnapshotBusyWaitMs, [&] {
    // Set anew on each poll, because a failed exchange overwrites it with true.
    bool expected = false;
    return busy.compare_exchange_strong(expected, true);
  });
  if (!mine) return 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    rgb_.clear();
    requested_ = true;
  }
  WaitMs(tun::kSnapshotServeWaitMs, [&] { return !requested_.load(); });
  std::vector<uint8_t> rgb;
  int w, h;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Not served in time: the request goes, so no conversion runs for it later.
    requested_ = false;
    // Swapping takes the pixels out under the lock, so the slow file write below does not hold up
    // the decode thread.
    rgb.swap(rgb_);
    w = width_;
    h = height_;
  }
  bool ok = !rgb.empty() &&
            media::SaveRgbImage(rgb.data(), w, h, w * 3, path, bmp ? media::ImageFormat::kBmp : media::ImageFormat::kJpeg,
                                quality);
  busy = false;
  return ok ? 1 : 0;
}

}  // namespace vidrosa
