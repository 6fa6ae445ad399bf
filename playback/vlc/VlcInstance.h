// The process's one libvlc instance, made on a worker thread.
//
// Making an instance loads libvlc's modules, which takes long enough to freeze a window, so
// no user-interface thread ever makes one or waits for it: the first need starts a worker
// that makes it, and whoever needs it before it is there asks to be called back on its
// window's thread once it is. Every media player of the process shares the instance; it lives
// until the process ends.
#pragma once

#include <functional>

#include <vlc/vlc.h>

#include "platform/win32/types.h"

namespace vlc {

// Starts making the instance on a worker unless that was started before; returns at once.
void PrepareInstance();
// The instance once made, null before then or when libvlc could not make one. Never waits.
libvlc_instance_t* ReadyInstance();
// True once making the instance is over, whether it succeeded or not.
bool InstanceSettled();
// Runs then(instance) on the thread of window once making the instance is over (instance is
// null when it failed), after the messages already posted to window; at once when it is over
// already. Starts making it if nothing did. Dropped when window dies first.
void WhenInstanceReady(HWND window, std::function<void(libvlc_instance_t*)> then);

}  // namespace vlc
