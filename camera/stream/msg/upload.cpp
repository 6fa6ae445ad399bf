// The upload channel: a long-lived subscription on which the peer pushes messages. The
// receive thread hands each message to the message handler; a lost connection is put to
// the event callback through a one-shot timer, and an answer of 1 subscribes again.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <new>

#include <atomic>
#include <mutex>
#include <string>

#include "camera/stream/runtime/handles.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/stop_signal.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/runtime/timer.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/pellium.h"

using namespace pellium;

struct avmc_uploadchn {
  uint32_t magic = kMagicUploadChn;
  std::atomic<int> fd{-1};
  std::atomic<int> run{0};
  std::atomic<int> done{1};
  std::string host, user, password, devid;
  uint16_t port = 0;
  int mask = 0;
  std::atomic<int> reconnect{0};
  int timeout_ms = 0;
  WorkerHandle worker;
  avmc_upload_event_cb event_cb = nullptr;
  avmc_upload_msg_cb msg_cb = nullptr;
  void* user_value = nullptr;
  // A loss notice: kPending until the timer thread runs it, kRunning during the event
  // callback, kAnswered after; the receive thread cancels a pending one when closed.
  std::atomic<int> notice{0};
  std::atomic<int> answer{0};
  std::mutex fd_mutex;  // the socket is closed only under it, so a shutdown never hits a reused number
  avm_stop_signal stop;  // the close: ends every wait of the receive thread
};

namespace {

enum Notice { kPending = 1, kRunning = 2, kAnswered = 3, kCancelled = 4 };

// Connects and subscribes; the socket, or a negative result.
int Subscribe(avmc_uploadchn* ch, int* code) {
  *code = 0;
  int fd = avm_tcp_connect(ch->host.c_str(), ch->port, ch->timeout_ms, &ch->run);
  if (fd < 0) {
    *code = AVM_ERR_CONNECT;
    return -1;
  }
  avm_set_nonblocking(fd, true);
  if (avm_msg_send_head(fd, AVM_MSG_SUBSCRIBE, ch->mask, ch->user.c_str(), ch->password.c_str(), ch->devid.c_str(),
                        ch->timeout_ms) != 0) {
    avm_close_socket(fd);
    *code = AVM_ERR_REQUEST;
    return -1;
  }
  avm_msg_envelope env;
  if (avm_msg_recv(fd, &env, ch->timeout_ms) != 0) {
    avm_close_socket(fd);
    *code = AVM_ERR_NOREPLY;
    return -1;
  }
  if (!env.attachment.empty()) unlink(env.attachment.c_str());
  if (env.head.code != 0) {
    avm_close_socket(fd);
    *code = env.head.code;
    return -1;
  }
  return fd;
}

void AskLoss(int, void* user) {
  auto* ch = static_cast<avmc_uploadchn*>(user);
  int expected = kPending;
  if (!ch->notice.compare_exchange_strong(expected, kRunning)) return;
  int answer = ch->event_cb(ch, 0, ch->user_value);
  // The receive thread may close the channel as soon as it sees the answer.
  ch->stop.change([ch, answer] {
    ch->answer.store(answer);
    ch->notice.store(kAnswered);
  });
}

// Takes the socket out of the channel and closes it (the thread is its only reader).
void DropSocket(avmc_uploadchn* ch) {
  std::lock_guard<std::mutex> lock(ch->fd_mutex);
  avm_close_socket(ch->fd.exchange(-1));
}

void ReceiveThread(void* arg) {
  auto* ch = static_cast<avmc_uploadchn*>(arg);
  while (ch->run.load()) {
    if (ch->reconnect.exchange(0)) {
      DropSocket(ch);
      for (;;) {
        if (!ch->run.load()) break;
        int code;
        int fd = Subscribe(ch, &code);
        if (fd >= 0) {
          std::lock_guard<std::mutex> lock(ch->fd_mutex);
          ch->fd.store(fd);
          break;
        }
        if (ch->stop.wait_ms(tun::kUploadRetryMs)) break;
      }
      continue;
    }
    int fd = ch->fd.load();
    // A message or the close wakes the wait.
    pollfd fds[2] = {{fd, POLLIN, 0}, {ch->stop.fd(), POLLIN, 0}};
    int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && fds[0].revents == 0) continue;  // the close: the loop ends
    if (ready > 0 && (fds[0].revents & POLLNVAL)) ready = -1;
    avm_msg_envelope env;
    bool lost = ready < 0 || avm_msg_recv(fd, &env, tun::kUploadReadMs) != 0 || env.body == nullptr;
    if (!lost) {
      if (ch->msg_cb != nullptr) ch->msg_cb(ch, env.body, env.attachment.c_str(), ch->user_value);
      if (!env.attachment.empty()) unlink(env.attachment.c_str());
      continue;
    }
    if (!env.attachment.empty()) unlink(env.attachment.c_str());
    if (!ch->run.load()) break;
    if (ch->event_cb == nullptr) break;
    ch->notice.store(kPending);
    int id = avm_timer_add(1, 0, AskLoss, ch);
    if (id < 0) break;  // no timer entry: the notice cannot be given
    // Nothing is read until the answer; a close cancels a notice that has not run yet and
    // otherwise waits for the callback to return.
    if (ch->stop.wait_for_change([ch] { return ch->notice.load() == kAnswered; })) {
      int expected = kPending;
      if (!ch->notice.compare_exchange_strong(expected, kCancelled)) {
        ch->stop.await([ch] { return ch->notice.load() == kAnswered; });  // the callback runs
      }
    }
    if (ch->notice.load() == kCancelled) {
      avm_timer_cancel(id, AskLoss, ch);
      break;
    }
    if (ch->answer.load() == 1) {
      ch->reconnect.store(1);
    } else {
      ch->run.store(0);
    }
  }
  DropSocket(ch);
  ch->done.store(1);
}

}  // namespace

