// Tunables of the platform client.
#pragma once

namespace webapi {

// Whole-transfer time-out of the identity queries.
constexpr int kIdentityTimeoutMs = 4000;

}  // namespace webapi
