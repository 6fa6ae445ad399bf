// Time limits and sizes of the settings page's loading windows, and the screen width from
// which its wide layouts apply.
#pragma once

namespace settings::tunables {

// The page's first load.
constexpr int kFirstLoadTimeoutMs = 180000;
constexpr int kFirstLoadWidth = 591;
constexpr int kFirstLoadHeight = 252;
// A camera deleted from the camera tab, and a camera saved by the camera dialog.
constexpr int kCameraChangeTimeoutMs = 30000;
constexpr int kSmallLoadingSize = 80;
// The areas brought in line with the management centre's buildings.
constexpr int kAreaRefreshTimeoutMs = 1800000;

// Screens at least this wide get the wide tile layouts.
constexpr int kWideScreenWidth = 1920;

}  // namespace settings::tunables
