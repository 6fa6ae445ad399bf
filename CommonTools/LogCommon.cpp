#include "CommonTools/LogCommon.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/win32/systime.h"

namespace CommonTools {

namespace {
std::atomic<bool> g_failThreadStarts{false};
}

SYSTEMTIME SystemLocalTime() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return t;
}

bool TryStartThread(std::thread& out, std::function<void()> body) {
  try {
    if (g_failThreadStarts.load()) throw std::system_error(EAGAIN, std::generic_category(), "thread start");
    out = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void FailThreadStartsForTesting(bool fail) { g_failThreadStarts.store(fail); }

unsigned int CurrentThreadId() { return static_cast<unsigned int>(::syscall(SYS_gettid)); }

}  // namespace CommonTools
