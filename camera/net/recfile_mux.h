// The recording-file library's muxer, bound by ordinal as it is shipped.
#pragma once

#include "platform/sdk/recfilelib/recfilelib.h"

namespace quorvane {

struct RecFileMuxer {
  RECFILE_MUXCREATE create = nullptr;        // 9
  RECFILE_MUXFREE free = nullptr;            // 10
  RECFILE_MUXRESET reset = nullptr;          // 11
  RECFILE_MUXADDSTREAM add_stream = nullptr;  // 12
  RECFILE_MUXHEADER header = nullptr;        // 13
  RECFILE_MUXFRAME frame = nullptr;          // 15
  RECFILE_MUXTRAILER trailer = nullptr;      // 16
  bool ok() const { return create && free && reset && add_stream && header && frame && trailer; }
};

// Bound at the first call; every entry null when the library or one of them is missing.
const RecFileMuxer& RecFileMux();

}  // namespace quorvane
