#include "camera/stream/runtime/frame_ring.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"

namespace pellium {

size_t frame_ring_block_size(size_t payload) { return (payload + 1279) & ~static_cast<size_t>(1023); }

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
  for (int i = 0; i < ring->slots; ++i) free(ring->blocks[i]);
  free(ring->blocks);
  delete ring;
}

int frame_ring_push(frame_ring* ring, int stream_index, int media_type, int frame_kind, uint32_t timestamp,
                    const uint8_t* data, int length) {
  if (ring == nullptr || length < 0 || (length > 0 && data == nullptr)) return AVM_FAIL;
  int w = ring->write.load(std::memory_order_relaxed);
  int next = w + 1 == ring->slots ? 0 : w + 1;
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
  ring->write.store(next, std::memory_order_release);
  return 0;
}

uint8_t* frame_ring_pop(frame_ring* ring) {
  if (ring == nullptr) return nullptr;
  int r = ring->read.load(std::memory_order_relaxed);
  if (r == ring->write.load(std::memory_order_acquire)) return nullptr;
  uint8_t* block = ring->blocks[r];
  ring->blocks[r] = nullptr;
  ring->read.store(r + 1 == ring->slots ? 0 : r + 1, std::memory_order_release);
  return block;
}

int frame_ring_count(const frame_ring* ring) {
  if (ring == nullptr) return 0;
  int w = ring->write.load(std::memory_order_acquire);
  int r = ring->read.load(std::memory_order_acquire);
  return w >= r ? w - r : w - r + ring->slots;
}

uint32_t frame_block_length(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}
uint32_t frame_block_timestamp(const uint8_t* b) {
  return static_cast<uint32_t>(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7];
}

}  // namespace pellium
