// The main program's road from start to end: one instance per user, crash reports, the skin
// folder, the logger, the sign-in (command line or interactive), the main window and its run,
// the reports of the visit's end and the release of the loggers. Always returns 0.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/types.h"

namespace app {

// The modal windows of the road, as they are about to run.
enum class Stage { kAddressWindow, kLoginWindow, kMainWindow };
// Called on the user-interface thread right before each of those windows runs modally; the
// window exists and is shown. Tests drive the windows from here, and the headless demo saves
// its screenshots. nullptr removes it.
using StageObserver = std::function<void(Stage stage, HWND window)>;
void SetStageObserver(StageObserver observer);

// On a desktop (`backend` "sdl") the system's plain message boxes, which the recorded-video
// players show when a playback or the volume fails, and its folder and file choosers (the base
// settings' save folders, a canteen employee's photo) are drawn by the skin kit and wait for
// the user; any other backend records the boxes and answers at once and cancels every chooser,
// so a run without a user (the headless pictures) never stops at one. Call on the user-interface thread before the first
// window and with "" before the display goes.
void UseDesktopDialogs(const std::string& backend);

// The program; `commandLine` is empty or the platform's "Sentrella://" address.
int SentrellaMain(const std::wstring& commandLine);

}  // namespace app
