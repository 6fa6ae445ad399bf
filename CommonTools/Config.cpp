#include "CommonTools/Config.h"

#include "platform/win32/module.h"
#include "platform/win32/profile.h"

namespace CommonTools {

namespace {
constexpr unsigned kMaxValueChars = 260;
}

std::wstring GetModuleDir() {
  wchar_t buf[4096];
  DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  std::wstring path(buf, n);
  auto slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring ConfigFilePath() { return GetModuleDir() + L"/Config.ini"; }

std::wstring ReadConfigValue(const std::wstring& section, const std::wstring& key) {
  wchar_t buf[kMaxValueChars + 1];
  const std::wstring file = ConfigFilePath();
  DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buf, kMaxValueChars + 1, file.c_str());
  return std::wstring(buf, n);
}

bool WriteConfigValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  const std::wstring file = ConfigFilePath();
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != FALSE;
}

}  // namespace CommonTools
