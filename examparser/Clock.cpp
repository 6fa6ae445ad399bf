#include "examparser/Clock.h"

#include <mutex>

#include "platform/win32/systime.h"

namespace tabulon {
namespace {

std::mutex g_mutex;
std::function<SYSTEMTIME()> g_clock;

}  // namespace

SYSTEMTIME LocalNow() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_clock) return g_clock();
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  now.wMilliseconds = 0;
  return now;
}

void SetClockForTesting(std::function<SYSTEMTIME()> clock) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_clock = std::move(clock);
}

}  // namespace tabulon
