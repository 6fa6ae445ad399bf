// Own-protocol streams that the server receives: a peer publishes a stream to this
// server, and its connection becomes a client stream of the own protocol that reads the
// frames the peer sends.
#pragma once

#include <string>
#include <vector>

#include "camera/stream/client/stream.h"

namespace pellium {

struct avm_tamh_adopt_hooks {
  // The receive thread ended by itself (the peer went); called on that thread, which
  // cannot stop its own stream: the hook arranges the stop elsewhere.
  void (*self_end)(avmc_stream* s);
  // The stream is being closed (by whoever stops it).
  void (*closed)(avmc_stream* s);
};

// Makes the stream's protocol state around a connected socket, with the descriptions the
// peer announced. 0, or -1 (the socket is then left alone).
int avm_tamh_adopt(avmc_stream* s, int fd, std::vector<avmc_strminfo> streams, const avm_tamh_adopt_hooks* hooks);
// Starts the receive thread, waits until it runs, then sends `reply` (a whole message)
// ahead of anything the thread writes. 0, or AVM_ERR_NOMEM when the thread cannot start.
int avm_tamh_run_adopted(avmc_stream* s, const std::string& reply);

}  // namespace pellium
