// Tunables of recorded video, in one place so tests can read and shorten them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playback::tunables {

// One reading step of an FTP transfer: pause and resume take effect between steps.
constexpr long kFtpStepBytes = 8129;
// Received bytes reach the local file in writes of about this size (and at a pause and the end).
constexpr size_t kFtpWriteBytes = 1024 * 1024;
// Connecting, logging in and every FTP reply must come within this many seconds.
constexpr long kFtpConnectSeconds = 10;
// A transfer that receives nothing for this long ends with an error.
constexpr long kFtpStallSeconds = 20;
// Progress posts of one transfer come at most this often (the last one always comes).
constexpr int64_t kFtpProgressIntervalMs = 100;

}  // namespace playback::tunables

namespace playback::tunables {

// Transfers of one family that run at once.
constexpr int kRunningPerFamily = 2;
// After a vendor-SDK transfer ended, the recorder gets this long before the next start.
constexpr int kSdkSettleMs = 500;

}  // namespace playback::tunables

namespace playback::tunables {

// A Hikvision recorder that keeps answering "still searching" is asked again after this pause,
// and given up after the deadline (per camera): the search of that recorder ends there.
constexpr int kHikFindPollMs = 20;
constexpr int kHikFindDeadlineMs = 30000;
// The Dahua recording-file query's wait.
constexpr int kDahuaQueryWaitMs = 5000;
// The records one channel's day may list, on either kind of recorder: what a recorder lists
// beyond them is not read.
constexpr int kMaxDayRecordFiles = 2000;

}  // namespace playback::tunables
