// Whether a test may judge the user-interface thread's timing. The sanitizers run every
// instruction several times slower (the thread sanitizer most), the window's own work
// (building a skin, measuring text, reading pixels) included: under them, a test of a road
// that must not stall the window looks for races and memory faults on that road and leaves
// the time budget to the plain build.
#pragma once

namespace testing_support {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kTimedBuild = false;
#else
constexpr bool kTimedBuild = true;
#endif

}  // namespace testing_support
