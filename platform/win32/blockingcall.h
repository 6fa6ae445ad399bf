// The wait of the user-interface thread for a call that blocks (a network request, a name
// lookup, a login service's answer).
//
// RunBlockingCall(call) returns once call has returned, with its exception if it threw. On a
// thread that owns windows the call runs on a worker thread of its own while the calling
// thread waits in a nested loop, as a single-threaded apartment waits for an outgoing call:
//   - windows keep painting and timers keep running (their handlers may re-enter the
//     program), and messages other threads send are handled, so no sender waits on us;
//   - user input and every posted message (tasks included) stay in the queue, in their
//     order, and are handled once the call has returned;
//   - the pointer shows the busy cursor, and the cursor from before comes back afterwards.
// Calls nest: a handler run during the wait may make a blocking call of its own. On any other
// thread the call simply runs there. The call must not touch windows (it runs on the worker):
// give it the blocking part only and use its result afterwards on the calling thread.
#pragma once

#include <functional>

namespace win32 {

void RunBlockingCall(const std::function<void()>& call);

}  // namespace win32
