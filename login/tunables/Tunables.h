// Intervals and limits of the login libraries (the login class and the plug-in).
#pragma once

namespace login {
namespace tunables {

// The token timer: one check of the login a minute while a user is signed in.
constexpr unsigned kTokenTimerIntervalMs = 60000;
// Each of the library's log files starts anew beyond this size.
constexpr int kLogSizeLimitBytes = 10 * 1024 * 1024;

}  // namespace tunables
}  // namespace login
