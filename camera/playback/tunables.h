// Vidrosa's times, sizes and limits, in one place for the code and its tests.
#pragma once

namespace vidrosa::tun {

// Snapshots: how long a caller waits for its class and format to be free, then for the
// decode thread to hand over the next picture.
constexpr int kSnapshotBusyWaitMs = 1000;
constexpr int kSnapshotServeWaitMs = 1000;

// Sound output: the streaming buffer, the sound written before it starts playing, the
// distance between play and write position beyond which the monitor stops it, and the
// decoded sound one put may give.
constexpr int kSoundBufferMs = 2000;
constexpr int kSoundStartMs = 200;
constexpr int kSoundMonitorMs = 2 * kSoundStartMs;
constexpr int kPcmSeconds = 8;

// Volume: hundredths of a decibel at volume 0 (100 is 0 dB), and the step per volume point.
constexpr int kVolumeFloor = -3000;
constexpr int kVolumeStep = 30;

// Play channels: the buffering delay of playback channels when none is set, its upper limit,
// how long a live channel waits beyond its delay for the queue to fill, the live backlog
// above the delay that is played at once, the pacing wait that counts as a jump in time.
constexpr int kPlaybackDelayMs = 200;
constexpr int kMaxDelayMs = 6000;
constexpr int kLiveFillExtraMs = 3000;
constexpr int kLiveCatchUpMs = 300;
constexpr int kResyncJumpMs = 2000;

// Handshakes with the channel's threads: a seek, a clean-up of the stream queues.
constexpr int kSeekWaitMs = 5000;
constexpr int kCleanWaitMs = 500;

// Queue places per stream of a file channel.
constexpr int kFileQueuePerStream = 50;

}  // namespace vidrosa::tun
