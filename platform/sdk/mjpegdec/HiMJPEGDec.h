// The MJPEG decoder library: one decoder per handle, one JPEG picture per call, giving 8-bit
// 4:2:0 planes (pictures sampled otherwise, 4:2:2 from most cameras, come out converted).
// Built on the media pipeline's decoder (libavcodec's mjpeg).
//
// Results: HI_MJPEG_OK with a picture, negative on failure. The planes belong to the decoder
// and stay valid until its next HiMJPEGDecFrame or HiMJPEGDecDestroy.
#pragma once

#include <cstdint>

#define HIMJPEG_API extern "C" __attribute__((visibility("default")))

typedef void* HI_MJPEG_HANDLE;

typedef struct HI_MJPEG_CREATE_PARAM {
  uint32_t reserved0;
  uint32_t reserved1;
  uint32_t maxWidth;   // pictures wider or taller are refused (4096 takes what cameras send)
  uint32_t maxHeight;
  uint32_t reserved2[3];
} HI_MJPEG_CREATE_PARAM;

// Picture layouts of `format`; this library always gives HI_MJPEG_YUV420.
constexpr uint32_t HI_MJPEG_YUV420 = 0;
constexpr uint32_t HI_MJPEG_YUV422 = 1;
constexpr uint32_t HI_MJPEG_YUV444 = 2;
constexpr uint32_t HI_MJPEG_YUV400 = 3;
constexpr uint32_t HI_MJPEG_YUV411 = 4;

typedef struct HI_MJPEG_PICTURE {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  uint32_t width;
  uint32_t height;
  uint32_t yStride;
  uint32_t uvStride;
  uint32_t format;
  uint32_t reserved[8];
} HI_MJPEG_PICTURE;

constexpr int32_t HI_MJPEG_OK = 0;
constexpr int32_t HI_MJPEG_ERR_ARGUMENT = -1;   // a null pointer, no data, not a live handle
constexpr int32_t HI_MJPEG_ERR_DECODE = -2;     // not a whole JPEG picture
constexpr int32_t HI_MJPEG_ERR_TOO_LARGE = -3;  // beyond the size given at creation

// Null when the decoder cannot be made (no parameters, a size of 0).
HIMJPEG_API HI_MJPEG_HANDLE HiMJPEGDecCreate(const HI_MJPEG_CREATE_PARAM* param);
// timestamp and flags are reserved (0).
HIMJPEG_API int32_t HiMJPEGDecFrame(HI_MJPEG_HANDLE handle, const uint8_t* data, uint32_t size, uint64_t timestamp,
                                    uint32_t flags, HI_MJPEG_PICTURE* out, uint32_t reserved);
HIMJPEG_API int32_t HiMJPEGDecDestroy(HI_MJPEG_HANDLE handle);
