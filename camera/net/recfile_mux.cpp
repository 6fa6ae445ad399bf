/*
 * Binds the recording library's seven muxer entries by ordinal into one table that is shared by
 * reference; callers test ok() before calling through it.
 */
#include "camera/net/recfile_mux.h"

#include "platform/win32/library.h"

namespace quorvane {

const RecFileMuxer& RecFileMux() {
  // A function-local static is initialised once even when threads race here, and a failed load is
  // kept, not retried.
  static const RecFileMuxer mux = [] {
    RecFileMuxer m;
    HMODULE library = LoadLibraryA("librecfile.so");
    if (library == nullptr) return m;
    auto at = [library](int ordinal) { return GetProcAddress(library, MAKEINTRESOURCEA(ordinal)); };
    m.create = reinterpret_cast<RECFILE_MUXCREATE>(at(RECFILE_ORDINAL_MUX_CREATE));
    m.free = reinterpret_cast<RECFILE_MUXFREE>(at(RECFILE_ORDINAL_MUX_FREE));
    m.reset = reinterpret_cast<RECFILE_MUXRESET>(at(RECFILE_ORDINAL_MUX_RESET));
    m.add_stream = reinterpret_cast<RECFILE_MUXADDSTREAM>(at(RECFILE_ORDINAL_MUX_ADD_STREAM));
    m.header = reinterpret_cast<RECFILE_MUXHEADER>(at(RECFILE_ORDINAL_MUX_HEADER));
    m.frame = reinterpret_cast<RECFILE_MUXFRAME>(at(RECFILE_ORDINAL_MUX_FRAME));
    m.trailer = reinterpret_cast<RECFILE_MUXTRAILER>(at(RECFILE_ORDINAL_MUX_TRAILER));
    // A partial table becomes an empty one, so callers see all entries or none.
    if (!m.ok()) m = RecFileMuxer();
    return m;
  }();
  return mux;
}

}  // namespace quorvane
