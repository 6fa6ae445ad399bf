/*
 * Passes malloc'd frame blocks from one producer thread to one consumer thread through a circular
 * array of pointers. Push alone advances write and pop alone advances read, so the transfer itself
 * takes no lock; wait_mutex and wait_cv serve only a side that has to sleep. One slot stays empty
 * to tell full from empty, so a ring holds at most slots - 1 blocks. A block belongs to the ring
 * until it is popped, then to the caller.
 */
#include "camera/stream/runtime/frame_ring.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"

namespace pellium {

// Adds the 256-byte head and rounds up to a multiple of 1024: a payload of 768 gives 2047 & ~1023
// = 1024, and 769 gives 2048.
size_t frame_ring_block_size(size_t payload) { return (payload + 1279) & ~static_cast<size_t>(1023); }

// The slot count is clamped, not refused, so the ring may differ in size from what was asked. *out
// is written only on success.
int frame_ring_create(frame_ring** out, int slots) {
  if (out == nullptr) return AVM_ERR_RINGFULL;
  if (slots < tun::kRingMinSlots) slots = tun::kRingMinSlots;
  if (slots > tun::kRingMaxSlots) slots = tun::kRingMaxSlots;
  auto* ring = new (std::nothrow) frame_ring;
  if (ring == nullptr) return AVM_ERR_RINGFULL;
  ring->blocks = static_cast<uint8_t**>(calloc(static_cast<size_t>(slots), sizeof(uint8_t*)));
  if (ring->blocks == nullptr) {
    delete ring;
    return AVM_ERR_RINGFULL;
  }
  ring->slots = slots;
  *out = ring;
  return 0;
}

void frame_ring_free(frame_ring* ring) {
  if (ring == nullptr) return;
  // Popped and unused slots are null, which free() ignores, so this releases just the blocks
  // nobody took. Both sides must have stopped using the ring by now.
  for (int i = 0; i < ring->slots; ++i) free(ring->blocks[i]);
  free(ring->blocks);
  delete ring;
}

namespace {

// The other side may sleep: wake it. The fence pairs with the one a side makes after it
// says it waits and before it looks at the ring again, so one of the two sees the other.
void WakeSide(frame_ring* ring, const std::atomic<bool>& waiting) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!waiting.load(std::memory_order_relaxed)) return;
  // The waiter holds this mutex from its last check until it sleeps, so taking it here keeps the
  // notification from falling in between and getting lost.
  std::lock_guard<std::mutex> lock(ring->wait_mutex);
  ring->wait_cv.notify_all();
}

template <typename Ready>
bool WaitSide(frame_ring* ring, std::atomic<bool>& waiting, int ms, Ready ready, bool consumer) {
  std::unique_lock<std::mutex> lock(ring->wait_mutex);
  waiting.store(true, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  auto done = [&] { return ready() || (consumer && ring->wake); };
  bool ok = ms < 0 ? (ring->wait_cv.wait(lock, done), true)
                   : ring->wait_cv.wait_for(lock, std::chrono::milliseconds(ms), done);
  waiting.store(false, std::memory_order_relaxed);
  // A wake request wins even if a block has arrived meanwhile; that block stays in the ring for
  // the next pop. Clearing the flag here makes one request end one wait.
  if (consumer && ring->wake) {
    ring->wake = false;
    return false;
  }
  return ok;
}

}  // namespace

