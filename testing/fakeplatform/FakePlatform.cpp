// The Beast server lives in this one file: its templates are costly to compile.
#include "testing/fakeplatform/FakePlatform.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "testing/fakeplatform/TestCertificate.h"

namespace fakeplatform {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMaxRequestBody = 32u * 1024u * 1024u;
constexpr std::size_t kMaxRequestHead = 64u * 1024u;  // absolute-form targets with long queries
constexpr std::size_t kChunkBytes = 7;                 // small enough to split characters
constexpr std::size_t kReadChunk = 16u * 1024u;
constexpr auto kReadTimeout = std::chrono::seconds(30);
constexpr auto kResetPause = std::chrono::milliseconds(50);

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

std::map<std::string, std::string> ParseQuery(const std::string& raw) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t amp = raw.find('&', start);
    if (amp == std::string::npos) amp = raw.size();
    const std::string item = raw.substr(start, amp - start);
    if (!item.empty()) {
      const std::size_t eq = item.find('=');
      out.emplace(PercentDecode(item.substr(0, eq)), eq == std::string::npos ? "" : PercentDecode(item.substr(eq + 1)));
    }
    start = amp + 1;
  }
  return out;
}

bool Matches(const std::string& pattern, const std::string& value) { return pattern == "*" || pattern == value; }

struct Script {
  std::string method;  // upper case or "*"
  std::string path;    // normalised lower case or "*"
  Failure kind;
  int remaining;  // < 0: for ever
  std::chrono::milliseconds delay;
};

// What the connection does with one request.
struct Plan {
  Reply reply;
  std::optional<Failure> failure;
  std::chrono::milliseconds delay{0};
};

std::string RenderHead(const Reply& reply, bool chunked) {
  std::string reason(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(reply.status))));
  if (reason.empty() || reason == "<unknown-status>") reason = "Status";
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\n";
  head += "Content-Type: " + reply.contentType + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += chunked ? std::string("Transfer-Encoding: chunked\r\n")
                  : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

std::string RenderChunked(const std::string& body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); i += kChunkBytes) {
    const std::string piece = body.substr(i, kChunkBytes);
    char size[16];
    std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

}  // namespace

std::string Request::Header(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const auto& [n, v] : headers) {
    if (Lower(n) == wanted) return v;
  }
  return {};
}

bool Request::HasHeader(const std::string& name) const {
  const std::string wanted = Lower(name);
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return Lower(h.first) == wanted; });
}

