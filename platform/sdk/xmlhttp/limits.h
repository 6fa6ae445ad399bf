// Time-outs and limits of the XMLHTTP stand-in.
#pragma once

#include <cstddef>

namespace xmlhttp {
namespace tunables {

// Defaults of a request that sets no time-outs of its own. The whole exchange is bounded by
// connect + send + receive, so a peer that accepts and then stalls costs at most that long.
constexpr long kConnectTimeoutMs = 10000;
constexpr long kSendTimeoutMs = 10000;
constexpr long kReceiveTimeoutMs = 30000;

// The largest reply body taken; a longer one fails the request.
constexpr size_t kMaxResponseBytes = 4u * 1024 * 1024;
constexpr long kMaxRedirects = 5;

}  // namespace tunables
}  // namespace xmlhttp
