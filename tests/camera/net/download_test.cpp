// Downloads of a camera's recordings into local files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "testing/mediapeer/Clips.h"
#include "tests/camera/net/fixture.h"

namespace quorvane_test {
namespace {

// A test gives the camera its size, blocks and end code with SetDownload first, then runs Start,
// Finished and KqNSDK_DownLoad_Stop in that order. The state must be read before the stop, because
// a stopped handle only answers AVM_ERR_HANDLE.
class DownloadTest : public QuorvaneTest {
 protected:
  void* Start(const std::string& path, const char* recording = "rec/0001.kq") {
    return KqNSDK_DownLoad_Start("127.0.0.1", cam_.port(), kUser, kPassword, nullptr, 3000, recording, 0, 0,
                                 path.c_str());
  }
  // The state once the download has finished (it answers 101 or an error then).
  int Finished(void* d) {
    // The lambda stores every polled value here, so a download that never ends returns its last
    // state after 10 s and fails the caller's comparison instead of hanging. The 7 is the refusal
    // code one test gives the camera; another positive code would need adding to the condition, or
    // the wait would run to its limit.
    int state = 0;
    cam_.WaitFor(
        [&] {
          state = KqNSDK_DownLoad_GetState(d);
          return state == 101 || state < 0 || state == 7;
        },
        10000);
    return state;
  }
  // A clip of the camera's kind of recording, cut into blocks as the camera sends them.
  std::vector<std::string> ClipBlocks(std::string* whole) {
    const std::string clip = dir_.file("clip.ts");
    mediapeer::Clip c;
    c.seconds = 2;
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which this function's return
    // type does not allow.
    EXPECT_TRUE(mediapeer::MakeClip(c, clip));
    *whole = testing_support::ReadFile(clip);
    std::vector<std::string> blocks;
    // substr clamps at the end, so the last block may be shorter: 10000 bytes become 4096, 4096
    // and 1808.
    for (size_t at = 0; at < whole->size(); at += 4096) blocks.push_back(whole->substr(at, 4096));
    return blocks;
  }
};

TEST_F(DownloadTest, ARecordingBecomesAFileFfprobeReads) {
  std::string whole;
  const auto blocks = ClipBlocks(&whole);
  cam_.SetDownload(whole.size(), blocks, 0);
  const std::string path = dir_.file("download.ts");
  void* d = Start(path);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Finished(d), 101);
  EXPECT_EQ(KqNSDK_DownLoad_Stop(d), 0);
  EXPECT_EQ(testing_support::ReadFile(path), whole);
  int status = 0;
  const auto streams = Probe(path, "-show_entries stream=codec_name -of default=nw=1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(std::find(streams.begin(), streams.end(), "codec_name=h264"), streams.end());
  EXPECT_NE(std::find(streams.begin(), streams.end(), "codec_name=aac"), streams.end());
  EXPECT_EQ(KqNSDK_DownLoad_GetState(d), AVM_ERR_HANDLE) << "stopped";
}

TEST_F(DownloadTest, ABlockToTheHeadIsWrittenOverTheStart) {
  // The announced 1000 counts only the 600 and 400 appended bytes. The third block adds no length:
  // its leading '!' is not written, and its ten digits replace the first ten 'a's, which leaves
  // 590 of them.
  cam_.SetDownload(1000, {std::string(600, 'a'), std::string(400, 'b'), "!0123456789"}, 0);
  const std::string path = dir_.file("download.bin");
  void* d = Start(path);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Finished(d), 101);
  KqNSDK_DownLoad_Stop(d);
  EXPECT_EQ(testing_support::ReadFile(path), "0123456789" + std::string(590, 'a') + std::string(400, 'b'));
}

TEST_F(DownloadTest, TheCamerasRefusalIsTheState) {
  cam_.SetDownload(10, {"0123456789"}, 7);
  void* d = Start(dir_.file("refused.bin"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Finished(d), 7);
  KqNSDK_DownLoad_Stop(d);
}

TEST_F(DownloadTest, AFileThatCannotBeWrittenWholeIsNoFinishedDownload) {
  // With a limit of 5000 bytes the first block fits and the second, ending at 8192, cannot be
  // written whole, so the failure comes in the middle of the transfer.
  cam_.SetDownload(8192, {std::string(4096, 'a'), std::string(4096, 'b')}, 0);
  // A file-size limit stands in for a full disk: writes beyond it fail.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 5000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  void* d = Start(dir_.file("full.bin"));
  // No ASSERT may stand between the two setrlimit calls: its early return would leave the whole
  // test process limited to 5000 bytes per file. A null handle is therefore carried past the
  // restore and checked there.
  int state = d != nullptr ? Finished(d) : 0;
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(state, -1);
  KqNSDK_DownLoad_Stop(d);
}

TEST_F(DownloadTest, ArgumentsFoldersAndCutLists) {
  cam_.SetDownload(10, {"0123456789"}, 0);
  EXPECT_EQ(Start(dir_.file("no/such/folder/x.bin")), nullptr);
  EXPECT_EQ(Start(dir_.file("x.bin"), nullptr), nullptr);
  EXPECT_EQ(KqNSDK_DownLoad_Start("127.0.0.1", cam_.port(), kUser, nullptr, nullptr, 500, "r", 0, 0,
                                  dir_.file("x.bin").c_str()),
            nullptr);
  EXPECT_EQ(KqNSDK_DownLoad_GetState(nullptr), AVM_ERR_HANDLE);
  EXPECT_EQ(KqNSDK_DownLoad_Stop(nullptr), AVM_ERR_HANDLE);
  // A camera that cannot be reached leaves no file behind.
  const std::string unreachable = dir_.file("unreachable.bin");
  // The inner scope destroys the second camera, so its port number is known but nothing listens on
  // it.
  uint16_t gone_port;
  { fakecamera::FakeCamera gone; gone_port = gone.port(); }
  EXPECT_EQ(KqNSDK_DownLoad_Start("127.0.0.1", gone_port, kUser, kPassword, nullptr, 500, "r", 0, 0,
                                  unreachable.c_str()),
            nullptr);
  EXPECT_NE(access(unreachable.c_str(), F_OK), 0);

  // In turn an object where a list is needed, a bare number, and text that is no JSON. Each must
  // be refused before a file appears.
  for (const char* bad : {"{\"nStart\":0}", "12", "not json"}) {
    const std::string path = dir_.file("cut-refused.bin");
    EXPECT_EQ(KqNSDK_DownLoadCut_Start("127.0.0.1", cam_.port(), kUser, kPassword, nullptr, 500, "r", bad,
                                       path.c_str()),
              nullptr)
        << bad;
    EXPECT_NE(access(path.c_str(), F_OK), 0) << bad;
  }
  const std::string path = dir_.file("cut.bin");
  // The accepted form is an array of nStart/nEnd objects. All ten served bytes are expected
  // despite the range 0 to 5, so this checks the transfer and not the cutting.
  void* d = KqNSDK_DownLoadCut_Start("127.0.0.1", cam_.port(), kUser, kPassword, nullptr, 3000, "r",
                                     R"([{"nStart":0,"nEnd":5}])", path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Finished(d), 101);
  KqNSDK_DownLoad_Stop(d);
  EXPECT_EQ(testing_support::ReadFile(path), "0123456789");
  EXPECT_EQ(KqNSDK_MulticastDataRecv_Start(nullptr, "234.1.1.1", 5000, nullptr, nullptr), AVM_ERR_ARG);
  avmc_mcastrecv* r = nullptr;
  int reserved = 0;
  // Here the out-pointer is valid, so the refusal comes from the non-null fourth argument.
  EXPECT_EQ(KqNSDK_MulticastDataRecv_Start(&r, "234.1.1.1", 5000, &reserved, nullptr), AVM_ERR_ARG);
}

}  // namespace
}  // namespace quorvane_test
