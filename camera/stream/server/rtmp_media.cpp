#include "camera/stream/server/rtmp_media.h"

#include <cstdlib>
#include <cstring>

#include "camera/stream/rtmp/chunk.h"
#include "camera/stream/rtmp/protocol.h"
#include "camera/stream/server/outputs.h"
#include "platform/sdk/recfile/recmux.h"

namespace pellium {
namespace {

struct Piece {
  uint8_t type;
  const uint8_t* data;
  size_t size;
};

// The tag body of the frame this distributor thread (or helper) is handing out. Every
// player of a stream gets the same bytes, so the first one a thread serves makes them and
// the others reuse them (the block is held, so its address cannot come back with other
// contents).
// With it, the chunks after the first header of the last frame: they are the same for
// every player that plays on the same chunk stream and message stream with the same
// chunk size, so only the first header (with the player's own timestamp) differs.
struct BodyCache {
  avms_block block;
  int stream_index = -1;
  int codec_id = -1;
  std::string body;
  uint8_t type = 0;
  uint32_t csid = 0, stream_id = 0, chunk_size = 0;
  avms_block tail;
  size_t tail_size = 0;
};
thread_local BodyCache tl_body;

}  // namespace

avms_rtmp_media::~avms_rtmp_media() { close(); }

void avms_rtmp_media::close() {
  if (mux_ != nullptr) recfile::MuxerFree(mux_);
  mux_ = nullptr;
  video_ = audio_ = -1;
}

bool avms_rtmp_media::open(const std::vector<avms_track>& tracks) {
  close();
  if (recfile::MuxerCreate(&mux_, recfile::kMuxFlv, 1) != 0) return false;
  bool video_seen = false;
  bool audio_seen = false;
  for (const avms_track& t : tracks) {
    bool video = t.codec_type == AVM_MEDIA_VIDEO;
    if (video ? video_seen : audio_seen) continue;
    if (t.codec_type != AVM_MEDIA_VIDEO && t.codec_type != AVM_MEDIA_AUDIO) continue;
    (video ? video_seen : audio_seen) = true;
    recfile::StreamInfo si = avms_track_streaminfo(t);
    int idx = recfile::MuxerAddStream(mux_, &si);
    if (idx < 0) continue;  // a codec FLV has no place for: the other track still plays
    if (video) {
      video_ = idx;
      vtrack_ = t;
    } else {
      audio_ = idx;
      atrack_ = t;
    }
  }
  recfile::MuxOutput head{};
  if ((video_ < 0 && audio_ < 0) || recfile::MuxerWriteHeader(mux_, &head) != 0) {
    close();
    return false;
  }
  free(head.data);
  need_config_ = true;
  return true;
}

std::string avms_rtmp_media::metadata() const {
  rtmp::MetaVideo v;
  rtmp::MetaAudio a;
  if (video_ >= 0) {
    v = {true, vtrack_.codec_id, vtrack_.width, vtrack_.height, vtrack_.frame_rate, vtrack_.bit_rate};
  }
  if (audio_ >= 0) {
    a = {true, atrack_.codec_id, atrack_.sample_rate, atrack_.sample_bits, atrack_.channels, atrack_.bit_rate};
  }
  return rtmp::data_metadata(0, v, a);
}

void avms_rtmp_media::start(uint32_t csid, uint32_t stream_id, uint32_t chunk_size) {
  csid_ = csid;
  stream_id_ = stream_id;
  chunk_size_ = chunk_size;
  need_config_ = true;
}

bool avms_rtmp_media::frame(const avms_frame& f, avms_rtmp_bytes* out) {
  if (mux_ == nullptr || f.frame_kind > AVM_FRAME_AUDIO) return false;
  int track;
  uint8_t type;
  if (video_ >= 0 && f.stream_index == vtrack_.index && f.media_type == AVM_MEDIA_VIDEO) {
    track = video_;
    type = rtmp::kMsgVideo;
  } else if (audio_ >= 0 && f.stream_index == atrack_.index && f.media_type == AVM_MEDIA_AUDIO) {
    track = audio_;
    type = rtmp::kMsgAudio;
  } else {
    return false;
  }
  // Until the configurations have gone out only a key frame may start the stream (the
  // audio of a stream without video starts it at once).
  if (need_config_ && video_ >= 0 && !(track == video_ && f.frame_kind == AVM_FRAME_KEY)) return false;

  recfile::Frame rf = avms_frame_recfile(f);
  const avms_track& t = track == video_ ? vtrack_ : atrack_;
  BodyCache& cache = tl_body;
  bool cached = !need_config_ && f.block != nullptr && cache.block == f.block &&
                cache.stream_index == f.stream_index && cache.codec_id == t.codec_id;
  uint32_t ts;
  if (cached) {
    ts = recfile::MuxerTagTime(mux_, &rf);
  } else {
    recfile::MuxOutput body{};
    if (recfile::MuxerTagBody(mux_, &rf, &body) != 0) return false;
    ts = recfile::MuxerTrackTime(mux_, track);
    cache.block = f.block;
    cache.stream_index = f.stream_index;
    cache.codec_id = t.codec_id;
    cache.body.assign(reinterpret_cast<const char*>(body.data), static_cast<size_t>(body.size));
    free(body.data);
  }
  if (!need_config_ && ts < rtmp::kExtendedTimestamp) {
    if (!cached || cache.tail == nullptr || cache.type != type || cache.csid != csid_ ||
        cache.stream_id != stream_id_ || cache.chunk_size != chunk_size_) {
      // Chunked once with timestamp 0; the first header is left out and made per player.
      size_t whole = rtmp::chunk_written_size(csid_, 0, cache.body.size(), chunk_size_);
      size_t first = rtmp::chunk_written_size(csid_, 0, 0, chunk_size_);
      std::string chunks;
      chunks.reserve(whole);
      rtmp::chunk_write(chunks, csid_, type, stream_id_, 0, cache.body.data(), cache.body.size(), chunk_size_);
      auto* tail = static_cast<uint8_t*>(malloc(whole - first + 1));
      if (tail == nullptr) return false;
      memcpy(tail, chunks.data() + first, whole - first);
      cache.tail = avms_block(tail, free);
      cache.tail_size = whole - first;
      cache.type = type;
      cache.csid = csid_;
      cache.stream_id = stream_id_;
      cache.chunk_size = chunk_size_;
    }
    out->head_len = rtmp::chunk_write(out->head, csid_, type, stream_id_, ts, cache.body.data(), 0, chunk_size_);
    // The header announces the whole length.
    uint32_t len = static_cast<uint32_t>(cache.body.size());
    size_t at = out->head_len - 11 + 3;
    out->head[at] = static_cast<uint8_t>(len >> 16);
    out->head[at + 1] = static_cast<uint8_t>(len >> 8);
    out->head[at + 2] = static_cast<uint8_t>(len);
    out->block = cache.tail;
    out->data = cache.tail.get();
    out->size = cache.tail_size;
    return true;
  }
  if (!cached) cache.tail.reset();

  Piece pieces[3];
  int n = 0;
  recfile::MuxOutput configs[2] = {};
  if (need_config_) {
    // Asked after the frame went through the muxer, which learns a key frame's parameter sets.
    for (int media : {AVM_MEDIA_AUDIO, AVM_MEDIA_VIDEO}) {
      if ((media == AVM_MEDIA_AUDIO ? audio_ : video_) < 0) continue;
      recfile::MuxOutput& config = configs[media - 1];
      if (recfile::MuxerCodecConfig(mux_, media, &config) == 0 && config.size > 0) {
        pieces[n++] = {media == AVM_MEDIA_AUDIO ? rtmp::kMsgAudio : rtmp::kMsgVideo, config.data,
                       static_cast<size_t>(config.size)};
      }
    }
  }
  pieces[n++] = {type, reinterpret_cast<const uint8_t*>(cache.body.data()), cache.body.size()};
  size_t total = 0;
  for (int i = 0; i < n; ++i) total += rtmp::chunk_written_size(csid_, ts, pieces[i].size, chunk_size_);
  auto* block = static_cast<uint8_t*>(malloc(total));
  if (block != nullptr) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
      at += rtmp::chunk_write(block + at, csid_, pieces[i].type, stream_id_, ts, pieces[i].data, pieces[i].size,
                              chunk_size_);
    }
    out->head_len = 0;
    out->block = avms_block(block, free);
    out->data = block;
    out->size = total;
    need_config_ = false;
  }
  for (auto& c : configs) free(c.data);
  return block != nullptr;
}

}  // namespace pellium
