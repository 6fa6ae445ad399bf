// What a device sends when a recording is downloaded: the bytes of its real media, at a
// network's pace, into a local file. Brand-neutral; each SDK hands out the transfer under its
// own handle and reports progress its own way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devsim/model.h"

namespace devsim {

// Bytes [from, to) of a media file, taken from recordings[recording] of the list it came from.
struct MediaPiece {
  std::string media;
  int64_t from = 0;
  int64_t to = 0;
  size_t recording = 0;
};

// -1 when the file cannot be read.
int64_t MediaFileSize(const std::string& path);

// A recording whole; nothing when its media cannot be read.
std::vector<MediaPiece> WholePieces(const Recording& recording);

// What a device sends for the time [from, to) of recordings given in time order: MPEG-TS media
// is cut at packet boundaries in proportion to the time; other media cannot be cut, so the
// recording that covers most of the time is sent whole. Recordings whose media cannot be read
// send nothing.
std::vector<MediaPiece> TimePieces(const std::vector<const Recording*>& recordings, const DateTime& from,
                                   const DateTime& to);

// Whether a local file can be written there (it is created empty).
bool CanWrite(const std::string& path);

// Copies pieces into a local file on a thread of its own, at a network's pace so that progress
// is seen. The step and end functions run on that thread; they must not stop the transfer.
class MediaTransfer {
 public:
  // The pace of a transfer, and how finely it reports.
  static constexpr int64_t kBytesPerSecond = 4 << 20;
  static constexpr int64_t kMinSteps = 50;

  MediaTransfer(std::string path, std::vector<MediaPiece> pieces);
  ~MediaTransfer();  // stops
  MediaTransfer(const MediaTransfer&) = delete;
  MediaTransfer& operator=(const MediaTransfer&) = delete;

  // step(written, total, piece) after each part written; end(complete) once, when the last
  // byte is written (true) or writing failed (false). Not after Stop.
  void Start(std::function<void(int64_t written, int64_t total, size_t piece)> step = {},
             std::function<void(bool complete)> end = {});
  // Ends the transfer within one part; what was written stays. Also marks it broken when it was
  // not complete (a connection that dropped).
  void Stop(bool broken = false);

  const std::vector<MediaPiece>& Pieces() const { return pieces_; }
  int64_t Total() const { return total_; }
  int64_t Written() const { return written_; }
  bool Started() const;
  bool Done() const { return done_; }
  bool Broken() const { return broken_; }

 private:
  void Run(std::function<void(int64_t, int64_t, size_t)> step, std::function<void(bool)> end);

  const std::string path_;
  const std::vector<MediaPiece> pieces_;
  int64_t total_ = 0;
  std::atomic<int64_t> written_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> broken_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace devsim
