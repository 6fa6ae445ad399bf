// The four decoders over clips made by the ffmpeg tool: every picture at its size with the
// clip's colours (1920x1080 and sizes that are not whole macroblocks), the wait for a key
// frame, damaged frames dropped with the next key frame decoding, size changes, and MPEG-4's
// header size rule.
#include <gtest/gtest.h>

#include "camera/base/avm_types.h"
#include "camera/playback/decoders/video_decoder.h"
#include "camera/playback/library.h"
#include "tests/camera/playback/fixture.h"

namespace {

using vidrosa::KqPicture;
using vidrosa::MakeVideoDecoder;
using vidrosa_test::MakeVideo;
using vidrosa_test::Unit;
using vidrosa_test::Video;

// The picture borrows the unit's bytes: data points into u.data and nothing is copied here. Decode
// writes its planes, strides and size into the same struct, so the tests build a new one for each
// frame.
KqPicture Frame(const Unit& u) {
  KqPicture p;
  p.data = reinterpret_cast<const uint8_t*>(u.data.data());
  p.size = static_cast<int>(u.data.size());
  p.key = u.key ? 1 : 0;
  return p;
}

// Every clip of this program's tests, made up front in one run of the ffmpeg tool per set of
// quarters (the tests then find them made).
class Clips : public ::testing::Environment {
 public:
  // The entries must match the MakeVideo calls of the tests in codec, size, frame count, key
  // spacing and colours.
  void SetUp() override {
    using S = vidrosa_test::VideoClip;
    const auto& a = mediapeer::kQuadsA;
    const auto& b = mediapeer::kQuadsB;
    std::vector<S> all;
    for (const char* codec : {"h264", "h265", "mjpeg", "mpeg4"}) {
      // The two numbers after the size are the frame count and the distance between key frames: 4,
      // 2 puts keys at frames 0 and 2, and 12, 6 puts them at 0 and 6.
      all.push_back(S{codec, 1920, 1080, 4, 2, a});
      all.push_back(S{codec, 320, 240, 12, 6, a});
    }
    all.insert(all.end(), {S{"h264", 1918, 1078, 4, 2, a}, S{"h265", 354, 290, 4, 2, a}, S{"mjpeg", 318, 238, 4, 2, a},
                           S{"mpeg4", 354, 290, 4, 2, a}, S{"h265", 320, 240, 6, 3, a}, S{"h264", 320, 240, 6, 3, a},
                           S{"h265", 176, 144, 6, 3, b}, S{"h264", 176, 144, 6, 3, b}, S{"mpeg4", 320, 240, 6, 3, a},
                           S{"h265", 1918, 1078, 4, 2, b}, S{"mjpeg", 1918, 1078, 4, 2, b},
                           S{"h264", 320, 240, 3, 3, a}, S{"h264", 320, 240, 3, 3, b}, S{"mjpeg", 320, 240, 3, 1, a}});
    vidrosa_test::MakeVideos(dir_, all);
  }

