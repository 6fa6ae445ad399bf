// Fuzz target: bytes a peer sends an RTMP connection, read as a chunk stream and then as
// commands, and the same bytes read directly as a command body. Commands are decoded by
// librtmp behind our own check of the bytes; whatever the check lets through, librtmp must
// read whole and without error (a decode that fails halfway is where librtmp leaks).
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/stream/rtmp/chunk.h"
#include "camera/stream/rtmp/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellium::rtmp;
  ChunkReader reader(1u << 16, 16);
  std::vector<Message> messages;
  // Two feeds, so a chunk cut between them is exercised too.
  size_t half = size / 2;
  if (reader.feed(data, half, &messages)) reader.feed(data + half, size - half, &messages);
  Command cmd;
  for (const Message& m : messages) {
    if (m.type == kMsgCommandAmf0 || m.type == kMsgCommandAmf3 || m.type == kMsgDataAmf0) {
      if (parse_command(m.type, m.body, &cmd)) {
        (void)cmd.text(3);
        (void)cmd.number(4);
        (void)parse_play_name(cmd.text(3));
      }
    }
  }
  std::vector<AmfValue> values;
  if (amf_well_formed(data, size) && !amf_decode_all(data, size, &values)) std::abort();
  std::string body(reinterpret_cast<const char*>(data), size);
  parse_command(kMsgCommandAmf0, body, &cmd);
  parse_command(kMsgCommandAmf3, body, &cmd);
  return 0;
}
