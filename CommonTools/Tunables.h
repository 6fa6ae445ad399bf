// Time-outs and sizes of the shared helpers, in one place so tests and tuning see them.
#pragma once

#include <cstddef>

namespace CommonTools::tunables {

// Whole exchange of one HttpRequest (connect, TLS hand-shake, write, read). Web-service calls
// run on the user-interface thread, so a stalled peer may hold it this long and no longer;
// replies of a school's platform arrive in well under a second on a campus network.
constexpr int kHttpRequestTimeoutMs = 15000;
// Largest reply body HttpRequest accepts; a longer reply fails with code 4.
constexpr std::size_t kHttpMaxReplyBytes = 64u * 1024u * 1024u;
// CurlRequest::Perform with a time-out of 0 or less would wait forever; it gets this instead.
constexpr long kCurlDefaultTimeoutMs = 15000;
// Whole transfer of one UploadImage (a photo of a few megabytes).
constexpr long kUploadTimeoutMs = 60000;

// Entries the queued logger holds before a producer waits.
constexpr std::size_t kLogQueueCapacity = 256;

}  // namespace CommonTools::tunables
