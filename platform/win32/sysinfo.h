// Processor times and the user's name.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/types.h"

// Processor time summed over all processors since boot, in 100-nanosecond units, from the
// first line of /proc/stat: idle = idle + iowait; kernel = system + irq + softirq + idle +
// iowait (kernel time includes idle time, as the load formula expects); user = user + nice.
// Any pointer may be nullptr. FALSE when the figures cannot be read.
BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user);

// The current user's login name. *size counts characters with the terminator: in, the
// buffer's size; out, the characters written, or the size needed (with
// ERROR_INSUFFICIENT_BUFFER) when the buffer is too small.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);

namespace win32 {

// Replaces the reader of /proc/stat (tests feed their own figures); nullptr restores it.
void SetProcStatReaderForTesting(std::function<std::string()> reader);

}  // namespace win32
