// What the outputs of a live stream (RTMP players and pushes, pushes over the message
// channel, multicast outputs) share: tracks and frames in the recording-file library's
// terms, and a frame's 16-byte data header.
#pragma once

#include <cstdint>

#include "camera/stream/server/livestream.h"
#include "camera/stream/wire/datahead.h"
#include "platform/sdk/recfile/recfile.h"

namespace pellium {

// The track as a muxer takes it; its extra data points into the track.
recfile::StreamInfo avms_track_streaminfo(const avms_track& t);
// The frame as a muxer takes it; its data stays the frame's.
recfile::Frame avms_frame_recfile(const avms_frame& f);
void avms_frame_datahead(const avms_frame& f, uint8_t out[kDataHeadSize]);

}  // namespace pellium
