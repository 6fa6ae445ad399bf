// Recording-file library, muxer half: turns the library's frames into FLV or MPEG-TS.
//
// Frames are the library's own (recfile.h): H.264/H.265 as Annex B access units, AAC with
// or without an ADTS header. A muxer holds up to 16 tracks; a frame goes to the track
// whose stream number equals the frame's stream index.
//
// FLV (kind 1): tags of video (H.264 only, as length-prefixed NAL units) and audio (AAC,
// MP3, G.711). With the tag-body flag the muxer makes only tag bodies, as RTMP sends
// them: MuxerTagBody for a frame, MuxerCodecConfig for the AVC sequence header (built
// from the SPS and PPS in the extra data or in the frames muxed so far) and the AAC
// AudioSpecificConfig. Without it the output is a whole FLV file: the file header, then
// tags, with the codec configurations in front of the first frames that need them.
//
// MPEG-TS (kind 2): PAT and PMT in front of the stream and again before every video key
// frame (about every second when there is no video), then each frame as one PES packet
// cut into whole 188-byte packets, the PCR on the first video track. H.264 gets an
// access unit delimiter when it has none; AAC gets an ADTS header when it has none;
// codecs without a TS stream type travel as private data.
//
// Timestamps start at 0 with the first frame muxed (frames a little earlier than it are
// taken as 0) and follow the 32-bit millisecond clock of the frames across its wrap.
#pragma once

#include <cstdint>

#include "platform/sdk/recfile/recfile.h"

namespace recfile {

struct Muxer;

constexpr int kMuxFlv = 1;
constexpr int kMuxTs = 2;
constexpr int kMaxMuxTracks = 16;
constexpr int kErrUnsupported = -4;  // a codec the container cannot carry
constexpr int kErrNoTrack = -5;      // a frame of a stream index no track was added for

// Output of a muxer call. Going in, data may point at a buffer of the caller's (the
// library neither reads, writes nor frees it). Coming out, data points at a malloc'd
// block of size bytes that the caller frees with free(), or is null when size is 0.
struct MuxOutput {
  uint8_t* data;
  int32_t owned;     // 1 once data points at the library's block
  int32_t capacity;  // not read
  int32_t size;
};

// flags: for FLV, 1 makes tag bodies (RTMP) and 0 a whole file; not read for MPEG-TS.
int MuxerCreate(Muxer** out, int kind, int flags);
void MuxerFree(Muxer* m);
// Starts a new file with the same tracks: the timeline and the one-time headers start over.
void MuxerReset(Muxer* m);
// Adds a track; its index in the muxer (0..15), or kErrArg, or kErrUnsupported.
int MuxerAddStream(Muxer* m, const StreamInfo* info);
// 0 with the header bytes in *out (FLV file header; PAT and PMT).
int MuxerWriteHeader(Muxer* m, MuxOutput* out);
// 0 with the container bytes of one frame; kErrNoTrack, kErrArg.
int MuxerWriteFrame(Muxer* m, const Frame* f, MuxOutput* out);
// 0 with the trailer bytes (none for either kind: a file needs no rewrite of its start).
int MuxerWriteTrailer(Muxer* m, MuxOutput* out);

// FLV tag-body muxers: the tag body of one frame (0, kErrNoTrack, kErrArg).
int MuxerTagBody(Muxer* m, const Frame* f, MuxOutput* out);
// The codec configuration tag body of the first video (media 1) or audio (media 2)
// track; 0 with size 0 when it is not known (yet) or the codec has none.
int MuxerCodecConfig(Muxer* m, int media_type, MuxOutput* out);
// For a frame whose tag body another muxer of the same tracks made already (the bodies
// are the same for every muxer of a stream): advances this muxer's clock as MuxerTagBody
// would and returns the frame's FLV timestamp; kErrNoTrack-like failures give 0.
uint32_t MuxerTagTime(Muxer* m, const Frame* f);
// FLV timestamp (ms) of the last frame muxed on that track; 0 before the first.
uint32_t MuxerTrackTime(const Muxer* m, int track);

}  // namespace recfile
