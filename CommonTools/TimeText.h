// Local time as text.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace CommonTools {

// "%04d-%02d-%02d %02d:%02d:%02d"
std::string FormatNow();
std::string FormatTime(const SYSTEMTIME& t);
// The same six numbers in decimal without padding or separators (the platform's own form).
std::string FormatNowDigits();
std::string FormatTimeDigits(const SYSTEMTIME& t);

}  // namespace CommonTools
