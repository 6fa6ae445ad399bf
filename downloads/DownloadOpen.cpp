/*
 * Hands a recording, or the folder of any other file, to the desktop's opener and words the
 * failure for the user. The existence check comes first, then the extension decides the target,
 * then the opener is started. The search path is looked through only after a failed start, to tell
 * a missing opener from one that would not run.
 */
#include "downloads/DownloadOpen.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/win32/shell.h"

namespace {

const char* const kRecordingExtensions[] = {"mp4", "dav", "ts", "avi", "mkv", "flv", "mov", "ps", "h264", "h265", "264", "265"};

constexpr const char* kOpener = "xdg-open";

// Whether a program of that name is in the search path, as the opener's start looks for it.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    const size_t colon = dirs.find(':', from);
    // "/usr/bin:/bin" yields "/usr/bin", then "/bin"; empty entries are skipped.
    const std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return false;
}

}  // namespace

bool IsRecordingFile(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".mp4" is refused, while "a.MP4" is
  // lowered to "mp4" and accepted.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  // Taken as unsigned char because tolower is undefined for negative values, which bytes of
  // non-ASCII names can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kRecordingExtensions), std::end(kRecordingExtensions), ext) !=
         std::end(kRecordingExtensions);
}

bool OpenDownloadedFile(const std::string& path, std::wstring* why) {
  auto fail = [why](const wchar_t* text) {
    if (why) *why = text;
    return false;
  };
  std::error_code ec;
  std::filesystem::path target = std::filesystem::absolute(path, ec);
  if (path.empty() || ec || !std::filesystem::exists(target, ec)) return fail(L"打开失败：文件已不存在");
  if (!IsRecordingFile(path)) target = target.parent_path();
  if (win32::SpawnDetached({kOpener, target.string()})) return true;
  return fail(OnPath(kOpener) ? L"打开失败：打开程序 xdg-open 无法启动"
                              : L"打开失败：系统没有打开程序 xdg-open（xdg-utils 未安装）");
}
