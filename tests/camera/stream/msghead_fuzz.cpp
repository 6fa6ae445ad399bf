// Fuzz target: one message from a peer, read by the message-channel reader (header,
// body, attachment) and its body parsed as a reply and as a stream description.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/wire/stream_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Attachments land in the library's private received-file folder and are removed.
  if (size > 60000) return 0;  // must fit the socket buffer: the peer writes all at once
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  int buf = 1 << 17;
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  if (size > 0 && write(sv[1], data, size) != static_cast<ssize_t>(size)) {
    close(sv[0]);
    close(sv[1]);
    return 0;
  }
  shutdown(sv[1], SHUT_WR);
  pellium::avm_msg_envelope env;
  if (pellium::avm_msg_recv(sv[0], &env, 20) == 0) {
    if (!env.attachment.empty()) unlink(env.attachment.c_str());
    if (env.body != nullptr) {
      pellium::avm_reply_retval(env.body);
      std::vector<avmc_strminfo> streams;
      size_t want = 0;
      pellium::avm_parse_stream_reply(env.body, &streams, &want);
      if (streams.size() > 16 || want > (1u << 20)) abort();
    }
  }
  close(sv[0]);
  close(sv[1]);
  return 0;
}
