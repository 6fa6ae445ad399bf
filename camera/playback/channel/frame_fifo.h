// CKqFrameFifo: the ring of compressed frames between a play channel's threads.
//
// The ring holds at most capacity - 1 frames and owns the data of every queued entry (freed
// with free() when it is cleared or destroyed). A put with the copy flag copies the data into
// a block of its own (the size rounded up to 1 KiB) and never takes the caller's block; a put
// without it takes the caller's malloc'd block over. A take hands the block to the taker,
// who frees it. The time span is the last put timestamp minus the last taken one: how much
// media waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vidrosa {

struct FifoEntry {
  uint8_t* data = nullptr;
  int32_t size = 0;
  uint8_t stream = 0;
  uint8_t media = 0;
  uint8_t kind = 0;
  uint32_t timestamp = 0;
  uint32_t number = 0;
};

class CKqFrameFifo {
 public:
  // The capacity asked for, held to 10 ... 10000.
  explicit CKqFrameFifo(int capacity);
  ~CKqFrameFifo();
  CKqFrameFifo(const CKqFrameFifo&) = delete;
  CKqFrameFifo& operator=(const CKqFrameFifo&) = delete;

  // 0 queued; -1 full, or no memory for the copy (a block not taken stays the caller's).
  int Put(bool copy, const FifoEntry& entry);
  // Waits up to waitMs for a frame; false when none came.
  bool Take(FifoEntry* out, int waitMs);
  // Frees every queued block; indexes and timestamps back to 0.
  void Clear();
  // Wakes a taker that waits.
  void Wake();

  bool Full() const;
  int Count() const;
  int Capacity() const { return capacity_; }
  uint32_t Span() const;

 private:
  const int capacity_;
  mutable std::mutex mu_;
  std::condition_variable event_;
  bool signalled_ = false;  // auto-reset: one wake-up per signal
  std::vector<FifoEntry> ring_;
  int read_ = 0, write_ = 0;
  uint32_t lastPut_ = 0, lastTaken_ = 0;
};

}  // namespace vidrosa
