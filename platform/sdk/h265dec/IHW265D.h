// The H.265 decoder library: one decoder per handle, fed one access unit (Annex B, start codes
// included) at a time, giving 8-bit 4:2:0 pictures in display order. Built on the media
// pipeline's decoder (libavcodec's hevc); 10-bit and 4:2:2 streams come out converted.
//
// Results: IHW265D_OK with a picture, IHW265D_NEED_MORE_BITS when the unit gave no picture
// yet (parameter sets alone, or a picture the decoder holds back), negative on failure. The
// planes of a picture are the library's, allocated through the caller's allocation function,
// and stay valid until the next IHW265D_DecodeAU or IHW265D_Delete of that handle.
#pragma once

#include <cstdint>

#define IHW265D_API extern "C" __attribute__((visibility("default")))

typedef void* IH265DEC_HANDLE;

typedef void* (*IHW265D_MALLOC)(uint32_t channel, uint32_t size);
typedef void (*IHW265D_FREE)(uint32_t channel, void* block);
typedef void (*IHW265D_LOG)(uint32_t channel, int32_t level, const char* message);

typedef struct IHW265D_INIT_PARAM {
  uint32_t channel;       // the caller's number, handed back to the three functions below
  uint32_t maxWidth;      // the expected picture size (a hint: larger pictures decode too)
  uint32_t maxHeight;
  uint32_t maxRefFrames;  // 4 is enough for camera streams
  uint32_t threads;       // 0: one (lowest delay)
  uint32_t outputOrder;   // 0: display order
  uint32_t reserved;
  IHW265D_MALLOC mallocFxn;  // required
  IHW265D_FREE freeFxn;      // required
  IHW265D_LOG logFxn;        // optional: told why a unit was refused
} IHW265D_INIT_PARAM;

typedef struct IHW265D_INARGS {
  const uint8_t* stream;  // one access unit
  uint32_t length;
  uint64_t timestamp;     // handed back with its picture
  uint32_t endOfStream;   // reserved (0)
  uint32_t reserved;
} IHW265D_INARGS;

typedef struct IHW265D_OUTARGS {
  uint32_t bytesUsed;
  uint32_t reserved[4];
  int32_t pictureNumber;  // the caller sets -1; pictures given since the decoder was made, from 0
  uint32_t width;
  uint32_t height;
  uint32_t yStride;
  uint32_t uvStride;
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  uint64_t timestamp;
  uint32_t spare[28];
} IHW265D_OUTARGS;

constexpr int32_t IHW265D_OK = 0;
constexpr int32_t IHW265D_NEED_MORE_BITS = 1;
constexpr int32_t IHW265D_INVALID_ARGUMENT = -1;  // a null pointer, no allocation functions, no data
constexpr int32_t IHW265D_MALLOC_FAIL = -2;
constexpr int32_t IHW265D_DECODE_ERROR = -3;      // the unit is damaged or not H.265
constexpr int32_t IHW265D_INIT_FAIL = -4;

IHW265D_API int32_t IHW265D_Create(IH265DEC_HANDLE* handle, const IHW265D_INIT_PARAM* param);
IHW265D_API int32_t IHW265D_DecodeAU(IH265DEC_HANDLE handle, const IHW265D_INARGS* in, IHW265D_OUTARGS* out);
IHW265D_API int32_t IHW265D_Delete(IH265DEC_HANDLE handle);
