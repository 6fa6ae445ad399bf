#include "camera/stream/server/rtsp_request.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace pellium::rtsp {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool NameIs(const std::string& name, const char* want) { return strcasecmp(name.c_str(), want) == 0; }

// A decimal number within [0, limit]; -1 when the text is not one.
long ParseNumber(const char* p, const char** end, long limit) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
  long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + (*p - '0');
    if (v > limit) return -1;
    ++p;
  }
  if (end != nullptr) *end = p;
  return v;
}

// "a-b" or "a"; the second value defaults to a + 1.
bool ParsePair(const std::string& text, long limit, int out[2]) {
  const char* p = text.c_str();
  long a = ParseNumber(p, &p, limit);
  if (a < 0) return false;
  long b = a + 1;
  if (*p == '-') {
    b = ParseNumber(p + 1, &p, limit);
    if (b < 0) return false;
  }
  if (*p != '\0') return false;
  out[0] = static_cast<int>(a);
  out[1] = static_cast<int>(b);
  return true;
}

void ParseTransport(const std::string& value, std::vector<TransportSpec>* out) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    std::string entry = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma == std::string::npos ? value.size() + 1 : comma + 1;
    TransportSpec spec;
    bool known = false;
    size_t pos = 0;
    bool first = true;
    while (pos <= entry.size()) {
      size_t semi = entry.find(';', pos);
      std::string param = Trim(entry.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
      pos = semi == std::string::npos ? entry.size() + 1 : semi + 1;
      if (first) {
        first = false;
        if (NameIs(param, "RTP/AVP") || NameIs(param, "RTP/AVP/UDP")) {
          known = true;
        } else if (NameIs(param, "RTP/AVP/TCP")) {
          known = true;
          spec.tcp = true;
        }
        continue;
      }
      std::string name = param.substr(0, param.find('='));
      std::string arg = param.find('=') == std::string::npos ? "" : param.substr(param.find('=') + 1);
      if (NameIs(name, "multicast")) {
        spec.multicast = true;
      } else if (NameIs(name, "client_port")) {
        if (!ParsePair(arg, 65535, spec.client_port)) spec.client_port[0] = spec.client_port[1] = 0;
      } else if (NameIs(name, "interleaved")) {
        if (!ParsePair(arg, 255, spec.interleaved)) spec.interleaved[0] = spec.interleaved[1] = -1;
      }
    }
    if (known) out->push_back(spec);
  }
}

}  // namespace

ParseResult parse_request(const char* text, size_t len, Request* out) {
  *out = Request{};
  if (len < 10) return ParseResult::Ignore;
  std::string all(text, len);
  size_t line_end = all.find('\n');
  std::string line = all.substr(0, line_end);
  if (!line.empty() && line.back() == '\r') line.pop_back();

  // Request line: method, URL and protocol, separated by blanks and tabs.
  std::string parts[3];
  size_t p = 0;
  for (int i = 0; i < 3; ++i) {
    while (p < line.size() && IsBlank(line[p])) ++p;
    size_t b = p;
    while (p < line.size() && !IsBlank(line[p])) ++p;
    parts[i] = line.substr(b, p - b);
  }
  if (parts[0].empty() || parts[1].empty() || parts[2].empty() || parts[0].size() > kMaxMethodChars ||
      parts[1].size() > kMaxUrlChars || parts[2].size() > kMaxProtocolChars)
    return ParseResult::Malformed;
  out->method = parts[0];
  out->url = parts[1];
  out->protocol = parts[2];

  size_t pos = line_end == std::string::npos ? all.size() : line_end + 1;
  while (pos < all.size()) {
    size_t e = all.find('\n', pos);
    std::string h = all.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
    pos = e == std::string::npos ? all.size() : e + 1;
    if (h.size() > kMaxHeaderLineChars) h.resize(kMaxHeaderLineChars);
    size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Trim(h.substr(0, colon));
    std::string value = Trim(h.substr(colon + 1));
    if (NameIs(name, "CSeq")) {
      long v = ParseNumber(value.c_str(), nullptr, 0x7fffffff);
      out->cseq = v < 0 ? 0 : static_cast<int>(v);
    } else if (NameIs(name, "Session")) {
      out->has_session = true;
      out->session = Trim(value.substr(0, value.find(';')));
    } else if (NameIs(name, "Transport")) {
      ParseTransport(value, &out->transports);
    } else if (NameIs(name, "Authorization")) {
      out->has_authorization = true;
      out->authorization = value;
    }
  }
  return ParseResult::Ok;
}

std::string url_path(const std::string& url) {
  size_t scheme = url.find("://");
  size_t slash;
  if (scheme != std::string::npos) {
    slash = url.find('/', scheme + 3);
    if (slash == std::string::npos) return "";
  } else {
    slash = url.empty() || url[0] != '/' ? std::string::npos : 0;
    if (slash == std::string::npos) return url;
  }
  return url.substr(slash + 1);
}

bool RequestFramer::append(const char* data, size_t len) {
  if (buf_.size() + len > kRequestBufferBytes * 4) return false;
  buf_.append(data, len);
  return true;
}

RequestFramer::Next RequestFramer::next(std::string* head) {
  for (;;) {
    if (skip_ > 0) {
      size_t n = skip_ < buf_.size() ? skip_ : buf_.size();
      buf_.erase(0, n);
      skip_ -= n;
      if (skip_ > 0) return Next::NeedMore;
    }
    if (buf_.empty()) return Next::NeedMore;
    if (buf_[0] == '$') {
      if (buf_.size() < 4) return Next::NeedMore;
      skip_ = (static_cast<size_t>(static_cast<uint8_t>(buf_[2])) << 8) | static_cast<uint8_t>(buf_[3]);
      buf_.erase(0, 4);
      continue;
    }
    if (buf_[0] == '\r' || buf_[0] == '\n') {  // line ends left over between requests
      buf_.erase(0, 1);
      continue;
    }
    size_t crlf = buf_.find("\r\n\r\n");
    size_t lf = buf_.find("\n\n");
    size_t end = std::string::npos;
    if (crlf != std::string::npos) end = crlf + 4;
    if (lf != std::string::npos && (end == std::string::npos || lf + 2 < end)) end = lf + 2;
    if (end == std::string::npos) return buf_.size() >= kRequestBufferBytes ? Next::TooLarge : Next::NeedMore;
    if (end > kRequestBufferBytes) return Next::TooLarge;
    head->assign(buf_, 0, end);
    buf_.erase(0, end);
    // A body (which no method of this server reads) is skipped.
    size_t cl = 0;
    size_t pos = 0;
    while (pos < head->size()) {
      size_t e = head->find('\n', pos);
      if (e == std::string::npos) break;
      if (e - pos > 15 && strncasecmp(head->c_str() + pos, "Content-Length:", 15) == 0) {
        const char* v = head->c_str() + pos + 15;
        while (IsBlank(*v)) ++v;
        long n = ParseNumber(v, nullptr, static_cast<long>(kMaxBodyBytes));
        if (n < 0) return Next::TooLarge;
        cl = static_cast<size_t>(n);
      }
      pos = e + 1;
    }
    skip_ = cl;
    return Next::Request;
  }
}

}  // namespace pellium::rtsp
