// Long work of the settings page and its dialogs: a worker of its own runs the work while a
// loading window runs modally over the window that asked for it. The worker does no window
// work; what it finds it writes into the caller's variables, and the caller uses them on its
// own (the user-interface) thread once the call has returned.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/win32/types.h"

namespace settings {

struct LoadingWindow {
  int timeoutMs = 0;  // the window closes itself after this time (0: never)
  std::string text;   // shown under the animation
  int width = 0;      // client size; 0 keeps the skin's size
  int height = 0;
};

// Runs `work` on a worker while the loading window runs modally over `owner`, and returns once
// the worker has ended, also when the window's time limit passed first: the thread then goes on
// handling its messages (painting, timers, tasks the worker sends) with `owner` still disabled,
// so it never waits on the peer. The worker closes the window when it is done. False when no
// worker could be started; the work then did not run.
bool RunUnderLoadingWindow(HWND owner, const LoadingWindow& window, const std::function<void()>& work);

// The same; when no worker could be started, `work` runs on the calling thread instead, so the
// answer is still had (late, with the window held meanwhile).
void RunUnderLoadingWindowOrHere(HWND owner, const LoadingWindow& window, const std::function<void()>& work);

// Joins a worker that sets `done` as its last step, handling the calling thread's messages
// meanwhile with `owner` (when it is a window) disabled. A WM_QUIT that comes meanwhile is
// posted again once the worker has ended.
void JoinHandlingMessages(std::thread& worker, const std::atomic<bool>& done, HWND owner);

}  // namespace settings
