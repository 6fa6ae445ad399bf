/*
 * Gathers sound runs in a fixed array until a limit is reached or a video frame comes, then sends
 * them oldest first, ahead of that frame.
 */
#include "camera/stream/server/held_audio.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pellium {

avms_held_audio::avms_held_audio(size_t runs, uint32_t span_ms)
    : max_runs_(std::max<size_t>(1, std::min(runs, kCapacity))), span_ms_(span_ms) {}

bool avms_held_audio::hold(const avms_frame_part& run, uint32_t ms) {
  if (count_ == 0) since_ms_ = ms;
  // After a false, send_with must come before the next hold; max_runs_ is at most kCapacity, so
  // the index then stays in range.
  Run& r = runs_[count_++];
  r.head_len = std::min(run.head_len, kHeadBytes);
  if (r.head_len > 0) std::memcpy(r.head, run.head, r.head_len);
  r.block = run.hold;
  r.data = run.data;
  r.len = run.len;
  // Unsigned subtraction survives a clock wrap: 0x10 - 0xFFFFFFF0 gives 32.
  return count_ < max_runs_ && ms - since_ms_ < span_ms_;
}

int avms_held_audio::send_with(avms_conn* conn, avms_frame_part* next, size_t limit) {
  if (count_ == 0 && next != nullptr) return conn->send_frames(next, 1, limit);
  avms_frame_part parts[kCapacity + 1];
  size_t n = 0;
  for (size_t i = 0; i < count_; ++i) {
    Run& r = runs_[i];
    // The part's head still points into runs_; only the block changes owner.
    parts[n++] = {r.head, r.head_len, std::move(r.block), r.data, r.len};
  }
  count_ = 0;
  if (next != nullptr) parts[n++] = std::move(*next);
  return conn->send_frames(parts, n, limit);
}

}  // namespace pellium
