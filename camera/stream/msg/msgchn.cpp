// The one-shot message channel: one JSON request at a time, each replacing the last reply.
#include <new>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/stream/runtime/handles.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/pellium.h"

using namespace pellium;

struct avmc_msgchn {
  uint32_t magic = kMagicMsgChn;
  int fd = -1;
  char* reply = nullptr;
  std::string path;
  int timeout_ms = 0;
  std::string user, password, devid;
};

namespace {

void ForgetLast(avmc_msgchn* ch) {
  free(ch->reply);
  ch->reply = nullptr;
  ch->path.clear();
}

}  // namespace

extern "C" {

PELLIUM_API int libavmc_msgchn_open(avmc_msgchn** out, const char* host, unsigned short port, const char* user,
                                    const char* password, const char* devid, int timeout_ms) {
  if (out == nullptr || host == nullptr) return -1;
  *out = nullptr;
  int fd = avm_tcp_connect(host, port, timeout_ms);
  if (fd < 0) return AVM_ERR_TCPCONNECT;
  auto* ch = new (std::nothrow) avmc_msgchn;
  if (ch == nullptr) {
    avm_close_socket(fd);
    return -1;
  }
  avm_set_nonblocking(fd, true);
  ch->fd = fd;
  ch->timeout_ms = timeout_ms;
  ch->user = user != nullptr ? user : "";
  ch->password = password != nullptr ? password : "";
  ch->devid = devid != nullptr ? devid : "";
  avm_handle_add(ch, kMagicMsgChn);
  *out = ch;
  return 0;
}

PELLIUM_API int libavmc_msgchn_sendmsg(avmc_msgchn* ch, const char* json, const char* file, char** reply,
                                       char** recv_path, int timeout_ms) {
  if (!avm_handle_valid(ch, kMagicMsgChn) || json == nullptr || reply == nullptr) return -1;
  ForgetLast(ch);
  *reply = nullptr;
  if (recv_path != nullptr) *recv_path = nullptr;

  avmc_msghead head;
  head.type = AVM_MSG_JSON;
  head.code = 0;
  head.length = static_cast<uint32_t>(strlen(json));
  avm_msg_fill_names(&head, ch->user.c_str(), ch->password.c_str(), ch->devid.c_str());
  if (avm_msg_send(ch->fd, head, json, file, timeout_ms) != 0) return -1;

  avm_msg_envelope env;
  if (avm_msg_recv(ch->fd, &env, timeout_ms) != 0 || env.body == nullptr) {
    if (!env.attachment.empty()) unlink(env.attachment.c_str());
    return AVM_ERR_NOREPLY;
  }
  ch->reply = env.take_body();
  *reply = ch->reply;
  if (!env.attachment.empty()) {
    if (recv_path != nullptr) {
      ch->path = env.attachment;
      *recv_path = ch->path.data();
    } else {
      unlink(env.attachment.c_str());
    }
  }
  return env.head.code;
}

PELLIUM_API int libavmc_msgchn_close(avmc_msgchn* ch) {
  if (!avm_handle_valid(ch, kMagicMsgChn)) return -1;
  avm_handle_remove(ch);
  ForgetLast(ch);
  avm_close_socket(ch->fd);
  ch->magic = 0;
  delete ch;
  return 0;
}

}  // extern "C"