std::string Request::Param(const std::string& name) const {
  auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

Reply Reply::Json(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply Reply::Text(std::string body, int status) {
  Reply r = Json(std::move(body), status);
  r.contentType = "text/plain; charset=utf-8";
  return r;
}

Reply Reply::Xml(std::string body, int status) {
  Reply r = Json(std::move(body), status);
  r.contentType = "text/xml; charset=utf-8";
  return r;
}

Reply ByteRangeReply(const Request& request, const std::string& body, const std::string& contentType) {
  Reply r;
  r.contentType = contentType;
  r.headers.emplace_back("Accept-Ranges", "bytes");
  const std::string range = request.Header("Range");
  const std::string unit = "bytes=";
  const uint64_t size = body.size();
  if (range.compare(0, unit.size(), unit) != 0 || range.find(',') != std::string::npos) {
    r.body = body;
    return r;
  }
  const std::string spec = range.substr(unit.size());
  const size_t dash = spec.find('-');
  if (dash == std::string::npos) {
    r.body = body;
    return r;
  }
  const std::string first = spec.substr(0, dash), last = spec.substr(dash + 1);
  auto number = [](const std::string& t, uint64_t* out) {
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 18) return false;
    *out = std::stoull(t);
    return true;
  };
  uint64_t from = 0, to = size == 0 ? 0 : size - 1;
  if (first.empty()) {  // the last n bytes
    uint64_t n = 0;
    if (!number(last, &n)) {
      r.body = body;
      return r;
    }
    from = n >= size ? 0 : size - n;
  } else {
    if (!number(first, &from) || (!last.empty() && !number(last, &to))) {
      r.body = body;
      return r;
    }
    if (to >= size) to = size == 0 ? 0 : size - 1;
  }
  if (from >= size || from > to) {
    r.status = 416;
    r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return r;
  }
  r.status = 206;
  r.headers.emplace_back("Content-Range",
                         "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
  r.body = body.substr(from, to - from + 1);
  return r;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string PathOfTarget(const std::string& target) {
  std::string rest = target;
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string::npos && scheme < rest.find_first_of("/?")) {
    const std::size_t slash = rest.find_first_of("/?", scheme + 3);
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find('?'));
  std::string path;
  for (char c : rest) {
    if (c == '/' && !path.empty() && path.back() == '/') continue;
    path += c;
  }
  return path;
}

struct Server::Impl {
  explicit Impl(Options o) : options(std::move(o)) {}

  Options options;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::unique_ptr<ssl::context> tls;
  std::string certificatePem;
  std::thread thread;
  std::uint16_t port = 0;
  bool started = false;

  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Handler> routes;  // (METHOD, lower-case path)
  std::vector<Script> scripts;
  std::vector<Request> journal;
  std::condition_variable journalGrew;  // with mutex, for AwaitRequests
  std::atomic<SteadyClock::rep> lastActivity{SteadyClock::now().time_since_epoch().count()};

  // Connections alive on the server thread, so Stop can close them.
  std::set<std::shared_ptr<void>> connections;  // touched on the server thread only
  // Connections whose answer waits for ReleaseHeld (server thread only), and their count.
  std::vector<std::weak_ptr<void>> held;
  std::atomic<std::size_t> heldCount{0};
  // Told whenever a request is held, for AwaitHeld.
  std::mutex heldMutex;
  std::condition_variable heldArrived;

  void Touch() { lastActivity.store(SteadyClock::now().time_since_epoch().count()); }
  void Accept();
  Plan Decide(const Request& request);
};

namespace {

// One client connection. The request is fed to Beast's parser as it arrives on a plain socket
// (or TLS over it): Beast's composed stream operations would be instantiated per stream type.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server::Impl& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()) {
    if (server_.tls) tls_ = std::make_unique<ssl::stream<tcp::socket&>>(socket_, *server_.tls);
  }

  void Start() {
    // A client that does not finish its request in time is dropped.
    timer_.expires_after(kReadTimeout);
    timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      if (auto self = weak.lock(); self && !ec) self->Close(false);
    });
    parser_.emplace();
    parser_->eager(true);
    parser_->body_limit(kMaxRequestBody);
    parser_->header_limit(kMaxRequestHead);
    if (!tls_) return ReadSome();
    tls_->async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Close(false);
      self->ReadSome();
    });
  }

  void Close(bool reset) {
    beast::error_code ec;
    timer_.cancel();
    if (reset) socket_.set_option(net::socket_base::linger(true, 0), ec);
    else socket_.shutdown(tcp::socket::shutdown_send, ec);
    socket_.close(ec);
    server_.connections.erase(shared_from_this());
  }

  // Answers a held request.
  void Release() { Respond(); }

 private:
  template <class Handler>
  void WithStream(Handler&& handler) {
    if (tls_) handler(*tls_);
    else handler(socket_);
  }

  void ReadSome() {
    WithStream([this](auto& stream) {
      stream.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        self->OnSome(ec, n);
      });
    });
  }

  void OnSome(beast::error_code ec, std::size_t n) {
    buffer_.commit(n);
    while (buffer_.size() > 0 && !parser_->is_done()) {
      beast::error_code parse;
      const std::size_t used = parser_->put(buffer_.data(), parse);
      buffer_.consume(used);
      if (parse == http::error::need_more) break;
      if (parse) return Close(false);
    }
    if (parser_->is_done()) return OnRequest();
    if (ec) return Close(false);
    ReadSome();
  }

  void OnRequest() {
    timer_.cancel();
    const auto& msg = parser_->get();
    Request request;
    request.method = std::string(msg.method_string());
    request.target = std::string(msg.target());
    request.path = PathOfTarget(request.target);
    const std::size_t q = request.target.find('?');
    request.rawQuery = q == std::string::npos ? "" : request.target.substr(q + 1);
    request.query = ParseQuery(request.rawQuery);
    for (const auto& field : msg) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request.body = msg.body();
    server_.Touch();
    {
      std::lock_guard<std::mutex> lock(server_.mutex);
      server_.journal.push_back(request);
    }
    server_.journalGrew.notify_all();
    plan_ = server_.Decide(request);
    if (plan_.failure == Failure::kHeld) {
      server_.held.push_back(shared_from_this());
      {
        std::lock_guard<std::mutex> lock(server_.heldMutex);
        ++server_.heldCount;
      }
      server_.heldArrived.notify_all();
      return;
    }
    if (plan_.failure == Failure::kSlow) {
      timer_.expires_after(plan_.delay);
      timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec) return;  // stopped
        self->Respond();
      });
      return;
    }
    Respond();
  }

  void Respond() {
    const std::optional<Failure> failure = plan_.failure;
    if (failure == Failure::kClose) return Close(false);
    const bool chunked = plan_.reply.chunked || failure == Failure::kChunked;
    const std::string head = RenderHead(plan_.reply, chunked);
    const std::string& body = plan_.reply.body;
    bool reset = false;
    if (failure == Failure::kResetMidReply) {
      // The head promises the whole body; half of it comes, then the connection is reset.
      out_ = body.empty() ? head.substr(0, head.size() / 2) : head + body.substr(0, body.size() / 2);
      reset = true;
    } else {
      out_ = head + (chunked ? RenderChunked(body) : body);
    }
    WithStream([this, reset](auto& stream) {
      net::async_write(stream, net::buffer(out_), [self = shared_from_this(), reset](beast::error_code, std::size_t) {
        if (!reset) return self->Close(false);
        // Let the half reply reach the client before the reset overtakes it.
        self->timer_.expires_after(kResetPause);
        self->timer_.async_wait([self](beast::error_code ec) {
          if (!ec) self->Close(true);
        });
      });
    });
  }

  Server::Impl& server_;
  tcp::socket socket_;
  std::unique_ptr<ssl::stream<tcp::socket&>> tls_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Plan plan_;
  std::string out_;
};

}  // namespace

