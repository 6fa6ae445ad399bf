// The camera family's recording-file library, loaded once and bound by ordinal.
#pragma once

#include "platform/sdk/recfilelib/recfilelib.h"

namespace vidrosa {

struct RecFileLibrary {
  RECFILE_OPEN open = nullptr;                    // 20
  RECFILE_HASPASSWORD hasPassword = nullptr;      // 21
  RECFILE_CHECKPASSWORD checkPassword = nullptr;  // 22
  RECFILE_CLOSE close = nullptr;                  // 23
  RECFILE_STREAMCOUNT streamCount = nullptr;      // 4
  RECFILE_STREAMINFO_FN streamInfo = nullptr;     // 6
  RECFILE_DURATION duration = nullptr;            // 25
  RECFILE_READFRAME readFrame = nullptr;          // 29
  RECFILE_READINDEX readIndex = nullptr;          // 31
  RECFILE_SEEK seek = nullptr;                    // 32
  bool ok() const {
    return open && hasPassword && checkPassword && close && streamCount && streamInfo && duration && readFrame &&
           readIndex && seek;
  }
};

// The library's functions; all null when it cannot be loaded or lacks an ordinal.
const RecFileLibrary& RecFileLib();

// A zeroed frame record of the layout the library reads.
inline RECFILE_FRAME EmptyRecord() {
  RECFILE_FRAME r{};
  r.layout = RECFILE_FRAME_LAYOUT;
  return r;
}

}  // namespace vidrosa
