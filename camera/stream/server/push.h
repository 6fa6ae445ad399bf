// Pushes of a live stream to another server: over that server's message channel (a
// publish request, then frames behind their data headers) or over RTMP.
//
// A push has a thread of its own that makes the connection attempts, one at once and then
// one every 5 s until one succeeds, so a slow peer holds up no other timer or push. A
// connected push is a session of the server (it counts against the session limit and a
// stream reset reaches it); when that session ends, the push reports the loss and starts
// trying again. The handle the application holds stays valid until
// libavms_stream_push_stop, which waits for a running attempt to end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "camera/stream/runtime/clock.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/server/core.h"
#include "camera/stream/server/livestream.h"

namespace pellium {

class avms_push : public std::enable_shared_from_this<avms_push> {
 public:
  virtual ~avms_push() = default;

  // One connection attempt on the push's thread; true once the connection's session is
  // in the server's list (set_connection was called).
  virtual bool attempt() = 0;
  // The connection's session ended (server thread, or the stopping thread); the mode
  // releases what served it. Returns the wait before the next attempt in ms.
  virtual int released() = 0;
  // The push stops for good: the viewer goes.
  virtual void finish() = 0;
  // A stop is under way (another thread): an attempt that waits on its peer ends soon.
  virtual void interrupt() {}
  virtual bool reports_failures() const { return false; }

  // A session around a connected socket (the socket is closed when none can be made).
  static avms_session_ref connection_session(int kind, int fd);
  // A session that will not serve after all: its socket is closed; false.
  static bool abandon(const avms_session_ref& s);
  // The connection goes live: reported connected, then put into the server's list. False
  // (reported lost) when the server takes no more sessions.
  bool go_live(const avms_session_ref& s);
  // The connection's session, once it is in the server's list.
  void set_connection(const avms_session_ref& s);
  // Called by the connection session's destroy handler.
  void connection_ended(avms_session* s);
  void report(int event);
  bool stopping() const { return stop_.load(); }
  const std::atomic<int>* run_flag() const { return &run_; }

  avms_session* handle = nullptr;
  avms_stream_ref stream;
  int mode = 0;
  avms_push_event_cb event_cb = nullptr;

 private:
  friend struct PushControl;
  avm_clock_waiter clock_;  // its mutex guards the state below; retries follow the library clock
  std::atomic<bool> stop_{false};
  std::atomic<int> run_{1};
  bool connected_ = false;
  uint32_t next_at_ = 0;  // tick of the next attempt
  avms_session_ref conn_;
  WorkerHandle worker_;
  pthread_t thread_{};
  bool self_stopped_ = false;
};

// Pushes stopped from their own event callback end on their own thread; this waits for
// those threads (the library's stop and clean-up call it).
void avms_pushes_reap();

// Mode 2 (RTMP); null when the parameters cannot make one.
std::shared_ptr<avms_push> avms_push_rtmp_new(const avms_push_param& p);

}  // namespace pellium
