/*
 * Exposes the recording reader and the muxer as plain C functions that callers look up by ordinal.
 * The functions cast an opaque handle back to its object and forward the call, adding only a few
 * argument checks of their own. A recording handle lives from RecFile_Open to RecFile_Close, and a
 * muxer handle from RecFile_MuxCreate to RecFile_MuxFree. Win32OrdinalExports hands out the table
 * that ties ordinals to functions.
 */
#include "platform/sdk/recfilelib/recfilelib.h"

#include <cstddef>

#include "platform/sdk/recfile/recfile.h"
#include "platform/win32/library.h"

namespace {

// The cast checks nothing: only handles from RecFile_Open may come through here, not those of the
// muxer.
recfile::RecFile* Of(RECFILE_HANDLE h) { return static_cast<recfile::RecFile*>(h); }

// Accepts a record only if the caller has set its layout beforehand, so a merely zeroed record is
// refused. Callers of this check run it before touching the frame.
bool LayoutOk(const RECFILE_FRAME* record) { return record && record->layout == RECFILE_FRAME_LAYOUT; }

}  // namespace

RECFILE_API int RecFile_Open(RECFILE_HANDLE* out, const char* path, int mode, int, int, int, int, int) {
  if (!out) return recfile::kErrArg;
  *out = nullptr;
  // Tested after the handle is cleared, so a caller that passes another mode finds null rather
  // than an old value.
  if (mode != 0) return recfile::kErrArg;
  recfile::RecFile* f = nullptr;
  const int rc = recfile::Open(&f, path, 1);
  // The reader's own error code goes through unchanged, with the handle still null.
  if (rc != 0) return rc;
  *out = f;
  return 0;
}

RECFILE_API int RecFile_HasPassword(RECFILE_HANDLE handle) { return recfile::HasPassword(Of(handle)); }

RECFILE_API int RecFile_CheckPassword(RECFILE_HANDLE handle, const char* password) {
  return recfile::CheckPassword(Of(handle), password);
}

RECFILE_API void RecFile_Close(RECFILE_HANDLE handle) { recfile::Close(Of(handle)); }

RECFILE_API int RecFile_StreamCount(RECFILE_HANDLE handle) { return recfile::StreamCount(Of(handle)); }

RECFILE_API int RecFile_StreamInfo(RECFILE_HANDLE handle, int index, RECFILE_STREAMINFO* out) {
  return recfile::GetStreamInfo(Of(handle), index, out);
}

RECFILE_API int64_t RecFile_Duration(RECFILE_HANDLE handle) { return recfile::Duration(Of(handle)); }

RECFILE_API int RecFile_ReadFrame(RECFILE_HANDLE handle, RECFILE_FRAME* record) {
  if (!LayoutOk(record)) return recfile::kErrArg;
  return recfile::ReadFrame(Of(handle), &record->frame);
}

RECFILE_API int RecFile_ReadIndex(RECFILE_HANDLE handle, RECFILE_FRAME* record) {
  if (!LayoutOk(record)) return recfile::kErrArg;
  // The block is received in a local first, and the record gets it only for a positive size. For 0
  // or an error the record ends with null data and size 0, while the raw result is still returned.
  uint8_t* blob = nullptr;
  const int size = recfile::ReadIndex(Of(handle), &blob);
  record->frame.data = size > 0 ? blob : nullptr;
  record->frame.size = size > 0 ? size : 0;
  return size;
}

RECFILE_API int RecFile_Seek(RECFILE_HANDLE handle, int stream, int seconds) {
  return recfile::Seek(Of(handle), stream, seconds);
}

namespace {

// Counterpart of Of for muxer handles. Both kinds are void*, so the compiler does not notice when
// they are mixed up.
recfile::Muxer* MuxOf(RECFILE_HANDLE h) { return static_cast<recfile::Muxer*>(h); }

}  // namespace

// On failure the handle is set to null and the muxer's error code returned, so callers can test
// either one.
RECFILE_API int RecFile_MuxCreate(RECFILE_HANDLE* out, int kind, int flags) {
  if (!out) return recfile::kErrArg;
  recfile::Muxer* m = nullptr;
  const int rc = recfile::MuxerCreate(&m, kind, flags);
  *out = rc == 0 ? m : nullptr;
  return rc;
}

