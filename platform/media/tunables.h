// Every time-out, limit and size of the media pipeline, in one place for code and tests.
#pragma once

#include <cstdint>

namespace media::tun {

// Sound device.
constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;
constexpr int kNullSinkPeriodMs = 10;
constexpr int kAudioQueueMs = 2000;  // a push stream holds at most this much

// Opening and reading a source.
constexpr int kDefaultTimeoutMs = 5000;  // no answer, or no data, for this long is a time-out
constexpr int kMinTimeoutMs = 200;
constexpr int kMaxTimeoutMs = 60000;
// Live streams with fast start-up: enough probing to learn the streams, no more.
constexpr int kFastProbeBytes = 256 * 1024;
constexpr int kFastAnalyzeUs = 500 * 1000;
constexpr int kProbeBytes = 2 * 1024 * 1024;
constexpr int kAnalyzeUs = 3 * 1000 * 1000;
// RTSP over UDP that brings no packet within this long is tried again over TCP.
constexpr int kUdpTrialMs = 2000;
// RTP packets over UDP held back to put reordered ones in place. FFmpeg holds each in a whole
// receive buffer (80 KiB), so its default of 500 lets one camera that loses packets (a machine
// decoding slower than its cameras send) hold 40 MB; on a network reordering stays within a
// few packets.
constexpr int kRtpReorderPackets = 32;

// Playing.
constexpr int kMaxBufferMs = 5000;        // the longest live jitter buffer
constexpr int64_t kResyncUs = 2000000;    // a timestamp this far ahead of the clock restarts pacing
constexpr int64_t kSeekBackUs = 1000000;  // a seek that lands past its key frame first goes back this far
constexpr int64_t kLateUs = 100000;       // a file's picture this late is decoded but not drawn
constexpr int64_t kAudioLateUs = 300000;  // sound this late is dropped (when nothing is queued)
constexpr int64_t kAudioLeadUs = 500000;  // sound is queued this far ahead of its time
constexpr int kSpeedWindowMs = 1000;
// A live source whose pictures lag this far behind their best arrival is decoded without the
// deblocking filter until it is back within kLiveOnTimeUs; kLiveJumpUs behind, it jumps to its
// next key frame (LiveLag).
constexpr int64_t kLiveLateUs = 300000;
constexpr int64_t kLiveOnTimeUs = 100000;
// While a backlog is worked off faster than its pace, a picture is still drawn this often, so the
// cell keeps moving instead of freezing.
constexpr int64_t kLiveBehindDrawUs = 500000;
constexpr int64_t kLiveJumpUs = 3000000;      // bytes per second are counted over this window
constexpr int kMaxPictureSide = 8192;

}  // namespace media::tun