int frame_ring_push(frame_ring* ring, int stream_index, int media_type, int frame_kind, uint32_t timestamp,
                    const uint8_t* data, int length) {
  if (ring == nullptr || length < 0 || (length > 0 && data == nullptr)) return AVM_FAIL;
  if (ring->closed.load(std::memory_order_acquire)) return AVM_FAIL;
  int w = ring->write.load(std::memory_order_relaxed);
  int next = w + 1 == ring->slots ? 0 : w + 1;
  // With 4 slots, write 3 and read 0, next wraps to 0 and the ring counts as full with 3 blocks.
  // The acquire load pairs with pop's release, so the slot is seen emptied before it is reused.
  if (next == ring->read.load(std::memory_order_acquire)) return AVM_ERR_RINGFULL;
  auto len = static_cast<size_t>(length);
  auto* block = static_cast<uint8_t*>(malloc(frame_ring_block_size(len)));
  if (block == nullptr) return AVM_ERR_RINGFULL;
  block[0] = static_cast<uint8_t>(len >> 24);
  block[1] = static_cast<uint8_t>(len >> 16);
  block[2] = static_cast<uint8_t>(len >> 8);
  block[3] = static_cast<uint8_t>(len);
  block[4] = static_cast<uint8_t>(timestamp >> 24);
  block[5] = static_cast<uint8_t>(timestamp >> 16);
  block[6] = static_cast<uint8_t>(timestamp >> 8);
  block[7] = static_cast<uint8_t>(timestamp);
  block[8] = static_cast<uint8_t>(stream_index);
  block[9] = static_cast<uint8_t>(media_type);
  block[10] = static_cast<uint8_t>(frame_kind);
  if (len > 0) memcpy(block + tun::kRingBlockHead, data, len);
  ring->blocks[w] = block;
  // The release store publishes the block: it must come after the head, the payload and the slot
  // are written, or the consumer could read an unfinished block.
  ring->write.store(next, std::memory_order_release);
  WakeSide(ring, ring->consumer_waiting);
  return 0;
}

int frame_ring_push_wait(frame_ring* ring, int stream_index, int media_type, int frame_kind, uint32_t timestamp,
                         const uint8_t* data, int length, int timeout_ms) {
  int rc = frame_ring_push(ring, stream_index, media_type, frame_kind, timestamp, data, length);
  if (rc != AVM_ERR_RINGFULL || timeout_ms <= 0 || ring == nullptr) return rc;
  // The deadline is fixed once, so repeated wake-ups do not lengthen the total wait.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return AVM_ERR_RINGFULL;
    // Closing also ends the wait; the push that follows then returns AVM_FAIL instead of
    // AVM_ERR_RINGFULL.
    WaitSide(ring, ring->producer_waiting, static_cast<int>(left.count()),
             [ring] { return ring->closed.load() || frame_ring_count(ring) < ring->slots - 1; }, false);
    rc = frame_ring_push(ring, stream_index, media_type, frame_kind, timestamp, data, length);
    if (rc != AVM_ERR_RINGFULL) return rc;
  }
}

uint8_t* frame_ring_pop(frame_ring* ring) {
  if (ring == nullptr) return nullptr;
  int r = ring->read.load(std::memory_order_relaxed);
  if (r == ring->write.load(std::memory_order_acquire)) return nullptr;
  uint8_t* block = ring->blocks[r];
  // Cleared before read advances: afterwards the producer may fill this slot, and a pointer left
  // behind would be freed a second time by frame_ring_free.
  ring->blocks[r] = nullptr;
  ring->read.store(r + 1 == ring->slots ? 0 : r + 1, std::memory_order_release);
  WakeSide(ring, ring->producer_waiting);
  return block;
}

uint8_t* frame_ring_pop_wait(frame_ring* ring, int ms) {
  if (ring == nullptr) return nullptr;
  for (;;) {
    uint8_t* block = frame_ring_pop(ring);
    if (block != nullptr) return block;
    if (!WaitSide(ring, ring->consumer_waiting, ms, [ring] { return frame_ring_count(ring) > 0; }, true)) {
      return nullptr;
    }
  }
}

void frame_ring_close(frame_ring* ring) {
  if (ring == nullptr) return;
  std::lock_guard<std::mutex> lock(ring->wait_mutex);
  ring->closed.store(true);
  ring->wait_cv.notify_all();
}

void frame_ring_wake(frame_ring* ring) {
  if (ring == nullptr) return;
  std::lock_guard<std::mutex> lock(ring->wait_mutex);
  ring->wake = true;
  ring->wait_cv.notify_all();
}

int frame_ring_count(const frame_ring* ring) {
  if (ring == nullptr) return 0;
  int w = ring->write.load(std::memory_order_acquire);
  int r = ring->read.load(std::memory_order_acquire);
  // Handles a write index that has wrapped: write 1, read 3 and 4 slots give 1 - 3 + 4 = 2 blocks.
  return w >= r ? w - r : w - r + ring->slots;
}

uint32_t frame_block_length(const uint8_t* b) {
  // The first byte is widened to unsigned before the shift, since a value of 128 or more shifted
  // by 24 does not fit a signed int.
  return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}
uint32_t frame_block_timestamp(const uint8_t* b) {
  return static_cast<uint32_t>(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7];
}

}  // namespace pellium
