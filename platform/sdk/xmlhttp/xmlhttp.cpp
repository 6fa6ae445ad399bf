/*
 * Carries out blocking HTTP exchanges over libcurl, behind an interface of wide strings and
 * HRESULT codes. open checks the method and address and clears the previous exchange, send runs
 * the transfer with the collected headers and stores the reply, and responseText decodes the body
 * on demand. readyState_ enforces the order: headers and send are taken only after open, and a
 * completed send needs a new open. Time-outs are kept across open calls.
 */
#include "platform/sdk/xmlhttp/xmlhttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "platform/sdk/xmlhttp/limits.h"
#include "platform/win32/text.h"

namespace xmlhttp {
namespace {

void GlobalInit() {
  // Requests may be made on several threads at once, so call_once lets the first one set libcurl
  // up while the others wait.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

struct Sink {
  std::string* body;
  bool tooLarge = false;
};

size_t Append(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // A total of exactly 4194304 bytes is still taken; one byte more sets the flag.
  if (sink->body->size() + n > tunables::kMaxResponseBytes) {
    sink->tooLarge = true;
    return 0;  // ends the transfer
  }
  sink->body->append(data, n);
  return n;
}

HRESULT MapCurlError(CURLcode code, bool tooLarge) {
  // Comes first because libcurl reports a write callback that gave up as a general write error,
  // which would end as E_FAIL.
  if (tooLarge) return kErrorResponseTooLarge;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return kErrorTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kErrorCannotConnect;
    default:
      return E_FAIL;
  }
}

// The "charset" parameter of a Content-Type value, lower-cased; empty when there is none.
std::string CharsetOf(const std::string& contentType) {
  const std::string lower = Lower(contentType);
  const size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  // Skips the 8 characters of "charset=": "text/html; charset=GBK; x=1" gives "gbk".
  std::string cs = lower.substr(at + 8);
  cs.erase(std::find_if(cs.begin(), cs.end(), [](char c) { return c == ';' || c == ' ' || c == '"'; }), cs.end());
  cs.erase(0, cs.find_first_not_of('"'));
  return cs;
}

}  // namespace

XmlHttpRequest::XmlHttpRequest() { GlobalInit(); }
XmlHttpRequest::~XmlHttpRequest() = default;

HRESULT XmlHttpRequest::open(const std::wstring& method, const std::wstring& url, bool async) {
  if (async) return E_NOTIMPL;
  const std::string m = Upper(win32::WideToUtf8(method));
  const std::string u = win32::WideToUtf8(url);
  const std::string scheme = Lower(u.substr(0, 8));
  const bool http = scheme.compare(0, 7, "http://") == 0 || scheme == "https://";
  if ((m != "GET" && m != "POST" && m != "HEAD") || !http || u.size() <= scheme.find("//") + 2 ||
      u.find_first_of(" \r\n\t") != std::string::npos) {
    return E_INVALIDARG;
  }
  method_ = m;
  url_ = u;
  headers_.clear();
  body_.clear();
  contentType_.clear();
  status_ = 0;
  readyState_ = kOpen;
  return S_OK;
}

HRESULT XmlHttpRequest::setRequestHeader(const std::wstring& name, const std::wstring& value) {
  if (readyState_ != kOpen) return E_UNEXPECTED;
  std::string n = win32::WideToUtf8(name), v = win32::WideToUtf8(value);
  // A line break would end the header line early, and a colon in the name would shift where the
  // value begins.
  if (n.empty() || HasLineBreak(n) || HasLineBreak(v) || n.find(':') != std::string::npos) return E_INVALIDARG;
  headers_.emplace_back(std::move(n), std::move(v));
  return S_OK;
}

HRESULT XmlHttpRequest::setTimeouts(long resolveMs, long connectMs, long sendMs, long receiveMs) {
  // libcurl's connect limit covers name lookup as well, so the two are added: 2000 and 5000 give
  // 7000. A connect limit of 0 or less gives 0, which makes send use the default.
  connectMs_ = connectMs > 0 ? connectMs + std::max(resolveMs, 0L) : 0;
  sendMs_ = sendMs;
  receiveMs_ = receiveMs;
  return S_OK;
}

HRESULT XmlHttpRequest::send(const std::wstring& body) {
  if (readyState_ != kOpen) return E_UNEXPECTED;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return E_OUTOFMEMORY;
  CURL* c = curl.get();

  curl_slist* list = nullptr;
  for (const auto& h : headers_) list = curl_slist_append(list, (h.first + ": " + h.second).c_str());
  // An empty value removes the "Expect: 100-continue" header that libcurl may add to a POST, so
  // the body does not wait for an interim reply.
  list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);

  const long connect = connectMs_ > 0 ? connectMs_ : tunables::kConnectTimeoutMs;
  // With nothing set this is 10000 + 10000 + 30000 = 50000 ms for the whole transfer, redirects
  // included.
  const long total = connect + (sendMs_ > 0 ? sendMs_ : tunables::kSendTimeoutMs) +
                     (receiveMs_ > 0 ? receiveMs_ : tunables::kReceiveTimeoutMs);
  const std::string payload = win32::WideToUtf8(body);
  std::string received;
  Sink sink{&received};

  bool set = curl_easy_setopt(c, CURLOPT_URL, url_.c_str()) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_MAXREDIRS, tunables::kMaxRedirects) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, total) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  if (method_ == "POST") {
    // The size goes in before the copy, so libcurl copies that many bytes even past a zero byte.
    set = set && curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())) == CURLE_OK;
    set = set && curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, payload.c_str()) == CURLE_OK;
  } else if (method_ == "HEAD") {
    set = set && curl_easy_setopt(c, CURLOPT_NOBODY, 1L) == CURLE_OK;
  }
  if (!set) return E_FAIL;

  const CURLcode rc = curl_easy_perform(c);
  // On failure readyState_ stays kOpen, so send may be tried again with the same headers. An HTTP
  // status such as 404 is no failure here: it ends in S_OK with status_ set.
  if (rc != CURLE_OK) return MapCurlError(rc, sink.tooLarge);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  const char* type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  status_ = code;
  contentType_ = type ? type : "";
  body_ = std::move(received);
  readyState_ = kCompleted;
  return S_OK;
}

std::wstring XmlHttpRequest::responseText() const {
  std::string bytes = body_;
  const std::string cs = CharsetOf(contentType_);
  if (cs == "gbk" || cs == "gb2312" || cs == "gb18030") {
    // GBK contains all of GB2312, so one decoder serves both names.
    bytes = win32::ConvertCharset(bytes, cs == "gb18030" ? "GB18030" : "GBK", "UTF-8");
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return win32::Utf8ToWide(bytes);
}

}  // namespace xmlhttp
