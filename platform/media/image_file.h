// Picture files of snapshots: PNG (libavcodec's encoder), JPEG (libjpeg) and BMP.
#pragma once

#include <cstdint>
#include <string>

namespace media {

enum class ImageFormat { kByExtension, kPng, kJpeg, kBmp };

// Writes an RGB picture (3 bytes a pixel, rows `stride` bytes apart) to path. kByExtension
// takes the format from ".png", ".jpg"/".jpeg" or ".bmp" (any case), PNG for anything else.
// quality (1..100) is for JPEG. False when the file cannot be written; a partly written file
// is removed.
bool SaveRgbImage(const uint8_t* rgb, int width, int height, int stride, const std::string& path,
                  ImageFormat format = ImageFormat::kByExtension, int quality = 90);

// The format kByExtension picks for path.
ImageFormat ImageFormatFor(const std::string& path);

}  // namespace media
