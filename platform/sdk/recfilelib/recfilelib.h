// The camera family's recording-file library as its callers bind it: by ordinal (the table is
// the library's Win32OrdinalExports, see platform/win32/library.h), reading the recording
// files described in platform/sdk/recfile/recfile.h.
//
// Handles are the library's; a caller gives each one back to close exactly once.
#pragma once

#include <stdint.h>

#include "platform/sdk/recfile/recfile.h"
#include "platform/sdk/recfile/recmux.h"

#define RECFILE_API extern "C" __attribute__((visibility("default")))

typedef void* RECFILE_HANDLE;

// Ordinals callers bind.
#define RECFILE_ORDINAL_STREAM_COUNT 4
#define RECFILE_ORDINAL_STREAM_INFO 6
#define RECFILE_ORDINAL_OPEN 20
#define RECFILE_ORDINAL_HAS_PASSWORD 21
#define RECFILE_ORDINAL_CHECK_PASSWORD 22
#define RECFILE_ORDINAL_CLOSE 23
#define RECFILE_ORDINAL_DURATION 25
#define RECFILE_ORDINAL_READ_FRAME 29
#define RECFILE_ORDINAL_READ_INDEX 31
#define RECFILE_ORDINAL_SEEK 32
#define RECFILE_ORDINAL_MUX_CREATE 9
#define RECFILE_ORDINAL_MUX_FREE 10
#define RECFILE_ORDINAL_MUX_RESET 11
#define RECFILE_ORDINAL_MUX_ADD_STREAM 12
#define RECFILE_ORDINAL_MUX_HEADER 13
#define RECFILE_ORDINAL_MUX_FRAME 15
#define RECFILE_ORDINAL_MUX_TRAILER 16

// One stream of a recording (the camera libraries' stream description); its extra data
// belongs to the handle and lives as long as it.
typedef recfile::StreamInfo RECFILE_STREAMINFO;

// The frame record of read frame and read index: the frame (its data from malloc, freed by
// the caller with free()), then the record's layout, which the caller sets to
// RECFILE_FRAME_LAYOUT before each call after zeroing the record; a record of another layout
// is refused.
#define RECFILE_FRAME_LAYOUT 1
typedef struct RECFILE_FRAME {
  recfile::Frame frame;
  int32_t layout;
  int32_t reserved[2];
} RECFILE_FRAME;

// 20: opens a recording for reading (mode 0, the only one offered here). The four
// parameters after the mode and the last argument are the caller's and are not read. 0 with
// the handle; a negative value without one.
RECFILE_API int RecFile_Open(RECFILE_HANDLE* out, const char* path, int mode, int param1, int param2, int param3,
                             int param4, int reserved);
