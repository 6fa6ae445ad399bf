// A local stand-in for the school platform's web services: an HTTP server on 127.0.0.1 with a
// route table, a journal of every request and failures that tests script per route.
//
// Routes are keyed by method and path. The path is the request target without scheme, host
// and query, with runs of "/" collapsed ("GET http://h:1//a//b?x=1" has the path "/a/b"), and
// matched without regard to ASCII case, as the platform's own server does. Each area of the
// platform registers its routes from its own routes_<area>.cpp (see Routes.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakeplatform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;                        // "GET", "POST", ...
  std::string target;                        // as sent, e.g. "http://127.0.0.1:4711/api/x?a=1"
  std::string path;                          // "/api/x"
  std::string rawQuery;                      // "a=1"
  std::map<std::string, std::string> query;  // split at "&" and "=", then "%XX" decoded ("+" stays "+")
  HeaderList headers;                        // in the order received
  std::string body;

  // Case-insensitive; "" when missing.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // The decoded value of a query parameter; "" when missing.
  std::string Param(const std::string& name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  HeaderList headers;    // further header fields
  bool chunked = false;  // send the body in small chunks instead of with a length

  static Reply Json(std::string body, int status = 200);
  static Reply Text(std::string body, int status = 200);
  static Reply Xml(std::string body, int status = 200);
};

using Handler = std::function<Reply(const Request&)>;

// Failures a route can be scripted to show.
enum class Failure {
  kClose,          // read the request, then close without a reply
  kMinusOne,       // answer "-1" (the platform's refusal)
  kNonJson,        // answer an HTML page
  kServerError,    // answer an HTML error page with status 500; the route does not run
  kSlow,           // answer normally after the given delay (a long delay: a stalled peer)
  kResetMidReply,  // send the head and half of the body, then reset the connection
  kChunked,        // answer normally, in chunks of a few bytes
  kHeld,           // answer normally once the test calls ReleaseHeld (a peer stalled at will)
};

class Server {
 public:
  struct Options {
    std::uint16_t port = 0;  // 0: a free port
    bool tls = false;        // serve HTTPS with a certificate made at start
    // What the certificate is valid for: an IPv4 address or a host name.
    std::string certificateHost = "127.0.0.1";
    std::string dataFile;  // for routes that load a data set
    // The login service gives user records in the exam system's layout (as the exam-system
    // build of the login class reads them) in place of the campus layout.
    bool examLoginLayout = false;
  };

  Server();
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 and starts serving on one thread. False (with the reason) when it cannot.
  bool Start(std::string* error = nullptr);
  // Closes the listener and every connection and ends the thread. Routes and journal stay.
  void Stop();

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>/" ("https://" with TLS).
  std::string BaseUrl() const;
  const Options& options() const;
  // The TLS certificate (PEM), for clients that should trust it; empty without TLS.
  std::string CertificatePem() const;

  void Route(const std::string& method, const std::string& path, Handler handler);

  // Makes the next `times` requests (every request when times < 0) that match method and path
  // fail as `kind`; "*" matches any method or path. Later scripts of the same route replace
  // earlier ones.
  void Fail(const std::string& method, const std::string& path, Failure kind, int times = -1,
            std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  void ClearFailures();
  // Answers every request held so far (Failure::kHeld); how many have come in and not been
  // answered yet (so a test can wait until the request it holds has arrived).
  void ReleaseHeld();
  std::size_t HeldCount() const;
  // Waits, without handling the caller's messages, until `count` requests are held; false when
  // the bound passed first.
  bool AwaitHeld(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

  std::vector<Request> Journal() const;
  // Requests whose method and path match (path compared as routes are).
  std::vector<Request> Requests(const std::string& method, const std::string& path) const;
  std::optional<Request> LastRequest() const;
  std::size_t RequestCount() const;
  // Waits until the journal holds `count` requests; false when the bound passed first.
  bool AwaitRequests(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  void ClearJournal();

  // When the last connection came in (or the start).
  std::chrono::steady_clock::time_point LastActivity() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A file served as a recording server serves it: the whole body (200) or, for a request with
// "Range: bytes=a-b" (also "a-" and "-n"), that part (206 with Content-Range); a range that
// starts past the end gives 416. Every reply says "Accept-Ranges: bytes", so players seek.
Reply ByteRangeReply(const Request& request, const std::string& body, const std::string& contentType);

// A loopback port on which nothing listens (just bound and released), for "refused" cases.
std::uint16_t UnusedLoopbackPort();

// "/a/b" of a request target (see the head of this file).
std::string PathOfTarget(const std::string& target);
// "%XX" decoding; "+" stays "+"; a broken escape stays as it is.
std::string PercentDecode(const std::string& text);

}  // namespace fakeplatform
