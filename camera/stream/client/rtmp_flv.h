// librtmp's messages read one at a time and laid out as FLV bytes for FFmpeg's FLV
// demuxer. librtmp's own FLV reader does the same but drops the body of a message that a
// server cuts short (the read fails midway and nobody frees it); reading the messages here
// lets every body be freed, however the connection ends.
#pragma once

#include <librtmp/rtmp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera/stream/rtmp/librtmp_read.h"

namespace pellium {

// Reads until the server says the stream plays, handling its commands and dropping media
// sent before that; false when the connection ended first.
bool avm_rtmp_wait_playing(RTMP* r);

// Appends PACKET (audio, video, script data or an aggregate of them) to OUT as FLV tags.
// An aggregate's inner tags keep their spacing in time from the message's own time; inner
// tags whose sizes run past the message are dropped with everything after them.
void avm_flv_append(std::vector<uint8_t>* out, const RTMPPacket& packet);

// The FLV file header with its leading back-pointer, announcing audio and video.
void avm_flv_header(std::vector<uint8_t>* out);

// Reads messages into OUT until it holds FLV bytes: false when the connection ended or the
// server ended the stream.
bool avm_rtmp_read_flv(RTMP* r, std::vector<uint8_t>* out);

}  // namespace pellium
