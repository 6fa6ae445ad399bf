// Waits of the recorder calls made by the recording-host code.
#pragma once

namespace hosts::tunables {

// Hikvision: the wait for one connection attempt, the attempts of a login, the reconnection
// interval.
constexpr unsigned kHikConnectWaitMs = 2000;
constexpr unsigned kHikConnectTries = 1;
constexpr unsigned kHikReconnectMs = 10000;

// Dahua: state queries, remote channels and record states; channel titles; named configuration
// reads and writes.
constexpr int kDahuaQueryWaitMs = 1000;
constexpr int kDahuaTitleWaitMs = 5000;
constexpr int kDahuaConfigReadWaitMs = 1000;
constexpr int kDahuaConfigWriteWaitMs = 3000;
// Dahua: the read of motion detection.
constexpr int kDahuaMotionReadWaitMs = 3000;

}  // namespace hosts::tunables
