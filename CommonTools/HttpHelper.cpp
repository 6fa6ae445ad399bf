// The Beast session lives in this one file: its templates are costly to compile.
#include "CommonTools/HttpHelper.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "CommonTools/Redact.h"
#include "CommonTools/Text.h"
#include "CommonTools/Tunables.h"

namespace CommonTools {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::mutex g_trustMutex;
std::string g_extraTrust;

bool SystemCodePageIsUtf8() {
  const std::string cp = SystemCodePage();
  return cp == "UTF-8" || cp == "utf-8" || cp == "utf8";
}

bool IsIpAddress(const std::string& host) {
  boost::system::error_code ec;
  net::ip::make_address(host, ec);
  return !ec;
}

}  // namespace

// One request: resolve, connect, (TLS hand-shake), write, read, shut down. It owns itself
// through the handlers it has pending.
class session : public std::enable_shared_from_this<session> {
 public:
  session(net::io_context& ioc, bool tls, Clock::time_point deadline)
      : resolver_(ioc), resolveTimer_(ioc), tcp_(ioc), deadline_(deadline) {
    if (tls) {
      ctx_ = std::make_unique<ssl::context>(ssl::context::tls_client);
      ctx_->set_default_verify_paths();
      const std::string extra = ExtraTrustedCertificates();
      if (!extra.empty()) {
        boost::system::error_code ignored;
        ctx_->add_certificate_authority(net::buffer(extra), ignored);
      }
      ctx_->set_verify_mode(ssl::verify_peer);
      tls_ = std::make_unique<ssl::stream<beast::tcp_stream&>>(tcp_, *ctx_);
    }
  }

  void run(const HttpAddress& address, http::request<http::string_body> request) {
    host_ = address.host;
    req_ = std::move(request);
    parser_.emplace();
    parser_->body_limit(tunables::kHttpMaxReplyBytes);
    resolveTimer_.expires_at(deadline_);
    resolveTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->resolver_.cancel();
    });
    resolver_.async_resolve(address.host, address.port,
                            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                              self->on_resolve(ec, std::move(results));
                            });
  }

  int result() const { return result_; }
  const std::string& text() const { return text_; }

 private:
  // Records the failure of a stage as "<stage>: <message>"; the exchange ends there.
  void fail(beast::error_code ec, const char* stage) {
    text_ = std::string(stage) + ": " + ec.message();
    result_ = std::string(stage) == "connect" ? kHttpConnectFailed : kHttpFailed;
    beast::error_code ignored;
    tcp_.socket().close(ignored);
  }

  template <class Handler>
  void with_stream(Handler&& handler) {
    if (tls_) handler(*tls_);
    else handler(tcp_);
  }

  void on_resolve(beast::error_code ec, tcp::resolver::results_type results) {
    resolveTimer_.cancel();
    if (ec == net::error::operation_aborted && Clock::now() >= deadline_) ec = beast::error::timeout;
    if (ec) return fail(ec, "resolve");
    tcp_.expires_at(deadline_);
    tcp_.async_connect(results, [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
      self->on_connect(ec);
    });
  }

  void on_connect(beast::error_code ec) {
    if (ec) return fail(ec, "connect");
    if (!tls_) return do_write();
    // Name the host for servers with several certificates (names only, never addresses) and
    // accept only a certificate that is valid for it.
    if (!IsIpAddress(host_)) SSL_set_tlsext_host_name(tls_->native_handle(), host_.c_str());
    tls_->set_verify_callback(ssl::host_name_verification(host_));
    tcp_.expires_at(deadline_);
    tls_->async_handshake(ssl::stream_base::client, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail(ec, "handshake");
      self->do_write();
    });
  }

  void do_write() {
    tcp_.expires_at(deadline_);
    with_stream([this](auto& stream) {
      http::async_write(stream, req_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->fail(ec, "write");
        self->do_read();
      });
    });
  }

  void do_read() {
    tcp_.expires_at(deadline_);
    with_stream([this](auto& stream) {
      http::async_read(stream, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->fail(ec, "read");
        self->on_read();
      });
    });
  }

  void on_read() {
    // The reply is complete. A TLS close alert is not awaited: the message carried its own
    // length, and a peer that never answers the alert would hold the caller to the time-out.
    beast::error_code ec;
    tcp_.socket().shutdown(tcp::socket::shutdown_both, ec);
    if (ec && ec != beast::errc::not_connected) return fail(ec, "shutdown");
    tcp_.socket().close(ec);
    const std::string body = FromWireText(parser_->get().body());
    text_ = body;
    result_ = body == "-1" ? kHttpMinusOne : kHttpOk;
  }

  tcp::resolver resolver_;
  net::steady_timer resolveTimer_;
  beast::tcp_stream tcp_;
  std::unique_ptr<ssl::context> ctx_;
  std::unique_ptr<ssl::stream<beast::tcp_stream&>> tls_;
  Clock::time_point deadline_;
  std::string host_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> req_;
  std::optional<http::response_parser<http::string_body>> parser_;
  int result_ = kHttpFailed;
  std::string text_ = "session: the exchange did not end";
};

