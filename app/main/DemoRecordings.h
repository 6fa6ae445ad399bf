// The headless demo's road through the recorded-video tab, taken as a user takes it by hand on a
// desktop: the tab chosen, then for each recording host the demo names the host chosen in the
// list (which searches the day of the date box, today), the first camera's folder unfolded and
// the box of its first recording released, which plays that recording in the next free cell of
// the replay wall.
//
// SENTRELLA_DEMO_RECORDINGS=<host ID>,<host ID>,... names the hosts. User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace demo {

// The texts of a list in the environment variable, joined by ","; empty ones are left out.
std::vector<std::string> EnvironmentList(const char* name);

bool RecordingsAsked();

// Takes the road in the main window; `done` runs once every recording it started shows moving
// pictures, or once they have taken too long (a line on the error output says so).
void PlayRecordings(HWND mainWindow, std::function<void()> done);

}  // namespace demo
