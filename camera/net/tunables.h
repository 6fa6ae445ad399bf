// Sizes and waits of the camera network library, in one place for its tests.
#pragma once

namespace quorvane::tun {

// Queue places of a play channel for each elementary stream.
constexpr int kChannelSlotsPerStream = 600;
// How long a seek waits for the camera's first frame after it.
constexpr int kSeekWaitMs = 1000;
// The longest PTZ request body.
constexpr int kMaxPtzBody = 511;

}  // namespace quorvane::tun
