// Time-outs, periods and values of live monitoring, in one place for tuning and for tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace monitor::tun {

// The stream player kit's settings for a live camera: 200 ms of buffer, 5 s without an answer
// or data before it gives up.
constexpr int kKitBufferMs = 200;
constexpr int kKitRtspTimeoutS = 5;

// Watchdogs of a cell: the first picture of a play, and the checks of a switched stream.
constexpr unsigned kFirstPictureMs = 3000;      // play of a low (or chosen) stream
constexpr unsigned kFirstPictureMainMs = 5000;  // play that fell back to the RTSP main stream
constexpr unsigned kFirstPictureOtherMs = 4000; // stream-type, RTSP and patrol plays
constexpr unsigned kSwitchUrlCheckMs = 2000;
constexpr unsigned kSwitchCameraCheckMs = 1000;
constexpr int kSwitchChecks = 5;  // ticks of the switch watchdog

// Hikvision logins of live cameras: one connection attempt of 2 s, reconnection every 10 s.
constexpr uint32_t kHikConnectWaitMs = 2000;
constexpr uint32_t kHikConnectTries = 1;
constexpr uint32_t kHikReconnectMs = 10000;
constexpr int kHikPort = 8000;
// The pause between the start of a Hikvision live view and the switch of its drawings.
constexpr int kHikRenderSettleMs = 20;

// Dahua: the RTSP port some records carry in place of the SDK's port.
constexpr int kDahuaRtspPort = 554;
constexpr int kDahuaPort = 37777;
// Dahua texts of a login are cut to this many characters.
constexpr int kDahuaLoginTextMax = 63;

// The volume a vendor live view plays at when its sound is on, in each SDK's own range
// (Hikvision 0..0xffff, Dahua 0..100): about half of each, at the start of a play and when the
// sound is switched on later alike. 0 is silent.
constexpr uint16_t kHikSoundOnVolume = 32750;
constexpr int kDahuaSoundOnVolume = 50;

// A cell's own full screen: the delay between a request and the change, the id of the ESC hot
// key held meanwhile, and how long the snapshot notes show.
constexpr unsigned kFullScreenToggleMs = 400;
constexpr int kFullScreenHotKeyId = 48878;
constexpr int kSnapshotToastSeconds = 3;
// The cell's menu opens to the left of the pointer this close to the work area's right edge,
// and above it this close to its bottom.
constexpr int kMenuRightMargin = 130;
constexpr int kMenuBottomMargin = 190;

// The monitoring page: how long its loading windows wait at most for the camera list (180 s)
// and for a reload of the monitor groups (30 s); the sections fold by 30 px every 20 ms; the
// cameras played again after the full-screen vendor player start 200 ms apart.
constexpr int kCameraLoadTimeoutMs = 180000;
constexpr int kGroupLoadTimeoutMs = 30000;
constexpr unsigned kFoldStepMs = 20;
constexpr int kFoldStepPx = 30;
constexpr int kFoldedHeight = 30;
constexpr unsigned kRestoreStepMs = 200;

// Patrols: a strip hides 3 s after it was shown unless the pointer rests on it; a group
// player shows its strip 5 s at a patrol's start and 3 s after each movement of the pointer; a
// group's cells start 200 ms apart; with the full-screen play setting the wall's cells stop a
// second before the vendor player connects.
constexpr unsigned kStripHideMs = 3000;
constexpr unsigned kGroupStripFirstShowMs = 5000;
constexpr unsigned kGroupStripShowMs = 3000;
constexpr int kGroupCellStaggerMs = 200;
constexpr int kFullScreenSettleMs = 1000;
constexpr int kToastSeconds = 3;
// The camera-switch strip's loading animation ends with the cell's first picture, or after 20 s.
constexpr int kSwitchLoadingTimeoutMs = 20000;
// Vendor logins and view starts run on this many workers, each device always on the same one.
constexpr size_t kVendorStartQueues = 4;
// The full-screen vendor player gives up a connection after 10 s.
constexpr unsigned kVendorWatchdogMs = 10000;
// The group player's processor load and clock are renewed every 1.2 s.
constexpr unsigned kGroupClockMs = 1200;

}  // namespace monitor::tun
