// Protocol handler 0: the camera family's own stream protocol. A stream is asked for with
// a message-channel request; after the start message the same connection carries media
// frames behind the 16-byte data header, and the client sends a keep-alive every 10 s.
#include <arpa/inet.h>
#include <jansson.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "camera/stream/client/stream.h"
#include "camera/stream/client/tamh.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/stop_signal.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/wire/datahead.h"
#include "camera/stream/wire/reassembly.h"
#include "camera/stream/wire/stream_reply.h"

namespace pellium {
namespace {

struct TamhState {
  std::mutex io;  // guards fd changes and every write on the socket
  std::atomic<int> fd{-1};
  std::atomic<int> pending{-1};  // a connection being asked for, so a close can wake it
  uint8_t* buf = nullptr;
  size_t buf_size = 0;
  std::atomic<int> run{0};  // 0 stopped, 1 set by start or open, 2 the receive thread runs
  std::atomic<int> done{1};
  WorkerHandle worker;
  std::atomic<int> seek_waiting{0};
  avm_stop_signal stop;  // the close: ends every wait of the stream's threads
  bool self_free = false;
  const avm_tamh_adopt_hooks* hooks = nullptr;  // a stream a peer publishes to the server
  std::vector<avmc_strminfo> streams;
};

TamhState* St(avmc_stream* s) { return static_cast<TamhState*>(s->proto); }

size_t RoundUpKib(size_t n) { return (n + 1023) & ~static_cast<size_t>(1023); }

bool Grow(TamhState* st, size_t need) {
  if (st->buf != nullptr && st->buf_size >= need) return true;
  free(st->buf);
  st->buf_size = 0;
  st->buf = static_cast<uint8_t*>(malloc(RoundUpKib(need)));
  if (st->buf == nullptr) return false;
  st->buf_size = RoundUpKib(need);
  return true;
}

void CloseFd(TamhState* st) {
  std::lock_guard<std::mutex> lock(st->io);
  avm_close_socket(st->fd.exchange(-1));
}

int SendHead(avmc_stream* s, uint8_t type, int32_t code, int budget) {
  TamhState* st = St(s);
  std::lock_guard<std::mutex> lock(st->io);
  if (st->fd.load() < 0) return -1;
  return avm_msg_send_head(st->fd.load(), type, code, s->user.c_str(), s->password.c_str(), s->devid.c_str(), budget);
}

// Connects and asks for the stream; the socket, or a negative error.
int Request(avmc_stream* s) {
  TamhState* st = St(s);
  int timeout = s->timeout_ms.load();
  int fd = avm_tcp_connect(s->host.c_str(), s->port, timeout, &st->run);
  if (fd < 0) return -1;
  {
    std::lock_guard<std::mutex> lock(st->io);
    st->pending = fd;
  }
  // Every way out forgets the pending socket under the lock before it is closed.
  auto fail = [st, fd](int rc) {
    {
      std::lock_guard<std::mutex> lock(st->io);
      st->pending = -1;
    }
    avm_close_socket(fd);
    return rc;
  };
  avm_set_nonblocking(fd, true);
  int budget = std::max(timeout, tun::kMinExchangeMs);
  // Built with the JSON library so that a quote in a stream name cannot change the request.
  json_t* req = s->live ? json_pack("{s:s,s:i,s:i}", "streamname", s->name.c_str(), "protocol", 0, "nDestPort", 0)
                        : json_pack("{s:s}", "streamname", s->name.c_str());
  char* body = req != nullptr ? json_dumps(req, JSON_COMPACT) : nullptr;
  json_decref(req);
  if (body == nullptr) {
    return fail(AVM_ERR_REQUEST);
  }
  avmc_msghead head;
  head.type = s->live ? AVM_MSG_LIVE : AVM_MSG_RECORDED;
  head.length = static_cast<uint32_t>(strlen(body));
  avm_msg_fill_names(&head, s->user.c_str(), s->password.c_str(), s->devid.c_str());
  int sent = avm_msg_send(fd, head, body, nullptr, budget);
  free(body);
  if (sent != 0) {
    return fail(AVM_ERR_REQUEST);
  }
  avm_msg_envelope reply;
  if (avm_msg_recv(fd, &reply, budget) != 0) {
    return fail(AVM_ERR_NOREPLY);
  }
  if (!reply.attachment.empty()) unlink(reply.attachment.c_str());
  if (reply.body == nullptr) {
    if (reply.head.code != 0) {
      return fail(reply.head.code);
    }
    std::lock_guard<std::mutex> lock(st->io);
    st->pending = -1;
    return fd;  // accepted without descriptions
  }
  size_t want = 0;
  int parsed = avm_parse_stream_reply(reply.body, &st->streams, &want);
  if (parsed != 0) {
    return fail(parsed);
  }
  if (!Grow(st, want)) {
    return fail(AVM_ERR_NOMEM);
  }
  std::lock_guard<std::mutex> lock(st->io);
  st->pending = -1;
  return fd;
}

// Sends the start message and waits for its acknowledgement. 0 or an error.
int StartExchange(avmc_stream* s, int fd) {
  int rcvbuf = tun::kSocketRecvBuffer;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  if (avm_msg_send_head(fd, AVM_MSG_START, 0, s->user.c_str(), s->password.c_str(), s->devid.c_str(),
                        tun::kStartBudgetMs) != 0) {
    return -1;
  }
  avm_msg_envelope reply;
  if (avm_msg_recv(fd, &reply, tun::kStartBudgetMs) != 0) return AVM_ERR_NOREPLY;
  if (!reply.attachment.empty()) unlink(reply.attachment.c_str());
  return reply.head.code;
}

// One frame from a TCP connection; false on a failed read, a wrong magic or a length the
// library refuses to allocate.
bool ReadTcpFrame(avmc_stream* s, int fd) {
  TamhState* st = St(s);
  uint8_t raw[kDataHeadSize];
  if (avm_recv_exact(fd, raw, sizeof raw, tun::kHeadReadMs) != static_cast<int>(sizeof raw)) return false;
  avm_datahead h;
  if (!avm_datahead_decode(raw, &h) || h.length > tun::kMaxFrameBytes) return false;
  if (!Grow(st, h.length)) return false;
  if (h.length > 0 && avm_recv_exact(fd, st->buf, h.length, tun::kPayloadReadMs) != static_cast<int>(h.length)) {
    return false;
  }
  if (!s->paused.load()) {
    avm_stream_deliver(s, h.stream_index, h.media_type, h.frame_kind, h.timestamp, st->buf, static_cast<int>(h.length));
  }
  if (st->buf_size > tun::kRecvBufferCap) {  // one huge frame does not pin its memory
    free(st->buf);
    st->buf = nullptr;
    st->buf_size = 0;
  }
  return true;
}

bool ReadDatagram(avmc_stream* s, int fd, avm_frame_assembler* fa, std::vector<uint8_t>* datagram) {
  ssize_t n = recv(fd, datagram->data(), datagram->size(), MSG_DONTWAIT);
  if (n <= 0) return true;  // the silence count covers a failed receive
  if (fa->feed(datagram->data(), static_cast<size_t>(n))) {
    const avm_datahead& h = fa->header();
    if (!s->paused.load()) {
      avm_stream_deliver(s, h.stream_index, h.media_type, h.frame_kind, h.timestamp, fa->payload(),
                         static_cast<int>(h.length));
    }
    fa->trim(tun::kRecvBufferCap);  // one huge frame does not pin its memory
  }
  return true;
}

// Reconnects until it succeeds or the stream is closed; true when streaming again.
bool Reconnect(avmc_stream* s) {
  TamhState* st = St(s);
  s->state = kStateReconnecting;
  while (st->run.load()) {
    CloseFd(st);
    int fd = Request(s);
    if (fd >= 0) {
      int rc = StartExchange(s, fd);
      if (rc == 0) {
        {
          std::lock_guard<std::mutex> lock(st->io);
          st->fd.store(fd);
        }
        if (!st->run.load()) return false;
        s->state = kStateStreaming;
        avm_stream_event(s, AVMC_EVENT_RESUMED);
        return true;
      }
      avm_close_socket(fd);
    }
    if (st->stop.wait_ms(tun::kReconnectWaitMs)) break;
  }
  return false;
}

void LiveThread(void* arg) {
  auto* s = static_cast<avmc_stream*>(arg);
  TamhState* st = St(s);
  int expect = 1;
  st->run.compare_exchange_strong(expect, 2);
  st->done = 0;
  uint32_t last_keepalive = avm_tick();
  int silence = 0;
  avm_frame_assembler assembler(tun::kMaxFrameBytes);
  std::vector<uint8_t> datagram(s->multicast ? 65536 : 0);
  while (st->run.load()) {
    int timeout = s->timeout_ms.load() > 0 ? s->timeout_ms.load() : tun::kDefaultSilenceMs;
    if (!s->multicast && avm_since(last_keepalive) > static_cast<uint32_t>(tun::kKeepAliveMs)) {
      SendHead(s, AVM_MSG_KEEPALIVE, 0, 1000);  // a failure shows as silence
      last_keepalive = avm_tick();
    }
    int fd = st->fd.load();
    int ready = avm_wait_readable(fd, tun::kLiveWaitMs);
    bool lost = false;
    if (ready > 0) {
      bool ok = s->multicast ? ReadDatagram(s, fd, &assembler, &datagram) : ReadTcpFrame(s, fd);
      if (ok) silence = 0;
      lost = !ok;
    } else if (ready < 0) {
      lost = true;
    } else {
      silence += tun::kSilenceStepMs;
      if (silence >= timeout) {
        silence = 0;
        lost = true;
      }
    }
    if (!lost || !st->run.load()) continue;
    if (s->multicast || st->self_free || s->event_cb == nullptr) break;
    if (avm_stream_event(s, AVMC_EVENT_LOST) != 1) break;
    if (!Reconnect(s)) break;
    silence = 0;
    last_keepalive = avm_tick();
  }
  s->state = kStateEnded;
  bool stopped = st->run.load() == 0;
  CloseFd(st);
  st->done = 1;
  if (!stopped) {
    avm_stream_event(s, AVMC_EVENT_ENDED);
    if (st->self_free && st->hooks != nullptr && st->hooks->self_end != nullptr) st->hooks->self_end(s);
  }
}

void RecordedThread(void* arg) {
  auto* s = static_cast<avmc_stream*>(arg);
  TamhState* st = St(s);
  st->done = 0;
  int fd = st->fd.load();
  while (st->run.load()) {
    int ready = avm_wait_readable(fd, tun::kLiveWaitMs);
    if (ready == 0) continue;
    if (ready < 0) break;
    uint8_t raw[kDataHeadSize];
    if (avm_recv_exact(fd, raw, sizeof raw, tun::kPayloadReadMs) != static_cast<int>(sizeof raw)) break;
    avm_datahead h;
    if (!avm_datahead_decode(raw, &h) || h.length > tun::kMaxFrameBytes) break;
    if (!Grow(st, (static_cast<size_t>(h.length) + 1039) & ~static_cast<size_t>(1023))) break;
    if (h.length > 0 && avm_recv_exact(fd, st->buf, h.length, tun::kPayloadReadMs) != static_cast<int>(h.length)) break;
    if (h.stream_head) {
      st->seek_waiting = 0;
      st->stop.notify();
      avm_stream_deliver(s, h.stream_index, h.media_type, h.frame_kind, h.timestamp, nullptr, 0);
    }
    if (!st->seek_waiting.load() && !s->paused.load()) {
      avm_stream_deliver(s, h.stream_index, h.media_type, h.frame_kind, h.timestamp, st->buf,
                         static_cast<int>(h.length));
    }
  }
  st->done = 1;
}

int Open(avmc_stream* s) {
  if (s->host.empty() || s->frame_cb == nullptr) return -1;
  if (!s->multicast && (s->name.empty() || !s->has_user || !s->has_password)) return -1;
  auto* st = new (std::nothrow) TamhState;
  if (st == nullptr) return -1;
  s->proto = st;
  s->stream_count = [](avmc_stream* x) { return static_cast<int>(St(x)->streams.size()); };
  s->stream_info = [](avmc_stream* x, int i, avmc_strminfo* out) {
    *out = St(x)->streams[static_cast<size_t>(i)];
    out->stream_number = 0;
    out->extradata = nullptr;
    out->extradata_size = 0;
    return 0;
  };
  if (s->multicast) {
    in_addr group{};
    if (inet_pton(AF_INET, s->host.c_str(), &group) != 1 || (ntohl(group.s_addr) >> 28) != 0xE) return AVM_ERR_ARG;
    int fd = avm_multicast_socket(nullptr, s->port, s->host.c_str(), tun::kMulticastTtl);
    if (fd < 0) return AVM_ERR_ARG;
    st->fd = fd;
    st->run = 1;
    if (!avm_worker_start(&st->worker, LiveThread, s)) {
      st->run = 0;
      return AVM_ERR_NOMEM;
    }
    return 0;
  }
  st->run = 1;  // a close during the connect makes it fail
  int fd = Request(s);
  st->run = 0;
  if (fd < 0) return fd;
  st->fd = fd;
  return 0;
}

int OpenVod(avmc_stream* s) {
  if (s->multicast) return -1;
  return Open(s);
}

void Close(avmc_stream* s) {
  TamhState* st = St(s);
  if (st == nullptr) return;
  if (st->hooks != nullptr && st->hooks->closed != nullptr) st->hooks->closed(s);
  st->run = 0;
  st->stop.request();
  {
    std::lock_guard<std::mutex> lock(st->io);
    avm_shutdown_socket(st->fd.load());
    avm_shutdown_socket(st->pending.load());
  }
  avm_worker_join(&st->worker);
  CloseFd(st);
  free(st->buf);
  delete st;
  s->proto = nullptr;
}

int Start(avmc_stream* s) {
  TamhState* st = St(s);
  if (st->run.load() != 0) return 0;
  int fd = st->fd.load();
  if (fd < 0) return -1;
  int rc = StartExchange(s, fd);
  if (rc != 0) {
    CloseFd(st);
    return rc;
  }
  s->state = kStateStreaming;
  st->run = 1;
  if (!avm_worker_start(&st->worker, s->live ? LiveThread : RecordedThread, s)) {
    st->run = 0;
    CloseFd(st);
    return AVM_ERR_NOMEM;
  }
  return 0;
}

int Pause(avmc_stream* s, int on) {
  TamhState* st = St(s);
  if (st->fd.load() < 0) return AVM_ERR_HANDLE;
  // The flag changes before the request: the server answers a resume with frames at once,
  // and the receive thread would drop them as paused ones if the flag were still set.
  int was = s->paused.exchange(on);
  if (SendHead(s, AVM_MSG_PAUSE, on, tun::kControlBudgetMs) != 0) {
    s->paused = was;
    return AVM_ERR_REQUEST;
  }
  return 0;
}

int Seek(avmc_stream* s, int time) {
  TamhState* st = St(s);
  if (s->live || st->fd.load() < 0) return AVM_ERR_HANDLE;
  // The flag is raised before the request so that a quick stream-head frame is not missed.
  st->seek_waiting = 1;
  if (SendHead(s, AVM_MSG_SEEK, time, tun::kControlBudgetMs) != 0) {
    st->seek_waiting = 0;
    return AVM_ERR_REQUEST;
  }
  st->stop.wait_for(tun::kSeekWaitMs, [st] { return st->seek_waiting.load() == 0; });
  return 0;
}

int Index(avmc_stream* s, char** out) {
  TamhState* st = St(s);
  if (out == nullptr) return -1;
  *out = nullptr;
  // Once the recorded receive thread runs, every message on the socket is read as a frame.
  if (s->live || st->fd.load() < 0 || st->run.load() != 0) return AVM_ERR_HANDLE;
  if (SendHead(s, AVM_MSG_INDEX, 0, tun::kControlBudgetMs) != 0) {
    CloseFd(st);  // a request cut short leaves the peer reading the rest as something else
    return AVM_ERR_REQUEST;
  }
  avm_msg_envelope reply;
  if (avm_msg_recv(st->fd.load(), &reply, tun::kControlBudgetMs) != 0) {
    // A reply that did not come whole leaves the connection at an unknown place: what the
    // server sends later (the late reply or its rest) would be taken for the answer to the
    // start, then for frames. The connection is given up, so a start reports the failure.
    CloseFd(st);
    return AVM_ERR_NOREPLY;
  }
  if (!reply.attachment.empty()) unlink(reply.attachment.c_str());
  if (reply.head.code != 0) return reply.head.code;
  if (reply.body == nullptr) return AVM_ERR_REQUEST;
  *out = reply.take_body();
  return static_cast<int>(reply.head.length);
}

}  // namespace

int avm_tamh_adopt(avmc_stream* s, int fd, std::vector<avmc_strminfo> streams, const avm_tamh_adopt_hooks* hooks) {
  auto* st = new (std::nothrow) TamhState;
  if (st == nullptr) return -1;
  size_t largest = 0;
  for (const avmc_strminfo& si : streams) {
    if (si.codec_type == AVM_MEDIA_VIDEO && si.width > 0 && si.height > 0) {
      largest = std::max(largest, static_cast<size_t>(si.width) * static_cast<size_t>(si.height));
    }
  }
  if (!Grow(st, largest == 0 ? tun::kRecvBufferDefault : std::min(largest, tun::kRecvBufferCap))) {
    delete st;
    return -1;
  }
  st->streams = std::move(streams);
  st->self_free = true;
  st->hooks = hooks;
  st->fd = fd;
  s->proto = st;
  s->stream_count = [](avmc_stream* x) { return static_cast<int>(St(x)->streams.size()); };
  s->stream_info = [](avmc_stream* x, int i, avmc_strminfo* out) {
    *out = St(x)->streams[static_cast<size_t>(i)];
    out->stream_number = 0;
    out->extradata = nullptr;
    out->extradata_size = 0;
    return 0;
  };
  return 0;
}

int avm_tamh_run_adopted(avmc_stream* s, const std::string& reply) {
  TamhState* st = St(s);
  // The reply goes out under the write lock, which the thread's keep-alives take too, so
  // the peer reads the reply first.
  std::unique_lock<std::mutex> lock(st->io);
  s->state = kStateStreaming;
  st->run = 1;
  if (!avm_worker_start(&st->worker, LiveThread, s)) {
    st->run = 0;
    return AVM_ERR_NOMEM;
  }
  avm_send_all(st->fd.load(), reply.data(), reply.size(), 2000);
  return 0;
}

const StreamHandler kTamhHandler = {"tamh", AVMC_HANDLER_TAMH, Open, Open, OpenVod, Close, Index, Start, Pause, Seek};

}  // namespace pellium
