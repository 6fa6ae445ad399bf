#include "CommonTools/CurlRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "CommonTools/HttpHelper.h"
#include "CommonTools/Tunables.h"

namespace CommonTools {

namespace {

// libcurl's global set-up is not thread-safe in every version: once per process.
bool GlobalInit() {
  static const bool ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  return ok;
}

// The reply collected so far and the bound it must stay within.
struct ReplySink {
  std::string* body;
  std::size_t limit;
};

// Taking fewer bytes than offered makes libcurl end the transfer with a write error.
size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<ReplySink*>(out);
  const size_t n = size * count;
  if (n > sink->limit - std::min(sink->limit, sink->body->size())) return 0;
  sink->body->append(data, n);
  return n;
}

// The reply cap on a transfer: refused at once when the peer announces a longer body, and
// ended when the bytes pass it.
bool SetReplySink(CURL* curl, ReplySink* sink) {
  return curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink->limit)) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink) == CURLE_OK;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// Trusts the test certificates besides the system's authorities when a test set them.
bool SetTrust(CURL* curl) {
  const std::string extra = ExtraTrustedCertificates();
  if (extra.empty()) return true;
  curl_blob blob{const_cast<char*>(extra.data()), extra.size(), CURL_BLOB_COPY};
  return curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
}

}  // namespace

void CurlRequest::SetMethod(const std::string& method) {
  method_ = method;
  std::transform(method_.begin(), method_.end(), method_.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

CurlResult CurlRequest::Perform(long timeoutMs) {
  errorBuffer_[0] = '\0';
  if (!GlobalInit()) return {};
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return {};
  CURL* c = curl.get();
  std::string received;
  std::unique_ptr<curl_slist, ListDeleter> list;
  for (const auto& [name, value] : headers_) {
    curl_slist* next = curl_slist_append(list.get(), (name + ": " + value).c_str());
    if (!next) return {};
    list.release();
    list.reset(next);
  }
  const long timeout = timeoutMs > 0 ? timeoutMs : tunables::kCurlDefaultTimeoutMs;
  bool set = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer_) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_URL, address_.c_str()) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ReplySink sink{&received, MaxReplyBytes()};
  set = set && SetReplySink(c, &sink);
  set = set && curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_.c_str()) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;
  if (!body_.empty()) {
    set = set && curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size())) == CURLE_OK;
    set = set && curl_easy_setopt(c, CURLOPT_POSTFIELDS, body_.data()) == CURLE_OK;
  }
  set = set && curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set = set && SetTrust(c);
  if (!set || curl_easy_perform(c) != CURLE_OK) return {};
  return {FromWireText(received), true};
}

int UploadImage(const std::string& address, const std::string& filePath, std::string& reply) {
  if (!GlobalInit()) return -1;
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return -1;
  CURL* c = curl.get();
  std::unique_ptr<curl_mime, MimeDeleter> form(curl_mime_init(c));
  if (!form) return -1;
  curl_mimepart* path = curl_mime_addpart(form.get());
  curl_mimepart* file = curl_mime_addpart(form.get());
  if (!path || !file) return -1;
  if (curl_mime_name(path, "path") != CURLE_OK || curl_mime_data(path, "device_cover", CURL_ZERO_TERMINATED) != CURLE_OK ||
      curl_mime_name(file, "file") != CURLE_OK || curl_mime_filedata(file, filePath.c_str()) != CURLE_OK ||
      curl_mime_filename(file, "hello.jpg") != CURLE_OK) {
    return -1;
  }
  bool set = curl_easy_setopt(c, CURLOPT_URL, address.c_str()) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get()) == CURLE_OK;
  // The reply is appended to what the caller holds; the cap counts the reply's own bytes.
  std::string received;
  ReplySink sink{&received, MaxReplyBytes()};
  set = set && SetReplySink(c, &sink);
  // A photo upload must not hold its caller forever either.
  set = set && curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, tunables::kUploadTimeoutMs) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set = set && SetTrust(c);
  if (!set || curl_easy_perform(c) != CURLE_OK) return -1;
  reply += received;
  return 0;
}

}  // namespace CommonTools
