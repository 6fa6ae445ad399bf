// Recording-file library: reads the camera family's recording files.
//
// A recording file holds the compressed frames of one recording (H.264/H.265 video as
// Annex B access units with 4-byte start codes, audio as raw codec frames) with their
// stream descriptions and an index of the key frames. All integers are little-endian.
//
//   file        := file header, stream description x stream count, frame*, index block?
//
//   file header (96 bytes)
//     0  u8[4]  magic "SNRF"
//     4  u16    version (1)
//     6  u16    header size: 96 + the stream descriptions with their extra data
//     8  u32    stream count (1..16)
//    12  u32    flags: bit 0 the file is protected by a password
//    16  u64    duration in ms (0 while the file is being written)
//    24  u64    offset of the index block (0 when the file has none)
//    32  u32    index entries
//    36  u32    frame count
//    40  u8[16] password salt
//    56  u8[32] SHA-256 of salt followed by the password's UTF-8 bytes
//    88  u8[8]  reserved, 0
//
//   stream description (56 bytes, then the extra data)
//     0  i32 codec type (1 video, 2 audio)    4  i32 codec id (library numbering)
//     8  i32 width   12 i32 height   16 i32 frame rate   20 i32 bit rate
//    24  i32 sample rate   28 i32 sample bits   32 i32 channels   36 u32 reserved
//    40  i64 duration in ms   48 u32 extra data size (at most 65536)   52 u32 reserved
//
//   frame (16-byte frame header, then the payload)
//     0  u32 sync 0x314d5246 ("FRM1")   4 u32 timestamp in ms   8 u32 payload length
//    12  u8 stream index   13 u8 media type (1 video, 2 audio)   14 u8 frame kind   15 u8 0
//
//   index block
//     0  u32 magic "SNIX"   4 u32 entry count, then per key video frame 16 bytes:
//        u32 timestamp in ms, u32 frame number (from 0), u64 file offset of its frame header
//
// A file whose writer stopped before the index (index offset 0, duration 0) is still
// readable: opening it scans the frames once, up to the first damaged one, and builds the
// index and the duration in memory. The index blob handed out is the index block as
// stored (magic, count, entries). Seeking takes seconds from the start of the recording
// and positions the reader at the last key frame at or before that time.
#pragma once

#include <cstdint>

namespace recfile {

struct RecFile;

// One stream of the recording; extra data points into the handle and lives as long as it.
struct StreamInfo {
  int32_t stream_number;
  int32_t reserved0;
  int64_t duration;  // ms
  int32_t codec_type;
  int32_t codec_id;
  int32_t width;
  int32_t height;
  int32_t frame_rate;
  int32_t bit_rate;
  int32_t sample_rate;
  int32_t sample_bits;
  int32_t channels;
  int32_t reserved1;
  const uint8_t* extradata;
  int32_t extradata_size;
};

// One frame read from a recording. The data block comes from malloc and belongs to the
// caller (free it with free()); the frame number counts frames from the start of the file.
struct Frame {
  int32_t stream_index;
  int32_t media_type;
  int32_t frame_kind;  // 2 key video frame, 3 audio, 4 end of the recording, else other video
  uint32_t timestamp;  // ms
  uint32_t frame_number;
  uint8_t* data;
  int32_t size;
};

constexpr int kFrameKindEnd = 4;
constexpr int kMaxStreams = 16;
constexpr uint32_t kMaxFrameBytes = 16u << 20;
constexpr uint32_t kMaxExtradataBytes = 65536;

// Results: 0 success; negative values are failures.
constexpr int kErrOpen = -1;     // the file cannot be opened or is not a recording
constexpr int kErrArg = -2;      // bad argument
constexpr int kErrNoIndex = -3;  // the recording has no key frame to seek to

// mode 1 opens for reading (the only mode of this half).
int Open(RecFile** out, const char* path, int mode);
void Close(RecFile* f);
// Non-zero when the recording is protected by a password.
int HasPassword(const RecFile* f);
// 0 when the password opens the recording (or there is none), -1 when it is wrong.
int CheckPassword(const RecFile* f, const char* password);
int StreamCount(const RecFile* f);
int GetStreamInfo(const RecFile* f, int index, StreamInfo* out);
int64_t Duration(const RecFile* f);  // ms
// 1 with a frame; 0 at the end of the recording (frame kind 4, no data); -1 on failure.
int ReadFrame(RecFile* f, Frame* out);
// Copies the index block into a malloc'd buffer; returns its size (> 0) or 0 without index.
int ReadIndex(const RecFile* f, uint8_t** out);
// stream -1: position every stream. Returns 0 when positioned.
int Seek(RecFile* f, int stream, int seconds);

}  // namespace recfile
