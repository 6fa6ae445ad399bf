#include "CommonTools/Files.h"

#include <filesystem>

#include "platform/win32/shell.h"
#include "platform/win32/text.h"

namespace fs = std::filesystem;

namespace CommonTools {

bool OpenFileIfExists(const std::wstring& path) {
  std::error_code ec;
  if (path.empty() || !fs::exists(fs::path(win32::WideToUtf8(path)), ec)) return false;
  HINSTANCE r = ShellExecuteW(nullptr, L"open", path.c_str(), L"", L"", SW_SHOW);
  return reinterpret_cast<intptr_t>(r) > 32;
}

namespace {

void MakeWritable(const fs::path& p) {
  std::error_code ec;
  fs::permissions(p, fs::perms::owner_write | fs::perms::owner_read | fs::perms::owner_exec,
                  fs::perm_options::add | fs::perm_options::nofollow, ec);
}

bool DeleteTree(const fs::path& dir) {
  std::error_code ec;
  MakeWritable(dir);
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    std::error_code sec;
    const auto st = fs::symlink_status(entry, sec);
    if (fs::is_directory(st)) {
      DeleteTree(entry);
    } else {
      fs::remove(entry, sec);
    }
  }
  return fs::remove(dir, ec) && !ec;
}

}  // namespace

int DeleteFolder(const std::wstring& folder) {
  std::error_code ec;
  const fs::path dir(win32::WideToUtf8(folder));
  if (folder.empty() || !fs::is_directory(fs::symlink_status(dir, ec))) return 0;
  return DeleteTree(dir) ? 1 : 0;
}

}  // namespace CommonTools