RECFILE_API void RecFile_MuxFree(RECFILE_HANDLE mux) { recfile::MuxerFree(MuxOf(mux)); }

RECFILE_API void RecFile_MuxReset(RECFILE_HANDLE mux) { recfile::MuxerReset(MuxOf(mux)); }

RECFILE_API int RecFile_MuxAddStream(RECFILE_HANDLE mux, const RECFILE_STREAMINFO* info) {
  return recfile::MuxerAddStream(MuxOf(mux), info);
}

// The unnamed last parameter keeps the signature that callers bind by ordinal; removing it would
// break the match with RECFILE_MUXHEADER.
RECFILE_API int RecFile_MuxHeader(RECFILE_HANDLE mux, RECFILE_MUXOUTPUT* out, int) {
  return recfile::MuxerWriteHeader(MuxOf(mux), out);
}

RECFILE_API int RecFile_MuxFrame(RECFILE_HANDLE mux, const recfile::Frame* frame, RECFILE_MUXOUTPUT* out) {
  return recfile::MuxerWriteFrame(MuxOf(mux), frame, out);
}

RECFILE_API int RecFile_MuxTrailer(RECFILE_HANDLE mux, RECFILE_MUXOUTPUT* out) {
  return recfile::MuxerWriteTrailer(MuxOf(mux), out);
}

// Makes one table entry from the ordinal, the function's name as text and its address. The address
// loses its signature here, so a caller must cast it back to the matching typedef before calling.
#define RECFILE_EXPORT(ordinal, function) \
  { static_cast<WORD>(ordinal), #function, reinterpret_cast<FARPROC>(&function) }

// count is written without a check and must point at a real variable. The entries are not in
// ordinal order, so a lookup has to compare the ordinals instead of using them as indexes.
extern "C" __attribute__((visibility("default"))) const ORDINAL_EXPORT* Win32OrdinalExports(size_t* count) {
  static const ORDINAL_EXPORT table[] = {
      RECFILE_EXPORT(RECFILE_ORDINAL_STREAM_COUNT, RecFile_StreamCount),
      RECFILE_EXPORT(RECFILE_ORDINAL_STREAM_INFO, RecFile_StreamInfo),
      RECFILE_EXPORT(RECFILE_ORDINAL_OPEN, RecFile_Open),
      RECFILE_EXPORT(RECFILE_ORDINAL_HAS_PASSWORD, RecFile_HasPassword),
      RECFILE_EXPORT(RECFILE_ORDINAL_CHECK_PASSWORD, RecFile_CheckPassword),
      RECFILE_EXPORT(RECFILE_ORDINAL_CLOSE, RecFile_Close),
      RECFILE_EXPORT(RECFILE_ORDINAL_DURATION, RecFile_Duration),
      RECFILE_EXPORT(RECFILE_ORDINAL_READ_FRAME, RecFile_ReadFrame),
      RECFILE_EXPORT(RECFILE_ORDINAL_READ_INDEX, RecFile_ReadIndex),
      RECFILE_EXPORT(RECFILE_ORDINAL_SEEK, RecFile_Seek),
      RECFILE_EXPORT(RECFILE_ORDINAL_MUX_CREATE, RecFile_MuxCreate),
      RECFILE_EXPORT(RECFILE_ORDINAL_MUX_FREE, RecFile_MuxFree),
      RECFILE_EXPORT(RECFILE_ORDINAL_MUX_RESET, RecFile_MuxReset),
      RECFILE_EXPORT(RECFILE_ORDINAL_MUX_ADD_STREAM, RecFile_MuxAddStream),
      RECFILE_EXPORT(RECFILE_ORDINAL_MUX_HEADER, RecFile_MuxHeader),
      RECFILE_EXPORT(RECFILE_ORDINAL_MUX_FRAME, RecFile_MuxFrame),
      RECFILE_EXPORT(RECFILE_ORDINAL_MUX_TRAILER, RecFile_MuxTrailer),
  };
  *count = sizeof(table) / sizeof(table[0]);
  // The table is static, so the pointer stays valid after the return and the caller must not free
  // it.
  return table;
}
