// Sizes and waits of the camera network library, in one place for its tests.
#pragma once

#include <cstddef>

namespace quorvane::tun {

// Queue places of a play channel for each elementary stream.
constexpr int kChannelSlotsPerStream = 600;
// How long a seek waits for the camera's first frame after it.
constexpr int kSeekWaitMs = 1000;
// The longest PTZ request body.
constexpr int kMaxPtzBody = 511;

// Live recording: the output buffer written to the file, the mux buffer when the streams
// give no picture size, and the largest mux buffer a picture size the camera announces can
// ask for (an eight-thousand-line picture; a larger frame gets its own block from the muxer).
constexpr size_t kRecordOutputBuffer = 262144;
constexpr size_t kRecordMuxBuffer = 1048576;
constexpr size_t kRecordMuxBufferCap = 32u << 20;
// Audio capture: blocks in the capture buffer, and the most sound taken at once.
constexpr int kCaptureBlocks = 10;
constexpr size_t kCaptureSoundBuffer = 102400;

}  // namespace quorvane::tun
