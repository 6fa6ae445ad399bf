#include "gif_writer.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

class BitWriter {
 public:
  void Put(int code, int bits) {
    acc_ |= static_cast<uint32_t>(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(acc_ & 0xff));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  std::vector<uint8_t> Finish() {
    if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(acc_ & 0xff));
    acc_ = 0;
    count_ = 0;
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t acc_ = 0;
  int count_ = 0;
};

// LZW as GIF defines it, with 8-bit symbols: codes grow from 9 to 12 bits; when the table is
// full a clear code starts it anew.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& pixels) {
  const int minSize = 8, clear = 1 << minSize, end = clear + 1;
  BitWriter out;
  std::unordered_map<uint32_t, int> table;
  int codeSize = minSize + 1;
  int maxCode = end;
  out.Put(clear, codeSize);
  if (pixels.empty()) {
    out.Put(end, codeSize);
    return out.Finish();
  }
  int prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const uint8_t k = pixels[i];
    const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | k;
    auto it = table.find(key);
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    out.Put(prefix, codeSize);
    table[key] = ++maxCode;
    if (maxCode >= (1 << codeSize) && codeSize < 12) ++codeSize;
    if (maxCode == 4095) {
      out.Put(clear, codeSize);
      table.clear();
      codeSize = minSize + 1;
      maxCode = end;
    }
    prefix = k;
  }
  out.Put(prefix, codeSize);
  out.Put(end, codeSize);
  return out.Finish();
}

void Word(std::FILE* f, int v) {
  std::fputc(v & 0xff, f);
  std::fputc((v >> 8) & 0xff, f);
}

}  // namespace

bool WriteGif(const std::string& path, int width, int height, const std::vector<uint32_t>& palette,
              const std::vector<GifFrame>& frames) {
  if (palette.size() != 256) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite("GIF89a", 1, 6, f);
  Word(f, width);
  Word(f, height);
  std::fputc(0xF7, f);  // global colour table of 256 entries, 8 bits per primary
  std::fputc(0, f);
  std::fputc(0, f);
  for (uint32_t c : palette) {
    std::fputc((c >> 16) & 0xff, f);
    std::fputc((c >> 8) & 0xff, f);
    std::fputc(c & 0xff, f);
  }
  // Loop for ever.
  const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0};
  std::fwrite(loop, 1, sizeof loop, f);
  for (const GifFrame& frame : frames) {
    const uint8_t control[] = {0x21, 0xF9, 0x04, 0x04, static_cast<uint8_t>(frame.delayCs & 0xff),
                               static_cast<uint8_t>(frame.delayCs >> 8), 0, 0};
    std::fwrite(control, 1, sizeof control, f);
    std::fputc(0x2C, f);
    Word(f, 0);
    Word(f, 0);
    Word(f, width);
    Word(f, height);
    std::fputc(0, f);
    std::fputc(8, f);
    const std::vector<uint8_t> data = Compress(frame.indices);
    for (size_t i = 0; i < data.size(); i += 255) {
      const size_t n = std::min<size_t>(255, data.size() - i);
      std::fputc(static_cast<int>(n), f);
      std::fwrite(data.data() + i, 1, n, f);
    }
    std::fputc(0, f);
  }
  std::fputc(0x3B, f);
  return std::fclose(f) == 0;
}
