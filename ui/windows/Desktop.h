// What the main window and the pages show of the desktop and hand to it: the processor load,
// the clock text, and a web page opened in the desktop's browser.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace app {

// One sample of the processor times (idle, kernel including idle, user).
struct CpuSample {
  FILETIME idle, kernel, user;
};
// A sample taken now; false when the times cannot be read.
bool TakeCpuSample(CpuSample* sample);
// The load between two samples in percent: (dK + dU - dI) * 100 / (dK + dU), truncated. When
// no time passed between them (or the figures went backwards) there is nothing to divide by
// and `previous` stands.
int ProcessorLoad(const CpuSample& before, const CpuSample& after, int previous);

// The local time as "YYYY年MM月DD日 hh:mm:ss".
std::wstring FormatNowChinese();
std::wstring FormatChinese(const SYSTEMTIME& t);

// Hands a web page to the desktop's browser. Only "http://" and "https://" addresses are
// opened: the addresses are built from stored settings and the command line, and anything
// else (a local file, a program) must never be started from here.
bool OpenWebPage(const std::wstring& url);

}  // namespace app