typedef int (*RECFILE_OPEN)(RECFILE_HANDLE*, const char*, int, int, int, int, int, int);
// 21: non-zero when the recording is protected by a password.
RECFILE_API int RecFile_HasPassword(RECFILE_HANDLE handle);
typedef int (*RECFILE_HASPASSWORD)(RECFILE_HANDLE);
// 22: 0 when the password opens the recording (or it has none), -1 when it does not. The
// file keeps a salted hash of the password, never the text.
RECFILE_API int RecFile_CheckPassword(RECFILE_HANDLE handle, const char* password);
typedef int (*RECFILE_CHECKPASSWORD)(RECFILE_HANDLE, const char*);
// 23: closes the recording; the handle is gone.
RECFILE_API void RecFile_Close(RECFILE_HANDLE handle);
typedef void (*RECFILE_CLOSE)(RECFILE_HANDLE);
// 4: the number of streams.
RECFILE_API int RecFile_StreamCount(RECFILE_HANDLE handle);
typedef int (*RECFILE_STREAMCOUNT)(RECFILE_HANDLE);
// 6: 0 with the description of stream `index`; negative for an index outside the streams.
RECFILE_API int RecFile_StreamInfo(RECFILE_HANDLE handle, int index, RECFILE_STREAMINFO* out);
typedef int (*RECFILE_STREAMINFO_FN)(RECFILE_HANDLE, int, RECFILE_STREAMINFO*);
// 25: the recording's length in ms.
RECFILE_API int64_t RecFile_Duration(RECFILE_HANDLE handle);
typedef int64_t (*RECFILE_DURATION)(RECFILE_HANDLE);
// 29: 1 with the next frame; 0 at the end of the recording (frame kind 4, no data); negative
// on failure.
RECFILE_API int RecFile_ReadFrame(RECFILE_HANDLE handle, RECFILE_FRAME* frame);
typedef int (*RECFILE_READFRAME)(RECFILE_HANDLE, RECFILE_FRAME*);
// 31: the size (> 0) of the index block put in the record's frame data (and size); 0 when
// the recording has none.
RECFILE_API int RecFile_ReadIndex(RECFILE_HANDLE handle, RECFILE_FRAME* frame);
typedef int (*RECFILE_READINDEX)(RECFILE_HANDLE, RECFILE_FRAME*);
// 32: positions every stream (stream -1) at the last key frame at or before `seconds` from
// the start of the recording. 0 when positioned.
RECFILE_API int RecFile_Seek(RECFILE_HANDLE handle, int stream, int seconds);
typedef int (*RECFILE_SEEK)(RECFILE_HANDLE, int, int);

// The muxer: frames (the camera libraries' frame and stream descriptions) into a container
// file's bytes, format kind 1 FLV or 2 MPEG-TS (see platform/sdk/recfile/recmux.h).
//
// Output record of the muxer calls: going in, the caller's buffer (not touched by the
// library), the value 1, its capacity and 0; coming out, the produced bytes in a block of the
// library's (from malloc; the caller frees it with free()) and their length.
typedef recfile::MuxOutput RECFILE_MUXOUTPUT;
// 9: a muxer of the format kind (flags 0 for a whole file). 0 with the handle.
RECFILE_API int RecFile_MuxCreate(RECFILE_HANDLE* out, int kind, int flags);
typedef int (*RECFILE_MUXCREATE)(RECFILE_HANDLE*, int, int);
// 10: frees the muxer.
RECFILE_API void RecFile_MuxFree(RECFILE_HANDLE mux);
typedef void (*RECFILE_MUXFREE)(RECFILE_HANDLE);
// 11: starts a new file with the same streams.
RECFILE_API void RecFile_MuxReset(RECFILE_HANDLE mux);
typedef void (*RECFILE_MUXRESET)(RECFILE_HANDLE);
// 12: adds a stream; its index, or negative for a stream the format cannot carry.
RECFILE_API int RecFile_MuxAddStream(RECFILE_HANDLE mux, const RECFILE_STREAMINFO* info);
typedef int (*RECFILE_MUXADDSTREAM)(RECFILE_HANDLE, const RECFILE_STREAMINFO*);
// 13: the file's header. The last argument is not read.
RECFILE_API int RecFile_MuxHeader(RECFILE_HANDLE mux, RECFILE_MUXOUTPUT* out, int reserved);
typedef int (*RECFILE_MUXHEADER)(RECFILE_HANDLE, RECFILE_MUXOUTPUT*, int);
// 15: the bytes of one frame; negative for a frame of no stream added.
RECFILE_API int RecFile_MuxFrame(RECFILE_HANDLE mux, const recfile::Frame* frame, RECFILE_MUXOUTPUT* out);
typedef int (*RECFILE_MUXFRAME)(RECFILE_HANDLE, const recfile::Frame*, RECFILE_MUXOUTPUT*);
// 16: the file's trailer; a result other than 0 asks for the header to be written again at
// the start of the file (neither format does).
RECFILE_API int RecFile_MuxTrailer(RECFILE_HANDLE mux, RECFILE_MUXOUTPUT* out);
typedef int (*RECFILE_MUXTRAILER)(RECFILE_HANDLE, RECFILE_MUXOUTPUT*);
