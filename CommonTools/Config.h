// "Config.ini" beside the program, and the program folder.
#pragma once

#include <string>

namespace CommonTools {

// Folder of the program file, without a trailing separator.
std::wstring GetModuleDir();
// Full path of "Config.ini".
std::wstring ConfigFilePath();

// One value of "Config.ini"; empty when the file or the key is missing. Values longer than
// 260 characters are cut to 260. Reading never creates the file.
std::wstring ReadConfigValue(const std::wstring& section, const std::wstring& key);
// Writes one value, creating the file on the first write; false when the write failed.
bool WriteConfigValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);

}  // namespace CommonTools
