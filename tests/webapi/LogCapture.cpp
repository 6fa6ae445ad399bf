#include "tests/webapi/LogCapture.h"

#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"

LogCapture::LogCapture() {
  CommonTools::log_helper::instance().SetCaptureForTesting(
      [this](int level, const std::string& text) { Add(true, level, text); });
  CommonTools::GetLog().SetCaptureForTesting([this](int level, const std::string& text) { Add(false, level, text); });
}

LogCapture::~LogCapture() {
  CommonTools::log_helper::instance().SetCaptureForTesting(nullptr);
  CommonTools::GetLog().SetCaptureForTesting(nullptr);
}