void Server::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
      return Accept();
    }
    Touch();
    auto connection = std::make_shared<Connection>(*this, std::move(socket));
    connections.insert(connection);
    connection->Start();
    Accept();
  });
}

Plan Server::Impl::Decide(const Request& request) {
  Plan plan;
  const std::string method = Upper(request.method);
  const std::string path = Lower(request.path);
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      if (it->remaining == 0 || !Matches(it->method, method) || !Matches(it->path, path)) continue;
      if (it->remaining > 0) --it->remaining;
      plan.failure = it->kind;
      plan.delay = it->delay;
      break;
    }
    auto route = routes.find({method, path});
    if (route != routes.end()) handler = route->second;
  }
  if (plan.failure == Failure::kMinusOne) {
    plan.reply = Reply::Text("-1");
    return plan;
  }
  if (plan.failure == Failure::kNonJson) {
    plan.reply = Reply::Text("<html><body>Service Unavailable</body></html>");
    plan.reply.contentType = "text/html; charset=utf-8";
    return plan;
  }
  if (plan.failure == Failure::kServerError) {
    plan.reply = Reply::Text("<html><body>Internal Server Error</body></html>", 500);
    plan.reply.contentType = "text/html; charset=utf-8";
    return plan;
  }
  if (!handler) {
    plan.reply = Reply::Text("no route for " + method + " " + request.path, 404);
    return plan;
  }
  try {
    plan.reply = handler(request);
  } catch (const std::exception& e) {
    plan.reply = Reply::Text(std::string("handler failed: ") + e.what(), 500);
  }
  return plan;
}

