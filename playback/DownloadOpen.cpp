/*
 * Opens a downloaded file through xdg-open, the desktop's default-program launcher, and decides
 * from the name's extension whether the file itself or its folder is shown.
 */
#include "playback/DownloadOpen.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/win32/shell.h"

namespace {

const char* const kRecordingExtensions[] = {"mp4", "dav", "ts", "avi", "mkv", "flv", "mov", "ps", "h264", "h265", "264", "265"};

}  // namespace

bool IsRecordingFile(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".mp4" is refused while "a.MP4" passes
  // after lowercasing.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kRecordingExtensions), std::end(kRecordingExtensions), ext) !=
         std::end(kRecordingExtensions);
}

bool OpenDownloadedFile(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The error_code overload reports a failure here instead of throwing.
  std::filesystem::path target = std::filesystem::absolute(path, ec);
  if (ec) return false;
  if (!IsRecordingFile(path)) target = target.parent_path();
  return win32::SpawnDetached({"xdg-open", target.string()});
}