 private:
  testing_support::TempDir dir_;
};
::testing::Environment* const kClips = ::testing::AddGlobalTestEnvironment(new Clips);

class Decoders : public ::testing::Test {
 protected:
  // Runs once, ahead of the suite's first test, so each decoder below is made after Init.
  static void SetUpTestSuite() { vidrosa::Init(); }
  testing_support::TempDir dir_;
};

struct Case {
  const char* codec;
  int width, height;
};

TEST_F(Decoders, EveryPictureComesOutAtItsSizeWithTheClipsColours) {
  // With 16-pixel macroblocks 1080 lines are 67.5 rows and 354 pixels are 22 blocks and 2 pixels
  // over, so the coded picture is larger than the visible one and the decoder has to report the
  // visible size. All sizes are even because the colour planes have half the width and height.
  const Case cases[] = {
      {"h264", 1920, 1080}, {"h265", 1920, 1080}, {"mjpeg", 1920, 1080}, {"mpeg4", 1920, 1080},
      {"h264", 1918, 1078}, {"h265", 354, 290},   {"mjpeg", 318, 238},   {"mpeg4", 354, 290},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    Video v = MakeVideo(dir_, c.codec, c.width, c.height, 4, 2);
    ASSERT_FALSE(v.units.empty());
    ASSERT_TRUE(v.units[0].key);
    auto d = MakeVideoDecoder(v.codecId, c.width, c.height);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->CodecId(), v.codecId);
    int pictures = 0;
    for (const Unit& u : v.units) {
      KqPicture p = Frame(u);
      // A failed decode does not stop the loop; it leaves the count short, and the comparison
      // after the loop reports it.
      if (d->Decode(&p) != vidrosa::kDecodeOk) continue;
      ++pictures;
      EXPECT_EQ(p.width, c.width);
      EXPECT_EQ(p.height, c.height);
      vidrosa_test::ExpectYuvQuarters(p.y, p.u, p.v, p.yStride, p.uvStride, p.width, p.height, mediapeer::kQuadsA);
    }
    EXPECT_EQ(pictures, static_cast<int>(v.units.size()));  // one picture per frame, none held back
  }
}

TEST_F(Decoders, WaitForAKeyFrameAndRecoverFromDamageAtTheNextOne) {
  const std::string junk(3000, '\x5a');
  for (const char* codec : {"h264", "h265", "mjpeg", "mpeg4"}) {
    SCOPED_TRACE(codec);
    Video v = MakeVideo(dir_, codec, 320, 240, 12, 6);
    ASSERT_EQ(v.units.size(), 12u);
    auto d = MakeVideoDecoder(v.codecId, 320, 240);
    ASSERT_NE(d, nullptr);
    // MJPEG codes each frame on its own, so its second frame is a key frame too and cannot show
    // the wait.
    if (!v.units[1].key) {
      KqPicture notKey = Frame(v.units[1]);
      EXPECT_EQ(d->Decode(&notKey), vidrosa::kDecodeFailed) << "a stream starts at a key frame";
    }
    // Marked as a key frame so that the wait for one cannot be the reason for the refusal; what
    // remains is that it carries no frame.
    KqPicture empty;
    empty.key = 1;
    EXPECT_EQ(d->Decode(&empty), vidrosa::kDecodeFailed);
    for (int i = 0; i < 3; ++i) {
      KqPicture p = Frame(v.units[i]);
      ASSERT_EQ(d->Decode(&p), vidrosa::kDecodeOk) << i;
    }
    KqPicture damaged = Frame(Unit{junk, false});
    EXPECT_NE(d->Decode(&damaged), vidrosa::kDecodeOk);
    // The next key frame decodes whole.
    ASSERT_TRUE(v.units[6].key);
    // Frames 3 to 5 are never offered. A key frame refers to no earlier one, so the gap between 2
    // and 6 does not matter.
    KqPicture next = Frame(v.units[6]);
    ASSERT_EQ(d->Decode(&next), vidrosa::kDecodeOk);
    vidrosa_test::ExpectYuvQuarters(next.y, next.u, next.v, next.yStride, next.uvStride, 320, 240,
                                    mediapeer::kQuadsA);
    // A reset waits for a key frame again.
    ASSERT_EQ(d->Reset(), 0);
    // Frame 7 directly follows the decoded frame 6 and would be decodable after it, so its refusal
    // comes from the reset alone.
    KqPicture after = Frame(v.units[7]);
    if (!v.units[7].key) {
      EXPECT_EQ(d->Decode(&after), vidrosa::kDecodeFailed);
    }
  }
}

