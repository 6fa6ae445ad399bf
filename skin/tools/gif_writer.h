// A small writer of looping animated GIF files: frames of 8-bit palette indices under one
// global palette of 256 colours, LZW-compressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifFrame {
  std::vector<uint8_t> indices;  // width * height palette indices
  int delayCs = 8;               // how long the frame shows, in 1/100 s
};

// palette: 256 entries of 0xRRGGBB.
bool WriteGif(const std::string& path, int width, int height, const std::vector<uint32_t>& palette,
              const std::vector<GifFrame>& frames);
