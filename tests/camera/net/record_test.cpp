// A live stream recorded into files: from a key frame, switched at a key frame, its state,
// its failures, and starts, switches and stops while frames arrive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>

#include "tests/camera/net/fixture.h"

namespace quorvane_test {
namespace {

constexpr int kTs = 2;  // MPEG-TS

class RecordTest : public QuorvaneTest {
 protected:
  void SetUp() override {
    QuorvaneTest::SetUp();
    cam_.SetLive("live", QuadsMedia(dir_, 2));
    ASSERT_EQ(OpenLive(&h_), 0);
    log_.Register(h_);
    ASSERT_EQ(KqNSDK_Stream_Start(h_), 0);
  }
  // Waits until `n` more frames have come.
  void Frames(size_t n) {
    const size_t from = log_.Frames().size();
    ASSERT_TRUE(log_.WaitFrames([&](const std::vector<Seen>& f) { return f.size() >= from + n; }));
  }
  // The key flags of the file's video packets, in order ("K" for a key frame).
  static std::vector<bool> VideoKeys(const std::string& path) {
    int status = 0;
    const auto lines = Probe(path, "-select_streams v -show_entries packet=flags -of csv=p=0", &status);
    EXPECT_EQ(status, 0) << path;
    std::vector<bool> keys;
    for (const auto& l : lines)
      if (!l.empty()) keys.push_back(l[0] == 'K');
    return keys;
  }
  static long long Size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }

