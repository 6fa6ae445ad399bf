// Windows that show video in tests, and a check of which picture reached one: the colours of a
// test clip's four quarters (testing/mediapeer/Clips.h) at the centres of the quarters.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "testing/mediapeer/Clips.h"

namespace videowindow {

// A child window of a test top-level window, with its own size.
HWND VideoWindow(int width, int height);

// The quarters of the window's latest picture match q; *seen tells what the window showed.
bool ShowsQuads(HWND hwnd, const mediapeer::Quads& q, std::string* seen = nullptr);

}  // namespace videowindow
