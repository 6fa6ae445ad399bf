// Fuzz target: bytes from an RTSP peer, arriving in pieces, framed into requests; every
// request parsed (request line, CSeq, Session, Transport) and its Digest header checked.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "camera/stream/server/rtsp_auth.h"
#include "camera/stream/server/rtsp_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellium::rtsp;
  if (size == 0) return 0;
  size_t piece = 1 + data[0] % 64;  // how the bytes are split over receives
  RequestFramer framer;
  for (size_t off = 1; off < size; off += piece) {
    size_t n = size - off < piece ? size - off : piece;
    if (!framer.append(reinterpret_cast<const char*>(data + off), n)) return 0;
    std::string head;
    for (;;) {
      RequestFramer::Next next = framer.next(&head);
      if (next == RequestFramer::Next::TooLarge) return 0;
      if (next == RequestFramer::Next::NeedMore) break;
      if (head.size() > kRequestBufferBytes) abort();
      Request r;
      if (parse_request(head.data(), head.size(), &r) != ParseResult::Ok) continue;
      if (r.method.size() > kMaxMethodChars || r.url.size() > kMaxUrlChars || r.protocol.size() > kMaxProtocolChars)
        abort();
      for (const TransportSpec& t : r.transports) {
        if (t.client_port[0] < 0 || t.client_port[0] > 65535 || t.client_port[1] > 65536) abort();
      }
      if (url_path(r.url).size() > r.url.size()) abort();
      if (r.has_authorization) {
        DigestResponse d;
        parse_digest(r.authorization, &d);
        digest_valid(r.authorization, r.method, kDigestRealm, "0123456789abcdef", "admin", "secret");
      }
    }
  }
  return 0;
}
