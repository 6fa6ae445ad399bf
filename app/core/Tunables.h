// Periods, time-outs and identifiers of the main program's core, in one place.
#pragma once

namespace app::tunables {

// The main window's timers.
constexpr unsigned kClockTimerId = 10003;
constexpr unsigned kClockPeriodMs = 1200;
constexpr unsigned kTokenTimerId = 1297;
constexpr unsigned kTokenCheckPeriodMs = 5000;

// The loading window of the recording hosts at start-up.
constexpr int kHostLoadTimeoutMs = 180000;

// How long a failed start waits before it ends (a command-line start that cannot sign in).
constexpr int kFailedStartWaitMs = 10;

// After the staff photo folder was deleted, before it is made again.
constexpr int kPhotoFolderSettleMs = 1000;

// The size the first file logger's files may reach before they are rotated.
constexpr int kLogFileLimitBytes = 104857600;

}  // namespace app::tunables
