#include "camera/stream/multicast/datacast.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "camera/stream/runtime/frame_ring.h"
#include "camera/stream/runtime/handles.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/wire/datahead.h"
#include "camera/stream/wire/reassembly.h"

using namespace pellium;

struct avmc_mcastrecv {
  uint32_t magic = kMagicMcastRecv;
  int fd = -1;
  std::atomic<int> run{0};
  WorkerHandle worker;
  std::atomic<uint64_t> datagrams{0}, frames{0}, lost{0};
  // Told after each burst is counted, for avm_multicastdatarecv_await.
  std::mutex counted_mutex;
  std::condition_variable counted;
};

struct avmc_mcastsend {
  uint32_t magic = kMagicMcastSend;
  int fd = -1;
  sockaddr_in group{};
  std::atomic<int> run{0};
  WorkerHandle worker;
  frame_ring* ring = nullptr;
};

namespace {

void TellCounted(avmc_mcastrecv* h) {
  { std::lock_guard<std::mutex> lock(h->counted_mutex); }
  h->counted.notify_all();
}

// A datagram socket on the port, joined to the group on every interface; fd or an error.
int OpenGroup(const char* group, uint16_t port, int buffer_option) {
  int fd = avm_multicast_socket(nullptr, port, group, 0);
  if (fd < 0) return AVM_ERR_SOCKET;
  int size = tun::kMcastSocketBuffer;
  setsockopt(fd, SOL_SOCKET, buffer_option, &size, sizeof size);
  return fd;
}

void ReceiveThread(void* arg) {
  auto* h = static_cast<avmc_mcastrecv*>(arg);
  avm_frame_assembler assembler(tun::kMaxFrameBytes);
  std::vector<uint8_t> buf(65536);
  // Whether a frame is under way, as far as the datagrams tell: a new start while one is
  // under way, or continuations with none under way, mean lost datagrams.
  bool open = false;
  bool orphans = false;
  while (h->run.load()) {
    int ready = avm_wait_readable(h->fd, tun::kMcastWaitMs);
    if (ready < 0) break;
    if (ready == 0) continue;
    // Drain what is queued before waiting again: a frame arrives as a burst of datagrams.
    for (;;) {
      ssize_t n = recv(h->fd, buf.data(), buf.size(), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {  // shut down or failed
        TellCounted(h);
        return;
      }
      h->datagrams.fetch_add(1);
      bool start = avm_datahead_starts(buf.data(), static_cast<size_t>(n));
      if (start) {
        if (open) h->lost.fetch_add(1);
        orphans = false;
      } else if (!open && !orphans) {
        h->lost.fetch_add(1);
        orphans = true;
      }
      bool complete = assembler.feed(buf.data(), static_cast<size_t>(n));
      if (complete) {
        h->frames.fetch_add(1);
        open = false;
      } else if (start) {
        open = true;
      }
    }
    TellCounted(h);
  }
  TellCounted(h);
}

void SendThread(void* arg) {
  auto* h = static_cast<avmc_mcastsend*>(arg);
  while (h->run.load()) {
    // A frame wakes the wait, and so does the stop (frame_ring_wake).
    uint8_t* block = frame_ring_pop_wait(h->ring, -1);
    if (block == nullptr) continue;
    avm_datahead head;
    head.timestamp = frame_block_timestamp(block);
    head.length = frame_block_length(block);
    head.stream_index = static_cast<uint8_t>(frame_block_stream(block));
    head.media_type = static_cast<uint8_t>(frame_block_media(block));
    head.frame_kind = static_cast<uint8_t>(frame_block_kind(block));
    uint8_t* out = block + tun::kRingHeaderRoom;
    avm_datahead_encode(head, out);
    size_t total = kDataHeadSize + head.length;
    for (size_t off = 0; off < total;) {
      size_t n = std::min(total - off, tun::kMcastDatagramBytes);
      if (sendto(h->fd, out + off, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&h->group), sizeof h->group) !=
          static_cast<ssize_t>(n)) {
        break;  // the rest of this frame is not worth sending
      }
      off += n;
    }
    free(block);
  }
}

}  // namespace

