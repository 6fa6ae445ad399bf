// The Xvid decoder library's colour conversion, which Debian's build of the library does not
// offer: a 4:2:0 picture (BT.601 studio range) into one of Xvid's colour spaces, done with
// libswscale.
//
// Beside the Y stride it takes the U/V stride: pictures of other decoders do not always keep
// it at half the Y stride. Colour spaces (xvid.h): XVID_CSP_I420 and XVID_CSP_YV12 (planes one
// after the other at dstStride and dstStride / 2), XVID_CSP_YUY2, XVID_CSP_UYVY,
// XVID_CSP_BGR and XVID_CSP_RGB (24-bit, bytes in that order), XVID_CSP_BGRA,
// XVID_CSP_RGBA, XVID_CSP_ARGB and XVID_CSP_ABGR (32-bit), XVID_CSP_RGB565 and
// XVID_CSP_RGB555 (16-bit, little-endian words), each optionally with XVID_CSP_VFLIP (rows
// bottom-up). interlacing must be 0.
#pragma once

#include <stdint.h>
#include <xvid.h>

// 0 when converted; XVID_ERR_FORMAT for a colour space it lacks, XVID_ERR_FAIL for a bad
// picture (no planes, a size of 0 or over 8192, strides too short).
extern "C" int xvid_image_output(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride,
                                 int width, int height, uint8_t* dst, int dstStride, int csp, int interlacing);
