// Reassembles frames sent as datagrams: a datagram that begins with the data-header
// magic starts a frame, the following ones continue it, and the frame is complete once
// 16 + length bytes are in. Datagrams without the magic while no frame is open are
// dropped, and a new frame start drops an incomplete one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera/stream/wire/datahead.h"

namespace pellium {

class avm_frame_assembler {
 public:
  explicit avm_frame_assembler(uint32_t max_frame) : max_frame_(max_frame) {}
  // Feeds one datagram; true when a frame is complete (then header() and payload() tell
  // it until the next call).
  bool feed(const uint8_t* datagram, size_t n);
  const avm_datahead& header() const { return head_; }
  const uint8_t* payload() const { return buf_.data() + kDataHeadSize; }
  // Gives back the memory of a buffer that grew beyond `keep` bytes.
  void trim(size_t keep);

 private:
  uint32_t max_frame_;
  std::vector<uint8_t> buf_;
  size_t have_ = 0;
  bool collecting_ = false;
  avm_datahead head_;
};

}  // namespace pellium
