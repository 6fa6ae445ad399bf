// The live server against the ffmpeg tool as its viewer: every picture a viewer decodes from
// its RTMP and RTSP streams is one of the file's own pictures, bit for bit, also for a clip
// whose pictures are coded out of display order (B-frames), as encoders make them by default.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/mediapeer/Clips.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"

namespace {

// The hash of every picture of a framemd5 listing (its last field).
std::vector<std::string> PictureHashes(const std::string& listing) {
  std::vector<std::string> hashes;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string hash = line.substr(line.rfind(',') + 1);
    hash.erase(0, hash.find_first_not_of(' '));
    hashes.push_back(hash);
  }
  return hashes;
}

class LiveServerPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    const std::string clip = dir_->file("b.ts");
    ASSERT_TRUE(mediapeer::MakeMovingBFramesClip(clip)) << testing_support::ReadFile(clip + ".log");
    const std::string ref = dir_->file("ref.md5");
    ASSERT_TRUE(mediapeer::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip, "-f", "framemd5", ref},
                               ref + ".log"));
    for (const std::string& h : PictureHashes(testing_support::ReadFile(ref))) clipHashes_.insert(h);
    server_ = new mediapeer::LiveServerProcess(LIVESERVER, {"live/b=" + clip});
    ASSERT_TRUE(server_->ok()) << server_->Log();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }

  // The first pictures the ffmpeg tool decodes from input; the decoder's complaints in *errors.
  static std::vector<std::string> Decode(const std::vector<std::string>& input, const std::string& name,
                                         std::string* errors) {
    const std::string out = dir_->file(name + ".md5");
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), {"-frames:v", "30", "-fps_mode", "passthrough", "-f", "framemd5", out});
    bool ran = mediapeer::Run(argv, out + ".log");
    *errors = testing_support::ReadFile(out + ".log");
    if (!ran) *errors += "(the ffmpeg tool failed)";
    return PictureHashes(testing_support::ReadFile(out));
  }

  static testing_support::TempDir* dir_;
  static std::set<std::string> clipHashes_;
  static mediapeer::LiveServerProcess* server_;
};

testing_support::TempDir* LiveServerPictures::dir_ = nullptr;
std::set<std::string> LiveServerPictures::clipHashes_;
mediapeer::LiveServerProcess* LiveServerPictures::server_ = nullptr;

TEST_F(LiveServerPictures, ViewersDecodeTheClipsOwnPictures) {
  ASSERT_EQ(clipHashes_.size(), 60u);  // every picture of the clip differs from the others
  struct Road {
    const char* name;
    std::vector<std::string> input;
  };
  const std::vector<Road> roads = {
      {"rtmp", {"-i", server_->Rtmp("live/b")}},
      {"rtsp", {"-rtsp_transport", "tcp", "-i", server_->Rtsp("live/b")}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    std::string errors;
    std::vector<std::string> seen = Decode(road.input, road.name, &errors);
    ASSERT_EQ(seen.size(), 30u) << errors;
    int foreign = 0;
    for (const std::string& h : seen) foreign += clipHashes_.count(h) == 0;
    EXPECT_EQ(foreign, 0) << errors;
    EXPECT_EQ(errors, "");
  }
}

}  // namespace
