#include "platform/win32/shellfolders.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/win32/files.h"
#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace win32 {
namespace {

// Takes the shell-quoted value of a line: "..." with backslash escapes.
bool Unquote(std::string_view v, std::string* out) {
  if (v.size() < 2 || v.front() != '"') return false;
  out->clear();
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') return true;
    if (c == '\\') {
      if (++i >= v.size()) return false;
      c = v[i];
    }
    out->push_back(c);
  }
  return false;
}

}  // namespace

std::string ParseUserDirsEntry(std::string_view text, std::string_view key, const std::string& home) {
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    std::string value;
    if (!Unquote(line.substr(key.size() + 1), &value)) continue;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // only "$HOME/..." and absolute paths are meaningful
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    result = value;  // a later line wins, as when the shell sources the file
  }
  return result;
}

std::wstring UserFolderPath(UserFolder folder) {
  const std::string home = HomeDir();
  struct Names {
    const char* key;
    const char* fallback;
  };
  static const Names kNames[] = {{"XDG_DESKTOP_DIR", "Desktop"},
                                 {"XDG_DOCUMENTS_DIR", "Documents"},
                                 {"XDG_PICTURES_DIR", "Pictures"},
                                 {"XDG_DOWNLOAD_DIR", "Downloads"}};
  const Names& names = kNames[static_cast<int>(folder)];
  std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
  std::stringstream text;
  text << in.rdbuf();
  std::string path = ParseUserDirsEntry(text.str(), names.key, home);
  if (path.empty()) {
    if (home.empty()) return {};
    path = home + "/" + names.fallback;
  }
  return Utf8ToWide(path);
}

}  // namespace win32

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (path == nullptr) return FALSE;
  path[0] = L'\0';
  if (csidl & CSIDL_FLAG_CREATE) create = TRUE;
  win32::UserFolder folder;
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: folder = win32::UserFolder::Desktop; break;
    case CSIDL_PERSONAL: folder = win32::UserFolder::Documents; break;
    case CSIDL_MYPICTURES: folder = win32::UserFolder::Pictures; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  const std::wstring p = win32::UserFolderPath(folder);
  if (p.empty() || p.size() >= MAX_PATH) {
    SetLastError(p.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (create) {
    int r = SHCreateDirectoryExW(nullptr, p.c_str(), nullptr);
    if (r != ERROR_SUCCESS && r != ERROR_ALREADY_EXISTS) {
      SetLastError(static_cast<DWORD>(r));
      return FALSE;
    }
  }
  std::wmemcpy(path, p.c_str(), p.size() + 1);
  return TRUE;
}
