#include "camera/stream/server/outputs.h"

namespace pellium {

recfile::StreamInfo avms_track_streaminfo(const avms_track& t) {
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

recfile::Frame avms_frame_recfile(const avms_frame& f) {
  recfile::Frame rf{};
  rf.stream_index = f.stream_index;
  rf.media_type = f.media_type;
  rf.frame_kind = f.frame_kind;
  rf.timestamp = f.timestamp;
  rf.data = const_cast<uint8_t*>(f.data);
  rf.size = static_cast<int32_t>(f.size);
  return rf;
}

void avms_frame_datahead(const avms_frame& f, uint8_t out[kDataHeadSize]) {
  avm_datahead h;
  h.timestamp = f.timestamp;
  h.length = static_cast<uint32_t>(f.size);
  h.stream_index = static_cast<uint8_t>(f.stream_index);
  h.media_type = static_cast<uint8_t>(f.media_type);
  h.frame_kind = static_cast<uint8_t>(f.frame_kind);
  avm_datahead_encode(h, out);
}

}  // namespace pellium
