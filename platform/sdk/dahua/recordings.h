// The recordings of a device that searches, playbacks and downloads work on.
#pragma once

#include <string>
#include <vector>

#include "platform/devsim/model.h"
#include "platform/sdk/dahua/dhnetsdk.h"

namespace dhsdk {

// Whether a recording of the device's type ("schedule", "alarm", ...) is of the kind asked for
// (DH_RECORD_*).
bool KindMatches(int wanted, const std::string& type);
// The recordings of a channel (from 0) that overlap the time, in time order.
std::vector<const devsim::Recording*> RecordingsIn(const devsim::Device& d, int channel, const devsim::DateTime& from,
                                                   const devsim::DateTime& to, int kind);
// The SDK's record of a recording; position is its index among the device's recordings.
NET_RECORDFILE_INFO FileInfo(const devsim::Recording& r, int channel, unsigned int position);

}  // namespace dhsdk
