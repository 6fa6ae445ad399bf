#include "CommonTools/AutoStart.h"

#include <vector>

#include "CommonTools/LogHelper.h"
#include "CommonTools/Text.h"
#include "platform/win32/registry.h"

namespace {
constexpr const wchar_t* kValueName = L"Sentrella";

struct KeyCloser {
  HKEY key;
  ~KeyCloser() { RegCloseKey(key); }
};
}  // namespace

namespace CommonTools {

bool TZ_SeRegValue(const std::wstring& programPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, REG_RUN_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    log_helper::instance();
    log_helper::write(2, "[CommonTools::TZ_SeRegValue]错误，无法找到开机启动项：" + CStringToString(REG_RUN_KEY));
    return false;
  }
  KeyCloser closer{key};
  if (AutoStartValue() == programPath) return false;
  const DWORD bytes = static_cast<DWORD>((programPath.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(programPath.c_str()), bytes) ==
         ERROR_SUCCESS;
}

std::wstring AutoStartValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, REG_RUN_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::wstring();
  KeyCloser closer{key};
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, kValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
    return std::wstring();
  }
  std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
  DWORD cb = size;
  if (RegQueryValueExW(key, kValueName, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return buf.data();
}

}  // namespace CommonTools

bool DeleteAutoStartValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, REG_RUN_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  const LONG deleted = RegDeleteValueW(key, kValueName);
  RegCloseKey(key);
  // No value at all is autostart off as well.
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}
