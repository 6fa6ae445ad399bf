// The platform's FTP address of a recording, "ftp://host:port/path$user$password".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "downloads/RecordKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  FtpAddress ftp;
  if (!ReadFtpUrl(url, &ftp)) return 0;
  if (ftp.host.empty() || ftp.user.empty() || ftp.port < 1 || ftp.port > 65535 || ftp.path.empty() ||
      ftp.path[0] != '/' || ftp.user.find('$') != std::string::npos || ftp.host.find('/') != std::string::npos) {
    std::abort();
  }
  // The room folder and the file name come from the path: still one name in the folder.
  ResourceInfo r;
  r.HostKind = 1;
  r.ResName = "语文";
  const std::string local = DownloadLocalPath("/save", r, ftp.path);
  if (local.compare(0, 6, "/save/") != 0 || local.find('/', 6) != std::string::npos) std::abort();
  return 0;
}
