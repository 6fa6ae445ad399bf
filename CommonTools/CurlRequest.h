// Requests through libcurl: a request object with a method, header fields, a body and a
// time-out, and the one multipart photo upload.
#pragma once

#include <map>
#include <string>

namespace CommonTools {

struct CurlResult {
  std::string text;  // the reply body in the system code page
  bool ok = false;
};

class CurlRequest {
 public:
  explicit CurlRequest(std::string address) : address_(std::move(address)) {}

  // Kept in upper case ("post" sends "POST"); "GET" until set.
  void SetMethod(const std::string& method);
  void SetBody(std::string body) { body_ = std::move(body); }
  // One value per name; the first value given for a name is kept. Fields go out ordered by name.
  void AddHeader(const std::string& name, const std::string& value) { headers_.emplace(name, value); }

  // Sends the request, following redirects (to http and https only), and gives the reply body
  // whatever the status, or {"", false} when the transfer failed. The whole transfer is
  // bounded by timeoutMs; 0 or less takes the default of Tunables.h instead of no bound. A
  // body longer than MaxReplyBytes() (HttpHelper.h) fails the transfer.
  CurlResult Perform(long timeoutMs);

  const std::string& method() const { return method_; }
  const std::map<std::string, std::string>& headers() const { return headers_; }
  // libcurl's text for the last failure of Perform; empty after a success.
  const char* errorText() const { return errorBuffer_; }

 private:
  std::string address_;
  std::string method_ = "GET";
  std::string body_;
  std::map<std::string, std::string> headers_;
  char errorBuffer_[256] = {};
};

// Posts the file as a multipart form of two parts, "path" = "device_cover" and "file" = the
// file's bytes named "hello.jpg", and appends the reply body (as it comes) to `reply`.
// 0 when the upload was sent and answered, -1 otherwise (a reply longer than MaxReplyBytes()
// included, which then adds nothing to `reply`). Redirects are not followed.
int UploadImage(const std::string& address, const std::string& filePath, std::string& reply);

}  // namespace CommonTools
