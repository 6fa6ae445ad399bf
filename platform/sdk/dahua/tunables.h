// Waits, paces and limits of the Dahua network SDK stand-in, for its code and tests.
#pragma once

#include <cstdint>

namespace dhsdk::tun {

constexpr int kLoginWaitMs = 5000;         // a login waits this long for the device's answer
constexpr int kPositionTickMs = 1000;      // playback positions are reported this often
constexpr double kMinRate = 1.0 / 16;      // the slowest and fastest playback
constexpr double kMaxRate = 16.0;
constexpr int64_t kMaxDataPerTick = 1 << 20;  // bytes a playback's data callback gets at once
constexpr int kOpenTimeoutMs = 5000;       // a channel's or recording's media that gives nothing

}  // namespace dhsdk::tun
