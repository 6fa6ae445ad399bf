#include <unistd.h>

#include <string>

#include "platform/win32/window.h"
#include "webapi/HostRecords.h"

RecorderHostMap& GetRecorderHostMap() {
#if SENTRELLA_CHECKS
  // The map's one owner is the process's main thread, the user-interface thread.
  if (win32::CurrentThreadId() != static_cast<DWORD>(::getpid())) {
    win32::ReportThreadViolation("the map of recording hosts used on thread " +
                                 std::to_string(win32::CurrentThreadId()) + ", not on the user-interface thread");
  }
#endif
  static RecorderHostMap hosts;
  return hosts;
}
