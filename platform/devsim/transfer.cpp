#include "platform/devsim/transfer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace devsim {

namespace {

constexpr int64_t kTsPacket = 188;
constexpr int64_t kMinChunk = 4096;
constexpr int64_t kMaxChunk = 256 << 10;

bool IsTransportStream(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char bytes[kTsPacket * 2 + 1] = {};
  if (!in.read(bytes, sizeof bytes)) return false;
  return bytes[0] == 0x47 && bytes[kTsPacket] == 0x47 && bytes[kTsPacket * 2] == 0x47;
}

}  // namespace

int64_t MediaFileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

std::vector<MediaPiece> WholePieces(const Recording& recording) {
  const int64_t size = MediaFileSize(recording.media);
  if (size < 0) return {};
  return {{recording.media, 0, size, 0}};
}

std::vector<MediaPiece> TimePieces(const std::vector<const Recording*>& recordings, const DateTime& from,
                                   const DateTime& to) {
  std::vector<MediaPiece> pieces;
  const int64_t lo = ToSeconds(from), hi = ToSeconds(to);
  std::vector<size_t> readable;
  for (size_t i = 0; i < recordings.size(); ++i) {
    if (MediaFileSize(recordings[i]->media) > 0) readable.push_back(i);
  }
  if (readable.empty()) return pieces;
  const bool cut = std::all_of(readable.begin(), readable.end(),
                               [&](size_t i) { return IsTransportStream(recordings[i]->media); });
  if (!cut) {
    size_t best = readable.front();
    int64_t bestCover = -1;
    for (size_t i : readable) {
      const Recording& r = *recordings[i];
      const int64_t cover = std::min(hi, ToSeconds(r.end)) - std::max(lo, ToSeconds(r.start));
      if (cover > bestCover) {
        bestCover = cover;
        best = i;
      }
    }
    pieces.push_back({recordings[best]->media, 0, MediaFileSize(recordings[best]->media), best});
    return pieces;
  }
  for (size_t i : readable) {
    const Recording& r = *recordings[i];
    const int64_t size = MediaFileSize(r.media);
    const int64_t s = ToSeconds(r.start), e = ToSeconds(r.end);
    const int64_t span = std::max<int64_t>(1, e - s);
    int64_t a = size * (std::max(lo, s) - s) / span;
    int64_t b = size * (std::min(hi, e) - s) / span;
    a -= a % kTsPacket;
    b = std::min(size, b + (kTsPacket - b % kTsPacket) % kTsPacket);
    if (b > a) pieces.push_back({r.media, a, b, i});
  }
  return pieces;
}

bool CanWrite(const std::string& path) {
  std::ofstream probe(path, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(probe);
}

MediaTransfer::MediaTransfer(std::string path, std::vector<MediaPiece> pieces)
    : path_(std::move(path)), pieces_(std::move(pieces)) {
  for (const MediaPiece& p : pieces_) total_ += p.to - p.from;
}

MediaTransfer::~MediaTransfer() { Stop(); }

bool MediaTransfer::Started() const {
  std::lock_guard<std::mutex> lock(mu_);
  return started_;
}

void MediaTransfer::Start(std::function<void(int64_t, int64_t, size_t)> step, std::function<void(bool)> end) {
  std::lock_guard<std::mutex> lock(mu_);
  if (started_ || stop_) return;
  started_ = true;
  worker_ = std::thread([this, step, end] { Run(step, end); });
}

void MediaTransfer::Stop(bool broken) {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    if (broken && !done_) broken_ = true;
    worker.swap(worker_);
  }
  cv_.notify_all();
  if (worker.joinable()) worker.join();
}

void MediaTransfer::Run(std::function<void(int64_t, int64_t, size_t)> step, std::function<void(bool)> end) {
  auto fail = [&] {
    broken_ = true;
    if (end) end(false);
  };
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  if (!out) return fail();
  const int64_t chunk = std::min(kMaxChunk, std::max(kMinChunk, total_ / kMinSteps));
  std::vector<char> buffer(static_cast<size_t>(chunk));
  const auto begin = std::chrono::steady_clock::now();
  for (size_t index = 0; index < pieces_.size(); ++index) {
    const MediaPiece& p = pieces_[index];
    std::ifstream in(p.media, std::ios::binary);
    in.seekg(p.from);
    for (int64_t at = p.from; at < p.to;) {
      const int64_t n = std::min(chunk, p.to - at);
      if (!in.read(buffer.data(), n) || !out.write(buffer.data(), n) || !out.flush()) return fail();
      at += n;
      written_ += n;
      // Keep to the network's pace; a stop ends the wait at once.
      const auto due = begin + std::chrono::microseconds(written_.load() * 1000000 / kBytesPerSecond);
      {
        std::unique_lock<std::mutex> lock(mu_);
        if (cv_.wait_until(lock, due, [this] { return stop_; })) return;
      }
      if (step) step(written_, total_, index);
    }
  }
  out.close();
  if (!out) return fail();
  done_ = true;
  if (end) end(true);
}

}  // namespace devsim
