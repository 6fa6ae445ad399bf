// The media half of an RTMP connection (a player's session or a push): the FLV muxer of
// the stream's video and audio track, the stream's metadata, and each frame turned into
// the chunks of one audio or video message. The codec configurations go out in front of
// the first frame that is sent: a key frame, or the first audio frame of a stream
// without video.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/stream/server/livestream.h"

namespace recfile {
struct Muxer;
}

namespace pellium {

// One run of bytes to send (one or more whole RTMP messages): a short head of the
// player's own, then bytes in a block the connection holds on to while the socket takes
// them (a block that players of the same stream may share).
struct avms_rtmp_bytes {
  uint8_t head[16];
  size_t head_len = 0;
  avms_block block;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class avms_rtmp_media {
 public:
  avms_rtmp_media() = default;
  ~avms_rtmp_media();
  avms_rtmp_media(const avms_rtmp_media&) = delete;
  avms_rtmp_media& operator=(const avms_rtmp_media&) = delete;

  // Makes the muxer with the stream's first video track and first audio track; a track
  // FLV cannot carry is left out. False when no track is left or the muxer fails.
  bool open(const std::vector<avms_track>& tracks);
  void close();
  // The "@setDataFrame" metadata body for the tracks kept.
  std::string metadata() const;
  // Where frames go from now on; the codec configurations go out again first.
  void start(uint32_t csid, uint32_t stream_id, uint32_t chunk_size);
  // The messages for one frame; false when it is not sent (another track, a kind above
  // 3, waiting for the first key frame, a frame the muxer refused).
  bool frame(const avms_frame& f, avms_rtmp_bytes* out);
  bool has_video() const { return video_ >= 0; }

 private:
  recfile::Muxer* mux_ = nullptr;
  avms_track vtrack_;
  avms_track atrack_;
  int video_ = -1;  // the muxer's track indexes
  int audio_ = -1;
  bool need_config_ = true;
  uint32_t csid_ = 0;
  uint32_t stream_id_ = 0;
  uint32_t chunk_size_ = 128;
};

}  // namespace pellium
