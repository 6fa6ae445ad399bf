/*
 * Saves packed 8-bit RGB rows as BMP, JPEG or PNG. SaveRgbImage checks the arguments once, settles
 * the format and hands over to one writer; the writers rely on those checks. BMP is built by hand,
 * JPEG goes through libjpeg and PNG through FFmpeg's encoder. Each writer ends in Finish once its
 * file is open, so a failed write does not leave a partial picture behind.
 */
#include "platform/media/image_file.h"

#include <cstdio>
#include <csetjmp>
#include <memory>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

namespace media {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Takes over the file and closes it itself, because buffered data may reach the disk only at
// fclose and a full disk may show only there. release() keeps the deleter from closing it twice.
bool Finish(File f, const std::string& path, bool ok) {
  if (std::fclose(f.release()) != 0) ok = false;
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool WriteBmp(const uint8_t* rgb, int w, int h, int stride, const std::string& path) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  // Rows are padded to four bytes and stored bottom-up in blue, green, red order.
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t image = row * static_cast<uint32_t>(h);
  uint8_t header[54] = {'B', 'M'};
  // BMP numbers are little-endian; shifting byte by byte gives that order on any machine.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(2, 54 + image);
  // Pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  header[26] = 1;
  header[28] = 24;
  put32(34, image);
  put32(38, 2835);
  put32(42, 2835);
  bool ok = std::fwrite(header, 1, sizeof header, f.get()) == sizeof header;
  // The loop writes only w * 3 bytes of the line, so the padding stays zero.
  std::vector<uint8_t> line(row, 0);
  for (int y = h - 1; ok && y >= 0; --y) {
    const uint8_t* src = rgb + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      line[x * 3] = src[x * 3 + 2];
      line[x * 3 + 1] = src[x * 3 + 1];
      line[x * 3 + 2] = src[x * 3];
    }
    ok = std::fwrite(line.data(), 1, row, f.get()) == row;
  }
  return Finish(std::move(f), path, ok);
}

// mgr must stay the first member: JpegFail casts libjpeg's pointer to it back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg's own handler ends the process; this one returns to the writer instead.
void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

bool WriteJpeg(const uint8_t* rgb, int w, int h, int stride, const std::string& path, int quality) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  // Errors in the libjpeg calls below come back here with a non-zero value. The jump runs no
  // destructors, so objects that need one must not be created between here and the end of
  // compression.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return Finish(std::move(f), path, false);
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Quality is held to 1..100: 0 becomes 1 and 150 becomes 100.
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  bool ok = !std::ferror(f.get());
  return Finish(std::move(f), path, ok);
}

bool WritePng(const uint8_t* rgb, int w, int h, int stride, const std::string& path) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  bool ok = ctx && frame && pkt;
  if (ok) {
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_RGB24;
    ctx->time_base = AVRational{1, 25};
    ok = avcodec_open2(ctx, codec, nullptr) >= 0;
  }
  if (ok) {
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = w;
    frame->height = h;
    // The frame borrows the caller's pixels without a buffer reference, so av_frame_free leaves
    // them alone.
    frame->data[0] = const_cast<uint8_t*>(rgb);
    frame->linesize[0] = stride;
    // The null frame marks the end of input, so the encoder hands over its packet at once.
    ok = avcodec_send_frame(ctx, frame) >= 0 && avcodec_send_frame(ctx, nullptr) >= 0 &&
         avcodec_receive_packet(ctx, pkt) >= 0;
  }
  if (ok) {
    // Opened only after encoding worked, so a failed encode leaves an existing file at this path
    // as it was.
    File f(std::fopen(path.c_str(), "wb"));
    ok = f && std::fwrite(pkt->data, 1, static_cast<size_t>(pkt->size), f.get()) == static_cast<size_t>(pkt->size);
    if (f) ok = Finish(std::move(f), path, ok);
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return ok;
}

// Only s is lowered, and only A to Z, so tail must be given in lower case: "A.JPG" matches ".jpg".
bool EndsWith(const std::string& s, const char* tail) {
  std::string t(tail);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = s[s.size() - t.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != t[i]) return false;
  }
  return true;
}

}  // namespace

ImageFormat ImageFormatFor(const std::string& path) {
  if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg")) return ImageFormat::kJpeg;
  if (EndsWith(path, ".bmp")) return ImageFormat::kBmp;
  // Any other extension, or none, means PNG.
  return ImageFormat::kPng;
}

bool SaveRgbImage(const uint8_t* rgb, int width, int height, int stride, const std::string& path, ImageFormat format,
                  int quality) {
  // A stride below width * 3 would make rows overlap; negative strides, used for bottom-up
  // pictures, are refused too.
  if (!rgb || width <= 0 || height <= 0 || stride < width * 3 || path.empty()) return false;
  if (format == ImageFormat::kByExtension) format = ImageFormatFor(path);
  switch (format) {
    case ImageFormat::kJpeg: return WriteJpeg(rgb, width, height, stride, path, quality);
    case ImageFormat::kBmp: return WriteBmp(rgb, width, height, stride, path);
    default: return WritePng(rgb, width, height, stride, path);
  }
}

}  // namespace media
