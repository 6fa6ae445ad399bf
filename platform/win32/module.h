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

// The user's home folder: $HOME when it is an absolute path, else the one the password
// database names for this user; empty when there is none.
std::string HomeDir();
// The per-user configuration folder of the stand-ins ($XDG_CONFIG_HOME/sentrella or
// ~/.config/sentrella), created on demand. It holds the data-protection key, the registry and
// the class table, so it must be this user's and private (0700, tightened when it is not):
// empty when it cannot be made so, or when there is no home folder.
std::string UserConfigDir();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; empty without a home folder.
std::string XdgConfigHome();

}  // namespace win32
