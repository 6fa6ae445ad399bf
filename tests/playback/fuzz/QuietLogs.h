// The readers' log lines are swallowed by the fuzz targets, not written to files.
#pragma once

#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"

inline void QuietLogs() {
  static const bool done = [] {
    CommonTools::log_helper::instance().SetCaptureForTesting([](int, const std::string&) {});
    CommonTools::GetLog().SetCaptureForTesting([](int, const std::string&) {});
    return true;
  }();
  (void)done;
}
