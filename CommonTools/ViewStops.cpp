#include "CommonTools/ViewStops.h"

#include <memory>

#include "CommonTools/SerialQueue.h"

namespace CommonTools {

namespace {

// Never destroyed: a stop handed over at the program's end still runs, and the worker may
// outlive every other object of the process.
SerialQueue& Stops() {
  static auto* stops = new SerialQueue;
  return *stops;
}

}  // namespace

void StopViewLater(std::function<void()> stop) {
  auto job = std::make_shared<std::function<void()>>(std::move(stop));
  if (!Stops().Post([job] { (*job)(); })) (*job)();
}

void WaitViewStops() {
  constexpr int kLookAgainMs = 1000;
  while (!Stops().WaitIdle(kLookAgainMs)) {
  }
}

}  // namespace CommonTools
