/*
 * Binds the recording-file library's functions by ordinal into one table, built on the first call
 * and shared by the whole process. The table is all or nothing, so one ok() test covers every
 * pointer. A failed load is kept as well: later calls get the same empty table and do not try
 * again.
 */
#include "camera/playback/channel/recfile_library.h"

#include "platform/win32/library.h"

namespace vidrosa {

const RecFileLibrary& RecFileLib() {
  static const RecFileLibrary lib = [] {
    RecFileLibrary l;
    HMODULE module = LoadLibraryA("librecfile.so");
    if (!module) return l;
    // MAKEINTRESOURCEA puts the ordinal where the name pointer goes, as GetProcAddress expects for
    // a lookup by number.
    auto at = [module](int ordinal) { return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)); };
    l.open = reinterpret_cast<RECFILE_OPEN>(at(RECFILE_ORDINAL_OPEN));
    l.hasPassword = reinterpret_cast<RECFILE_HASPASSWORD>(at(RECFILE_ORDINAL_HAS_PASSWORD));
    l.checkPassword = reinterpret_cast<RECFILE_CHECKPASSWORD>(at(RECFILE_ORDINAL_CHECK_PASSWORD));
    l.close = reinterpret_cast<RECFILE_CLOSE>(at(RECFILE_ORDINAL_CLOSE));
    l.streamCount = reinterpret_cast<RECFILE_STREAMCOUNT>(at(RECFILE_ORDINAL_STREAM_COUNT));
    l.streamInfo = reinterpret_cast<RECFILE_STREAMINFO_FN>(at(RECFILE_ORDINAL_STREAM_INFO));
    l.duration = reinterpret_cast<RECFILE_DURATION>(at(RECFILE_ORDINAL_DURATION));
    l.readFrame = reinterpret_cast<RECFILE_READFRAME>(at(RECFILE_ORDINAL_READ_FRAME));
    l.readIndex = reinterpret_cast<RECFILE_READINDEX>(at(RECFILE_ORDINAL_READ_INDEX));
    l.seek = reinterpret_cast<RECFILE_SEEK>(at(RECFILE_ORDINAL_SEEK));
    if (!l.ok()) l = RecFileLibrary();
    // Kept loaded for the life of the process.
    return l;
  }();
  return lib;
}

}  // namespace vidrosa