Server::Server() : Server(Options()) {}

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string* error) {
  Impl& s = *impl_;
  if (s.started) return true;
  try {
    if (s.options.tls) {
      const TestCertificate cert = MakeTestCertificate(s.options.certificateHost);
      s.tls = std::make_unique<ssl::context>(ssl::context::tls_server);
      s.tls->use_certificate_chain(net::buffer(cert.certificatePem));
      s.tls->use_private_key(net::buffer(cert.privateKeyPem), ssl::context::pem);
      s.certificatePem = cert.certificatePem;
    }
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), s.options.port);
    s.acceptor.open(endpoint.protocol());
    s.acceptor.set_option(net::socket_base::reuse_address(true));
    s.acceptor.bind(endpoint);
    s.acceptor.listen();
    s.port = s.acceptor.local_endpoint().port();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    beast::error_code ignored;
    s.acceptor.close(ignored);
    return false;
  }
  s.Accept();
  s.thread = std::thread([&s] { s.ioc.run(); });
  s.started = true;
  return true;
}

void Server::Stop() {
  Impl& s = *impl_;
  if (!s.started || !s.thread.joinable()) return;
  net::post(s.ioc, [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
    auto connections = s.connections;
    for (const auto& c : connections) std::static_pointer_cast<Connection>(c)->Close(false);
    s.ioc.stop();
  });
  s.thread.join();
}

std::uint16_t Server::port() const { return impl_->port; }

std::string Server::BaseUrl() const {
  return std::string(impl_->options.tls ? "https://" : "http://") + "127.0.0.1:" + std::to_string(impl_->port) + "/";
}

const Server::Options& Server::options() const { return impl_->options; }

std::string Server::CertificatePem() const { return impl_->certificatePem; }

void Server::Route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes[{Upper(method), Lower(PathOfTarget(path))}] = std::move(handler);
}

void Server::Fail(const std::string& method, const std::string& path, Failure kind, int times,
                  std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->scripts.push_back(
      Script{method == "*" ? "*" : Upper(method), path == "*" ? "*" : Lower(PathOfTarget(path)), kind, times, delay});
}

void Server::ReleaseHeld() {
  Impl& s = *impl_;
  net::post(s.ioc, [&s] {
    auto held = std::move(s.held);
    s.held.clear();
    for (const auto& weak : held) {
      --s.heldCount;
      if (auto c = weak.lock()) std::static_pointer_cast<Connection>(c)->Release();
    }
  });
}

std::size_t Server::HeldCount() const { return impl_->heldCount.load(); }

bool Server::AwaitHeld(std::size_t count, std::chrono::milliseconds bound) const {
  Impl& s = *impl_;
  std::unique_lock<std::mutex> lock(s.heldMutex);
  return s.heldArrived.wait_for(lock, bound, [&s, count] { return s.heldCount.load() >= count; });
}

void Server::ClearFailures() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->scripts.clear();
}

std::vector<Request> Server::Journal() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->journal;
}

std::vector<Request> Server::Requests(const std::string& method, const std::string& path) const {
  const std::string m = Upper(method);
  const std::string p = Lower(PathOfTarget(path));
  std::vector<Request> out;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (const Request& r : impl_->journal) {
    if (Upper(r.method) == m && Lower(r.path) == p) out.push_back(r);
  }
  return out;
}

std::optional<Request> Server::LastRequest() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->journal.empty()) return std::nullopt;
  return impl_->journal.back();
}

std::size_t Server::RequestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->journal.size();
}

bool Server::AwaitRequests(std::size_t count, std::chrono::milliseconds bound) const {
  Impl& s = *impl_;
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.journalGrew.wait_for(lock, bound, [&s, count] { return s.journal.size() >= count; });
}

void Server::ClearJournal() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->journal.clear();
}

SteadyClock::time_point Server::LastActivity() const {
  return SteadyClock::time_point(SteadyClock::duration(impl_->lastActivity.load()));
}

std::uint16_t UnusedLoopbackPort() {
  net::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace fakeplatform
