// Server live streams: the registry of named live streams, recorded streams opened from
// recordings, distributors (a frame ring and a thread that hands each frame to its
// viewers) and viewers.
//
// A stream has one shared distributor for the viewers that share a ring and any number of
// private ones with one viewer each. Senders copy a frame once into every distributor's
// ring; a full ring drops the frame for that distributor alone (a dropped video frame also
// drops that index's video up to its next key frame, which would not decode without it).
// A viewer's frame callback runs on its distributor's thread, or with many viewers on one
// of its helpers (never on two threads at once, and frames in order), and must not block
// (writers queue on their avms_conn); it receives the ring block too, so it can keep the
// frame for a later write.
// Every viewer of a frame has had it before any viewer gets the next, unless all of them
// walk alone (then the frames that waited in the ring go out in one round).
//
// Detaching waits until a frame callback that runs on the viewer has returned, so the
// viewer's owner may free it in the detach callback. A frame callback must not detach a
// viewer of its own distributor (the call is refused); set a flag and detach elsewhere.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/runtime/frame_ring.h"
#include "camera/stream/runtime/handles.h"
#include "camera/stream/runtime/stop_signal.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/pellium.h"
#include "camera/stream/server/conn.h"

namespace recfile {
struct RecFile;
}

namespace pellium {

struct avms_track {
  int index = 0;
  int64_t duration = 0;  // recorded streams: seconds; live streams: 0
  int codec_type = 0;    // 1 video, 2 audio
  int codec_id = 0;
  int sample_rate = 0;
  int sample_bits = 0;
  int channels = 0;
  int bit_rate = 0;
  int width = 0;
  int height = 0;
  int frame_rate = 0;
  std::vector<uint8_t> extradata;
  int time_base_den = 90000;  // 1/90000, or 1/sample rate for AAC
};

// One frame as a viewer gets it.
struct avms_frame {
  int stream_index = 0;
  int media_type = 0;
  int frame_kind = 0;
  uint32_t timestamp = 0;  // ms
  const uint8_t* data = nullptr;
  size_t size = 0;
  avms_block block;  // the ring block that holds data
};

struct avms_fanout;

enum avms_output_kind { AVMS_OUT_SESSION = 0, AVMS_OUT_DATA_MULTICAST = 1, AVMS_OUT_TS = 2 };

// The stream a viewer is attached to must stay alive until its detach has returned (hold
// a reference to it).
struct avms_viewer {
  std::atomic<avms_fanout*> fanout{nullptr};
  std::atomic<avms_stream*> stream{nullptr};
  avms_session* session = nullptr;  // set by outputs whose session a stream reset must close
  int output_kind = AVMS_OUT_SESSION;
  std::atomic<int> paused{0};
  std::atomic<uint32_t> key_wait{0};  // bit i: stream index i waits for its next key frame
  void* owner = nullptr;
  // Its frame callback shares nothing with other viewers' callbacks but what each thread
  // keeps for itself, so it may get the next frames while viewers in other parts of the
  // list are still on earlier ones. Set before attaching.
  bool walks_alone = false;
  // Called once when the viewer leaves its distributor (detach, or the stream's end).
  void (*detach_cb)(avms_viewer* v) = nullptr;
  void (*frame_cb)(avms_viewer* v, const avms_frame& f) = nullptr;
};

}  // namespace pellium

struct avms_stream {
  uint32_t magic = pellium::kMagicServerStream;
  std::string name;
  int kind = 0;  // 0 live, 1 recorded
  int tag = 0;
  std::atomic<int> pause_flag{0};
  // Multicast output settings (the outputs read them).
  std::atomic<uint32_t> mcast_group{0};
  std::atomic<uint16_t> mcast_port{0};
  std::atomic<int> mcast_ttl{0};
  int slots = 0;
  int limit = 0;
  std::mutex info_mutex;  // tracks
  std::vector<pellium::avms_track> tracks;
  recfile::RecFile* rec = nullptr;  // recorded streams
  std::mutex producer_mutex;        // senders take turns: every ring has one producer
  std::mutex send_mutex;            // the distributor list
  std::shared_ptr<pellium::avms_fanout> shared;
  std::vector<std::shared_ptr<pellium::avms_fanout>> privates;
  std::atomic<bool> deleted{false};
  // Recorded streams: the reader thread of their one viewer, and its stop.
  pellium::WorkerHandle reader;
  pellium::avm_stop_signal reader_stop;
  std::atomic<uint64_t> drops{0};  // frames a full ring refused, and the video after them up to a key frame
};

namespace pellium {

using avms_stream_ref = std::shared_ptr<avms_stream>;

// Registered live stream of that name (exact match), or null.
avms_stream_ref avms_stream_lookup(const char* name);
// The stream behind an exported pointer while it is registered, or null.
avms_stream_ref avms_stream_find(const avms_stream* s);
// Look-up for a client: the tracks are refreshed from the stream-info callback first.
avms_stream_ref avms_stream_lookup_for_client(const char* name);
// As above; when nothing is found and the open-on-demand callback accepts, looks again.
avms_stream_ref avms_stream_lookup_or_open(const char* name, const char* peer_addr, const char* peer_name,
                                           const char* user, const char* password, const char* devid);
// Opens a recording as a recorded stream (never registered). 0, -1 when the recording
// cannot be opened, AVM_ERR_RINGFULL (-12) without memory.
int avms_stream_open_recorded(const char* path, avms_stream_ref* out);
// Copy of the tracks.
std::vector<avms_track> avms_stream_tracks(avms_stream* s);

// 0, AVM_ERR_VIEWERLIMIT, or AVM_ERR_RINGFULL when no distributor could be made.
int avms_attach_shared(avms_stream* s, avms_viewer* v);
int avms_attach_private(avms_stream* s, avms_viewer* v);
// Leaves the distributor; the detach callback has run when it returns. -1 when the viewer
// is attached nowhere or the call comes from its distributor's own thread.
int avms_detach(avms_viewer* v);
// Pauses or resumes a viewer; a resume waits for key frames on every stream index.
// Tells the pause-notice callback when the stream's last active viewer pauses or one
// resumes. Nothing when the value does not change.
void avms_viewer_pause(avms_stream* s, avms_viewer* v, int paused);
// Viewers of the stream: all of them, or those not paused.
int avms_stream_viewers(avms_stream* s, bool all);

// Starts the reader thread of a recorded stream; -40 when it cannot. The reader ends when
// its stream's reader_stop is requested (avms_reader_stop).
int avms_reader_start(avms_stream* s, void (*fn)(void* arg), void* arg);
// Stops the reader and returns once it has ended.
void avms_reader_stop(avms_stream* s);

// Unregisters (live) and frees the stream: its sessions are closed, its viewers detached.
void avms_stream_free(const avms_stream_ref& s);
// Frees every registered live stream (the server stops).
void avms_streams_free_all();

// Frames that full rings and full viewer queues dropped (benchmarks and tests).
uint64_t avms_stream_drops(avms_stream* s);
// True while a sender waits for room in one of the stream's rings (tests).
bool avms_stream_sender_waiting(avms_stream* s);

}  // namespace pellium
