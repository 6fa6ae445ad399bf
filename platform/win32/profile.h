// Profile-string files ("INI" files): sections in brackets, "key=value" lines.
// Section and key names compare without regard to ASCII case; whitespace around names
// and values is ignored. Files are UTF-8 on disk (a UTF-8 byte-order mark is skipped).
// A missing file reads as empty and is not created by a read; the first write creates it.
// Every write replaces one key and keeps the rest of the file as it was, and lands
// atomically (temporary file and rename), so a reader never sees half a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// Copies the value (or, with key == nullptr, the section's key names, each ended by a NUL;
// with section == nullptr, the section names) into buf, cut to size - 1 characters and
// ended by a NUL. Returns the number of characters copied, without the terminator.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buf, DWORD size,
                               LPCWSTR file);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file);
// value == nullptr deletes the key; key == nullptr deletes the whole section.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);

namespace win32::profile {

std::optional<std::wstring> Read(const std::wstring& file, const std::wstring& section, const std::wstring& key);
std::vector<std::wstring> Keys(const std::wstring& file, const std::wstring& section);
std::vector<std::wstring> Sections(const std::wstring& file);
bool Write(const std::wstring& file, const std::wstring& section, const std::wstring* key,
           const std::wstring* value);

}  // namespace win32::profile
