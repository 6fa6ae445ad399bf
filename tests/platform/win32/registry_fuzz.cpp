// Fuzz target for the registry's store: the input is the per-user store file as found. Keys
// it names are opened and their values read; then a value is written, which must read back as
// written, and removed again.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/text.h"

namespace {

std::string g_dir;

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

bool Setup() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sentrella-fuzz-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  g_dir = tmpl;
  std::atexit(RemoveDir);
  ::setenv("XDG_CONFIG_HOME", g_dir.c_str(), 1);
  if (win32::UserConfigDir().empty()) std::abort();
  return true;
}

void ReadValues(HKEY key, const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
    std::vector<BYTE> buf(size + 1);
    DWORD got = size;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, buf.data(), &got) == ERROR_SUCCESS && got > size) std::abort();
    DWORD small = size / 2;
    RegQueryValueExW(key, name.c_str(), nullptr, &type, buf.data(), &small);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size > 100000) return 0;
  const std::string store = win32::UserConfigDir() + "/registry";
  const int fd = ::open(store.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (!written) return 0;

  // The key and value names the input mentions, as the store writes them.
  std::vector<std::wstring> keys = {L"Software\\Sentrella", REG_RUN_KEY}, names = {L"", L"Sentrella"};
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 2 || line[1] != '\t') continue;
    const std::string rest = line.substr(2);
    if (line[0] == 'K' && keys.size() < 16) keys.push_back(win32::Utf8ToWide(rest));
    if (line[0] == 'V' && names.size() < 16) names.push_back(win32::Utf8ToWide(rest.substr(0, rest.find('\t'))));
  }
  for (const std::wstring& path : keys) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    ReadValues(key, names);
    RegCloseKey(key);
  }

  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Sentrella\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  const DWORD n = static_cast<DWORD>(size < 64 ? size : 64);
  if (RegSetValueExW(key, L"Bytes", 0, REG_BINARY, data, n) == ERROR_SUCCESS) {
    std::vector<BYTE> back(n + 1);
    DWORD got = n + 1, type = 0;
    if (RegQueryValueExW(key, L"Bytes", nullptr, &type, back.data(), &got) != ERROR_SUCCESS || type != REG_BINARY ||
        got != n || std::memcmp(back.data(), data, n) != 0) {
      std::abort();
    }
    RegDeleteValueW(key, L"Bytes");
  }
  RegCloseKey(key);
  return 0;
}
