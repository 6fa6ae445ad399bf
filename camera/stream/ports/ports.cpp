#include "camera/stream/ports/ports.h"

#include <jansson.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/timer.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/wire/datahead.h"

namespace pellium {
namespace {

enum Notice { kNoNotice = 0, kPending = 1, kRunning = 2, kDone = 3 };

// The list of live ports, its mutex and the condition every wait on a port's users or
// notice uses.
struct Ports {
  std::mutex mutex;
  std::condition_variable cv;
  std::unordered_set<avm_port*> live;
};

Ports& LivePorts() {
  static auto* l = new Ports;
  return *l;
}

bool Listed(Ports& l, avm_port* p, uint32_t magic) { return l.live.count(p) != 0 && p->magic == magic; }

// Enters an export: true while the port is listed; then Leave must follow.
bool Enter(avm_port* p, uint32_t magic) {
  Ports& l = LivePorts();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (!Listed(l, p, magic)) return false;
  ++p->users;
  return true;
}

void Leave(avm_port* p) {
  Ports& l = LivePorts();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (--p->users == 0) l.cv.notify_all();
}

void RunNotice(int, void* key);

// The port whose receiver runs on this thread (its callbacks may close it).
thread_local avm_port* t_receiving = nullptr;

// Stops the threads, closes the socket and frees the port. The port is unlisted already.
void TearDown(avm_port* p) {
  p->closing.store(1);
  p->run.store(0);
  avm_shutdown_socket(p->fd);
  frame_ring_wake(p->ring);
  avm_worker_join(&p->receiver);
  avm_worker_join(&p->sender);
  if (p->notice_timer > 0) avm_timer_cancel(p->notice_timer, RunNotice, p);
  avm_close_socket(p->fd);
  frame_ring_free(p->ring);
  p->magic = 0;
  delete p;
}

void RunNotice(int, void* key) {
  auto* p = static_cast<avm_port*>(key);
  Ports& l = LivePorts();
  std::unique_lock<std::mutex> lock(l.mutex);
  // The key is only compared until the list says the port is still there.
  if (l.live.count(p) == 0 || p->notice != kPending) return;
  p->notice_timer = -1;
  if (p->server) {
    l.live.erase(p);
    l.cv.wait(lock, [p] { return p->users == 0; });
    lock.unlock();
    if (p->event_cb != nullptr) p->event_cb(p, p->user_value);
    TearDown(p);
    return;
  }
  p->notice = kRunning;
  p->notice_thread = std::this_thread::get_id();
  lock.unlock();
  p->event_cb(p, p->user_value);
  lock.lock();
  // The callback may have closed the port itself; then it is gone.
  if (l.live.count(p) != 0) p->notice = kDone;
  l.cv.notify_all();
}

// The end of a port closed from its own receiver's callback, on that thread: what TearDown
// does, without waiting for the thread it runs on.
void TearDownOnReceiver(avm_port* p) {
  avm_worker_join(&p->sender);
  if (p->notice_timer > 0) avm_timer_cancel(p->notice_timer, RunNotice, p);
  avm_close_socket(p->fd);
  frame_ring_free(p->ring);
  p->magic = 0;
  avm_worker_detach(&p->receiver);
  delete p;
}

// The end of a receiver that was not asked to stop: the connection is lost.
void ReceiverEnded(avm_port* p) {
  t_receiving = nullptr;
  p->state.store(0);
  if (p->self_close.load()) {
    TearDownOnReceiver(p);
    return;
  }
  if (p->closing.load()) return;
  p->run.store(0);
  avm_shutdown_socket(p->fd);  // the sender stops too; the socket is closed when the port is freed
  frame_ring_wake(p->ring);
  if (!p->server && p->event_cb == nullptr) return;
  Ports& l = LivePorts();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (l.live.count(p) == 0 || p->notice != kNoNotice) return;
  p->notice = kPending;
  p->notice_timer = avm_timer_add(1, 0, RunNotice, p);
  if (p->notice_timer < 0) p->notice = kNoNotice;  // a full timer table: the notice is lost
}

void DataReceiver(void* arg) {
  auto* p = static_cast<avm_port*>(arg);
  t_receiving = p;
  while (p->run.load()) {
    int ready = avm_wait_readable(p->fd, tun::kPortWaitMs);
    if (ready == 0) continue;
    if (ready < 0) break;
    uint8_t raw[kDataHeadSize];
    avm_datahead h;
    if (avm_recv_exact(p->fd, raw, sizeof raw, tun::kPortHeadReadMs) != static_cast<int>(sizeof raw) ||
        !avm_datahead_decode(raw, &h) || h.length > tun::kMaxFrameBytes) {
      break;
    }
    size_t need = (static_cast<size_t>(h.length) + 1023) & ~static_cast<size_t>(1023);
    if (p->buffer.size() < need) {
      try {
        p->buffer.resize(need);
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    if (h.length > 0 &&
        avm_recv_exact(p->fd, p->buffer.data(), h.length, tun::kPortPayloadReadMs) != static_cast<int>(h.length)) {
      break;
    }
    avmc_avframe f{};
    f.stream_index = h.stream_index;
    f.media_type = h.media_type;
    f.frame_kind = h.frame_kind;
    f.timestamp = h.timestamp;
    f.data = h.length > 0 ? p->buffer.data() : nullptr;
    f.size = static_cast<int32_t>(h.length);
    if (p->frame_cb != nullptr) p->frame_cb(p, &f, p->user_value);
  }
  ReceiverEnded(p);
}

// A received attachment gets a name of its own, so the next message on the socket cannot
// overwrite it while the first is still in use.
void OwnAttachment(avm_msg_envelope* env) {
  if (env->attachment.empty()) return;
  static std::atomic<unsigned> counter{0};
  std::string own = env->attachment + "-" + std::to_string(counter.fetch_add(1));
  if (rename(env->attachment.c_str(), own.c_str()) == 0) {
    env->attachment = own;
  } else {
    unlink(env->attachment.c_str());
    env->attachment.clear();
  }
}

void MsgReceiver(void* arg) {
  auto* p = static_cast<avm_port*>(arg);
  t_receiving = p;
  while (p->run.load()) {
    int ready = avm_wait_readable(p->fd, tun::kPortWaitMs);
    if (ready == 0) continue;
    if (ready < 0) break;
    avm_msg_envelope env;
    {
      std::lock_guard<std::mutex> lock(p->read_mutex);
      // A send-and-receive may have taken what was there as its reply meanwhile.
      if (avm_wait_readable(p->fd, 0) == 0) continue;
      if (avm_msg_recv(p->fd, &env, tun::kPortMsgReadMs) != 0) break;
      OwnAttachment(&env);
    }
    // A message with an empty body is a message too: only a failed read is a loss.
    if (p->msg_cb != nullptr) {
      p->msg_cb(p, env.body != nullptr ? env.body : "", env.attachment.c_str(), p->user_value);
    }
    if (!env.attachment.empty()) unlink(env.attachment.c_str());
  }
  ReceiverEnded(p);
}

void DataSender(void* arg) {
  auto* p = static_cast<avm_port*>(arg);
  while (p->run.load()) {
    // A frame wakes the wait, and so does the port's end (frame_ring_wake).
    uint8_t* block = frame_ring_pop_wait(p->ring, -1);
    if (block == nullptr) continue;
    if (p->state.load() == 1) {
      avm_datahead h;
      h.timestamp = frame_block_timestamp(block);
      h.length = frame_block_length(block);
      h.stream_index = static_cast<uint8_t>(frame_block_stream(block));
      h.media_type = static_cast<uint8_t>(frame_block_media(block));
      h.frame_kind = static_cast<uint8_t>(frame_block_kind(block));
      uint8_t* out = block + tun::kRingHeaderRoom;
      avm_datahead_encode(h, out);
      size_t total = kDataHeadSize + h.length;
      int sent = avm_send_all(p->fd, out, total, tun::kPortSendMs);
      if (sent != static_cast<int>(total)) {
        // Part of a frame on the wire breaks the framing for good: end the connection, so
        // the receiver reports the loss instead of the peer reading garbage.
        avm_shutdown_socket(p->fd);
      }
    }
    free(block);
  }
  p->state.store(0);
}

// Lists the port and starts its threads; 0 or AVM_ERR_NOMEM (then nothing runs and the port
// is unlisted again).
int Start(avm_port* p, int ring_slots) {
  if (p->data && frame_ring_create(&p->ring, std::max(ring_slots, tun::kMinPortRingSlots)) != 0) {
    return AVM_ERR_NOMEM;
  }
  Ports& l = LivePorts();
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    l.live.insert(p);
  }
  p->run.store(1);
  // The port counts as running before its threads exist. The receiver starts last: once it
  // runs, a lost peer may tear the port down from the timer thread at any moment, so
  // nothing here touches the port after it has started.
  int opening = 2;
  p->state.compare_exchange_strong(opening, 1);
  bool ok = !p->data || avm_worker_start(&p->sender, DataSender, p);
  if (ok) ok = avm_worker_start(&p->receiver, p->data ? DataReceiver : MsgReceiver, p);
  if (!ok) {
    // No receiver runs, so nothing can have taken the port down meanwhile.
    {
      std::lock_guard<std::mutex> lock(l.mutex);
      l.live.erase(p);
    }
    p->closing.store(1);
    p->run.store(0);
    frame_ring_wake(p->ring);
    avm_worker_join(&p->sender);
    frame_ring_free(p->ring);
    p->ring = nullptr;
    p->state.store(0);
    return AVM_ERR_NOMEM;
  }
  return 0;
}

int Close(avm_port* p, uint32_t magic) {
  Ports& l = LivePorts();
  {
    std::unique_lock<std::mutex> lock(l.mutex);
    // A loss notice under way runs to its end first, unless this close comes from it.
    for (;;) {
      if (!Listed(l, p, magic)) return AVM_ERR_HANDLE;
      if (p->notice != kRunning || p->notice_thread == std::this_thread::get_id()) break;
      l.cv.wait(lock);
    }
    l.live.erase(p);
    l.cv.wait(lock, [p] { return p->users == 0; });
  }
  if (t_receiving == p) {
    // From the port's own callback: the receiver frees the port once the callback returns.
    p->self_close.store(1);
    p->closing.store(1);
    p->run.store(0);
    avm_shutdown_socket(p->fd);
    frame_ring_wake(p->ring);
    return 0;
  }
  TearDown(p);
  return 0;
}

void CloseAll(bool data) {
  Ports& l = LivePorts();
  std::vector<avm_port*> mine;
  {
    std::unique_lock<std::mutex> lock(l.mutex);
    for (avm_port* p : l.live) {
      if (p->server && p->data == data) mine.push_back(p);
    }
    for (avm_port* p : mine) {
      l.live.erase(p);
      l.cv.wait(lock, [p] { return p->users == 0; });
    }
  }
  for (avm_port* p : mine) TearDown(p);
}

int SendFrame(avm_port* p, uint32_t magic, const avmc_avframe* frame, int bad_frame) {
  if (!Enter(p, magic)) return AVM_ERR_HANDLE;
  int rc;
  if (frame == nullptr || frame->data == nullptr || frame->size <= 0 ||
      static_cast<uint32_t>(frame->size) > tun::kMaxFrameBytes) {  // the peer would drop the connection
    rc = bad_frame;
  } else if (p->server && p->state.load() != 1) {
    rc = AVM_ERR_HANDLE;
  } else {
    rc = frame_ring_push(p->ring, frame->stream_index, frame->media_type, frame->frame_kind, frame->timestamp,
                         frame->data, frame->size);
  }
  Leave(p);
  return rc;
}

// One type-0 message with empty header texts; 0 or -1. The write mutex is held.
int WriteMessage(avm_port* p, const char* json, const char* file, int timeout_ms) {
  avmc_msghead head;
  head.type = AVM_MSG_JSON;
  const char* body = json != nullptr ? json : "";
  size_t len = strlen(body);
  if (len > tun::kMaxBodyBytes) return -1;
  head.length = static_cast<uint32_t>(len);
  return avm_msg_send(p->fd, head, body, file, timeout_ms);
}

int SendMessage(avm_port* p, uint32_t magic, const char* json, const char* file, int timeout_ms) {
  if (!Enter(p, magic)) return AVM_ERR_HANDLE;
  int rc;
  {
    std::lock_guard<std::mutex> lock(p->write_mutex);
    rc = WriteMessage(p, json, file, timeout_ms);
  }
  Leave(p);
  return rc;
}

int SendRecvMessage(avm_port* p, uint32_t magic, const char* json, const char* file, char** reply,
                    char** recv_path, int timeout_ms) {
  if (reply != nullptr) *reply = nullptr;
  if (recv_path != nullptr) *recv_path = nullptr;
  if (!Enter(p, magic)) return AVM_ERR_HANDLE;
  avm_msg_envelope env;
  int rc = 0;
  {
    // The receiver starts no read while this holds the read side; a message it was already
    // reading went to its callback before this got in.
    std::lock_guard<std::mutex> read(p->read_mutex);
    int sent;
    {
      std::lock_guard<std::mutex> write(p->write_mutex);
      sent = WriteMessage(p, json, file, timeout_ms);
    }
    if (sent != 0) {
      rc = AVM_ERR_SEND;
    } else if (avm_msg_recv(p->fd, &env, timeout_ms) != 0) {
      rc = AVM_ERR_NOREPLY;
    } else {
      OwnAttachment(&env);
    }
  }
  Leave(p);
  if (rc != 0) return rc;
  if (reply != nullptr) *reply = env.body != nullptr ? env.take_body() : strdup("");
  if (!env.attachment.empty()) {
    if (recv_path != nullptr) {
      *recv_path = strdup(env.attachment.c_str());
    } else {
      unlink(env.attachment.c_str());
    }
  }
  return 0;
}

struct OpenArgs {
  const char* host;
  uint16_t port;
  const char* user;
  const char* password;
  const char* devid;
  int timeout_ms;
  const char* request;
};

// The opening exchange; the connected socket, or the open's error (then *fd is closed).
int Exchange(const OpenArgs& a, uint8_t type, int* out_fd, char** value) {
  *value = nullptr;
  size_t len = strlen(a.request);
  if (len > tun::kMaxBodyBytes) return AVM_ERR_ARG;
  int fd = avm_tcp_connect(a.host, a.port, a.timeout_ms);
  if (fd < 0) return AVM_ERR_TCPCONNECT;
  avm_set_nonblocking(fd, true);
  avmc_msghead head;
  head.type = type;
  head.length = static_cast<uint32_t>(len);
  avm_msg_fill_names(&head, a.user, a.password, a.devid);
  int rc = 0;
  avm_msg_envelope env;
  if (avm_msg_send(fd, head, a.request, nullptr, a.timeout_ms) != 0) {
    rc = AVM_ERR_REQUEST;
  } else if (avm_msg_recv(fd, &env, a.timeout_ms) != 0 || env.body == nullptr) {
    rc = AVM_ERR_NOREPLY;
  } else if (env.head.code != 0) {
    rc = env.head.code;
  }
  if (!env.attachment.empty()) unlink(env.attachment.c_str());
  if (rc == 0) {
    json_error_t err;
    json_t* root = json_loads(env.body, 0, &err);
    json_t* ret = root != nullptr ? json_object_get(root, "nRetVal") : nullptr;
    if (!json_is_integer(ret)) {
      rc = -1;
    } else if (json_integer_value(ret) != 0) {
      rc = static_cast<int>(json_integer_value(ret));
    } else if (json_t* v = json_object_get(root, "stValue")) {
      *value = json_dumps(v, JSON_COMPACT | JSON_ENCODE_ANY);
    }
    if (root != nullptr) json_decref(root);
  }
  if (rc != 0) {
    avm_close_socket(fd);
    return rc;
  }
  *out_fd = fd;
  return 0;
}

template <typename Port>
int OpenClient(Port** out, const OpenArgs& a, bool data, avm_port_frame_cb frame_cb, avm_port_msg_cb msg_cb,
               int ring_slots, avm_port_event_cb event_cb, void* user_value, char** reply_value) {
  int fd = -1;
  char* value = nullptr;
  int rc = Exchange(a, data ? AVM_MSG_DATAPORT : AVM_MSG_MSGPORT, &fd, &value);
  if (rc != 0) return rc;
  auto* p = new (std::nothrow) Port;
  if (p == nullptr) {
    free(value);
    avm_close_socket(fd);
    return AVM_ERR_NOMEM;
  }
  p->magic = data ? kMagicClientDataPort : kMagicClientMsgPort;
  p->data = data;
  p->fd = fd;
  p->frame_cb = frame_cb;
  p->msg_cb = msg_cb;
  p->event_cb = event_cb;
  p->user_value = user_value;
  rc = Start(p, ring_slots);
  if (rc != 0) {
    free(value);
    avm_close_socket(fd);
    delete p;
    return rc;
  }
  *reply_value = value;
  *out = p;
  return 0;
}

bool OpenArgsOf(const char* host, uint16_t port, const char* user, const char* password, const char* devid,
                int timeout_ms, const char* request, OpenArgs* a) {
  if (host == nullptr || user == nullptr || password == nullptr || request == nullptr) return false;
  *a = OpenArgs{host, port, user, password, devid, timeout_ms, request};
  return true;
}

template <typename Port>
Port* NewServerPort(bool data) {
  auto* p = new (std::nothrow) Port;
  if (p == nullptr) return nullptr;
  p->magic = data ? kMagicServerDataPort : kMagicServerMsgPort;
  p->server = true;
  p->data = data;
  return p;
}

}  // namespace

avms_dataport* avms_dataport_new() { return NewServerPort<avms_dataport>(true); }
avms_msgport* avms_msgport_new() { return NewServerPort<avms_msgport>(false); }
int avms_dataport_start(avms_dataport* p, int ring_slots) { return p == nullptr ? AVM_ERR_HANDLE : Start(p, ring_slots); }
int avms_msgport_start(avms_msgport* p) { return p == nullptr ? AVM_ERR_HANDLE : Start(p, 0); }

void avms_port_discard(avm_port* p) {
  if (p == nullptr) return;
  p->magic = 0;
  delete p;
}

void avms_dataports_close_all() { CloseAll(true); }
void avms_msgports_close_all() { CloseAll(false); }

}  // namespace pellium

using namespace pellium;

extern "C" {

PELLIUM_API int libavmc_trandataport_open(avmc_dataport** out, avmc_dataport_param* param) {
  if (out == nullptr) return AVM_ERR_ARG;
  *out = nullptr;
  OpenArgs a;
  if (param == nullptr || !OpenArgsOf(param->host, param->port, param->user, param->password, param->devid,
                                      param->timeout_ms, param->request_json, &a)) {
    return AVM_ERR_ARG;
  }
  param->reply_value = nullptr;
  return OpenClient(out, a, true, param->frame_cb, nullptr, param->ring_slots, param->event_cb, param->user_value,
                    &param->reply_value);
}

PELLIUM_API int libavmc_trandataport_sendframe(avmc_dataport* p, const avmc_avframe* frame) {
  return SendFrame(p, kMagicClientDataPort, frame, AVM_ERR_ARG);
}

PELLIUM_API int libavmc_trandataport_close(avmc_dataport* p) { return Close(p, kMagicClientDataPort); }

PELLIUM_API int libavmc_tranmsgport_open(avmc_msgport** out, avmc_msgport_param* param) {
  if (out == nullptr) return AVM_ERR_ARG;
  *out = nullptr;
  OpenArgs a;
  if (param == nullptr || !OpenArgsOf(param->host, param->port, param->user, param->password, param->devid,
                                      param->timeout_ms, param->request_json, &a)) {
    return AVM_ERR_ARG;
  }
  param->reply_value = nullptr;
  return OpenClient(out, a, false, nullptr, param->msg_cb, 0, param->event_cb, param->user_value,
                    &param->reply_value);
}

PELLIUM_API int libavmc_tranmsgport_sendmsg(avmc_msgport* p, const char* json, const char* file, int timeout_ms) {
  return SendMessage(p, kMagicClientMsgPort, json, file, timeout_ms);
}

PELLIUM_API int libavmc_tranmsgport_sendrecvmsg(avmc_msgport* p, const char* json, const char* file, char** reply,
                                                char** recv_path, int timeout_ms) {
  return SendRecvMessage(p, kMagicClientMsgPort, json, file, reply, recv_path, timeout_ms);
}

PELLIUM_API int libavmc_tranmsgport_close(avmc_msgport* p) { return Close(p, kMagicClientMsgPort); }

PELLIUM_API int libavms_trandataport_senddata(avms_dataport* p, const avmc_avframe* frame) {
  return SendFrame(p, kMagicServerDataPort, frame, AVM_ERR_HANDLE);
}

PELLIUM_API int libavms_trandataport_close(avms_dataport* p) { return Close(p, kMagicServerDataPort); }

PELLIUM_API int libavms_tranmsgport_sendmsg(avms_msgport* p, const char* json, const char* file, int timeout_ms) {
  return SendMessage(p, kMagicServerMsgPort, json, file, timeout_ms);
}

PELLIUM_API int libavms_tranmsgport_sendrecvmsg(avms_msgport* p, const char* json, const char* file, char** reply,
                                                char** recv_path, int timeout_ms) {
  return SendRecvMessage(p, kMagicServerMsgPort, json, file, reply, recv_path, timeout_ms);
}

PELLIUM_API int libavms_tranmsgport_close(avms_msgport* p) { return Close(p, kMagicServerMsgPort); }

PELLIUM_API int libavms_trandataport_bind(void*, void*, int) { return 0; }
PELLIUM_API int libavms_tranmsgport_bind(void* a, void* b, int c) { return libavms_trandataport_bind(a, b, c); }

}  // extern "C"
