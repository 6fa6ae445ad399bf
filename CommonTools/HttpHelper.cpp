// The Beast session lives in this one file: its templates are costly to compile.
#include "CommonTools/HttpHelper.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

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
constexpr std::size_t kReadChunk = 64 * 1024;

namespace {

std::mutex g_trustMutex;
std::string g_extraTrust;
std::atomic<std::size_t> g_maxReplyBytes{tunables::kHttpMaxReplyBytes};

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

// One request: resolve, connect, (TLS hand-shake), write, read, shut down, under one deadline
// for the whole exchange. It owns itself through the handlers it has pending.
//
// The request goes out as one text and the reply is fed to Beast's parser as it arrives, on a
// plain socket: Beast's composed stream operations would be instantiated once per stream type
// and cost far more to compile than the exchange is worth.
class session : public std::enable_shared_from_this<session> {
 public:
  session(net::io_context& ioc, bool tls, Clock::time_point deadline)
      : resolver_(ioc), deadline_(ioc), socket_(ioc) {
    deadline_.expires_at(deadline);
    if (tls) {
      ctx_ = std::make_unique<ssl::context>(ssl::context::tls_client);
      ctx_->set_default_verify_paths();
      const std::string extra = ExtraTrustedCertificates();
      if (!extra.empty()) {
        boost::system::error_code ignored;
        ctx_->add_certificate_authority(net::buffer(extra), ignored);
      }
      ctx_->set_verify_mode(ssl::verify_peer);
      tls_ = std::make_unique<ssl::stream<tcp::socket&>>(socket_, *ctx_);
    }
  }

  void run(const HttpAddress& address, http::request<http::string_body> request) {
    host_ = address.host;
    std::ostringstream text;
    text << request;
    out_ = text.str();
    parser_.emplace();
    parser_->eager(true);
    maxBody_ = MaxReplyBytes();
    parser_->body_limit(maxBody_);
    deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;  // the exchange ended first
      self->timedOut_ = true;
      self->resolver_.cancel();
      beast::error_code ignored;
      self->socket_.close(ignored);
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
    if (timedOut_) ec = beast::error::timeout;
    text_ = std::string(stage) + ": " + ec.message();
    result_ = std::string(stage) == "connect" ? kHttpConnectFailed : kHttpFailed;
    finish();
  }

  void finish() {
    beast::error_code ignored;
    socket_.close(ignored);
    deadline_.cancel();
  }

  template <class Handler>
  void with_stream(Handler&& handler) {
    if (tls_) handler(*tls_);
    else handler(socket_);
  }

  void on_resolve(beast::error_code ec, tcp::resolver::results_type results) {
    if (ec || timedOut_) return fail(ec, "resolve");
    net::async_connect(socket_, results, [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
      self->on_connect(ec);
    });
  }

  void on_connect(beast::error_code ec) {
    if (ec || timedOut_) return fail(ec, "connect");
    if (!tls_) return do_write();
    // Name the host for servers with several certificates (names only, never addresses) and
    // accept only a certificate that is valid for it.
    if (!IsIpAddress(host_)) SSL_set_tlsext_host_name(tls_->native_handle(), host_.c_str());
    tls_->set_verify_callback(ssl::host_name_verification(host_));
    tls_->async_handshake(ssl::stream_base::client, [self = shared_from_this()](beast::error_code ec) {
      if (ec || self->timedOut_) return self->fail(ec, "handshake");
      self->do_write();
    });
  }

  void do_write() {
    with_stream([this](auto& stream) {
      net::async_write(stream, net::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec || self->timedOut_) return self->fail(ec, "write");
        self->do_read();
      });
    });
  }

  void do_read() {
    with_stream([this](auto& stream) {
      stream.async_read_some(buffer_.prepare(kReadChunk),
                             [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                               self->on_read_some(ec, n);
                             });
    });
  }

  void on_read_some(beast::error_code ec, std::size_t n) {
    if (timedOut_) return fail(ec, "read");
    buffer_.commit(n);
    while (buffer_.size() > 0 && !parser_->is_done()) {
      beast::error_code parse;
      const std::size_t used = parser_->put(buffer_.data(), parse);
      buffer_.consume(used);
      // The parser's own limit is lost when the head and the first body bytes come in one
      // read (the eager parse goes on past the failed check): the bound is checked here too.
      if (!parse && TooLarge()) parse = http::error::body_limit;
      if (parse == http::error::need_more) break;
      if (parse) return fail(parse, "read");
    }
    if (parser_->is_done()) return on_read();
    // A peer that closes without a TLS close alert ends the body as a plain close does.
    if (ec == net::error::eof || ec == ssl::error::stream_truncated) {
      if (!parser_->got_some()) return fail(http::error::end_of_stream, "read");
      beast::error_code end;
      parser_->put_eof(end);
      if (end) return fail(end, "read");
      return on_read();
    }
    if (ec) return fail(ec, "read");
    do_read();
  }

  bool TooLarge() const {
    if (!parser_->is_header_done()) return false;
    const boost::optional<std::uint64_t> announced = parser_->content_length();
    return (announced && *announced > maxBody_) || parser_->get().body().size() > maxBody_;
  }

  void on_read() {
    // The reply is complete. A TLS close alert is not awaited: the message carried its own
    // length, and a peer that never answers the alert would hold the caller to the time-out.
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    if (ec && ec != beast::errc::not_connected) return fail(ec, "shutdown");
    finish();
    const unsigned status = parser_->get().result_int();
    if (status < 200 || status > 299) {
      text_ = "status: " + std::to_string(status);
      result_ = kHttpBadStatus;
      return;
    }
    const std::string body = FromWireText(parser_->get().body());
    text_ = body;
    result_ = body == "-1" ? kHttpMinusOne : kHttpOk;
  }

  tcp::resolver resolver_;
  net::steady_timer deadline_;
  tcp::socket socket_;
  std::unique_ptr<ssl::context> ctx_;
  std::unique_ptr<ssl::stream<tcp::socket&>> tls_;
  bool timedOut_ = false;
  std::string host_;
  std::string out_;
  beast::flat_buffer buffer_;
  std::optional<http::response_parser<http::string_body>> parser_;
  std::size_t maxBody_ = 0;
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

std::size_t MaxReplyBytes() { return g_maxReplyBytes.load(); }

void SetMaxReplyBytesForTesting(std::size_t bytes) {
  g_maxReplyBytes.store(bytes ? bytes : tunables::kHttpMaxReplyBytes);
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
