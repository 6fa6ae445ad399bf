/*
 * Keeps download names apart and sorts local errors into the reasons shown to the user. Reserve
 * picks a name by looking at both the held set and the disk, but the disk may change before the
 * transfer ends, so RenameNoReplace checks again at the moment of renaming. LocalFailure judges by
 * an errno, while FolderFailure inspects the folder itself.
 */
#include "downloads/DownloadFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The extensions the download names carry; a suffix goes before them.
const char* const kNamedExtensions[] = {".mp4", ".dav"};

// lstat doesn't follow links, so a dangling symbolic link also counts as a taken name.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string PartPath(const std::string& finalPath) { return finalPath + ".part"; }

// With n = 2, "a.mp4" becomes "a(2).mp4" and "a.avi" becomes "a.avi(2)". The extension match is
// case-sensitive.
std::string DownloadNames::Numbered(const std::string& wanted, int n) {
  const std::string suffix = "(" + std::to_string(n) + ")";
  for (const char* ext : kNamedExtensions) {
    if (EndsWith(wanted, ext)) return wanted.substr(0, wanted.size() - std::string(ext).size()) + suffix + ext;
  }
  return wanted + suffix;
}

std::string DownloadNames::Reserve(const std::string& wanted) {
  // The first round tries the name unchanged, and numbering starts at 2. Counting restarts on each
  // call, so a released number is used again once its files are gone.
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? wanted : Numbered(wanted, n);
    if (held_.count(name) || Exists(name) || Exists(PartPath(name))) continue;
    held_.insert(name);
    return name;
  }
}

void DownloadNames::Release(const std::string& path) { held_.erase(path); }

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors mean the flag isn't supported. Others, such as EEXIST, return at once
  // with errno intact for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails the same way on an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // The old name goes only after the new one exists, so the data is never without a name.
  unlink(from.c_str());
  return true;
}

std::wstring DownloadFailureText(DownloadFailure why) {
  switch (why) {
    case DownloadFailure::None:
      return L"";
    case DownloadFailure::Refused:
      return L"(对方拒绝连接或下载)";
    case DownloadFailure::NotFound:
      return L"(对方没有该录像)";
    case DownloadFailure::PeerGone:
      return L"(连接中断)";
    case DownloadFailure::DiskFull:
      return L"(磁盘空间不足)";
    case DownloadFailure::NoFolder:
      return L"(保存文件夹不存在)";
    case DownloadFailure::LocalFile:
      return L"(无法写入本地文件)";
    case DownloadFailure::Incomplete:
      return L"(录像不完整)";
  }
  return L"";
}

DownloadFailure LocalFailure(int error) {
  if (error == ENOSPC || error == EDQUOT) return DownloadFailure::DiskFull;
  if (error == ENOENT || error == ENOTDIR) return DownloadFailure::NoFolder;
  return DownloadFailure::LocalFile;
}

DownloadFailure FolderFailure(const std::string& finalPath) {
  const size_t slash = finalPath.rfind('/');
  // "/rec/a.mp4" gives "/rec" and "a.mp4" gives "."; for "/a.mp4" the slash is at 0, so one
  // character is kept to give "/".
  const std::string folder = slash == std::string::npos ? "." : finalPath.substr(0, slash ? slash : 1);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DownloadFailure::NoFolder;
  struct statvfs fs;
  // f_bavail counts the blocks open to unprivileged users, so space reserved for root doesn't
  // count. If the query itself fails, the folder passes as fine.
  if (statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0) return DownloadFailure::DiskFull;
  return DownloadFailure::None;
}
