#include "CommonTools/SaveFolders.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "CommonTools/Config.h"
#include "CommonTools/Log.h"
#include "CommonTools/Text.h"
#include "platform/win32/shellfolders.h"

namespace CommonTools {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::wstring& text) { return fs::u8path(WStringToString(text)); }

std::wstring WithSlash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return folder;
}

}  // namespace

const wchar_t* SaveFolderKey(SaveFolderKind kind) {
  return kind == SaveFolderKind::Pictures ? L"PictureSavePath" : L"ReplaySavePath";
}

std::wstring StoreDefaultSaveFolder(SaveFolderKind kind) {
  const std::wstring folder = win32::UserFolderPath(kind == SaveFolderKind::Pictures ? win32::UserFolder::Pictures
                                                                                    : win32::UserFolder::Downloads);
  if (folder.empty()) return std::wstring();
  std::error_code ec;
  fs::create_directories(PathOf(folder), ec);
  if (!fs::is_directory(PathOf(folder), ec)) {
    GetLog().write(kLogError, "保存文件夹%s无法创建，未写入配置\n", WStringToString(folder).c_str());
    return std::wstring();
  }
  WriteConfigValue(L"SystemSetting", SaveFolderKey(kind), folder);
  return folder;
}

std::wstring SaveFolder(SaveFolderKind kind) {
  const std::wstring stored = ReadConfigValue(L"SystemSetting", SaveFolderKey(kind));
  return stored.empty() ? StoreDefaultSaveFolder(kind) : stored;
}

void FillEmptySaveFolders() {
  SaveFolder(SaveFolderKind::Pictures);
  SaveFolder(SaveFolderKind::Downloads);
}

std::wstring SaveFolderProblem(const std::wstring& folder) {
  if (folder.empty()) return L"未设置保存路径";
  std::error_code ec;
  const fs::file_status status = fs::status(PathOf(folder), ec);
  if (!fs::exists(status)) return L"文件夹不存在";
  if (!fs::is_directory(status)) return L"不是文件夹";
  if (::access(WStringToString(folder).c_str(), W_OK | X_OK) != 0) return L"文件夹不可写";
  return std::wstring();
}

std::wstring SaveFailureText(const std::wstring& text, const std::wstring& where, const std::wstring& why) {
  std::wstring out = text;
  out += L" 保存位置: ";
  out += where.empty() ? L"(无)" : where;
  if (!why.empty()) out += L"，" + why;
  return out;
}

std::wstring FreeSavePath(const std::wstring& folder, const std::wstring& stem, const std::wstring& extension) {
  static std::mutex mutex;
  static std::set<std::wstring> given;
  const std::wstring base = WithSlash(folder) + stem;
  std::lock_guard<std::mutex> lock(mutex);
  for (int n = 1;; ++n) {
    const std::wstring path = n == 1 ? base + extension : base + L"(" + std::to_wstring(n) + L")" + extension;
    std::error_code ec;
    if (given.count(path) || fs::exists(fs::symlink_status(PathOf(path), ec))) continue;
    given.insert(path);
    return path;
  }
}

}  // namespace CommonTools
