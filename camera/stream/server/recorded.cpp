// The reader of a started recorded stream: it owns the connection from the start request
// on, sends frames as fast as the connection takes them (the client paces playback by the
// timestamps) and serves pause and seek, also after the end of the recording.
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/server/msgsession.h"
#include "camera/stream/wire/datahead.h"
#include "platform/sdk/recfile/recfile.h"

namespace pellium {
namespace {

struct Reader {
  avms_session_ref session;
  std::shared_ptr<avms_conn> conn;
  avms_stream_ref stream;
};

// Reads the next frame into the connection's queue; false at the end of the recording.
bool QueueNext(Reader* r, bool* head_next, bool* broken) {
  recfile::Frame fr{};
  int rc = recfile::ReadFrame(r->stream->rec, &fr);
  if (rc != 1 || fr.media_type < 1 || fr.media_type > 2) {
    free(fr.data);
    return false;
  }
  avm_datahead h;
  h.timestamp = fr.timestamp;
  h.length = static_cast<uint32_t>(fr.size);
  h.stream_index = static_cast<uint8_t>(fr.stream_index);
  h.media_type = static_cast<uint8_t>(fr.media_type);
  h.frame_kind = static_cast<uint8_t>(fr.frame_kind);
  h.stream_head = *head_next ? 1 : 0;
  *head_next = false;
  uint8_t raw[kDataHeadSize];
  avm_datahead_encode(h, raw);
  avms_block hold(fr.data, free);
  const uint8_t* data = fr.data;
  if (r->conn->send_frame(raw, sizeof raw, std::move(hold), data, static_cast<size_t>(fr.size), SIZE_MAX) < 0) {
    *broken = true;
  }
  return true;
}

void ReaderMain(void* arg) {
  auto* r = static_cast<Reader*>(arg);
  avms_stream* stream = r->stream.get();
  // The acknowledgement of the start request goes ahead of the first frame.
  bool broken = r->conn->send_bytes(avms_reply_message(0), tun::kReplyBudgetMs) != 0;
  bool eof = false;
  bool head_next = false;
  int paused = 0;
  size_t last_queued = 0;
  uint32_t last_move = avm_real_tick();
  int stop_fd = stream->reader_stop.fd();
  while (!broken && !stream->reader_stop.requested()) {
    bool pending = r->conn->pending();
    if (!eof && !pending && paused == 0) {
      eof = !QueueNext(r, &head_next, &broken);
      pending = r->conn->pending();
    }
    bool busy = !eof && !pending && paused == 0;  // more to read at once
    int fd = r->conn->fd();
    // The stop wakes the poll; the time-out only measures a viewer that takes nothing.
    pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0}, {stop_fd, POLLIN, 0}};
    int ready = poll(fds, stop_fd >= 0 ? 2 : 1, busy ? 0 : tun::kRecordedStallMs);
    const pollfd& p = fds[0];
    if (ready < 0 || (p.revents & POLLNVAL)) break;
    if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
      avm_msg_envelope env;
      if (avm_msg_recv(fd, &env, tun::kRecordedReadMs) != 0) break;
      if (!env.attachment.empty()) unlink(env.attachment.c_str());
      if (env.head.type == AVM_MSG_PAUSE) {
        paused = env.head.code != 0 ? 1 : 0;
      } else if (env.head.type == AVM_MSG_SEEK) {
        recfile::Seek(stream->rec, -1, env.head.code);
        eof = false;
        head_next = true;
      }
    }
    if ((p.revents & POLLOUT) && r->conn->flush() < 0) break;
    size_t queued = r->conn->queued_bytes();
    if (queued == 0 || queued != last_queued) {
      last_queued = queued;
      last_move = avm_real_tick();
    } else if (avm_real_since(last_move) > static_cast<uint32_t>(tun::kRecordedStallMs)) {
      break;  // a viewer that takes nothing any more
    }
  }
  r->session->flags.fetch_or(kSessionClose);
  avms_server_wake();
  delete r;
}

}  // namespace

int avms_recorded_start(avms_session* s, avms_msg_handler* h) {
  avms_session_ref self = avms_session_find(s);
  avms_stream_ref stream;
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    stream = h->stream;
  }
  if (self == nullptr || stream == nullptr || stream->rec == nullptr) return AVM_ERR_ARG;
  auto* r = new (std::nothrow) Reader{self, s->conn, stream};
  if (r == nullptr) return AVM_ERR_NOMEM;
  h->reader_owns.store(true);
  h->handed_over.store(true);
  if (avms_reader_start(stream.get(), ReaderMain, r) != 0) {
    h->reader_owns.store(false);
    h->handed_over.store(false);
    delete r;
    return AVM_ERR_NOMEM;
  }
  return 0;
}

}  // namespace pellium
