// The SDL2 backend: one native window per shown top-level window of the UI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/backend.h"

namespace display {

// Starts SDL's video; nullptr (with the reason) when no display can be opened.
std::unique_ptr<win32::DisplayBackend> CreateSdlBackend(std::string* error);

}  // namespace display
