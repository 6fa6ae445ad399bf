// Time-outs and limits of the process, download and data-protection stand-ins.
#pragma once

#include <cstdint>

namespace win32 {
namespace tunables {

// Single instance: how long a second instance waits for the first to take its restore
// request (connect retries while the first is still starting, then the answer), and how
// long the first waits for a connected peer to send its request.
constexpr int kInstanceRequestTimeoutMs = 2000;
constexpr int kInstanceConnectRetryMs = 20;
constexpr int kInstancePeerReadTimeoutMs = 1000;

// URL download: the largest body accepted, and the bounds on a stalled or slow server.
constexpr uint64_t kDownloadMaxBytes = 32ull * 1024 * 1024;
constexpr long kDownloadConnectTimeoutSec = 10;
constexpr long kDownloadTotalTimeoutSec = 120;
constexpr long kDownloadLowSpeedBytesPerSec = 1;
constexpr long kDownloadLowSpeedTimeSec = 20;
constexpr long kDownloadMaxRedirects = 5;

}  // namespace tunables
}  // namespace win32
