#include "camera/stream/wire/reassembly.h"

#include <algorithm>
#include <cstring>

namespace pellium {

bool avm_frame_assembler::feed(const uint8_t* d, size_t n) {
  if (avm_datahead_starts(d, n)) {
    collecting_ = false;
    if (n < kDataHeadSize) return false;
    avm_datahead h;
    avm_datahead_decode(d, &h);
    if (h.length > max_frame_) return false;  // never sized from the wire unchecked
    size_t need = kDataHeadSize + static_cast<size_t>(h.length);
    if (buf_.size() < need) buf_.resize((need + 1023) & ~static_cast<size_t>(1023));
    head_ = h;
    have_ = 0;
    collecting_ = true;
  } else if (!collecting_) {
    return false;
  }
  size_t total = kDataHeadSize + static_cast<size_t>(head_.length);
  if (n > total - have_) {
    collecting_ = false;  // more bytes than the header announced: not a frame of ours
    return false;
  }
  memcpy(buf_.data() + have_, d, n);
  have_ += n;
  if (have_ < total) return false;
  collecting_ = false;
  have_ = 0;
  return true;
}

void avm_frame_assembler::trim(size_t keep) {
  if (buf_.size() > keep && !collecting_) {
    buf_.clear();
    buf_.shrink_to_fit();
  }
}

}  // namespace pellium
