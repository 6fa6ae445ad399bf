// Sending and receiving whole message-channel frames, the connect helper and the reply
// parser that every client connection uses.
#pragma once

#include <cstdint>
#include <string>

#include "camera/stream/wire/msghead.h"

namespace pellium {

// One message in memory. The body is a malloc'd text with a NUL added (null when empty).
struct avm_msg_envelope {
  avmc_msghead head;
  char* body = nullptr;
  std::string attachment;  // path of the received attached file, empty when none

  avm_msg_envelope() = default;
  avm_msg_envelope(const avm_msg_envelope&) = delete;
  avm_msg_envelope& operator=(const avm_msg_envelope&) = delete;
  ~avm_msg_envelope() { free_body(); }
  void free_body();
  // Takes the body out of the envelope (the caller frees it).
  char* take_body();
};

// Sends the header, the body (env.body, head.length bytes) and the file as its attachment.
// 0 or -1.
int avm_msg_send(int fd, const avmc_msghead& head, const char* body, const char* file_path, int budget_ms);
// Header-only message of a type with a code.
int avm_msg_send_head(int fd, uint8_t type, int32_t code, const char* user, const char* password,
                      const char* devid, int budget_ms);
// Reads one header; 0, or -1 when fewer than 112 bytes arrive or the magic is wrong.
int avm_msg_recv_head(int fd, avmc_msghead* head, int budget_ms);
// Reads one whole message; an attachment is stored as "<received-file folder>/<fd>".
int avm_msg_recv(int fd, avm_msg_envelope* env, int budget_ms);
// Integer "nRetVal" of a JSON reply; -1 when null, empty, not JSON or missing.
int avm_reply_retval(const char* json);

}  // namespace pellium
