// Client stream handle and the protocol handler table behind libavmc_stream_*.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "camera/stream/runtime/handles.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/pellium.h"

struct avmc_stream;

namespace pellium {

enum StreamState { kStateReconnecting = 0, kStateLost = 1, kStateEnded = 2, kStateStreaming = 10 };

struct StreamHandler {
  const char* name;
  int id;
  int (*open_live)(avmc_stream* s);
  int (*open_multicast)(avmc_stream* s);
  int (*open_vod)(avmc_stream* s);
  void (*close)(avmc_stream* s);
  int (*vod_index)(avmc_stream* s, char** out);
  int (*start)(avmc_stream* s);
  int (*pause)(avmc_stream* s, int on);
  int (*seek)(avmc_stream* s, int time);
};

extern const StreamHandler kTamhHandler;
extern const StreamHandler kRtspHandler;
extern const StreamHandler kRtmpHandler;

// Delivers one frame to the frame callback (nothing without one).
void avm_stream_deliver(avmc_stream* s, int stream_index, int media_type, int frame_kind, uint32_t timestamp,
                        const uint8_t* data, int size);
// Asks the event callback; 0 without one.
int avm_stream_event(avmc_stream* s, int event);
// Starts a handler's receive thread once: `run` and `running` set and the stream streaming
// before the thread runs, all put back when it cannot start (AVM_ERR_NOMEM).
int avm_stream_start_receiver(avmc_stream* s, std::atomic<int>& run, bool& running, WorkerHandle* worker,
                              avm_task receive);

}  // namespace pellium

struct avmc_stream {
  uint32_t magic = pellium::kMagicClientStream;
  int live = 0;
  std::atomic<int> paused{0};
  int multicast = 0;
  std::atomic<int> state{pellium::kStateReconnecting};
  std::atomic<int> timeout_ms{0};
  const pellium::StreamHandler* handler = nullptr;
  std::string host, name, user, password, devid;
  bool has_user = false, has_password = false, has_devid = false;
  uint16_t port = 0;
  avmc_stream_event_cb event_cb = nullptr;
  avmc_stream_frame_cb frame_cb = nullptr;
  void* user_value = nullptr;
  void* proto = nullptr;  // the handler's own state
  int (*stream_count)(avmc_stream* s) = nullptr;
  int (*stream_info)(avmc_stream* s, int index, avmc_strminfo* out) = nullptr;
};
