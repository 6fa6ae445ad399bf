// Fuzz targets swallow the client's log lines instead of writing files.
#pragma once

#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"

inline void QuietLogs() {
  static bool done = [] {
    CommonTools::log_helper::instance().SetCaptureForTesting([](int, const std::string&) {});
    CommonTools::GetLog().SetCaptureForTesting([](int, const std::string&) {});
    return true;
  }();
  (void)done;
}
