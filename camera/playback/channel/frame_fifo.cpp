/*
 * Passes frame entries between threads through a fixed ring under one mutex. Put adds at write_,
 * Take removes at read_ and hands the data block to its caller, and Clear frees what is left. One
 * slot stays empty so that equal positions mean an empty ring: a capacity of 10 holds 9 entries.
 */
#include "camera/playback/channel/frame_fifo.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vidrosa {

namespace {

constexpr int kMinCapacity = 10;
constexpr int kMaxCapacity = 10000;
constexpr size_t kCopyRounding = 1024;

}  // namespace

CKqFrameFifo::CKqFrameFifo(int capacity)
    : capacity_(std::clamp(capacity, kMinCapacity, kMaxCapacity)), ring_(static_cast<size_t>(capacity_)) {}

CKqFrameFifo::~CKqFrameFifo() { Clear(); }

int CKqFrameFifo::Put(bool copy, const FifoEntry& entry) {
  if (Full()) return -1;  // a hint; checked again under the lock
  FifoEntry e = entry;
  if (copy) {
    // The caller's block stays the caller's, whatever happens here.
    e.data = nullptr;
    if (entry.size > 0 && entry.data) {
      // Sizes are rounded up to a multiple of 1024, so 1500 bytes get a block of 2048, while
      // e.size stays 1500.
      const size_t rounded = (static_cast<size_t>(entry.size) + kCopyRounding - 1) / kCopyRounding * kCopyRounding;
      e.data = static_cast<uint8_t*>(std::malloc(rounded));
      if (!e.data) return -1;
      std::memcpy(e.data, entry.data, static_cast<size_t>(entry.size));
    } else {
      e.size = 0;
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  if ((write_ + 1) % capacity_ == read_) {
    if (copy) std::free(e.data);
    return -1;
  }
  ring_[static_cast<size_t>(write_)] = e;
  lastPut_ = e.timestamp;
  write_ = (write_ + 1) % capacity_;
  signalled_ = true;
  event_.notify_one();
  return 0;
}

bool CKqFrameFifo::Take(FifoEntry* out, int waitMs) {
  std::unique_lock<std::mutex> lock(mu_);
  if (read_ == write_) {
    // The wait is for signalled_ and not for an entry, so that Wake can end it on an empty ring.
    // The flag may be left over from an earlier Put, so false can come before waitMs has passed.
    event_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return signalled_; });
    signalled_ = false;
    if (read_ == write_) return false;
  }
  *out = ring_[static_cast<size_t>(read_)];
  ring_[static_cast<size_t>(read_)] = FifoEntry{};
  lastTaken_ = out->timestamp;
  read_ = (read_ + 1) % capacity_;
  return true;
}

void CKqFrameFifo::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  for (; read_ != write_; read_ = (read_ + 1) % capacity_) {
    std::free(ring_[static_cast<size_t>(read_)].data);
    ring_[static_cast<size_t>(read_)] = FifoEntry{};
  }
  read_ = write_ = 0;
  lastPut_ = lastTaken_ = 0;
}

void CKqFrameFifo::Wake() {
  std::lock_guard<std::mutex> lock(mu_);
  signalled_ = true;
  event_.notify_all();
}

bool CKqFrameFifo::Full() const {
  std::lock_guard<std::mutex> lock(mu_);
  return (write_ + 1) % capacity_ == read_;
}

int CKqFrameFifo::Count() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Adding the capacity keeps the result positive after a wrap: write_ 2, read_ 8 and capacity 10
  // give 4.
  return (write_ - read_ + capacity_) % capacity_;
}

uint32_t CKqFrameFifo::Span() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Unsigned subtraction stays right when the timestamp passes its 32-bit limit between the two.
  return lastPut_ - lastTaken_;
}

}  // namespace vidrosa
