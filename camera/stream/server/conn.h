// The output side of one server connection. Frames from distributor threads, replies of the
// server thread and messages the application sends from its own threads all go through
// it, so that no write ever lands inside another. Nothing here blocks: what the socket
// does not take at once waits in a queue that the server thread drains when the socket is
// writable. Frames are the only thing that may be dropped, and only while the queue holds
// more than a viewer's share; a message that cannot leave in time breaks the connection.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pellium {

// A frame block of a ring, shared by every viewer that still has to send it.
using avms_block = std::shared_ptr<uint8_t>;

// One frame of a group sent together: a short head of the sender's own (copied), then
// bytes in a block the connection holds on to while the socket takes them.
struct avms_frame_part {
  const uint8_t* head = nullptr;
  size_t head_len = 0;
  avms_block hold;
  const uint8_t* data = nullptr;
  size_t len = 0;
};

class avms_conn {
 public:
  explicit avms_conn(int fd);
  ~avms_conn();
  avms_conn(const avms_conn&) = delete;
  avms_conn& operator=(const avms_conn&) = delete;

  // Called (outside the lock) when a write left bytes in the queue, so the owner can ask
  // for writability; may be empty.
  void set_on_queued(std::function<void()> fn);

  // Sends head + payload as one run, or queues what the socket does not take. 0 sent or
  // queued; AVM_ERR_RINGFULL when more than `limit` bytes wait already (the frame is
  // dropped whole); -1 when the connection is broken.
  int send_frame(const uint8_t* head, size_t head_len, avms_block hold, const uint8_t* payload, size_t len,
                 size_t limit);
  // Frames that leave together, in one write when the socket takes them: queued or
  // dropped as a whole, as send_frame does with one.
  int send_frames(const avms_frame_part* parts, size_t n, size_t limit);
  // Queues a whole message and waits up to wait_ms for it to leave (0: does not wait).
  // 0 once it left (or, without a wait, once it is queued); -1 when the connection is
  // broken or the wait ran out (then the connection is broken, as its framing would be).
  int send_bytes(std::string bytes, int wait_ms);
  // A message whose tail is a file's contents, read as the socket takes them.
  int send_with_file(std::string head, int file_fd, uint64_t file_len, int wait_ms);

  // Writes what the socket takes. 1 something still waits, 0 drained, -1 broken.
  int flush();
  bool pending() const;
  // Milliseconds since the queue last moved while it held a message (0 when it holds
  // none): a peer that does not read its replies is found by this.
  uint32_t message_stall_ms() const;
  size_t queued_bytes() const;

  // Marks the connection broken and wakes waiting senders; the socket is shut down.
  void break_conn();
  bool broken() const;
  // Takes the socket away from the queue (for a thread that owns it from now on); -1 once
  // broken. Queued bytes are dropped.
  int release_fd();
  // Shuts down and closes the socket (once).
  void close_fd();
  int fd() const;

  // Frames and bytes that left, and frames dropped, for statistics.
  uint64_t frames_sent() const;
  uint64_t frames_dropped() const;

 private:
  struct Item;
  int flush_locked();
  // Takes what one write sent off the front of the queue.
  void consume_locked(size_t sent);
  void pop_done_locked();
  int queue_locked(Item item);
  int wait_for(uint64_t seq, int wait_ms, std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable moved_;
  int fd_;
  bool broken_ = false;
  std::deque<Item> queue_;
  size_t queued_ = 0;
  size_t queued_messages_ = 0;
  uint64_t next_seq_ = 1;
  uint64_t done_seq_ = 0;
  uint32_t last_move_ = 0;
  uint64_t frames_sent_ = 0;
  uint64_t frames_dropped_ = 0;
  std::function<void()> on_queued_;
};

}  // namespace pellium
