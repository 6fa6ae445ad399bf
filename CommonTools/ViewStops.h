// Ending a vendor SDK's live view: the SDK's stop waits for the view's threads to end, which no
// window may wait for. Every window hands its stops to one process-wide worker that runs them
// in the order they were given, so a view is never stopped before an earlier one of the same
// login, and returns at once.
#pragma once

#include <functional>

namespace CommonTools {

// Queues the stop and returns at once; when no worker can be started the stop runs here, so a
// view is never left running.
void StopViewLater(std::function<void()> stop);
// Returns once every stop handed over before the call has run.
void WaitViewStops();

}  // namespace CommonTools
