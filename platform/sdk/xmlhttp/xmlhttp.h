// The XML HTTP request component of the login libraries: one request object used the way
// a synchronous XMLHTTP object is (open, setRequestHeader, send, then readyState, status and
// responseText), speaking HTTP and HTTPS through libcurl. Requests never run without a bound:
// each has connect, send and receive time-outs (limits.h, or setTimeouts).
//
// Nothing of a request (address, header fields, body) is written to any log or error text:
// the login libraries' addresses carry tokens and password hashes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/winerror.h"

namespace xmlhttp {

// Ready states.
constexpr long kUninitialized = 0;
constexpr long kOpen = 1;
constexpr long kCompleted = 4;

// Failures of send() beyond the argument checks, as the component reports them.
constexpr HRESULT kErrorTimeout = HRESULT_FROM_WIN32(12002);         // the peer did not answer in time
constexpr HRESULT kErrorNameNotResolved = HRESULT_FROM_WIN32(12007);  // unknown host
constexpr HRESULT kErrorCannotConnect = HRESULT_FROM_WIN32(12029);   // refused or unreachable
constexpr HRESULT kErrorResponseTooLarge = HRESULT_FROM_WIN32(12041);

class XmlHttpRequest {
 public:
  XmlHttpRequest();
  ~XmlHttpRequest();
  XmlHttpRequest(const XmlHttpRequest&) = delete;
  XmlHttpRequest& operator=(const XmlHttpRequest&) = delete;

  // Starts a request: the method name is compared without regard to case ("Get" is GET);
  // only "http://" and "https://" addresses are taken. Asynchronous use is not offered
  // (E_NOTIMPL). E_INVALIDARG for another method or address. Forgets any earlier reply.
  HRESULT open(const std::wstring& method, const std::wstring& url, bool async = false);
  // A header field for the next send (E_UNEXPECTED before open; E_INVALIDARG for a name or
  // value holding a line break).
  HRESULT setRequestHeader(const std::wstring& name, const std::wstring& value);
  // Time-outs in milliseconds of the next send; 0 or less keeps the default. The resolve
  // time-out counts toward the connect time-out.
  HRESULT setTimeouts(long resolveMs, long connectMs, long sendMs, long receiveMs);
  // Sends the request and waits for the whole reply (UTF-8 body text). Returns S_OK once any
  // HTTP status arrived (readyState 4), or one of the errors above, E_FAIL for any other
  // transport failure, E_UNEXPECTED when no request is open.
  HRESULT send(const std::wstring& body = std::wstring());

  long readyState() const { return readyState_; }
  // 0 until a reply arrived.
  long status() const { return status_; }
  // The reply body read as UTF-8, or in the character set the reply's Content-Type names
  // ("gbk", "gb2312", "gb18030"); a leading byte-order mark is dropped.
  std::wstring responseText() const;
  const std::string& responseBody() const { return body_; }

 private:
  long readyState_ = kUninitialized;
  long status_ = 0;
  std::string method_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  long connectMs_ = 0, sendMs_ = 0, receiveMs_ = 0;
  std::string body_;
  std::string contentType_;
};

}  // namespace xmlhttp