  long h_ = 0;
};

TEST_F(RecordTest, AFileBeginsAtAKeyFrameAndASwitchWaitsForTheNext) {
  Frames(7);  // inside a group of pictures
  const std::string first = dir_.file("first.ts"), second = dir_.file("second.ts");
  ASSERT_EQ(KqNSDK_Live_SaveToFile(h_, kTs, first.c_str()), 0);
  Frames(40);
  ASSERT_EQ(KqNSDK_Live_SaveFileSwitch(h_, second.c_str()), 0);
  Frames(40);
  uint32_t bytes[2] = {0, 0}, seconds = 0;  // bytes as two halves, low first
  ASSERT_EQ(KqNSDK_Live_SaveFileState(h_, bytes, &seconds), 0);
  EXPECT_GT(bytes[0], 0u);
  EXPECT_EQ(bytes[1], 0u);
  ASSERT_EQ(KqNSDK_Live_StopSaveFile(h_), 0);
  EXPECT_GE(Size(second), static_cast<long long>(bytes[0])) << "what the state counted is in the file";

  const auto a = VideoKeys(first), b = VideoKeys(second);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_TRUE(a.front()) << "the first file begins with a key frame";
  EXPECT_TRUE(b.front()) << "the second file begins with a key frame";
  // The first file ends just before a key frame: whole groups of 25 pictures.
  EXPECT_EQ(a.size() % 25, 0u) << a.size() << " pictures";
  EXPECT_EQ(KqNSDK_Live_StopSaveFile(h_), -1) << "no recording runs";
  EXPECT_EQ(KqNSDK_Live_SaveFileSwitch(h_, second.c_str()), -1);
  EXPECT_EQ(KqNSDK_Live_SaveFileState(h_, bytes, &seconds), -1);
}

TEST_F(RecordTest, FilesThatCannotBeMadeOrWritten) {
  EXPECT_EQ(KqNSDK_Live_SaveToFile(h_, kTs, dir_.file("no/such/folder/a.ts").c_str()), -1);
  EXPECT_EQ(KqNSDK_Live_SaveFileSwitch(h_, "x"), -1) << "the failed start left no recording";
  EXPECT_EQ(KqNSDK_Live_SaveToFile(h_, 99, dir_.file("a.ts").c_str()), -1) << "no such format";
  EXPECT_EQ(KqNSDK_Live_SaveToFile(12345, kTs, dir_.file("a.ts").c_str()), AVM_ERR_HANDLE);

  // A switch to a file that cannot be made ends the writing.
  ASSERT_EQ(KqNSDK_Live_SaveToFile(h_, kTs, dir_.file("b.ts").c_str()), 0);
  ASSERT_EQ(KqNSDK_Live_SaveFileSwitch(h_, dir_.file("no/such/folder/c.ts").c_str()), 0);
  Frames(60);
  uint32_t bytes[2] = {0, 0}, seconds = 0;  // bytes as two halves, low first
  EXPECT_EQ(KqNSDK_Live_SaveFileState(h_, bytes, &seconds), -1);
  ASSERT_EQ(KqNSDK_Live_StopSaveFile(h_), 0);

  // A write that fails (a file-size limit stands in for a full disk) is told by the state.
  // Frames of 100 kB fill the recording's buffer within a few frames.
  fakecamera::Media big;
  big.tracks.push_back({1, AVM_CODEC_H264, 320, 240, 25, 0, 0, 0});
  for (uint32_t i = 0; i < 50; ++i) big.frames.push_back({0, 1, i % 25 == 0 ? 2 : 0, i * 40, std::string(100000, 'U')});
  big.duration_ms = 2000;
  cam_.SetLive("big", big);
  long hb = 0;
  ASSERT_EQ(OpenLive(&hb, "big"), 0);
  ASSERT_EQ(KqNSDK_Stream_Start(hb), 0);
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int started = KqNSDK_Live_SaveToFile(hb, kTs, dir_.file("full.ts").c_str());
  int state = 0;
  if (started == 0)
    cam_.WaitFor([&] { return (state = KqNSDK_Live_SaveFileState(hb, bytes, &seconds)) == -1; }, 10000);
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_EQ(started, 0);
  EXPECT_EQ(state, -1);
  EXPECT_GT(bytes[0], 262144u) << "the bytes made are still counted";
  EXPECT_EQ(KqNSDK_Live_StopSaveFile(hb), 0);
}

TEST_F(RecordTest, APictureSizeBeyondReasonStillRecords) {
  // The camera's stream description sizes the recording's buffer: an absurd picture size
  // gets a bounded one, not a failed start or memory the size it claims.
  fakecamera::Media huge;
  huge.tracks.push_back({1, AVM_CODEC_H264, INT32_MAX, INT32_MAX, 25, 0, 0, 0});
  for (uint32_t i = 0; i < 50; ++i) huge.frames.push_back({0, 1, i % 25 == 0 ? 2 : 0, i * 40, std::string(1000, 'U')});
  huge.duration_ms = 2000;
  cam_.SetLive("huge", huge);
  long hh = 0;
  ASSERT_EQ(OpenLive(&hh, "huge"), 0);
  ASSERT_EQ(KqNSDK_Stream_Start(hh), 0);
  const std::string path = dir_.file("huge.ts");
  ASSERT_EQ(KqNSDK_Live_SaveToFile(hh, kTs, path.c_str()), 0);
  uint32_t bytes[2] = {0, 0}, seconds = 0;  // bytes as two halves, low first
  EXPECT_TRUE(cam_.WaitFor(
      [&] { return KqNSDK_Live_SaveFileState(hh, bytes, &seconds) == 0 && bytes[0] > 20000u; }, 10000))
      << "frames are recorded";
  EXPECT_EQ(KqNSDK_Live_StopSaveFile(hh), 0);
  EXPECT_GE(Size(path), static_cast<long long>(bytes[0]));
}

TEST_F(RecordTest, StartsSwitchesAndStopsWhileFramesArrive) {
  for (int i = 0; i < 40; ++i) {
    const std::string a = dir_.file("loop-a.ts"), b = dir_.file("loop-b.ts");
    ASSERT_EQ(KqNSDK_Live_SaveToFile(h_, i % 2 == 0 ? kTs : 1, a.c_str()), 0);
    if (i % 3 == 0) Frames(1);
    KqNSDK_Live_SaveFileSwitch(h_, b.c_str());
    uint32_t bytes[2], seconds;
    KqNSDK_Live_SaveFileState(h_, bytes, &seconds);
    if (i % 4 == 0) {
      ASSERT_EQ(KqNSDK_Live_SaveToFile(h_, kTs, b.c_str()), 0) << "a new start ends the running one";
    }
    if (i % 5 != 0) {
      ASSERT_EQ(KqNSDK_Live_StopSaveFile(h_), 0);
    }
  }
  // The stream's end ends a recording still running.
  ASSERT_EQ(KqNSDK_Live_SaveToFile(h_, kTs, dir_.file("last.ts").c_str()), 0);
  Frames(30);
  ASSERT_EQ(KqNSDK_Stream_Stop(h_), 0);
  EXPECT_TRUE(VideoKeys(dir_.file("last.ts")).front());
}

}  // namespace
}  // namespace quorvane_test
