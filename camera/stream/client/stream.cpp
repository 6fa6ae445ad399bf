// libavmc_stream_*: one set of exports over the own protocol, RTSP and RTMP.
#include "camera/stream/client/stream.h"

#include <new>

#include "camera/stream/runtime/tunables.h"

using namespace pellium;

namespace pellium {

// Wraps the data in a frame record on the stack and calls the frame callback on the current
// thread. Nothing is copied, and the RTSP receiver reuses its buffer for the next frame, so a
// callback that wants to keep the data has to copy it.
void avm_stream_deliver(avmc_stream* s, int stream_index, int media_type, int frame_kind, uint32_t timestamp,
                        const uint8_t* data, int size) {
  if (s->frame_cb == nullptr) return;
  avmc_avframe f{};
  f.stream_index = stream_index;
  f.media_type = media_type;
  f.frame_kind = frame_kind;
  f.timestamp = timestamp;
  f.data = const_cast<uint8_t*>(data);
  f.size = size;
  s->frame_cb(s, s->user_value, &f);
}

// Returns the callback's answer, or 0 without one, which the RTSP receiver takes as a refusal to
// reconnect.
int avm_stream_event(avmc_stream* s, int event) {
  return s->event_cb != nullptr ? s->event_cb(s, event, s->user_value) : 0;
}

int avm_stream_start_receiver(avmc_stream* s, std::atomic<int>& run, bool& running, WorkerHandle* worker,
                              avm_task receive) {
  // A second start succeeds without creating a second thread.
  if (running) return 0;
  // Set before the thread exists, because a receive loop that finds run at 0 ends at once.
  run = 1;
  running = true;
  s->state = kStateStreaming;
  if (!avm_worker_start(worker, receive, s)) {
    run = 0;
    running = false;
    return AVM_ERR_NOMEM;
  }
  return 0;
}

}  // namespace pellium

namespace {

const StreamHandler* const kHandlers[] = {&kTamhHandler, &kRtspHandler, &kRtmpHandler, nullptr};

const StreamHandler* FindHandler(int id) {
  for (int i = 0; kHandlers[i] != nullptr; ++i) {
    if (kHandlers[i]->id == id) return kHandlers[i];
  }
  return nullptr;
}

// Taking the handle off the list first makes further calls fail their check while close is still
// at work. The handler's close has to be done with its threads before the memory goes.
void FreeHandle(avmc_stream* s) {
  avm_handle_remove(s);
  if (s->handler != nullptr && s->handler->close != nullptr) s->handler->close(s);
  s->magic = 0;
  delete s;
}

enum Kind { kLive, kMulticast, kVod };

// Shared body of the three open calls. The caller's pointer stays null unless the whole open
// succeeds, and a failing handler's own code is returned after the handle is freed.
int Open(avmc_stream** out, int handler_id, const avmc_stream_param* p, Kind kind) {
  if (out == nullptr) return -1;
  *out = nullptr;
  if (p == nullptr || p->host == nullptr || p->stream_name == nullptr) return -1;
  const StreamHandler* h = FindHandler(handler_id);
  if (h == nullptr) return -1;
  auto* s = new (std::nothrow) avmc_stream;
  if (s == nullptr) return -1;
  s->handler = h;
  s->event_cb = p->event_cb;
  s->frame_cb = p->frame_cb;
  s->user_value = p->user_value;
  s->port = p->port;
  s->host = p->host;
  s->name = p->stream_name;
  // These flags keep a null argument distinct from an empty one, which the strings alone could not
  // show.
  s->has_user = p->user != nullptr;
  s->has_password = p->password != nullptr;
  s->has_devid = p->devid != nullptr;
  if (s->has_user) s->user = p->user;
  if (s->has_password) s->password = p->password;
  if (s->has_devid) s->devid = p->devid;
  s->timeout_ms = p->timeout_ms > 0 ? p->timeout_ms : tun::kDefaultStreamTimeoutMs;
  s->live = kind != kVod;
  s->multicast = kind == kMulticast;
  avm_handle_add(s, kMagicClientStream);
  // Picks the handler's entry for the kind of stream; a handler without that entry fails with -1.
  int (*open)(avmc_stream*) = kind == kLive ? h->open_live : kind == kMulticast ? h->open_multicast : h->open_vod;
  int rc = open != nullptr ? open(s) : -1;
  if (rc != 0) {
    FreeHandle(s);
    return rc;
  }
  *out = s;
  return 0;
}

bool Valid(avmc_stream* s) { return avm_handle_valid(s, kMagicClientStream); }

}  // namespace

extern "C" {

PELLIUM_API int libavmc_stream_live_single(avmc_stream** out, int handler, const avmc_stream_param* param) {
  return Open(out, handler, param, kLive);
}

PELLIUM_API int libavmc_stream_live_multicast(avmc_stream** out, int handler, const avmc_stream_param* param) {
  return Open(out, handler, param, kMulticast);
}

PELLIUM_API int libavmc_stream_vod(avmc_stream** out, int handler, const avmc_stream_param* param) {
  return Open(out, handler, param, kVod);
}

PELLIUM_API int libavmc_stream_start(avmc_stream* s) {
  if (!Valid(s) || s->handler->start == nullptr) return AVM_ERR_HANDLE;
  return s->handler->start(s);
}

// Closes and frees the handle, so the pointer must not be used afterwards. For RTSP this waits
// until the receive thread has ended.
PELLIUM_API int libavmc_stream_stop(avmc_stream* s) {
  if (!Valid(s)) return AVM_ERR_HANDLE;
  FreeHandle(s);
  return 0;
}

// Returns 0 even for an invalid handle. RTSP reads the value when it opens a session, so a change
// takes effect at the next reconnect.
PELLIUM_API int libavmc_stream_settimeout(avmc_stream* s, int seconds) {
  if (Valid(s)) s->timeout_ms = seconds * 1000;
  return 0;
}

// The count function is set by the handler while opening; a handler that sets none reports 0
// streams.
PELLIUM_API int libavmc_stream_stream_nb(avmc_stream* s) {
  if (!Valid(s) || s->stream_count == nullptr) return 0;
  return s->stream_count(s);
}

PELLIUM_API int libavmc_stream_getstrminfo(avmc_stream* s, int index, avmc_strminfo* out) {
  if (!Valid(s) || out == nullptr || s->stream_info == nullptr) return -1;
  if (index < 0 || index >= libavmc_stream_stream_nb(s)) return -1;
  return s->stream_info(s, index, out);
}

PELLIUM_API int libavmc_stream_vod_getindex(avmc_stream* s, char** out) {
  if (!Valid(s) || s->live || s->handler->vod_index == nullptr) return AVM_ERR_HANDLE;
  return s->handler->vod_index(s, out);
}

PELLIUM_API int libavmc_stream_pause(avmc_stream* s, int on) {
  if (!Valid(s)) return AVM_ERR_HANDLE;
  // Pausing live RTSP reports success and does nothing, without asking the handler.
  if (s->live && s->handler->id == AVMC_HANDLER_RTSP) return 0;
  if (s->handler->pause == nullptr) return AVM_ERR_HANDLE;
  return s->handler->pause(s, on);
}

// Seeking is refused on live and multicast streams, as both are opened with live set.
PELLIUM_API int libavmc_stream_vod_seektime(avmc_stream* s, int time) {
  if (!Valid(s) || s->live || s->handler->seek == nullptr) return AVM_ERR_HANDLE;
  return s->handler->seek(s, time);
}

}  // extern "C"
