// Snapshots of decoded pictures: the caller asks, the decode thread converts its next
// picture, the caller writes the file (BMP, or JPEG with libjpeg).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "camera/playback/decoders/video_decoder.h"

namespace vidrosa {

// The decoder classes that take snapshots; one snapshot per class and format at a time.
enum class SnapshotClass { kH264 = 0, kH265 = 1, kMjpeg = 2 };

// A decoder with snapshots and the guards every decode shares.
class SnapshotDecoder : public CKqVideoDecoder {
 public:
  int CurrentPicture(KqPicture*) override { return 0; }
  int SnapshotBmp(const char* path) override;
  int SnapshotJpeg(int quality, const char* path) override;

 protected:
  explicit SnapshotDecoder(SnapshotClass cls) : class_(cls) {}
  // The decode thread's half: converts the picture when a snapshot waits for one.
  void ServeSnapshot(const KqPicture& picture);
  // Frees the snapshot buffer (close).
  void DropSnapshot();
  // Set by the decoder: it holds a library decoder; a decode got past the guards since it
  // was opened (there is something to take a snapshot of). Read by the caller's thread.
  std::atomic<bool> hasDecoder_{false};
  std::atomic<bool> started_{false};

 private:
  int Take(bool bmp, int quality, const char* path);

  const SnapshotClass class_;
  std::mutex mu_;  // the request and the buffer
  std::atomic<bool> requested_{false};
  std::vector<uint8_t> rgb_;
  int width_ = 0, height_ = 0;
};

}  // namespace vidrosa
