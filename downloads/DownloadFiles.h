// Where downloads land: each transfer writes "<final name>.part" in the save folder and only a
// complete, closed file takes its final name, so a name in the folder always means a whole
// recording. Final names are handed out by the list, which keeps them apart from the files on
// disk and from one another ("name(2).mp4"), and a finished file never replaces another.
// Also the reasons a download failed, as the row shows them.
#pragma once

#include <set>
#include <string>

// The name a transfer writes to until it is complete.
std::string PartPath(const std::string& finalPath);

// The final names the list's tasks hold. A name is free when no task holds it and neither it
// nor its part file is on disk; a taken name gets "(2)", "(3)"... before the recording's
// extension (after the whole name when it has none). UI thread only.
class DownloadNames {
 public:
  // The first free name of wanted's series, held from now on.
  std::string Reserve(const std::string& wanted);
  void Release(const std::string& path);
  void Clear() { held_.clear(); }
  bool Holds(const std::string& path) const { return held_.count(path) != 0; }

  // wanted with its n-th suffix (n >= 2).
  static std::string Numbered(const std::string& wanted, int n);

 private:
  std::set<std::string> held_;
};

// Renames from to to unless to exists; errno tells why not (EEXIST when to is there).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Why a download failed, as far as the program can tell.
enum class DownloadFailure { None, Refused, NotFound, PeerGone, DiskFull, NoFolder, LocalFile, Incomplete };

// What the row shows after its failure text ("下载失败!(磁盘空间不足)"); empty for None.
std::wstring DownloadFailureText(DownloadFailure why);
// A failed write or open of the local file, by its errno.
DownloadFailure LocalFailure(int error);
// What the save folder says about a vendor transfer that failed: no folder, a full disk, or
// None when the folder is fine (the recorder's side failed).
DownloadFailure FolderFailure(const std::string& finalPath);
