// Tunables of the platform client.
#pragma once

namespace webapi {

// Whole-transfer time-out of the identity queries.
constexpr int kIdentityTimeoutMs = 4000;

// Records one list of a reply may hold (cameras, hosts, areas, plans ...): a school lists some
// thousands at most. A longer list is refused before any record is made.
constexpr unsigned kMaxListRecords = 50000;
// How long a logout or the program's end waits at most for the operation logs still queued.
constexpr int kOperationLogFlushMs = 5000;

}  // namespace webapi
