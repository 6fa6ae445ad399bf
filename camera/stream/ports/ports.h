// Transparent data and message ports: a TCP connection that, after one opening request,
// carries the application's frames (behind the 16-byte data header) or messages (message
// frames) both ways. The client opens a port with request 10 or 11; the stream server
// makes the other end from the connection that carried the request.
//
// Every port lives in one list of live ports: an export works on a port only while it is
// listed, and taking a port down (close, or the loss of a server port) unlists it first and
// waits for the exports inside it, so no call touches a freed port. A lost connection is
// reported through a one-shot timer: on a client port the event callback runs, a server
// port is taken down and its closed callback runs. The frame ring has one producer: send
// frames on a port from one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/stream/runtime/frame_ring.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/pellium.h"

namespace pellium {

constexpr uint32_t kMagicClientDataPort = 0x11abcdff;
constexpr uint32_t kMagicClientMsgPort = 0x11abcdaf;
constexpr uint32_t kMagicServerDataPort = 0x22abcdfe;
constexpr uint32_t kMagicServerMsgPort = 0x22abcdff;

struct avm_port {
  uint32_t magic = 0;
  bool server = false;
  bool data = false;
  int fd = -1;                  // the port's socket; closed only when the port is freed
  std::atomic<int> state{2};    // 2 opening, 1 open, 0 ended
  std::atomic<int> run{0};
  std::atomic<int> closing{0};  // set when taken down: the end of the receiver is no loss
  std::atomic<int> self_close{0};  // closed from its own receiver: that thread frees it at its end
  frame_ring* ring = nullptr;
  std::vector<uint8_t> buffer;
  WorkerHandle receiver, sender;
  avm_port_frame_cb frame_cb = nullptr;
  avm_port_msg_cb msg_cb = nullptr;
  avm_port_event_cb event_cb = nullptr;  // client: connection lost; server: port closed
  void* user_value = nullptr;
  // A message is read whole under read_mutex (by the receiver, or by a send-and-receive for
  // its reply); writes of whole messages or frames go under write_mutex.
  std::mutex read_mutex;
  std::mutex write_mutex;
  // Guarded by the list's mutex.
  int users = 0;
  int notice = 0;
  int notice_timer = -1;
  std::thread::id notice_thread;
};

// Server ports, made by the stream server's request handler: it fills fd (which the port
// takes over once started), the callbacks (event_cb is the closed callback) and the user
// value, then starts the port. A port that failed to start is given back with
// avms_port_discard; its socket stays the caller's.
avms_dataport* avms_dataport_new();
avms_msgport* avms_msgport_new();
int avms_dataport_start(avms_dataport* p, int ring_slots);
int avms_msgport_start(avms_msgport* p);
void avms_port_discard(avm_port* p);
// Closes every server data (message) port without their closed callbacks.
void avms_dataports_close_all();
void avms_msgports_close_all();

}  // namespace pellium

struct avmc_dataport : pellium::avm_port {};
struct avmc_msgport : pellium::avm_port {};
struct avms_dataport : pellium::avm_port {};
struct avms_msgport : pellium::avm_port {};