std::string ToWireText(const std::string& text) {
  return SystemCodePageIsUtf8() ? text : ToUtf8(text, SystemCodePage());
}

std::string FromWireText(const std::string& utf8) {
  return SystemCodePageIsUtf8() ? utf8 : FromUtf8(utf8, SystemCodePage());
}

HttpAddress SplitHttpAddress(const std::string& address) {
  HttpAddress out;
  std::size_t start;
  if (address.rfind("http://", 0) == 0) {
    start = 7;
  } else if (address.rfind("https://", 0) == 0) {
    start = 8;
    out.tls = true;
  } else {
    return out;
  }
  out.valid = true;
  const std::string hostPart = address.substr(start, address.find('/', start) - start);
  const std::size_t colon = hostPart.find(':');
  out.host = hostPart.substr(0, colon);
  out.port = colon == std::string::npos ? (out.tls ? "443" : "80") : hostPart.substr(colon + 1);
  return out;
}

int HttpHelper::HttpRequest(const std::string& address, const std::string& body, int verb, std::string& reply) {
  const HttpAddress where = SplitHttpAddress(address);
  if (!where.valid) {
    // The query may hold tokens; the failure text goes into logs.
    reply = "http_error_url，url为：" + RedactUrl(address.substr(0, address.find('?')));
    return kHttpBadUrl;
  }
  if (verb != kHttpGet && verb != kHttpPost) {
    reply.clear();
    return kHttpOk;
  }
  http::request<http::string_body> req;
  req.version(version());
  req.method(verb == kHttpGet ? http::verb::get : http::verb::post);
  // The platform expects the whole address as the request target.
  req.target(ToWireText(address));
  req.set(http::field::host, ToWireText(where.host));
  req.set(http::field::user_agent, "Boost.Beast/144");
  if (verb == kHttpPost) {
    // No Accept-Encoding: the reply is handed on as it comes, so it must come uncompressed.
    req.set(http::field::content_type, "application/json");
    req.body() = ToWireText(body);
    req.prepare_payload();
  }

  net::io_context ioc;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs());
  auto s = std::make_shared<session>(ioc, where.tls, deadline);
  try {
    s->run(where, std::move(req));
    ioc.run();
  } catch (const std::exception& e) {
    reply = e.what();
    return kHttpFailed;
  }
  reply = s->text();
  return s->result();
}

HttpHelper& GetHttpHelper() {
  // Kept to the end of the process: detached threads may still send requests at exit.
  static HttpHelper* helper = new HttpHelper();
  return *helper;
}

std::string UrlEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '#': out += "%23"; break;
      case '%': out += "%25"; break;
      case '&': out += "%26"; break;
      case '+': out += "%2B"; break;
      case '/': out += "%2F"; break;
      case '=': out += "%3D"; break;
      case '?': out += "%3F"; break;
      default: out += c; break;
    }
  }
  return out;
}

void SetExtraTrustedCertificatesForTesting(const std::string& pem) {
  std::lock_guard<std::mutex> lock(g_trustMutex);
  g_extraTrust = pem;
}

std::string ExtraTrustedCertificates() {
  std::lock_guard<std::mutex> lock(g_trustMutex);
  return g_extraTrust;
}

}  // namespace CommonTools
