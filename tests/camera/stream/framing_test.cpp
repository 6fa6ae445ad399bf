// Key-frame detection and the ADTS header of the RTSP and RTMP clients.
#include <gtest/gtest.h>

#include <string>

#include "camera/stream/client/framing.h"
#include "camera/stream/pellium.h"

using namespace pellium;

TEST(Framing, KeyFramesAreFoundByTheFirstKnownNalAfterAStartCode) {
  struct Case {
    int codec;
    std::string data;
    int kind;
  } cases[] = {
      {AVM_CODEC_H264, std::string("\0\0\0\1\x67\x42\0\0\0\1\x68", 11), 2},
      {AVM_CODEC_H264, std::string("\0\0\0\1\x65\x88", 6), 2},
      {AVM_CODEC_H264, std::string("\0\0\0\1\x61\x9a", 6), 0},
      {AVM_CODEC_H264, std::string("\0\0\0\1\x09\xf0\0\0\0\1\x65\x88", 12), 2},  // delimiter skipped
      {AVM_CODEC_H264, std::string("\0\0\0\1\x41\x9a\0\0\0\1\x65", 11), 2},      // unknown first NAL skipped
      {AVM_CODEC_H264, std::string("\0\0\1\x65\x88", 5), 0},                     // 3-byte start code only
      {AVM_CODEC_H265, std::string("\0\0\0\1\x40\x01", 6), 2},
      {AVM_CODEC_H265, std::string("\0\0\0\1\x02\x01", 6), 0},
      {AVM_CODEC_MJPEG, std::string("\xff\xd8", 2), 2},
      {AVM_CODEC_MPEG4, std::string("\0\0\0\1\x65", 5), 0},
      {AVM_CODEC_H264, std::string("\0\0\0\1", 4), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(avm_video_frame_kind(c.codec, reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()), c.kind)
        << c.codec << " " << c.data.size();
  }
  EXPECT_EQ(avm_video_frame_kind(AVM_CODEC_H264, nullptr, 10), 0);
}

TEST(Framing, AdtsHeaderForCommonAndUncommonRates) {
  struct Case {
    size_t n;
    int rate, channels;
    uint8_t want[7];
  } cases[] = {
      {100, 48000, 2, {0xFF, 0xF1, 0x4C, 0x80, 0x0D, 0x7F, 0xFC}},
      {100, 44100, 2, {0xFF, 0xF1, 0x50, 0x80, 0x0D, 0x7F, 0xFC}},
      {100, 32000, 1, {0xFF, 0xF1, 0x54, 0x40, 0x0D, 0x7F, 0xFC}},
      {100, 16000, 1, {0xFF, 0xF1, 0x60, 0x40, 0x0D, 0x7F, 0xFC}},
      {100, 96000, 2, {0xFF, 0xF1, 0x40, 0x80, 0x0D, 0x7F, 0xFC}},
      // Rates a camera also uses get their own index, not a claim of 96 kHz.
      {100, 8000, 1, {0xFF, 0xF1, 0x6C, 0x40, 0x0D, 0x7F, 0xFC}},
      {100, 22050, 2, {0xFF, 0xF1, 0x5C, 0x80, 0x0D, 0x7F, 0xFC}},
      // A frame longer than 2041 bytes needs the top bits of the 13-bit length.
      {3000, 48000, 2, {0xFF, 0xF1, 0x4C, 0x81, 0x77, 0xFF, 0xFC}},
  };
  for (const auto& c : cases) {
    uint8_t got[7];
    avm_adts_header(got, c.n, c.rate, c.channels);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.want[i]) << c.rate << " byte " << i;
  }
}
