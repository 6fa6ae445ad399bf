// Sound that waits for its viewer's next video frame and leaves in the same write. With
// many viewers the server's time goes into the writes (on loopback and fast networks a
// write costs about the same whatever its size, mostly for waking the reader), and a
// stream with video sends one every frame interval anyway: sound written on its own would
// double the writes. A few runs or a short span at most wait, so sound keeps flowing when
// the video stops. Touched only by the thread that hands the viewer its frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/stream/server/conn.h"

namespace pellium {

class avms_held_audio {
 public:
  static constexpr size_t kCapacity = 8;
  static constexpr size_t kHeadBytes = 32;  // what a connection copies of a part's head

  // At most `runs` runs (up to kCapacity) spanning less than `span_ms` wait.
  avms_held_audio(size_t runs, uint32_t span_ms);

  // Keeps a run of sound of time `ms` (its head is copied, its block held). True while it
  // may wait; false once the runs or their span reached the limit: send them now.
  bool hold(const avms_frame_part& run, uint32_t ms);
  // Sends the runs that wait and then `next` (when not null; its block is taken) in one
  // write, and forgets them; what avms_conn::send_frames returns.
  int send_with(avms_conn* conn, avms_frame_part* next, size_t limit);

 private:
  struct Run {
    uint8_t head[kHeadBytes];
    size_t head_len = 0;
    avms_block block;
    const uint8_t* data = nullptr;
    size_t len = 0;
  };
  Run runs_[kCapacity];
  size_t count_ = 0;
  size_t max_runs_;
  uint32_t span_ms_;
  uint32_t since_ms_ = 0;  // time of the first run that waits
};

}  // namespace pellium
