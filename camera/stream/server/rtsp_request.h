// RTSP/1.0 requests as they arrive on a connection: framing (a request ends at an empty
// line, plus the body its Content-Length announces), the request line, and the headers
// the server uses (CSeq, Session, Transport, Authorization).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pellium::rtsp {

constexpr size_t kRequestBufferBytes = 4096;
constexpr size_t kMaxMethodChars = 31;
constexpr size_t kMaxUrlChars = 2303;
constexpr size_t kMaxProtocolChars = 31;
constexpr size_t kMaxHeaderLineChars = 1023;
constexpr size_t kMaxBodyBytes = 4096;

// One entry of a Transport header.
struct TransportSpec {
  bool tcp = false;        // lower transport: RTP/AVP/TCP
  bool multicast = false;
  int client_port[2] = {0, 0};
  int interleaved[2] = {-1, -1};
};

struct Request {
  std::string method;
  std::string url;
  std::string protocol;
  int cseq = 0;
  bool has_session = false;
  std::string session;  // without parameters such as ";timeout="
  std::vector<TransportSpec> transports;
  bool has_authorization = false;
  std::string authorization;  // the header's value
};

enum class ParseResult { Ok, Ignore, Malformed };

// Parses one complete request (its head, without the body). Ignore: shorter than ten
// characters. Malformed: a request line without three parts or with a part too long.
ParseResult parse_request(const char* text, size_t len, Request* out);

// Path of an RTSP URL: what follows the authority, without the leading "/" ("" when the
// URL has no path).
std::string url_path(const std::string& url);

// Frames requests out of the bytes of a connection. Binary interleaved packets that a
// client sends between requests ("$", channel, 16-bit length, data) are skipped.
class RequestFramer {
 public:
  // Appends received bytes; false when they would overflow the buffer.
  bool append(const char* data, size_t len);
  enum class Next { NeedMore, Request, TooLarge };
  // Takes the next complete request head out of the buffer into *head.
  Next next(std::string* head);
  size_t buffered() const { return buf_.size(); }

 private:
  std::string buf_;
  size_t skip_ = 0;  // body or interleaved bytes still to drop
};

}  // namespace pellium::rtsp
