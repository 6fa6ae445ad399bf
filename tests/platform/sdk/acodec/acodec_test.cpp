// The audio codec library through its ordinals: every codec's sound made by the ffmpeg tool
// decodes to a 440 Hz tone of the right length, MP3 and AAC tell their format from their
// frame headers, frames cut anywhere decode whole, and handles that are not live are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/sdk/acodec/acodec.h"
#include "platform/win32/library.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"

namespace {

struct Library {
  Library() {
    HMODULE m = LoadLibraryA("libacodec.so");
    EXPECT_NE(m, nullptr) << win32::LastLibraryError();
    info = reinterpret_cast<ACODEC_GETAUDIOINFO>(GetProcAddress(m, MAKEINTRESOURCEA(ACODEC_ORDINAL_AUDIO_INFO)));
    create = reinterpret_cast<ACODEC_CREATEDECODER>(GetProcAddress(m, MAKEINTRESOURCEA(ACODEC_ORDINAL_CREATE_DECODER)));
    decode = reinterpret_cast<ACODEC_DECODE>(GetProcAddress(m, MAKEINTRESOURCEA(ACODEC_ORDINAL_DECODE)));
    destroy = reinterpret_cast<ACODEC_DESTROY>(GetProcAddress(m, MAKEINTRESOURCEA(ACODEC_ORDINAL_DESTROY)));
  }
  ACODEC_GETAUDIOINFO info;
  ACODEC_CREATEDECODER create;
  ACODEC_DECODE decode;
  ACODEC_DESTROY destroy;
};

// Frequency of the first channel from its rises through zero (with a margin, so coding noise
// around zero does not count), measured between the first and the last rise so that the
// silence codecs put around the sound does not count either.
double Frequency(const std::vector<int16_t>& s, int channels, int rate) {
  int rises = 0;
  size_t first = 0, last = 0;
  bool low = false;
  for (size_t i = 0; i < s.size(); i += channels) {
    if (s[i] < -1000) low = true;
    if (low && s[i] > 1000) {
      if (rises++ == 0) first = i;
      last = i;
      low = false;
    }
  }
  if (rises < 2) return 0;
  return (rises - 1) * static_cast<double>(rate) / ((last - first) / channels);
}

// Tones of one second made in one run of the ffmpeg tool: each output's rate, channels and
// encoder options.
struct Tone {
  std::string name;
  int rate, channels;
  std::vector<std::string> options;
};
std::vector<std::string> Tones(testing_support::TempDir& dir, const std::vector<Tone>& tones) {
  std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=1"};
  for (const Tone& t : tones) {
    a.insert(a.end(), {"-ar", std::to_string(t.rate), "-ac", std::to_string(t.channels)});
    a.insert(a.end(), t.options.begin(), t.options.end());
    a.push_back(dir.file(t.name));
  }
  EXPECT_TRUE(mediapeer::Run(a, dir.file("tones.log"))) << testing_support::ReadFile(dir.file("tones.log"));
  std::vector<std::string> out;
  for (const Tone& t : tones) out.push_back(testing_support::ReadFile(dir.file(t.name)));
  return out;
}

TEST(AudioCodecs, EveryCodecDecodesTheToneAtItsRate) {
  testing_support::TempDir dir;
  Library lib;
  ASSERT_TRUE(lib.info && lib.create && lib.decode && lib.destroy);
  const struct {
    int codec;
    int rate, channels;  // of the source and of the decoded sound
    size_t frameBytes;   // whole frames per call (0: any cut)
    std::vector<std::string> options;
  } cases[] = {
      {ACODEC_PCMA, 8000, 1, 160, {"-f", "alaw"}},
      {ACODEC_PCMU, 8000, 1, 160, {"-f", "mulaw"}},
      {ACODEC_L16, 8000, 1, 320, {"-f", "s16be"}},
      {ACODEC_G722, 16000, 1, 160, {"-c:a", "g722", "-f", "g722"}},
      {ACODEC_G726, 8000, 1, 80, {"-c:a", "g726le", "-b:a", "32k", "-f", "g726le"}},
      {ACODEC_G723, 8000, 1, 24, {"-c:a", "g723_1", "-b:a", "6300", "-f", "g723_1"}},
      {ACODEC_MP3, 44100, 2, 0, {"-c:a", "libmp3lame", "-id3v2_version", "0", "-write_xing", "0", "-f", "mp3"}},
      {ACODEC_AAC, 48000, 2, 0, {"-c:a", "aac", "-f", "adts"}},
  };
  std::vector<Tone> tones;
  for (const auto& c : cases) tones.push_back(Tone{"tone" + std::to_string(c.codec), c.rate, c.channels, c.options});
  const std::vector<std::string> made = Tones(dir, tones);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.codec);
    const std::string& data = made[i];
    ASSERT_FALSE(data.empty());
    ACODEC_HANDLE d = lib.create(c.codec);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> out(1 << 20);
    std::vector<int16_t> pcm;
    const size_t step = c.frameBytes ? c.frameBytes * 4 : 777;  // MP3 and AAC cut mid-frame
    for (size_t at = 0; at < data.size(); at += step) {
      const int n = lib.decode(d, reinterpret_cast<const uint8_t*>(data.data() + at),
                               static_cast<int>(std::min(step, data.size() - at)), out.data(), static_cast<int>(out.size()));
      ASSERT_GE(n, 0);
      const int16_t* s = reinterpret_cast<const int16_t*>(out.data());
      pcm.insert(pcm.end(), s, s + n / 2);
    }
    lib.destroy(d);
    const double seconds = static_cast<double>(pcm.size()) / c.channels / c.rate;
    EXPECT_NEAR(seconds, 1.0, 0.1);
    EXPECT_NEAR(Frequency(pcm, c.channels, c.rate), 440.0, 15.0);
  }
}

