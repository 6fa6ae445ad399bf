#include "CommonTools/Config.h"

#include "platform/win32/module.h"
#include "platform/win32/profile.h"

namespace CommonTools {

std::wstring GetModuleDir() {
  wchar_t buf[4096];
  DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  std::wstring path(buf, n);
  auto slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring ConfigFilePath() { return GetModuleDir() + L"/Config.ini"; }

std::wstring ReadConfigValue(const std::wstring& section, const std::wstring& key) {
  // Read whole: a value cut at a fixed length (a sealed password, a long path) is lost.
  return win32::profile::Read(ConfigFilePath(), section, key).value_or(std::wstring());
}

bool WriteConfigValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  // The reader drops blanks around a value and one pair of enclosing double quotes: a value
  // that would lose either goes out quoted, so it reads back as written.
  // The file holds text: a value with a NUL in it would be cut there, so it is refused.
  if (value.find(L'\0') != std::wstring::npos) return false;
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; };
  const bool quote = !value.empty() && (blank(value.front()) || blank(value.back()) ||
                                        (value.size() >= 2 && value.front() == L'"' && value.back() == L'"'));
  const std::wstring stored = quote ? L"\"" + value + L"\"" : value;
  const std::wstring file = ConfigFilePath();
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), stored.c_str(), file.c_str()) != FALSE;
}

}  // namespace CommonTools
