#include "camera/stream/rtmp/chunk.h"

#include <algorithm>
#include <cstring>

#include "camera/stream/rtmp/bytes.h"

namespace pellium::rtmp {
namespace {


uint8_t* PutBasic(uint8_t* o, int fmt, uint32_t csid) {
  if (csid < 64) {
    *o++ = static_cast<uint8_t>(fmt << 6 | csid);
  } else if (csid < 320) {
    *o++ = static_cast<uint8_t>(fmt << 6);
    *o++ = static_cast<uint8_t>(csid - 64);
  } else {
    *o++ = static_cast<uint8_t>(fmt << 6 | 1);
    *o++ = static_cast<uint8_t>((csid - 64) & 0xFF);
    *o++ = static_cast<uint8_t>((csid - 64) >> 8);
  }
  return o;
}

uint8_t* Put24(uint8_t* o, uint32_t v) {
  *o++ = static_cast<uint8_t>(v >> 16);
  *o++ = static_cast<uint8_t>(v >> 8);
  *o++ = static_cast<uint8_t>(v);
  return o;
}

uint8_t* Put32Be(uint8_t* o, uint32_t v) {
  *o++ = static_cast<uint8_t>(v >> 24);
  return Put24(o, v & 0xFFFFFF);
}

size_t BasicSize(uint32_t csid) { return csid < 64 ? 1 : csid < 320 ? 2 : 3; }

}  // namespace

ChunkReader::ChunkReader(uint32_t max_message, size_t max_streams)
    : max_message_(max_message), max_streams_(max_streams) {}

bool ChunkReader::feed(const uint8_t* data, size_t len, std::vector<Message>* out) {
  if (bad_) return false;
  bytes_in_ += len;
  pending_.append(reinterpret_cast<const char*>(data), len);
  for (;;) {
    int r = parse_one(out);
    if (r < 0) {
      bad_ = true;
      pending_.clear();
      pos_ = 0;
      return false;
    }
    if (r == 0) break;
  }
  if (pos_ == pending_.size()) {
    pending_.clear();
    pos_ = 0;
  } else if (pos_ > 65536) {
    pending_.erase(0, pos_);
    pos_ = 0;
  }
  return true;
}

bool ChunkReader::mid_message() const {
  if (buffered() > 0) return true;
  for (const auto& st : streams_) {
    if (st.second.open) return true;
  }
  return false;
}

bool ChunkReader::resume(uint32_t chunk_size, uint64_t bytes_in) {
  if (chunk_size < 1 || chunk_size > kMaxChunkSize) return false;
  chunk_size_ = chunk_size;
  bytes_in_ = bytes_in;
  return true;
}

bool ChunkReader::resume_stream(uint32_t csid, uint8_t type, uint32_t stream_id, uint32_t timestamp,
                                uint32_t length) {
  if (length > max_message_ || (streams_.count(csid) == 0 && streams_.size() >= max_streams_)) return false;
  Stream& st = streams_[csid];
  st = Stream();
  st.type = type;
  st.stream_id = stream_id;
  st.timestamp = timestamp;
  st.length = length;
  st.extended = timestamp >= kExtendedTimestamp;
  return true;
}

int ChunkReader::parse_one(std::vector<Message>* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(pending_.data()) + pos_;
  size_t avail = pending_.size() - pos_;
  if (avail < 1) return 0;
  int fmt = p[0] >> 6;
  uint32_t csid = p[0] & 0x3F;
  size_t at = 1;
  if (csid == 0) {
    if (avail < 2) return 0;
    csid = 64 + p[1];
    at = 2;
  } else if (csid == 1) {
    if (avail < 3) return 0;
    csid = 64 + p[1] + (static_cast<uint32_t>(p[2]) << 8);
    at = 3;
  }
  static const size_t kHeaderSize[4] = {11, 7, 3, 0};
  if (avail < at + kHeaderSize[fmt]) return 0;

  auto it = streams_.find(csid);
  if (it == streams_.end()) {
    // A chunk stream starts with a full header, and only so many may be open at once.
    if (fmt != 0 || streams_.size() >= max_streams_) return -1;
  }
  Stream empty;
  const Stream& prev = it == streams_.end() ? empty : it->second;
  if (prev.open && fmt != 3) return -1;  // a new header inside a message

  // The header is read into locals; the stream changes only once the whole chunk is here.
  const uint8_t* h = p + at;
  uint32_t ts_field = fmt <= 2 ? be24(h) : 0;
  uint32_t length = fmt <= 1 ? be24(h + 3) : prev.length;
  uint8_t type = fmt <= 1 ? h[6] : prev.type;
  uint32_t stream_id = fmt == 0 ? le32(h + 7) : prev.stream_id;
  at += kHeaderSize[fmt];
  bool extended = fmt <= 2 ? ts_field == kExtendedTimestamp : prev.extended;
  uint32_t ts_value = ts_field;
  if (extended) {
    if (avail < at + 4) return 0;
    ts_value = be32(p + at);
    at += 4;
  }
  if (length > max_message_) return -1;
  size_t have = prev.open ? prev.body.size() : 0;
  size_t want = std::min<size_t>(chunk_size_, length - have);
  if (avail < at + want) return 0;

  Stream& st = it == streams_.end() ? streams_[csid] : it->second;
  if (!st.open) {
    if (fmt == 0) {
      st.timestamp = ts_value;
      st.delta = ts_value;
    } else if (fmt == 1 || fmt == 2) {
      st.delta = ts_value;
      st.timestamp += ts_value;
    } else {
      st.timestamp += st.delta;
    }
    st.body.clear();
  }
  st.length = length;
  st.type = type;
  st.stream_id = stream_id;
  if (fmt != 3) st.extended = extended;
  st.body.append(reinterpret_cast<const char*>(p + at), want);
  pos_ += at + want;
  st.open = st.body.size() < st.length;
  if (st.open) return 1;

  Message m;
  m.csid = csid;
  m.type = st.type;
  m.stream_id = st.stream_id;
  m.timestamp = st.timestamp;
  m.body.swap(st.body);
  if (m.type == kMsgSetChunkSize || m.type == kMsgAbort) {
    if (m.body.size() < 4) return -1;
    uint32_t v = be32(reinterpret_cast<const uint8_t*>(m.body.data()));
    if (m.type == kMsgAbort) {
      auto a = streams_.find(v);
      if (a != streams_.end()) {
        a->second.body.clear();
        a->second.open = false;
      }
      return 1;
    }
    v &= 0x7FFFFFFF;
    if (v < 1 || v > kMaxChunkSize) return -1;
    chunk_size_ = v;
  }
  out->push_back(std::move(m));
  return 1;
}

size_t chunk_write(uint8_t* out, uint32_t csid, uint8_t type, uint32_t stream_id, uint32_t timestamp,
                   const void* body, size_t len, uint32_t chunk_size) {
  const auto* b = static_cast<const uint8_t*>(body);
  bool extended = timestamp >= kExtendedTimestamp;
  uint8_t* o = PutBasic(out, 0, csid);
  o = Put24(o, extended ? kExtendedTimestamp : timestamp);
  o = Put24(o, static_cast<uint32_t>(len));
  *o++ = type;
  for (int i = 0; i < 4; ++i) *o++ = static_cast<uint8_t>(stream_id >> (8 * i));
  if (extended) o = Put32Be(o, timestamp);
  size_t n = std::min<size_t>(len, chunk_size);
  if (n > 0) memcpy(o, b, n);
  o += n;
  for (size_t off = n; off < len; off += n) {
    o = PutBasic(o, 3, csid);
    if (extended) o = Put32Be(o, timestamp);
    n = std::min<size_t>(len - off, chunk_size);
    memcpy(o, b + off, n);
    o += n;
  }
  return static_cast<size_t>(o - out);
}

void chunk_write(std::string& out, uint32_t csid, uint8_t type, uint32_t stream_id, uint32_t timestamp,
                 const void* body, size_t len, uint32_t chunk_size) {
  size_t at = out.size();
  out.resize(at + chunk_written_size(csid, timestamp, len, chunk_size));
  chunk_write(reinterpret_cast<uint8_t*>(&out[at]), csid, type, stream_id, timestamp, body, len, chunk_size);
}

size_t chunk_written_size(uint32_t csid, uint32_t timestamp, size_t len, uint32_t chunk_size) {
  size_t ext = timestamp >= kExtendedTimestamp ? 4 : 0;
  size_t chunks = len == 0 ? 1 : (len + chunk_size - 1) / chunk_size;
  return BasicSize(csid) + 11 + ext + (chunks - 1) * (BasicSize(csid) + ext) + len;
}

}  // namespace pellium::rtmp
