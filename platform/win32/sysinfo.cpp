#include "platform/win32/sysinfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/win32/text.h"

namespace win32 {
namespace {

std::mutex g_mutex;
std::function<std::string()> g_reader;

std::string ReadProcStat() {
  std::ifstream in("/proc/stat");
  std::string line;
  std::getline(in, line);
  return line;
}

FILETIME ToFileTime(uint64_t ticks, uint64_t hz) {
  // Split so that years of processor time summed over many processors cannot overflow.
  const uint64_t v = ticks / hz * 10000000ull + ticks % hz * 10000000ull / hz;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

}  // namespace

void SetProcStatReaderForTesting(std::function<std::string()> reader) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_reader = std::move(reader);
}

}  // namespace win32

BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) {
  std::function<std::string()> reader;
  {
    std::lock_guard<std::mutex> lock(win32::g_mutex);
    reader = win32::g_reader;
  }
  const std::string text = reader ? reader() : win32::ReadProcStat();
  std::istringstream in(text);
  std::string label;
  in >> label;
  // user nice system idle iowait irq softirq: the last three are missing on old kernels.
  std::vector<uint64_t> f;
  for (std::string field; f.size() < 7 && in >> field;) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(field.c_str(), &end, 10);
    if (field[0] == '-' || errno != 0 || end == nullptr || *end != '\0') break;
    f.push_back(v);
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (label != "cpu" || f.size() < 4 || hz <= 0) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  f.resize(7, 0);
  const uint64_t idleTicks = f[3] + f[4];
  const auto h = static_cast<uint64_t>(hz);
  if (idle) *idle = win32::ToFileTime(idleTicks, h);
  if (kernel) *kernel = win32::ToFileTime(f[2] + f[5] + f[6] + idleTicks, h);
  if (user) *user = win32::ToFileTime(f[0] + f[1], h);
  return TRUE;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) {
    name = found->pw_name;
  } else {
    // A user without an entry in the user database (some containers): the numeric id.
    name = std::to_string(::geteuid());
  }
  const std::wstring wide = win32::Utf8ToWide(name);
  if (buffer == nullptr || *size < wide.size() + 1) {
    *size = static_cast<DWORD>(wide.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
  *size = static_cast<DWORD>(wide.size() + 1);
  return TRUE;
}
