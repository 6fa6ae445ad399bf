#include "camera/stream/server/conn.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"

namespace pellium {

namespace {
constexpr size_t kHeadRoom = 32;
constexpr size_t kFileStage = 65536;
constexpr int kGatherParts = 64;  // iovec entries of one write
}  // namespace

struct avms_conn::Item {
  uint64_t seq = 0;
  bool message = false;
  uint8_t head[kHeadRoom] = {};
  size_t head_len = 0;
  size_t head_off = 0;
  avms_block hold;                // keeps a frame's block alive
  const uint8_t* data = nullptr;  // a frame's payload
  std::string bytes;              // a message's own bytes (data is unused then)
  size_t len = 0;
  size_t off = 0;
  int file_fd = -1;
  uint64_t file_left = 0;
  std::vector<uint8_t> stage;
  size_t stage_off = 0;

  const uint8_t* body() const { return message ? reinterpret_cast<const uint8_t*>(bytes.data()) : data; }
  size_t total() const { return head_len + len + static_cast<size_t>(file_left); }
  bool done() const { return head_off == head_len && off == len && file_left == 0 && stage_off == stage.size(); }
};

avms_conn::avms_conn(int fd) : fd_(fd), last_move_(avm_tick()) {}

avms_conn::~avms_conn() {
  for (Item& it : queue_) {
    if (it.file_fd >= 0) close(it.file_fd);
  }
  if (fd_ >= 0) avm_close_socket(fd_);
}

void avms_conn::set_on_queued(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_queued_ = std::move(fn);
}

void avms_conn::pop_done_locked() {
  while (!queue_.empty() && queue_.front().done()) {
    Item& it = queue_.front();
    if (it.file_fd >= 0) close(it.file_fd);
    if (it.message) {
      --queued_messages_;
    } else {
      ++frames_sent_;
    }
    done_seq_ = it.seq;
    queue_.pop_front();
    moved_.notify_all();
  }
}

void avms_conn::consume_locked(size_t sent) {
  queued_ -= sent;
  last_move_ = avm_tick();
  for (auto it = queue_.begin(); sent > 0 && it != queue_.end(); ++it) {
    size_t take = std::min(sent, it->head_len - it->head_off);
    it->head_off += take;
    sent -= take;
    take = std::min(sent, it->len - it->off);
    it->off += take;
    sent -= take;
    take = std::min(sent, it->stage.size() - it->stage_off);
    it->stage_off += take;
    sent -= take;
  }
  pop_done_locked();
}

int avms_conn::flush_locked() {
  pop_done_locked();
  while (!queue_.empty()) {
    if (fd_ < 0 || broken_) return -1;
    Item& front = queue_.front();
    if (front.stage_off == front.stage.size() && front.file_left > 0 && front.head_off == front.head_len &&
        front.off == front.len) {
      front.stage.resize(static_cast<size_t>(std::min<uint64_t>(front.file_left, kFileStage)));
      ssize_t r = read(front.file_fd, front.stage.data(), front.stage.size());
      if (r <= 0) {  // the file shrank under us: the announced length can no longer be kept
        broken_ = true;
        avm_shutdown_socket(fd_);
        return -1;
      }
      front.stage.resize(static_cast<size_t>(r));
      front.stage_off = 0;
      front.file_left -= static_cast<uint64_t>(r);
    }
    // Whatever waits goes out in one write: a viewer that fell behind, or frames queued
    // together, cost one call instead of one per frame. A file's bytes are staged only
    // while it is at the front, so a write ends with what is staged of it.
    iovec iov[kGatherParts];
    int n = 0;
    size_t want = 0;
    for (auto it = queue_.begin(); it != queue_.end() && n + 3 <= kGatherParts; ++it) {
      if (it != queue_.begin() && it->file_fd >= 0) break;
      if (it->head_off < it->head_len) iov[n++] = {it->head + it->head_off, it->head_len - it->head_off};
      if (it->off < it->len) iov[n++] = {const_cast<uint8_t*>(it->body()) + it->off, it->len - it->off};
      if (it->stage_off < it->stage.size()) {
        iov[n++] = {it->stage.data() + it->stage_off, it->stage.size() - it->stage_off};
      }
      if (it->file_left > 0) break;
    }
    for (int i = 0; i < n; ++i) want += iov[i].iov_len;
    if (n == 0) break;  // nothing left to write: every item at the front is done
    msghdr mh{};
    mh.msg_iov = iov;
    mh.msg_iovlen = static_cast<size_t>(n);
    ssize_t w = sendmsg(fd_, &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 1;
      broken_ = true;
      avm_shutdown_socket(fd_);
      moved_.notify_all();
      return -1;
    }
    consume_locked(static_cast<size_t>(w));
    // A short write means the socket is full: asking again would only hear so.
    if (static_cast<size_t>(w) < want) return queue_.empty() ? 0 : 1;
  }
  return 0;
}

int avms_conn::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (broken_) return -1;
  return flush_locked();
}