extern "C" {

PELLIUM_API int libavmc_uploadmsgchn_open(avmc_uploadchn** out, const char* host, unsigned short port,
                                          const char* user, const char* password, const char* devid, int mask,
                                          int timeout_ms, avmc_upload_event_cb event_cb,
                                          avmc_upload_msg_cb msg_cb, void* user_value) {
  if (out == nullptr || host == nullptr || user == nullptr || password == nullptr || mask == 0 || msg_cb == nullptr) {
    return AVM_ERR_ARG;
  }
  *out = nullptr;
  auto* ch = new (std::nothrow) avmc_uploadchn;
  if (ch == nullptr) return AVM_ERR_NEWHANDLE;
  ch->host = host;
  ch->user = user;
  ch->password = password;
  ch->devid = devid != nullptr ? devid : "";
  ch->port = port;
  ch->mask = mask;
  ch->timeout_ms = timeout_ms;
  ch->event_cb = event_cb;
  ch->msg_cb = msg_cb;
  ch->user_value = user_value;
  ch->run.store(1);
  int code;
  int fd = Subscribe(ch, &code);
  if (fd < 0) {
    delete ch;
    return code;
  }
  ch->fd.store(fd);
  ch->done.store(0);
  if (!avm_worker_start(&ch->worker, ReceiveThread, ch)) {
    avm_close_socket(fd);
    delete ch;
    return AVM_ERR_NOMEM;
  }
  avm_handle_add(ch, kMagicUploadChn);
  *out = ch;
  return 0;
}

PELLIUM_API int libavmc_uploadmsgchn_close(avmc_uploadchn* ch) {
  if (!avm_handle_valid(ch, kMagicUploadChn)) return AVM_ERR_HANDLE;
  avm_handle_remove(ch);
  ch->run.store(0);
  ch->stop.request();
  {
    // Wake the reader; the thread closes the socket itself once it has stopped reading.
    std::lock_guard<std::mutex> lock(ch->fd_mutex);
    avm_shutdown_socket(ch->fd.load());
  }
  avm_worker_join(&ch->worker);
  ch->magic = 0;
  delete ch;
  return 0;
}

}  // extern "C"
