// Opening and deleting files and folders.
#pragma once

#include <string>

namespace CommonTools {

// False when nothing exists at the path; otherwise asks the desktop to open it and returns
// whether that start was accepted.
bool OpenFileIfExists(const std::wstring& path);

// Deletes a folder with everything in it (read-only entries included; symbolic links are
// removed, never followed). 1 when the folder is gone, 0 otherwise (it cannot be listed,
// or something in it could not be removed: the rest is still deleted).
int DeleteFolder(const std::wstring& folder);

}  // namespace CommonTools
