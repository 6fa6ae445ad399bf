#include "platform/win32/module.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/library.h"
#include "platform/win32/text.h"

namespace win32 {
namespace {

std::mutex g_mutex;
std::wstring g_testDir;

std::wstring ExeName(const std::string& exe) {
  auto slash = exe.rfind('/');
  return Utf8ToWide(slash == std::string::npos ? exe : exe.substr(slash + 1));
}

}  // namespace

std::string ExecutablePath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf));
  return n > 0 && static_cast<size_t>(n) < sizeof(buf) ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::wstring ProgramPath() {
  std::string exe = ExecutablePath();
  if (exe.empty()) exe = "sentrella";
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_testDir.empty()) return g_testDir + L"/" + ExeName(exe);
  }
  if (const char* dir = std::getenv("SENTRELLA_PROGRAM_DIR"); dir && *dir) {
    return Utf8ToWide(dir) + L"/" + ExeName(exe);
  }
  return Utf8ToWide(exe);
}

void SetProgramDirForTesting(const std::wstring& dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_testDir = dir;
  while (g_testDir.size() > 1 && g_testDir.back() == L'/') g_testDir.pop_back();
}

std::string HomeDir() {
  if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string XdgConfigHome() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  const std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/.config";
}

std::string UserConfigDir() {
  const std::string base = XdgConfigHome();
  if (base.empty()) return {};
  const std::string dir = base + "/sentrella";
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Another user's folder, or one that stays readable by others, is not used at all.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return {};
  return dir;
}

}  // namespace win32

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR buf, DWORD size) {
  if (buf == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wstring path;
  if (hModule == nullptr) {
    path = win32::ProgramPath();
  } else if (!win32::ModuleFilePath(hModule, &path)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  size_t n = path.size() < size - 1 ? path.size() : size - 1;
  std::wmemcpy(buf, path.data(), n);
  buf[n] = L'\0';
  if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<DWORD>(n);
}
