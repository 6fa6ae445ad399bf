// "Config.ini" beside the program, and the program folder.
#pragma once

#include <string>

namespace CommonTools {

// Folder of the program file, without a trailing separator.
std::wstring GetModuleDir();
// Full path of "Config.ini".
std::wstring ConfigFilePath();

// One value of "Config.ini", whole; empty when the file or the key is missing. Reading never
// creates the file.
std::wstring ReadConfigValue(const std::wstring& section, const std::wstring& key);
// Writes one value, creating the file on the first write; every value reads back as written.
// False when the write failed, or for a value the file cannot hold (a line break or a NUL).
bool WriteConfigValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);

}  // namespace CommonTools
