// The starts and stops of recorder playbacks, off the user-interface thread: a playback's start
// and its stop wait on the recorder, which no window may wait for. One recorder's calls run one
// after another in the order given, so a playback's stop never overtakes its start, nor the next
// start in the same window that stop; different recorders run side by side. The workers outlive
// every window; their jobs hand results back with posted tasks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win32/message.h"
#include "webapi/RecorderLoginUses.h"

// Runs the job on the recorder's worker (by brand and login), or here when no worker can be
// started.
void OnRecorderWorker(int brand, long long login, std::function<void()> job);
// Stops a Hikvision (brand 2) or Dahua (brand 3) playback on the recorder's worker; the login
// it ran over stays in use until then. Returns at once.
void StopPlaybackLater(int brand, long long login, int64_t handle, RecorderLoginUse use);
// Returns once every job handed over before the call has run.
void WaitRecorderPlaybackWork();

// Starts a playback on the recorder's worker and hands the record of what started to `done` on
// the window's thread while `wanted()` (asked there) says the window still wants it. `Started`
// is the window's record: made on the worker, filled by `start`, taken when `Valid()`, and
// stopping in its destructor what nobody took, also when the window is gone before the answer.
template <class Started>
void StartPlaybackOnWorker(int brand, long long login, HWND window, std::function<void(Started*)> start,
                           std::function<bool()> wanted, std::function<void(Started*)> done) {
  OnRecorderWorker(brand, login, [window, start = std::move(start), wanted = std::move(wanted),
                                  done = std::move(done)] {
    auto started = std::make_shared<Started>();
    start(started.get());
    win32::PostTask(window, [started, wanted, done] {
      if (!wanted()) return;
      started->taken = started->Valid();
      done(started.get());
    });
  });
}
