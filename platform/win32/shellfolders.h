// The user's own folders (desktop, documents, pictures, downloads), as the desktop names
// them in the XDG user folder settings ($XDG_CONFIG_HOME/user-dirs.dirs), else the usual
// folder of that name in the home folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// `path` holds MAX_PATH characters. With `create` a missing folder is made (with its
// parents); without, the path is given whether or not the folder exists. FALSE for an
// unknown folder id, a path that does not fit, or a folder that cannot be made.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

namespace win32 {

enum class UserFolder { Desktop, Documents, Pictures, Downloads };

// The folder's path (not created); empty when there is no home folder.
std::wstring UserFolderPath(UserFolder folder);

// Reads one entry ("XDG_DESKTOP_DIR", ...) of user-dirs.dirs text; `home` replaces a
// leading "$HOME". Empty when the entry is missing or not a usable absolute path.
std::string ParseUserDirsEntry(std::string_view text, std::string_view key, const std::string& home);

}  // namespace win32
