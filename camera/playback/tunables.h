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

}  // namespace vidrosa::tun
