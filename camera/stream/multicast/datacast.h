// Multicast data sender and receiver: media frames behind the 16-byte data header over a
// UDP multicast group. The receiver reassembles the frames and counts them; a frame whose
// datagrams did not all arrive counts as lost.
#pragma once

#include <cstdint>
#include <functional>

#include "camera/stream/pellium.h"

namespace pellium {

constexpr uint32_t kMagicMcastRecv = 0x2200cdfe;
constexpr uint32_t kMagicMcastSend = 0x2201cdfe;

struct avm_mcast_counts {
  uint64_t datagrams = 0;
  uint64_t frames = 0;  // complete frames
  uint64_t lost = 0;    // frames begun but never completed, or whose beginning never came
};

// False for a bad handle.
bool avm_multicastdatarecv_counts(avmc_mcastrecv* h, avm_mcast_counts* out);
// Waits up to ms until cond holds for the counts, looking again after each burst received;
// false when it did not (or for a bad handle).
bool avm_multicastdatarecv_await(avmc_mcastrecv* h, const std::function<bool(const avm_mcast_counts&)>& cond, int ms);

}  // namespace pellium
