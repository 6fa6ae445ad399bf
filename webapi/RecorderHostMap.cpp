#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/win32/window.h"
#include "webapi/HostRecords.h"

namespace {

// The thread the map belongs to; 0: the process's main thread.
std::atomic<DWORD> g_owner{0};

}  // namespace

void GiveRecorderHostMapToThisThread(bool give) { g_owner = give ? win32::CurrentThreadId() : 0; }

RecorderHostMap& GetRecorderHostMap() {
#if SENTRELLA_CHECKS
  const DWORD owner = g_owner.load();
  if (win32::CurrentThreadId() != (owner ? owner : static_cast<DWORD>(::getpid()))) {
    win32::ReportThreadViolation("the map of recording hosts used on thread " +
                                 std::to_string(win32::CurrentThreadId()) + ", not on the user-interface thread");
  }
#endif
  static RecorderHostMap hosts;
  return hosts;
}