int avms_conn::queue_locked(Item item) {
  if (broken_ || fd_ < 0) {
    if (item.file_fd >= 0) close(item.file_fd);
    return -1;
  }
  if (item.message && queued_ + item.total() > tun::kMessageQueueBytes) {
    // A peer that does not read what it asks for: the connection goes, not the memory.
    if (item.file_fd >= 0) close(item.file_fd);
    broken_ = true;
    avm_shutdown_socket(fd_);
    moved_.notify_all();
    return -1;
  }
  if (queue_.empty()) last_move_ = avm_tick();
  item.seq = next_seq_++;
  queued_ += item.total();
  if (item.message) ++queued_messages_;
  queue_.push_back(std::move(item));
  return 0;
}

int avms_conn::send_frame(const uint8_t* head, size_t head_len, avms_block hold, const uint8_t* payload, size_t len,
                          size_t limit) {
  avms_frame_part part;
  part.head = head;
  part.head_len = head_len;
  part.hold = std::move(hold);
  part.data = payload;
  part.len = len;
  return send_frames(&part, 1, limit);
}

int avms_conn::send_frames(const avms_frame_part* parts, size_t n, size_t limit) {
  std::function<void()> notify;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < n; ++i) {
      if (parts[i].head_len > kHeadRoom) return -1;
    }
    if (broken_ || fd_ < 0) return -1;
    if (n == 0) return 0;
    if (!queue_.empty() && queued_ > limit) {
      frames_dropped_ += n;
      return AVM_ERR_RINGFULL;
    }
    bool was_empty = queue_.empty();
    // Nothing waits (the usual case for a viewer that keeps up): the frames are written
    // from the caller's parts, and only what the socket does not take is queued, so a
    // thousand viewers of a frame cost a thousand writes and nothing else.
    size_t sent = 0;
    const bool direct = was_empty && n <= kGatherParts / 2;
    if (direct) {
      iovec iov[kGatherParts];
      int k = 0;
      for (size_t i = 0; i < n; ++i) {
        if (parts[i].head_len > 0) iov[k++] = {const_cast<uint8_t*>(parts[i].head), parts[i].head_len};
        if (parts[i].len > 0) iov[k++] = {const_cast<uint8_t*>(parts[i].data), parts[i].len};
      }
      msghdr mh{};
      mh.msg_iov = iov;
      mh.msg_iovlen = static_cast<size_t>(k);
      ssize_t w = k == 0 ? 0 : sendmsg(fd_, &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        broken_ = true;
        avm_shutdown_socket(fd_);
        moved_.notify_all();
        return -1;
      }
      sent = w < 0 ? 0 : static_cast<size_t>(w);
    }
    for (size_t i = 0; i < n; ++i) {
      size_t head_sent = std::min(sent, parts[i].head_len);
      size_t data_sent = std::min(sent - head_sent, parts[i].len);
      sent -= head_sent + data_sent;
      if (head_sent == parts[i].head_len && data_sent == parts[i].len) {
        ++frames_sent_;
        continue;
      }
      Item it;
      memcpy(it.head, parts[i].head, parts[i].head_len);
      it.head_len = parts[i].head_len;
      it.head_off = head_sent;
      it.hold = parts[i].hold;
      it.data = parts[i].data;
      it.len = parts[i].len;
      it.off = data_sent;
      queue_locked(std::move(it));
      queued_ -= head_sent + data_sent;  // queue_locked counted the whole frame
    }
    // After a short direct write the socket is full: the server thread writes the rest
    // when it is writable again.
    if (!direct && flush_locked() < 0) return -1;
    if (was_empty && !queue_.empty()) notify = on_queued_;
  }
  if (notify) notify();
  return 0;
}

