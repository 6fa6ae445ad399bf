// Fuzz target: one datagram from the devices' group, read as a search reply and as a
// firmware-update report.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "camera/stream/runtime/tunables.h"
#include "camera/stream/search/netsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A datagram is never longer than what one receive takes.
  if (size > pellium::tun::kSearchReplyMax) size = pellium::tun::kSearchReplyMax;
  pellium::avm_search_reply reply;
  if (pellium::avm_search_parse_reply(data, size, &reply)) {
    if (size < 112 || reply.body.size() > size - 112 || reply.devid.size() > 31) abort();
  }
  char out[pellium::tun::kUpdateReportOut + 1];
  out[pellium::tun::kUpdateReportOut] = 0x5a;  // a canary past the caller's buffer
  size_t n = size < pellium::tun::kUpdateReportMax ? size : pellium::tun::kUpdateReportMax;
  if (pellium::avm_update_parse_report(data, n, out, pellium::tun::kUpdateReportOut)) {
    if (strnlen(out, pellium::tun::kUpdateReportOut) >= pellium::tun::kUpdateReportOut) abort();
  }
  if (out[pellium::tun::kUpdateReportOut] != 0x5a) abort();
  return 0;
}
