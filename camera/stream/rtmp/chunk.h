// RTMP chunk stream: messages cut into chunks with compressed headers, and back.
//
// The reader is incremental: it takes whatever bytes the socket gave and hands out the
// messages completed so far, so a connection never waits inside it. It applies Set Chunk
// Size and Abort itself (they govern how the very next bytes are read) and still hands
// Set Chunk Size out. Every length from the peer is bounded before it sizes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pellium::rtmp {

// Message types.
enum : uint8_t {
  kMsgSetChunkSize = 1,
  kMsgAbort = 2,
  kMsgAck = 3,
  kMsgUserControl = 4,
  kMsgWindowAckSize = 5,
  kMsgSetPeerBandwidth = 6,
  kMsgAudio = 8,
  kMsgVideo = 9,
  kMsgDataAmf3 = 15,
  kMsgSharedObjectAmf3 = 16,
  kMsgCommandAmf3 = 17,
  kMsgDataAmf0 = 18,
  kMsgSharedObjectAmf0 = 19,
  kMsgCommandAmf0 = 20,
  kMsgAggregate = 22,
};

// User control events.
enum : uint16_t {
  kUcStreamBegin = 0,
  kUcStreamEof = 1,
  kUcSetBufferLength = 3,
  kUcPingRequest = 6,
  kUcPingResponse = 7,
};

constexpr uint32_t kDefaultChunkSize = 128;
constexpr uint32_t kMaxChunkSize = 0xFFFFFF;  // a chunk size the peer may set
constexpr uint32_t kExtendedTimestamp = 0xFFFFFF;

struct Message {
  uint32_t csid = 0;
  uint8_t type = 0;
  uint32_t stream_id = 0;
  uint32_t timestamp = 0;
  std::string body;
};

class ChunkReader {
 public:
  // Messages longer than max_message, or more than max_streams chunk streams in use,
  // make the input malformed.
  explicit ChunkReader(uint32_t max_message = 1u << 20, size_t max_streams = 64);

  // Takes bytes; appends completed messages to *out. False once the input is malformed
  // (the connection is then useless and stays so).
  bool feed(const uint8_t* data, size_t len, std::vector<Message>* out);
  uint32_t chunk_size() const { return chunk_size_; }
  // Bytes taken so far (for acknowledgements).
  uint64_t bytes_in() const { return bytes_in_; }
  // Bytes taken but not yet part of a parsed chunk.
  size_t buffered() const { return pending_.size() - pos_; }
  // True while a message has begun and is not complete (bytes of a chunk, or chunks of a
  // message, are still to come).
  bool mid_message() const;

  // Carries on reading a connection whose earlier messages another reader took, from its
  // chunk size, the bytes it took and the last whole header of each chunk stream it saw
  // (later chunks may leave out what those headers said). False when the chunk size is
  // out of range or the streams would be too many.
  bool resume(uint32_t chunk_size, uint64_t bytes_in);
  bool resume_stream(uint32_t csid, uint8_t type, uint32_t stream_id, uint32_t timestamp, uint32_t length);

 private:
  struct Stream {
    uint8_t type = 0;
    uint32_t stream_id = 0;
    uint32_t timestamp = 0;
    uint32_t delta = 0;
    uint32_t length = 0;
    bool extended = false;  // the last header carried an extended timestamp
    bool open = false;      // a message is being assembled
    std::string body;
  };
  // 1 parsed a chunk, 0 needs more bytes, -1 malformed.
  int parse_one(std::vector<Message>* out);
  void control(const Message& m);

  uint32_t max_message_;
  size_t max_streams_;
  uint32_t chunk_size_ = kDefaultChunkSize;
  uint64_t bytes_in_ = 0;
  bool bad_ = false;
  std::string pending_;
  size_t pos_ = 0;
  std::map<uint32_t, Stream> streams_;
};

// Appends one message as chunks of at most chunk_size bytes: a full (type 0) header on
// the first chunk and one-byte headers on the rest, each followed by the extended
// timestamp when the timestamp is 0xFFFFFF or more.
void chunk_write(std::string& out, uint32_t csid, uint8_t type, uint32_t stream_id, uint32_t timestamp,
                 const void* body, size_t len, uint32_t chunk_size);
// The same into a buffer of at least chunk_written_size bytes; returns the bytes written.
size_t chunk_write(uint8_t* out, uint32_t csid, uint8_t type, uint32_t stream_id, uint32_t timestamp,
                   const void* body, size_t len, uint32_t chunk_size);
// Bytes chunk_write appends for a message of that length.
size_t chunk_written_size(uint32_t csid, uint32_t timestamp, size_t len, uint32_t chunk_size);

}  // namespace pellium::rtmp
