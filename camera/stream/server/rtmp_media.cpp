#include "camera/stream/server/rtmp_media.h"

#include <cstdlib>

#include "camera/stream/rtmp/chunk.h"
#include "camera/stream/rtmp/protocol.h"
#include "platform/vendor/recfile/recmux.h"

namespace pellium {
namespace {

recfile::StreamInfo InfoOf(const avms_track& t) {
  recfile::StreamInfo si{};
  si.stream_number = t.index;
  si.codec_type = t.codec_type;
  si.codec_id = t.codec_id;
  si.width = t.width;
  si.height = t.height;
  si.frame_rate = t.frame_rate;
  si.bit_rate = t.bit_rate;
  si.sample_rate = t.sample_rate;
  si.sample_bits = t.sample_bits;
  si.channels = t.channels;
  si.extradata = t.extradata.empty() ? nullptr : t.extradata.data();
  si.extradata_size = static_cast<int32_t>(t.extradata.size());
  return si;
}

struct Piece {
  uint8_t type;
  recfile::MuxOutput body;
};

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
    recfile::StreamInfo si = InfoOf(t);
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

  recfile::Frame rf{};
  rf.stream_index = f.stream_index;
  rf.media_type = f.media_type;
  rf.frame_kind = f.frame_kind;
  rf.timestamp = f.timestamp;
  rf.data = const_cast<uint8_t*>(f.data);
  rf.size = static_cast<int32_t>(f.size);
  Piece pieces[3];
  int n = 0;
  recfile::MuxOutput body{};
  if (recfile::MuxerTagBody(mux_, &rf, &body) != 0) return false;
  uint32_t ts = recfile::MuxerTrackTime(mux_, track);
  if (need_config_) {
    // Asked after the frame went through the muxer, which learns a key frame's parameter sets.
    for (int media : {AVM_MEDIA_AUDIO, AVM_MEDIA_VIDEO}) {
      if ((media == AVM_MEDIA_AUDIO ? audio_ : video_) < 0) continue;
      recfile::MuxOutput config{};
      if (recfile::MuxerCodecConfig(mux_, media, &config) == 0 && config.size > 0) {
        pieces[n++] = {media == AVM_MEDIA_AUDIO ? rtmp::kMsgAudio : rtmp::kMsgVideo, config};
      } else {
        free(config.data);
      }
    }
  }
  pieces[n++] = {type, body};
  size_t total = 0;
  for (int i = 0; i < n; ++i) {
    total += rtmp::chunk_written_size(csid_, ts, static_cast<size_t>(pieces[i].body.size), chunk_size_);
  }
  auto* block = static_cast<uint8_t*>(malloc(total));
  if (block != nullptr) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
      at += rtmp::chunk_write(block + at, csid_, pieces[i].type, stream_id_, ts, pieces[i].body.data,
                              static_cast<size_t>(pieces[i].body.size), chunk_size_);
    }
    out->block = avms_block(block, free);
    out->size = total;
    need_config_ = false;
  }
  for (int i = 0; i < n; ++i) free(pieces[i].body.data);
  return block != nullptr;
}

}  // namespace pellium
