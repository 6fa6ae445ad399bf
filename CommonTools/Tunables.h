// Time-outs and sizes of the shared helpers, in one place so tests and tuning see them.
#pragma once

#include <cstddef>

namespace CommonTools::tunables {

// Whole exchange of one HttpRequest (connect, TLS hand-shake, write, read). Web-service calls
// run on the user-interface thread, so a stalled peer may hold it this long and no longer;
// replies of a school's platform arrive in well under a second on a campus network.
constexpr int kHttpRequestTimeoutMs = 15000;
// Largest reply body any transport takes (HttpRequest, CurlRequest, UploadImage); a longer
// reply fails (code 4 for HttpRequest).
constexpr std::size_t kHttpMaxReplyBytes = 64u * 1024u * 1024u;
// Nesting depth of JSON texts read from outside the program: replies of the platform nest a
// handful of levels; deeper texts are refused as unreadable before they cost stack.
constexpr int kMaxJsonNesting = 64;
// Values one JSON text read from outside the program may make (objects, arrays and the values
// in them, counted on the text before anything is built), and markup nodes of one XML text:
// a school's largest reply holds some tens of thousands. The largest reply the transports
// take, filled with the smallest values up to these counts, is read in well under 256 MB.
constexpr std::size_t kMaxJsonValues = 500000;
constexpr std::size_t kMaxXmlNodes = 500000;
// How much of a faulty reply a log line carries; the rest is counted, not written.
constexpr std::size_t kMaxLoggedReplyBytes = 4096;
// CurlRequest::Perform with a time-out of 0 or less would wait forever; it gets this instead.
constexpr long kCurlDefaultTimeoutMs = 15000;
// Whole transfer of one UploadImage (a photo of a few megabytes).
constexpr long kUploadTimeoutMs = 60000;

// Entries the queued logger holds before a producer waits.
constexpr std::size_t kLogQueueCapacity = 256;

}  // namespace CommonTools::tunables
