// Time limits and sizes of the loading windows of the settings page and of the dialogs it opens
// (the recording hosts' ones too), and the screen width from which the wide layouts apply.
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

// The recording-host list's first build, under a loading window of the skin's size.
constexpr int kHostListTimeoutMs = 180000;
// A recorder's alarms or logs searched on the device (with its login when it has none yet).
constexpr int kDeviceSearchTimeoutMs = 30000;
// A recorder's recording plans read when the recording-plan tab is chosen.
constexpr int kPlanLoadTimeoutMs = 30000;
constexpr int kPlanLoadingSize = 50;
// The monitor plans read again (each with its cameras) after a plan or group was edited.
constexpr int kPlanListTimeoutMs = 30000;
// The reboot timer: how often the rows of restarted recorders are refreshed, and for how long a
// restarted recorder is watched before its row is left as it stands.
constexpr unsigned kRebootTimerId = 40002;
constexpr unsigned kRebootRefreshMs = 3000;
constexpr int kRebootWatchMs = 120000;

// Screens at least this wide get the wide tile layouts.
constexpr int kWideScreenWidth = 1920;

// A recorder's log search: the pause between two asks while the device is still searching, and
// how long it may keep searching before the pass ends with what it gave.
constexpr int kLogSearchPollMs = 5;
constexpr int kLogSearchWaitMs = 30000;
// The Dahua log query: records a slice asks for after the first (which asks for one more), the
// records its buffer holds, and how long one query may take.
constexpr int kDahuaLogSlice = 100;
constexpr int kDahuaLogBufferRecords = 1024;
constexpr int kDahuaLogWaitMs = 3000;

}  // namespace settings::tunables
