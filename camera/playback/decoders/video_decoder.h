// The decoders of a play channel's video streams: one interface, four classes over the
// decoder libraries (H.264 on libavcodec, H.265 and MJPEG on their decoder libraries, MPEG-4
// on Xvid), and snapshots of the next decoded picture.
#pragma once

#include <cstdint>
#include <memory>

namespace vidrosa {

// One frame in (data, size, key flag: set by the caller), one picture out (planes, strides
// and size: set by a successful decode). Planes are 4:2:0 and stay valid until the decoder's
// next call.
struct KqPicture {
  const uint8_t* data = nullptr;
  int size = 0;
  int key = 0;
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  int yStride = 0;
  int uvStride = 0;
  int width = 0;
  int height = 0;
};

// Results of decode.
constexpr int kDecodeOk = 0;
constexpr int kDecodeFailed = -1;
constexpr int kDecodeNoPicture = -10;  // MPEG-4 data that holds no picture

// Every decoder waits for a key frame after open and reset; frames before it fail.
class CKqVideoDecoder {
 public:
  virtual ~CKqVideoDecoder() = default;
  // 0, or -1 when the library's decoder could not be made.
  virtual int Open(int width, int height) = 0;
  // Makes the library's decoder anew at the stored size.
  virtual int Reset() = 0;
  virtual void Size(int* width, int* height) const = 0;
  // Frees the library's decoder and the snapshot buffer.
  virtual void Close() = 0;
  // The last decoded picture (MPEG-4 only): 1 when there is one, else 0.
  virtual int CurrentPicture(KqPicture* picture) = 0;
  virtual int Decode(KqPicture* picture) = 0;
  // Snapshots of the next picture decoded on the decode thread, written by the caller's
  // thread: 1 written, 0 not (not served within a second, nothing decoded yet, the file
  // could not be written). MPEG-4 takes none.
  virtual int SnapshotBmp(const char* path) = 0;
  virtual int SnapshotJpeg(int quality, const char* path) = 0;
  virtual int CodecId() const = 0;
};

// The decoder of a camera codec id (5 H.264, 7 H.265, 1 MJPEG, 4 MPEG-4) opened at the size;
// null for any other id or when it cannot be opened.
std::unique_ptr<CKqVideoDecoder> MakeVideoDecoder(int codecId, int width, int height);

}  // namespace vidrosa
