// The HTTP transport of the web-service calls: one GET or POST per call, over a new
// connection, run to its end on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "CommonTools/Tunables.h"

namespace CommonTools {

// Verbs HttpRequest takes (the numbers of the Beast library's verb list).
constexpr int kHttpGet = 2;
constexpr int kHttpPost = 4;

// Results of HttpRequest.
enum HttpResult : int {
  kHttpOk = 0,             // a response was read; the reply is its body
  kHttpMinusOne = -1,      // a response was read and its body is exactly "-1"
  kHttpBadUrl = 1,         // not an "http://" or "https://" address
  kHttpConnectFailed = 2,  // no connection could be made ("connect: ...")
  kHttpFailed = 4,         // resolve, TLS hand-shake, write, read or time-out failed
  kHttpBadStatus = 5,      // a response was read with a status outside 2xx ("status: 500")
};

// How HttpRequest reads an address: the text after the scheme is cut at its first "/"; the
// host is the part before, up to its first ":", and the port what follows that ":" (80 for
// "http://", 443 for "https://" when there is none).
struct HttpAddress {
  bool valid = false;
  bool tls = false;
  std::string host;
  std::string port;
};
HttpAddress SplitHttpAddress(const std::string& address);

class HttpHelper {
 public:
  // `address` and `body` are texts of the system code page; the reply comes back in it too.
  // Returns an HttpResult; on failure the reply holds the failure text. A response whose
  // status is outside 2xx is a failure: an error page is no answer of the platform. "https://" addresses
  // go over TLS with the peer's certificate and host name checked. The whole exchange is
  // bounded by timeoutMs(); a peer that stalls past it gives 4. A verb other than 2 and 4
  // sends nothing and returns 0 with an empty reply. A body longer than MaxReplyBytes()
  // fails with 4 as soon as its length is known or its bytes pass the bound.
  int HttpRequest(const std::string& address, const std::string& body, int verb, std::string& reply);
  int HttpGet(const std::string& address, std::string& reply) { return HttpRequest(address, "", kHttpGet, reply); }

  int version() const { return 11; }  // HTTP/1.1

  int timeoutMs() const { return timeoutMs_.load(); }
  void SetTimeoutMs(int ms) { timeoutMs_.store(ms > 0 ? ms : 1); }

 private:
  std::atomic<int> timeoutMs_{tunables::kHttpRequestTimeoutMs};
};

// The process-wide transport, made on first use (thread-safe) and kept to the end.
HttpHelper& GetHttpHelper();

// Percent-encodes the bytes " ", "#", "%", "&", "+", "/", "=" and "?" of a query value;
// every other byte (":" and the bytes of Chinese text included) is copied unchanged.
std::string UrlEncode(const std::string& text);

// The platform speaks UTF-8; the program's 8-bit texts are in the system code page (UTF-8 on
// Linux, where both are the identity). Bytes that do not convert are skipped.
std::string ToWireText(const std::string& text);
std::string FromWireText(const std::string& utf8);

// The largest reply body every transport takes (HttpRequest, CurlRequest, UploadImage):
// tunables::kHttpMaxReplyBytes unless a test lowered it; 0 restores the default.
std::size_t MaxReplyBytes();
void SetMaxReplyBytesForTesting(std::size_t bytes);

// Certificates (PEM) that both HTTP transports trust besides the system's authorities, so
// tests can speak TLS to a local server; empty restores the system's authorities alone.
void SetExtraTrustedCertificatesForTesting(const std::string& pem);
std::string ExtraTrustedCertificates();

}  // namespace CommonTools
