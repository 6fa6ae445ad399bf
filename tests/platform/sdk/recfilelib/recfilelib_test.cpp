// The recording-file library bound by its ordinals, as the play channel binds it: the
// records it fills, the frame record's layout check, the password and the end of a file.
#include "platform/sdk/recfilelib/recfilelib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/library.h"
#include "testing/recfixture/RecordingWriter.h"
#include "testing/support/TempDir.h"

namespace {

// The ordinal travels in place of a name pointer. The cast is unchecked, so F must match the
// export's real signature; an ordinal that is not found gives null, which the ASSERT_TRUE after
// the binds catches.
template <class F>
F Bind(HMODULE m, int ordinal) {
  return reinterpret_cast<F>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)));
}

TEST(RecFileLibrary, ReadsARecordingThroughItsOrdinals) {
  HMODULE m = LoadLibraryA("librecfile.so");
  ASSERT_NE(m, nullptr) << win32::LastLibraryError();
  auto open = Bind<RECFILE_OPEN>(m, RECFILE_ORDINAL_OPEN);
  auto hasPassword = Bind<RECFILE_HASPASSWORD>(m, RECFILE_ORDINAL_HAS_PASSWORD);
  auto check = Bind<RECFILE_CHECKPASSWORD>(m, RECFILE_ORDINAL_CHECK_PASSWORD);
  auto close = Bind<RECFILE_CLOSE>(m, RECFILE_ORDINAL_CLOSE);
  auto count = Bind<RECFILE_STREAMCOUNT>(m, RECFILE_ORDINAL_STREAM_COUNT);
  auto info = Bind<RECFILE_STREAMINFO_FN>(m, RECFILE_ORDINAL_STREAM_INFO);
  auto duration = Bind<RECFILE_DURATION>(m, RECFILE_ORDINAL_DURATION);
  auto read = Bind<RECFILE_READFRAME>(m, RECFILE_ORDINAL_READ_FRAME);
  auto index = Bind<RECFILE_READINDEX>(m, RECFILE_ORDINAL_READ_INDEX);
  auto seek = Bind<RECFILE_SEEK>(m, RECFILE_ORDINAL_SEEK);
  ASSERT_TRUE(open && hasPassword && check && close && count && info && duration && read && index && seek);

  testing_support::TempDir dir;
  recfixture::Track video;
  video.width = 64;
  video.height = 48;
  video.frame_rate = 25;
  video.extradata = std::string("\0\0\0\1\x67", 5);
  std::vector<recfixture::Frame> frames;
  // Timestamps run from 0 to 3960, with key frames at 0, 1000, 2000 and 3000.
  for (uint32_t i = 0; i < 100; ++i) frames.push_back({40 * i, 0, 1, static_cast<uint8_t>(i % 25 == 0 ? 2 : 0), "f"});
  const std::string path = dir.file("a.rec");
  ASSERT_TRUE(recfixture::WriteRecording(path, {video}, frames, true, "pw"));

  RECFILE_HANDLE h = nullptr;
  EXPECT_EQ(open(&h, path.c_str(), 1, 0, 0, 0, 0, 0), -2) << "reading is mode 0";
  EXPECT_EQ(h, nullptr);
  EXPECT_LT(open(&h, dir.file("none.rec").c_str(), 0, 0, 0, 0, 0, 0), 0);
  // The nonzero values after the mode must not keep the file from opening.
  ASSERT_EQ(open(&h, path.c_str(), 0, 7, 8, 9, 10, 0), 0);
  EXPECT_NE(hasPassword(h), 0);
  // The password check tells upper from lower case.
  EXPECT_EQ(check(h, "PW"), -1);
  EXPECT_EQ(check(h, "pw"), 0);
  ASSERT_EQ(count(h), 1);
  RECFILE_STREAMINFO s{};
  ASSERT_EQ(info(h, 0, &s), 0);
  EXPECT_EQ(s.codec_type, 1);
  EXPECT_EQ(s.codec_id, 5);
  EXPECT_EQ(s.width, 64);
  EXPECT_EQ(s.frame_rate, 25);
  EXPECT_EQ(s.duration, 3960);
  ASSERT_EQ(s.extradata_size, 5);
  EXPECT_EQ(std::memcmp(s.extradata, "\0\0\0\1\x67", 5), 0);
  EXPECT_LT(info(h, 1, &s), 0);
  EXPECT_EQ(duration(h), 3960);

  // The layout field is left at zero, so the library must refuse the record before filling it.
  // Callers set the field before each read.
  RECFILE_FRAME wrong{};
  EXPECT_LT(read(h, &wrong), 0) << "a record of another layout";
  EXPECT_EQ(wrong.frame.data, nullptr);
  RECFILE_FRAME r{};
  r.layout = RECFILE_FRAME_LAYOUT;
  ASSERT_GT(index(h, &r), 0);
  EXPECT_EQ(std::memcmp(r.frame.data, "SNIX", 4), 0);
  // An 8-byte head and 16 bytes for each of the four key frames.
  EXPECT_EQ(r.frame.size, 8 + 4 * 16);
  std::free(r.frame.data);

  ASSERT_EQ(seek(h, -1, 2), 0);  // the key frame at 2 s
  r = RECFILE_FRAME{};
  r.layout = RECFILE_FRAME_LAYOUT;
  ASSERT_EQ(read(h, &r), 1);
  EXPECT_EQ(r.frame.timestamp, 2000u);
  EXPECT_EQ(r.frame.frame_kind, 2);
  // 2000 ms at 40 ms a frame: a seek keeps numbering from the start of the file.
  EXPECT_EQ(r.frame.frame_number, 50u);
  EXPECT_EQ(r.frame.size, 1);
  std::free(r.frame.data);
  ASSERT_EQ(seek(h, -1, 3), 0);
  int frames_left = 0;
  for (;;) {
    // Cleared each round, so a read that fills in nothing leaves null for free rather than the
    // buffer already freed.
    r = RECFILE_FRAME{};
    r.layout = RECFILE_FRAME_LAYOUT;
    const int rc = read(h, &r);
    std::free(r.frame.data);
    if (rc != 1) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(r.frame.frame_kind, 4) << "the end of the recording";
      break;
    }
    ++frames_left;
  }
  // From the key frame at 3 s, frames 75 to 99 remain.
  EXPECT_EQ(frames_left, 25);
  // close lives in the library, so it has to run before the library is released.
  close(h);
  FreeLibrary(m);
}

}  // namespace