// The new size arrives inside the stream: the caller passes the key frame of a smaller clip to the
// same decoder and tells it nothing. Both codecs return the new picture; they differ only at the
// frame after it.
TEST_F(Decoders, AnH265SizeChangeGetsAFreshDecoderAndH264OnlyRecordsIt) {
  for (const char* codec : {"h265", "h264"}) {
    SCOPED_TRACE(codec);
    Video first = MakeVideo(dir_, codec, 320, 240, 6, 3);
    Video second = MakeVideo(dir_, codec, 176, 144, 6, 3, mediapeer::kQuadsB);
    auto d = MakeVideoDecoder(first.codecId, 320, 240);
    ASSERT_NE(d, nullptr);
    for (const Unit& u : first.units) {
      KqPicture p = Frame(u);
      ASSERT_EQ(d->Decode(&p), vidrosa::kDecodeOk);
    }
    KqPicture changed = Frame(second.units[0]);
    ASSERT_EQ(d->Decode(&changed), vidrosa::kDecodeOk);
    EXPECT_EQ(changed.width, 176);
    // The picture stays readable after the decoder behind it was replaced.
    vidrosa_test::ExpectYuvQuarters(changed.y, changed.u, changed.v, changed.yStride, changed.uvStride, 176, 144,
                                     mediapeer::kQuadsB);
    int w = 0, h = 0;
    d->Size(&w, &h);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
    // Frame 1 builds on the key frame just decoded. H.265 refuses it all the same, because the
    // replacement decoder starts out waiting for a key frame; H.264 kept its decoder and goes on.
    KqPicture following = Frame(second.units[1]);
    ASSERT_FALSE(second.units[1].key);
    const bool h265 = std::string(codec) == "h265";
    EXPECT_EQ(d->Decode(&following), h265 ? vidrosa::kDecodeFailed : vidrosa::kDecodeOk)
        << "only the fresh H.265 decoder waits for the next key frame";
    KqPicture key = Frame(second.units[3]);
    ASSERT_TRUE(second.units[3].key);
    EXPECT_EQ(d->Decode(&key), vidrosa::kDecodeOk);
  }
}

TEST_F(Decoders, Mpeg4TakesOnlyItsOwnHeaderSizeAndKeepsItsLastPicture) {
  Video v = MakeVideo(dir_, "mpeg4", 320, 240, 6, 3);
  // Making the decoder succeeds with any size here; the mismatch, 40x30 macroblocks against the
  // clip's 20x15, shows only when frames are decoded.
  auto wrong = MakeVideoDecoder(AVM_CODEC_MPEG4, 640, 480);
  ASSERT_NE(wrong, nullptr);
  for (const Unit& u : v.units) {
    KqPicture p = Frame(u);
    EXPECT_NE(wrong->Decode(&p), vidrosa::kDecodeOk);
  }
  // 312x232 rounds up to the same macroblocks as the header's 320x240.
  auto d = MakeVideoDecoder(AVM_CODEC_MPEG4, 312, 232);
  ASSERT_NE(d, nullptr);
  KqPicture none;
  EXPECT_EQ(d->CurrentPicture(&none), 0);
  KqPicture first = Frame(v.units[0]);  // the header with a picture behind it
  ASSERT_EQ(d->Decode(&first), vidrosa::kDecodeOk);
  KqPicture current;
  ASSERT_EQ(d->CurrentPicture(&current), 1);
  // Equal pointers, not just equal pixels: the current picture is the plane memory that Decode
  // handed out.
  EXPECT_EQ(current.y, first.y);
  // The header's size wins over the one asked for: 312 / 16 = 19.5 rounds up to 20 macroblocks,
  // 320 pixels, and 232 / 16 = 14.5 rounds up to 15, 240 lines.
  EXPECT_EQ(current.width, 320);
  EXPECT_EQ(current.height, 240);
  EXPECT_EQ(d->SnapshotJpeg(90, dir_.file("m.jpg").c_str()), 0);
  EXPECT_EQ(d->SnapshotBmp(dir_.file("m.bmp").c_str()), 0);
}

TEST_F(Decoders, OnlyTheFourCodecsMakeADecoder) {
  // H.263 has a codec constant but no decoder, so it is refused like the numbers that name none of
  // the four.
  for (int id : {AVM_CODEC_H263, 0, 2, 99, -1}) EXPECT_EQ(MakeVideoDecoder(id, 320, 240), nullptr) << id;
}

}  // namespace
