// Files and folders. Paths are wide texts; both "\" and "/" separate folders, as on
// Windows, so a path built with either works. "Read-only" is a file without write
// permission for its owner; "hidden" is a name that begins with ".".
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

struct SECURITY_ATTRIBUTES;  // accepted and ignored: permissions follow the user's umask
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;  // the last status change: Linux keeps no creation time
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwReserved0 = 0;
  DWORD dwReserved1 = 0;
  WCHAR cFileName[MAX_PATH] = {};
  WCHAR cAlternateFileName[14] = {};
};

// One folder; its parent must exist. ERROR_ALREADY_EXISTS when something is there,
// ERROR_PATH_NOT_FOUND when the parent is missing.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// The folder with all missing parents: ERROR_SUCCESS, ERROR_ALREADY_EXISTS (a folder is
// there) or ERROR_FILE_EXISTS (a file is there), else another error code.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* security);

// INVALID_FILE_ATTRIBUTES (and ERROR_FILE_NOT_FOUND) when nothing is there.
DWORD GetFileAttributesW(LPCWSTR path);
// Only FILE_ATTRIBUTE_READONLY has an effect: set, it removes every write permission;
// cleared, it gives the owner write permission back.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL PathFileExistsW(LPCWSTR path);

// A file (or symbolic link, never its target). Fails with ERROR_ACCESS_DENIED for a folder
// or a read-only file, ERROR_FILE_NOT_FOUND when nothing is there.
BOOL DeleteFileW(LPCWSTR path);
// An empty folder; ERROR_DIR_NOT_EMPTY otherwise.
BOOL RemoveDirectoryW(LPCWSTR path);
// Copies a file with its permissions. The copy appears complete or not at all. With
// failIfExists, an existing target fails with ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);

// Lists the entries of a folder matching the last part of `pattern` ("*" and "?",
// letters compared without regard to ASCII case, "*.*" matching every name), or the one
// entry a pattern without wildcards names. A folder pattern also yields "." and "..".
// Entries come sorted by name. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing
// matches, ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

namespace win32 {

// The path as the file system takes it: UTF-8 with every "\" turned into "/".
std::string NativePath(std::wstring_view path);

}  // namespace win32
