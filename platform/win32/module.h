// Program and module file names.
#pragma once

#include <string>

#include "platform/win32/types.h"

// hModule == nullptr names the running program; a handle from LoadLibrary or
// GetModuleHandle(Ex) names that library's file (a library finds its own file with
// GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, ...)). Returns the characters
// copied (cut to size - 1); 0 on failure.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR buf, DWORD size);

namespace win32 {

// Full path of the running program. When SENTRELLA_PROGRAM_DIR is set, or a test called
// SetProgramDirForTesting, the program is taken to live in that folder: everything the
// system keeps "beside the program" then lands there.
std::wstring ProgramPath();
void SetProgramDirForTesting(const std::wstring& dir);  // empty restores the real folder
// The file the running program was started from, whatever folder ProgramPath() names: the
// program to start when it starts itself anew. Empty when it cannot be read.
std::string ExecutablePath();

// The per-user configuration folder of the stand-ins ($XDG_CONFIG_HOME/sentrella or
// ~/.config/sentrella), created on demand. Empty when no such folder can be made.
std::string UserConfigDir();
// $XDG_CONFIG_HOME or ~/.config.
std::string XdgConfigHome();

}  // namespace win32