namespace pellium {

bool avm_multicastdatarecv_counts(avmc_mcastrecv* h, avm_mcast_counts* out) {
  if (!avm_handle_valid(h, kMagicMcastRecv) || out == nullptr) return false;
  out->datagrams = h->datagrams.load();
  out->frames = h->frames.load();
  out->lost = h->lost.load();
  return true;
}

bool avm_multicastdatarecv_await(avmc_mcastrecv* h, const std::function<bool(const avm_mcast_counts&)>& cond, int ms) {
  if (!avm_handle_valid(h, kMagicMcastRecv)) return false;
  std::unique_lock<std::mutex> lock(h->counted_mutex);
  return h->counted.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    avm_mcast_counts counts;
    avm_multicastdatarecv_counts(h, &counts);
    return cond(counts);
  });
}

}  // namespace pellium

extern "C" {

PELLIUM_API int libavmc_multicastdatarecv_start(avmc_mcastrecv** out, const char* group, uint16_t port,
                                                void* reserved, void* /*unused*/) {
  if (out == nullptr || group == nullptr || reserved != nullptr) return AVM_ERR_ARG;
  *out = nullptr;
  auto* h = new (std::nothrow) avmc_mcastrecv;
  if (h == nullptr) return AVM_ERR_NEWHANDLE;
  int fd = OpenGroup(group, port, SO_RCVBUF);
  if (fd < 0) {
    delete h;
    return fd;
  }
  h->fd = fd;
  h->run.store(1);
  if (!avm_worker_start(&h->worker, ReceiveThread, h)) {
    close(fd);
    delete h;
    return AVM_ERR_NOMEM;
  }
  avm_handle_add(h, kMagicMcastRecv);
  *out = h;
  return 0;
}

PELLIUM_API int libavmc_multicastdatarecv_stop(avmc_mcastrecv* h) {
  if (!avm_handle_valid(h, kMagicMcastRecv)) return AVM_ERR_HANDLE;
  avm_handle_remove(h);
  h->run.store(0);
  avm_shutdown_socket(h->fd);
  avm_worker_join(&h->worker);
  close(h->fd);  // leaves the group
  h->magic = 0;
  delete h;
  return 0;
}

PELLIUM_API int libavmc_multicastdatasend_start(avmc_mcastsend** out, const char* group, uint16_t port,
                                                int ring_slots) {
  if (out == nullptr || group == nullptr) return AVM_ERR_ARG;
  *out = nullptr;
  auto* h = new (std::nothrow) avmc_mcastsend;
  if (h == nullptr) return AVM_ERR_NEWHANDLE;
  int fd = OpenGroup(group, port, SO_SNDBUF);
  if (fd < 0) {
    delete h;
    return fd;
  }
  h->fd = fd;
  h->group.sin_family = AF_INET;
  h->group.sin_port = htons(port);
  inet_pton(AF_INET, group, &h->group.sin_addr);
  if (frame_ring_create(&h->ring, std::max(ring_slots, tun::kMinPortRingSlots)) != 0) {
    close(fd);
    delete h;
    return AVM_ERR_NOMEM;
  }
  h->run.store(1);
  if (!avm_worker_start(&h->worker, SendThread, h)) {
    frame_ring_free(h->ring);
    close(fd);
    delete h;
    return AVM_ERR_NOMEM;
  }
  avm_handle_add(h, kMagicMcastSend);
  *out = h;
  return 0;
}

PELLIUM_API int libavmc_multicastdatasend_sendframe(avmc_mcastsend* h, const avmc_avframe* frame) {
  if (!avm_handle_valid(h, kMagicMcastSend)) return AVM_ERR_HANDLE;
  if (frame == nullptr || frame->data == nullptr || frame->size <= 0 ||
      static_cast<uint32_t>(frame->size) > tun::kMaxFrameBytes) {  // more than any receiver takes
    return AVM_ERR_ARG;
  }
  return frame_ring_push(h->ring, frame->stream_index, frame->media_type, frame->frame_kind, frame->timestamp,
                         frame->data, frame->size);
}

PELLIUM_API int libavmc_multicastdatasend_stop(avmc_mcastsend* h) {
  if (!avm_handle_valid(h, kMagicMcastSend)) return AVM_ERR_HANDLE;
  avm_handle_remove(h);
  h->run.store(0);
  frame_ring_wake(h->ring);
  avm_worker_join(&h->worker);
  close(h->fd);
  frame_ring_free(h->ring);
  h->magic = 0;
  delete h;
  return 0;
}

}  // extern "C"
