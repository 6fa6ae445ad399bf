// The message-channel session: reads requests as their bytes arrive, dispatches them by
// type and keeps the state of the own stream protocol (the chosen stream, its viewer).
#pragma once

#include <jansson.h>
#include <netinet/in.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "camera/stream/server/core.h"
#include "camera/stream/server/livestream.h"
#include "camera/stream/wire/msghead.h"

namespace pellium {

// The viewer behind a message session once it is started.
struct avms_msg_viewer {
  avms_viewer v;
  std::shared_ptr<avms_conn> conn;  // frames on the connection (protocol 0)
  int udp_fd = -1;                  // frames by datagram (protocol 1)
  sockaddr_in dest{};
  avms_session* session = nullptr;
  std::atomic<bool> attached{false};
};

class avms_msg_handler : public avms_session_handler {
 public:
  ~avms_msg_handler() override;
  int periodic(avms_session* s, int elapsed_s) override;
  short poll_events(avms_session* s) override;
  int readable(avms_session* s, short revents) override;
  void destroy(avms_session* s) override;
  int send_msg(avms_session* s, const char* json, const char* file, int timeout_ms) override;
  int send_data(avms_session* s, const char* json, const uint8_t* data, int len, int type, int timeout_ms) override;
  bool uses_stream(avms_session* s, avms_stream* stream) override;

  // One whole message, as read.
  struct Message {
    avmc_msghead head;
    std::string body;
    std::string attachment;  // path of the stored attached file, empty when none
  };
  // Handles one message: the reply (if any) is queued; non-zero closes the session.
  int dispatch(avms_session* s, const Message& m);

  // --- own-protocol state (server thread; `mutex` guards what other threads read) ---
  std::mutex mutex;
  int protocol = 0;
  int udp_fd = -1;
  sockaddr_in udp_dest{};
  bool logged_in = false;
  std::string devid;  // of the last live request
  avms_stream_ref stream;
  std::shared_ptr<avms_msg_viewer> viewer;
  // The connection went to a recorded reader, a published stream or a port: the server
  // no longer reads it.
  std::atomic<bool> handed_over{false};
  // The recorded reader owns the reading; the session lives until it ends.
  std::atomic<bool> reader_owns{false};

  // Releases the stream the session had (viewer detached, recorded stream freed, login
  // ended): before a new stream request and when the session ends.
  void release_stream(avms_session* s);

 private:
  enum Phase { kHead, kBody, kAttach };
  int read_some(avms_session* s, bool* complete);
  void reset_reader();

  // An attachment that arrived whole: stored in the received-file folder for the handling.
  bool store_attachment(avms_session* s);

  Phase phase_ = kHead;
  uint8_t head_raw_[kMsgHeadSize] = {};
  size_t head_got_ = 0;
  Message msg_;
  uint64_t attach_left_ = 0;
  int attach_fd_ = -1;
  // A session that has not passed a check keeps a (small) attachment here instead of
  // writing it to disk as it comes; attachments of requests the library handles itself
  // are counted and dropped.
  std::string attach_mem_;
  bool attach_keep_ = false;
  uint32_t last_progress_ = 0;
  uint32_t message_began_ = 0;
  bool in_message_ = false;
};

// Request handlers: 0 keeps the session; anything else is the reply code and closes it.
// A reply to send goes to *reply (its header carries the code of a refusal too).
int avms_req_live(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body, std::string* reply);
int avms_req_recorded(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body,
                      std::string* reply);
int avms_req_index(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body, std::string* reply);
int avms_req_start(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body, std::string* reply);
int avms_req_pause(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body, std::string* reply);
int avms_req_publish(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body,
                     std::string* reply);
int avms_req_subscribe(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, json_t* body,
                       std::string* reply);
int avms_req_port(avms_session* s, avms_msg_handler* h, const avmc_msghead& head, const std::string& body,
                  std::string* reply);

// The recorded reader of a started recorded session (its own thread).
int avms_recorded_start(avms_session* s, avms_msg_handler* h);

// Publish: the session's socket becomes a client stream of the own protocol.
int avms_publish_receive(avms_session* s, const char* name, const char* user, const char* password,
                         const char* devid, int channel, int stream_type, std::vector<avmc_strminfo> tracks);

// The search responder (a kind-2 session on the device-search group).
avms_session_ref avms_search_responder_new();

}  // namespace pellium
