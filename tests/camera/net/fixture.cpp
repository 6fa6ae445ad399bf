/*
 * Builds the camera media the stream tests serve, records what the library's callbacks deliver,
 * and runs ffprobe on the files it writes. Callbacks arrive through static functions that find
 * their CallbackLog in the user pointer; they append under one mutex and wake waiting tests, which
 * read copies. The test class brackets each test with KqNSDK_Init and KqNSDK_Cleanup, so a log
 * must be registered after a stream is opened and must live until that stream stops.
 */
#include "tests/camera/net/fixture.h"

#include "tests/camera/playback/fixture.h"

#include <cstdio>

namespace quorvane_test {

fakecamera::Media QuadsMedia(testing_support::TempDir& dir, int seconds, bool audio_first) {
  const int fps = 25;
  vidrosa_test::Video v = vidrosa_test::MakeVideo(dir, "h264", 320, 240, seconds * fps, fps);
  fakecamera::Media m;
  // A frame names its track by position in m.tracks, so this index must match the order of the
  // push_backs below: sound first makes the video 1.
  const int video = audio_first ? 1 : 0;
  if (audio_first) {
    fakecamera::TrackInfo a;
    a.codec_type = 2;
    a.codec_id = AVM_CODEC_PCMU;
    a.sample_rate = 8000;
    a.channels = 1;
    m.tracks.push_back(a);
  }
  fakecamera::TrackInfo t;
  t.codec_id = AVM_CODEC_H264;
  t.width = v.width;
  t.height = v.height;
  t.frame_rate = fps;
  m.tracks.push_back(t);
  for (size_t i = 0; i < v.units.size(); ++i) {
    // Exact for 25 pictures a second, as 1000 / 25 is 40: picture 26 gets 1040.
    const uint32_t ts = static_cast<uint32_t>(i * 1000 / fps);
    // Mu-law takes one byte a sample, so 40 ms at 8000 samples a second are 320 bytes.
    if (audio_first) m.frames.push_back({0, 2, 3, ts, std::string(320, '\xff')});
    m.frames.push_back({video, 1, v.units[i].key ? 2 : 0, ts, v.units[i].data});
  }
  m.duration_ms = static_cast<uint32_t>(seconds * 1000);
  return m;
}

void CallbackLog::Register(long h) {
  ASSERT_EQ(KqNSDK_Stream_RegGetData(h, &CallbackLog::OnData, this), 0);
  ASSERT_EQ(KqNSDK_Stream_RegGetDecFrame(h, &CallbackLog::OnPicture, this), 0);
}

void CallbackLog::OnData(long, const avmc_avframe* f, void* user) {
  auto* self = static_cast<CallbackLog*>(user);
  std::lock_guard<std::mutex> lock(self->mu_);
  self->frames_.push_back(
      {f->stream_index, f->media_type, f->frame_kind, f->size, f->timestamp, std::chrono::steady_clock::now()});
  self->cv_.notify_all();
}

void CallbackLog::OnPicture(void*, int stream, unsigned int ts, const unsigned char*, const unsigned char*,
                         const unsigned char*, int, int, int, int, void* user) {
  auto* self = static_cast<CallbackLog*>(user);
  std::lock_guard<std::mutex> lock(self->mu_);
  self->pictures_.push_back({stream, 1, 0, 0, ts, std::chrono::steady_clock::now()});
  self->cv_.notify_all();
}

std::vector<Seen> CallbackLog::Frames() {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

std::vector<Seen> CallbackLog::Pictures() {
  std::lock_guard<std::mutex> lock(mu_);
  return pictures_;
}

// The condition runs with mu_ held. It must use the vector it is given and not call Frames() or
// Pictures(), which lock the same non-recursive mutex.
bool CallbackLog::WaitFrames(const std::function<bool(const std::vector<Seen>&)>& done) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return done(frames_); });
}

// *status receives what pclose returns, a wait status and not a plain exit code; 0 still means
// ffprobe ran and exited with 0.
std::vector<std::string> Probe(const std::string& path, const std::string& options, int* status) {
  std::vector<std::string> lines;
  FILE* p = popen(("ffprobe -v error " + options + " '" + path + "'").c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return lines;
  }
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    lines.push_back(l);
  }
  *status = pclose(p);
  return lines;
}

void QuorvaneTest::SetUp() {
  ASSERT_EQ(KqNSDK_Init(0), 0);
  cam_.SetAccount(kUser, kPassword);
}

// Runs before the members are destroyed, so streams a test left open are stopped while log_ still
// exists.
void QuorvaneTest::TearDown() { KqNSDK_Cleanup(); }

int QuorvaneTest::OpenLive(long* h, const char* name) {
  return KqNSDK_LiveSingle(h, "127.0.0.1", cam_.port(), 0, kUser, kPassword, nullptr, name, 3000);
}

}  // namespace quorvane_test
