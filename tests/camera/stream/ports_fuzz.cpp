// Fuzz target for the transparent ports: what a peer sends to a server data or message port.
// The first byte picks the kind of port; the rest arrives on a socket pair, then the peer
// closes. The port reads it as its receive thread does and is taken down when the bytes end;
// the target waits for that (the closed callback) before the next input.
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "camera/stream/pellium.h"
#include "camera/stream/ports/ports.h"
#include "camera/stream/runtime/timer.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
int g_closed = 0;
std::string g_dir;

void OnFrame(void*, const avmc_avframe* frame, void*) {
  if (frame == nullptr || frame->size < 0 || (frame->size > 0 && frame->data == nullptr)) std::abort();
}

void OnMessage(void*, const char* json, const char*, void*) {
  if (json == nullptr) std::abort();
}

void OnClosed(void*, void*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_closed;
  g_changed.notify_all();
}

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

bool Setup() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sentrella-fuzz-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  g_dir = tmpl;
  std::atexit(RemoveDir);
  libavmc_setdowndir(g_dir.c_str());  // attached files of messages land here
  pellium::avm_timer_start();          // closed ports are reported on the timer thread
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size == 0 || size > 1000000) return 0;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
  const bool dataPort = data[0] % 2 == 0;
  pellium::avm_port* p = dataPort ? static_cast<pellium::avm_port*>(pellium::avms_dataport_new())
                                  : static_cast<pellium::avm_port*>(pellium::avms_msgport_new());
  if (p == nullptr) std::abort();
  p->fd = sv[0];
  p->frame_cb = OnFrame;
  p->msg_cb = OnMessage;
  p->event_cb = OnClosed;
  int closedBefore;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    closedBefore = g_closed;
  }
  const int rc = dataPort ? pellium::avms_dataport_start(static_cast<avms_dataport*>(p), 3)
                          : pellium::avms_msgport_start(static_cast<avms_msgport*>(p));
  if (rc != 0) {
    pellium::avms_port_discard(p);
    close(sv[0]);
    close(sv[1]);
    return 0;
  }
  for (size_t off = 1; off < size;) {
    const ssize_t n = send(sv[1], data + off, size - off, MSG_NOSIGNAL);
    if (n <= 0) break;  // the port gave up on the bytes and closed
    off += static_cast<size_t>(n);
  }
  shutdown(sv[1], SHUT_WR);
  std::unique_lock<std::mutex> lock(g_mutex);
  g_changed.wait(lock, [&] { return g_closed > closedBefore; });
  lock.unlock();
  close(sv[1]);
  return 0;
}