TEST(AudioCodecs, FormatsComeFromFrameHeadersOrTheCodec) {
  testing_support::TempDir dir;
  Library lib;
  const std::vector<std::string> made = Tones(
      dir, {{"a.mp3", 22050, 1, {"-c:a", "libmp3lame", "-b:a", "32k", "-id3v2_version", "0", "-write_xing", "0", "-f", "mp3"}},
            {"a.aac", 16000, 2, {"-c:a", "aac", "-f", "adts"}}});
  const std::string& mp3 = made[0];
  const std::string& aac = made[1];
  const std::string junk(300, '\x37');
  const struct {
    int codec;
    std::string data;
    int result, rate, bits, channels, bitRate;
  } cases[] = {
      {ACODEC_MP3, mp3, 0, 22050, 16, 1, 32000},
      {ACODEC_MP3, junk + mp3.substr(0, 1000), 0, 22050, 16, 1, 32000},  // a header after leading bytes
      {ACODEC_AAC, aac, 0, 16000, 16, 2, -1},
      {ACODEC_AAC, junk, -1, 0, 0, 0, 0},
      {ACODEC_MP3, aac.substr(0, 3), -1, 0, 0, 0, 0},
      {ACODEC_PCMA, junk, 0, 8000, 16, 1, 64000},
      {ACODEC_G726, "", 0, 8000, 16, 1, 32000},
      {ACODEC_L16, junk, -1, 0, 0, 0, 0},
      {99, junk, -1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int rate = -5, bits = -5, channels = -5, bitRate = -5;
    EXPECT_EQ(lib.info(c.codec, reinterpret_cast<const uint8_t*>(c.data.data()), static_cast<int>(c.data.size()),
                       &rate, &bits, &channels, &bitRate),
              c.result)
        << c.codec;
    EXPECT_EQ(rate, c.rate) << c.codec;
    EXPECT_EQ(bits, c.bits) << c.codec;
    EXPECT_EQ(channels, c.channels) << c.codec;
    if (c.bitRate >= 0) {
      EXPECT_EQ(bitRate, c.bitRate) << c.codec;
    }
  }
  EXPECT_EQ(lib.info(ACODEC_MP3, reinterpret_cast<const uint8_t*>(mp3.data()), 400, nullptr, nullptr, nullptr,
                     nullptr),
            0);
}

TEST(AudioCodecs, CodecsWithoutAnEncoderHereDecodeTheirFrames) {
  Library lib;
  // Frames of silence: AMR-NB at 12.2 kbit/s and AMR-WB at 6.6 kbit/s (table of contents byte,
  // then the bits), G.729 at 8 kbit/s.
  const struct {
    int codec;
    std::string frame;
    int samples;
  } cases[] = {
      {ACODEC_AMR, std::string(1, '\x3c') + std::string(31, '\0'), 160},
      {ACODEC_AMRWB, std::string(1, '\x04') + std::string(17, '\0'), 320},
      {ACODEC_G729, std::string(10, '\0'), 80},
  };
  std::vector<uint8_t> out(4096);
  for (const auto& c : cases) {
    ACODEC_HANDLE d = lib.create(c.codec);
    ASSERT_NE(d, nullptr) << c.codec;
    EXPECT_EQ(lib.decode(d, reinterpret_cast<const uint8_t*>(c.frame.data()), static_cast<int>(c.frame.size()),
                         out.data(), static_cast<int>(out.size())),
              c.samples * 2)
        << c.codec;
    lib.destroy(d);
  }
}

TEST(AudioCodecs, RefusesWhatItDoesNotKnow) {
  Library lib;
  EXPECT_EQ(lib.create(200), nullptr);
  EXPECT_EQ(lib.create(-1), nullptr);
  uint8_t out[64];
  const uint8_t in[4] = {1, 2, 3, 4};
  int stranger = 0;
  EXPECT_EQ(lib.decode(&stranger, in, 4, out, 64), -1);
  EXPECT_EQ(lib.decode(nullptr, in, 4, out, 64), -1);
  lib.destroy(&stranger);  // ignored
  ACODEC_HANDLE d = lib.create(ACODEC_PCMU);
  EXPECT_EQ(lib.decode(d, in, 4, nullptr, 64), -1);
  EXPECT_EQ(lib.decode(d, in, 4, out, 4), 4) << "sound beyond the room is dropped";
  EXPECT_EQ(lib.decode(d, nullptr, 4, out, 64), 0);
  lib.destroy(d);
  EXPECT_EQ(lib.decode(d, in, 4, out, 64), -1) << "destroyed";
}

}  // namespace
