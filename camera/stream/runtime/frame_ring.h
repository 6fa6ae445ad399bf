// Frame ring: a lock-free queue of frame blocks between one producer and one consumer.
// Either side may wait: the consumer for a block (frame_ring_pop_wait), the producer for
// room (frame_ring_push_wait); the other side wakes it, and frame_ring_wake ends a
// consumer's wait at once (its stop).
//
// A block is one malloc'd allocation of (payload + 1279) & ~1023 bytes:
//   0 u32 BE payload length, 4 u32 BE timestamp ms, 8 stream index, 9 media type,
//   10 frame kind, 240..255 room for the 16-byte data header, 256.. payload.
// A sender writes the data header at offset 240 and sends header and payload in one run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace pellium {

struct frame_ring {
  int slots = 0;
  std::atomic<int> write{0};
  std::atomic<int> read{0};
  uint8_t** blocks = nullptr;
  // Waits: a side that found nothing to do says so before it sleeps, the other side looks
  // after each change and wakes it.
  std::mutex wait_mutex;
  std::condition_variable wait_cv;
  std::atomic<bool> consumer_waiting{false};
  std::atomic<bool> producer_waiting{false};
  bool wake = false;  // guarded by wait_mutex: the next (or current) consumer wait ends
  std::atomic<bool> closed{false};
};

size_t frame_ring_block_size(size_t payload);
int frame_ring_create(frame_ring** out, int slots);
void frame_ring_free(frame_ring* ring);
int frame_ring_push(frame_ring* ring, int stream_index, int media_type, int frame_kind, uint32_t timestamp,
                    const uint8_t* data, int length);
// As frame_ring_push, waiting up to timeout_ms (0: not at all) for room in a full ring.
int frame_ring_push_wait(frame_ring* ring, int stream_index, int media_type, int frame_kind, uint32_t timestamp,
                         const uint8_t* data, int length, int timeout_ms);
// The oldest block, or null when empty; the caller frees it with free().
uint8_t* frame_ring_pop(frame_ring* ring);
// The oldest block, waiting for one up to ms (negative: without limit); null when the wait
// ran out or frame_ring_wake ended it.
uint8_t* frame_ring_pop_wait(frame_ring* ring, int ms);
// Ends the consumer's wait under way, or its next one if none is.
void frame_ring_wake(frame_ring* ring);
// The consumer is gone for good: pushes fail at once (AVM_FAIL), waiting ones too.
void frame_ring_close(frame_ring* ring);
int frame_ring_count(const frame_ring* ring);

// Readers of a block's head.
uint32_t frame_block_length(const uint8_t* block);
uint32_t frame_block_timestamp(const uint8_t* block);
inline int frame_block_stream(const uint8_t* b) { return b[8]; }
inline int frame_block_media(const uint8_t* b) { return b[9]; }
inline int frame_block_kind(const uint8_t* b) { return b[10]; }
inline uint8_t* frame_block_payload(uint8_t* b) { return b + 256; }

}  // namespace pellium
