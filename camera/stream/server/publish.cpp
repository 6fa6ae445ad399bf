// Streams that peers publish to this server (request 8). The connection becomes a client
// stream of the own protocol; a stream whose peer goes ends itself and is stopped from
// the timer thread (its own thread cannot stop it), or by the server when it stops.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "camera/stream/client/tamh.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/timer.h"
#include "camera/stream/server/msgsession.h"

namespace pellium {
namespace {

class Published : public avms_service {
 public:
  std::mutex mutex;
  std::vector<avmc_stream*> live;   // running, handed to the application
  std::vector<avmc_stream*> early;  // ended before the publish request was through

  // Takes the stream out of the lists; true when it was listed as running.
  bool Take(avmc_stream* s) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find(live.begin(), live.end(), s);
    if (it == live.end()) return false;
    live.erase(it);
    return true;
  }

  void stop() override {
    std::vector<avmc_stream*> all;
    {
      std::lock_guard<std::mutex> lock(mutex);
      all.swap(live);
      early.clear();
    }
    for (avmc_stream* s : all) libavmc_stream_stop(s);
  }
};

Published& PublishedStreams() {
  static Published* p = [] {
    auto* x = new Published;
    avms_service_add(x);
    return x;
  }();
  return *p;
}

void StopLater(int, void* user) {
  auto* s = static_cast<avmc_stream*>(user);
  if (PublishedStreams().Take(s)) libavmc_stream_stop(s);
}

void SelfEnd(avmc_stream* s) {
  Published& p = PublishedStreams();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (std::find(p.live.begin(), p.live.end(), s) == p.live.end()) {
      p.early.push_back(s);  // the request handler still holds it; it stops it when done
      return;
    }
  }
  if (avm_timer_add(1, 0, StopLater, s) < 0) {
    // No timer entry: the stream waits for the server's stop.
  }
}

void Closed(avmc_stream* s) {
  Published& p = PublishedStreams();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.live.erase(std::remove(p.live.begin(), p.live.end(), s), p.live.end());
  p.early.erase(std::remove(p.early.begin(), p.early.end(), s), p.early.end());
}

const avm_tamh_adopt_hooks kHooks = {SelfEnd, Closed};

// A refusal on a socket that no longer has a queue (one attempt; the socket then closes).
void RefuseRaw(int fd, int code) {
  std::string bytes = avms_reply_message(code);
  ssize_t w = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)w;
}

}  // namespace

int avms_publish_receive(avms_session* sess, const char* name, const char* user, const char* password,
                         const char* devid, int channel, int stream_type, std::vector<avmc_strminfo> tracks) {
  PublishedStreams();
  auto* s = new (std::nothrow) avmc_stream;
  if (s == nullptr) return AVM_ERR_NOMEM;
  s->handler = &kTamhHandler;
  s->live = 1;
  s->host = sess->peer_addr;
  s->port = ntohs(sess->peer_port);
  s->name = name;
  s->user = user;
  s->password = password;
  s->devid = devid;
  s->has_user = s->has_password = s->has_devid = true;
  s->timeout_ms = 0;  // silence limit of the receive thread's own default
  int fd = sess->conn->release_fd();
  if (fd < 0) {
    delete s;
    return -1;
  }
  if (avm_tamh_adopt(s, fd, std::move(tracks), &kHooks) != 0) {
    RefuseRaw(fd, AVM_ERR_NOMEM);
    avm_close_socket(fd);
    delete s;
    return AVM_ERR_NOMEM;
  }
  avm_handle_add(s, kMagicClientStream);
  avms_publish_info info{s, s->name.c_str(), sess->peer_addr, channel, stream_type, s->user.c_str(),
                         s->password.c_str(), s->devid.c_str(), nullptr, nullptr, nullptr};
  const avms_config& cfg = avms_cfg();
  int rc = cfg.publish(&info);
  if (rc != 0) {
    RefuseRaw(fd, rc);
    libavmc_stream_stop(s);
    return rc;
  }
  s->event_cb = info.event_cb;
  s->frame_cb = info.frame_cb;
  s->user_value = info.user_value;
  if (avm_tamh_run_adopted(s, avms_reply_message(0)) != 0) {
    avm_stream_event(s, AVMC_EVENT_ENDED);
    cfg.publish(&info);
    RefuseRaw(fd, AVM_ERR_NOMEM);
    libavmc_stream_stop(s);
    return AVM_ERR_NOMEM;
  }
  avm_stream_event(s, AVMC_EVENT_RESUMED);
  Published& p = PublishedStreams();
  bool ended;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = std::find(p.early.begin(), p.early.end(), s);
    ended = it != p.early.end();
    if (ended) {
      p.early.erase(it);
    } else {
      p.live.push_back(s);
    }
  }
  if (ended) libavmc_stream_stop(s);
  return 0;
}

}  // namespace pellium