int avms_conn::wait_for(uint64_t seq, int wait_ms, std::unique_lock<std::mutex>& lock) {
  uint32_t start = avm_real_tick();  // a wait on the peer: real time
  for (;;) {
    if (done_seq_ >= seq) return 0;
    if (broken_ || fd_ < 0) return -1;
    uint32_t spent = avm_real_since(start);
    if (spent >= static_cast<uint32_t>(wait_ms)) {
      broken_ = true;  // part of the message may have left: the framing is gone
      avm_shutdown_socket(fd_);
      moved_.notify_all();
      return -1;
    }
    int fd = fd_;
    int step = std::min<int>(static_cast<int>(static_cast<uint32_t>(wait_ms) - spent), 100);
    lock.unlock();
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, step);  // another thread may drain the queue meanwhile; the flush below tells
    lock.lock();
    if (!broken_) flush_locked();
  }
}

int avms_conn::send_bytes(std::string bytes, int wait_ms) {
  std::function<void()> notify;
  int rc = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    bool was_empty = queue_.empty();
    Item it;
    it.message = true;
    it.len = bytes.size();
    it.bytes = std::move(bytes);
    if (queue_locked(std::move(it)) != 0) return -1;
    uint64_t seq = next_seq_ - 1;
    if (flush_locked() < 0) return -1;
    if (wait_ms > 0) rc = wait_for(seq, wait_ms, lock);
    if (rc == 0 && was_empty && !queue_.empty()) notify = on_queued_;
  }
  if (notify) notify();
  return rc;
}

int avms_conn::send_with_file(std::string head, int file_fd, uint64_t file_len, int wait_ms) {
  std::function<void()> notify;
  int rc = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    bool was_empty = queue_.empty();
    Item it;
    it.message = true;
    it.len = head.size();
    it.bytes = std::move(head);
    it.file_fd = file_fd;
    it.file_left = file_len;
    if (queue_locked(std::move(it)) != 0) return -1;
    uint64_t seq = next_seq_ - 1;
    if (flush_locked() < 0) return -1;
    if (wait_ms > 0) rc = wait_for(seq, wait_ms, lock);
    if (rc == 0 && was_empty && !queue_.empty()) notify = on_queued_;
  }
  if (notify) notify();
  return rc;
}

bool avms_conn::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty() && !broken_;
}

uint32_t avms_conn::message_stall_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queued_messages_ == 0 || broken_) return 0;
  return avm_since(last_move_);
}

size_t avms_conn::queued_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_;
}

void avms_conn::break_conn() {
  std::lock_guard<std::mutex> lock(mutex_);
  broken_ = true;
  avm_shutdown_socket(fd_);
  moved_.notify_all();
}

bool avms_conn::broken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return broken_ || fd_ < 0;
}

int avms_conn::release_fd() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (broken_ || fd_ < 0 || !queue_.empty()) return -1;
  int fd = fd_;
  fd_ = -1;
  broken_ = true;  // nothing more goes out through the queue
  moved_.notify_all();
  return fd;
}

void avms_conn::close_fd() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Item& it : queue_) {
    if (it.file_fd >= 0) close(it.file_fd);
  }
  queue_.clear();
  queued_ = 0;
  queued_messages_ = 0;
  broken_ = true;
  if (fd_ >= 0) avm_close_socket(fd_);
  fd_ = -1;
  moved_.notify_all();
}

int avms_conn::fd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_;
}

uint64_t avms_conn::frames_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_sent_;
}

uint64_t avms_conn::frames_dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_dropped_;
}

}  // namespace pellium
