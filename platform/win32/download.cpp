#include "platform/win32/download.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/files.h"
#include "platform/win32/text.h"

namespace win32 {
namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() > n && ::strncasecmp(s.c_str(), prefix, n) == 0;
}

struct Sink {
  int fd = -1;
  uint64_t written = 0;
  uint64_t maxBytes = 0;
  bool tooLarge = false;
  bool writeFailed = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->written + n > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;  // ends the transfer
  }
  for (size_t off = 0; off < n;) {
    ssize_t w = ::write(sink->fd, data + off, n - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink->writeFailed = true;
      return 0;
    }
    off += static_cast<size_t>(w);
  }
  sink->written += n;
  return n;
}

}  // namespace

DownloadResult DownloadToFile(const std::string& url, const std::string& path, uint64_t maxBytes) {
  DownloadResult result;
  const bool https = StartsWithNoCase(url, "https://");
  if (!https && !StartsWithNoCase(url, "http://")) {
    result.error = "only http and https addresses are downloaded";
    return result;
  }
  if (path.empty() || path.back() == '/') {
    result.error = "no file name";
    return result;
  }
  static std::once_flag curlInit;
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::string tmp = path + ".partXXXXXX";
  Sink sink;
  sink.maxBytes = maxBytes;
  sink.fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (sink.fd < 0) {
    result.error = std::string("cannot create the file: ") + std::strerror(errno);
    return result;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    ::close(sink.fd);
    ::unlink(tmp.c_str());
    result.error = "cannot start a transfer";
    return result;
  }
  char curlError[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, tunables::kDownloadMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, tunables::kDownloadConnectTimeoutSec);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, tunables::kDownloadTotalTimeoutSec);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, tunables::kDownloadLowSpeedBytesPerSec);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, tunables::kDownloadLowSpeedTimeSec);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  curl_easy_cleanup(curl);

  if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "the body is larger than allowed";
  } else if (sink.writeFailed) {
    result.error = "cannot write the file";
  } else if (code != CURLE_OK) {
    result.error = curlError[0] ? curlError : curl_easy_strerror(code);
  } else if (result.httpStatus < 200 || result.httpStatus > 299) {
    result.error = "HTTP status " + std::to_string(result.httpStatus);
  } else if (::fchmod(sink.fd, 0644) != 0 || ::fsync(sink.fd) != 0) {
    result.error = "cannot write the file";
  } else {
    result.ok = true;
  }
  if (::close(sink.fd) != 0 && result.ok) {
    result.ok = false;
    result.error = "cannot write the file";
  }
  if (result.ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    result.ok = false;
    result.error = std::string("cannot replace the file: ") + std::strerror(errno);
  }
  if (!result.ok) ::unlink(tmp.c_str());
  return result;
}

}  // namespace win32

HRESULT URLDownloadToFileW(void*, LPCWSTR url, LPCWSTR file, DWORD, void*) {
  if (url == nullptr || file == nullptr || *file == L'\0') return E_INVALIDARG;
  const std::string address = win32::WideToUtf8(url);
  if (::strncasecmp(address.c_str(), "http://", 7) != 0 && ::strncasecmp(address.c_str(), "https://", 8) != 0) {
    return E_INVALIDARG;
  }
  return win32::DownloadToFile(address, win32::NativePath(file)).ok ? S_OK : INET_E_DOWNLOAD_FAILURE;
}
