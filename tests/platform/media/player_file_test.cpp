// The player over files made by the ffmpeg tool: containers and codecs into a window, pacing by
// a manual clock at each rate, pause, step and seek, snapshots, sound, files it cannot play, and
// stops and opens from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/media/player.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"
#include "tests/platform/media/player_fixture.h"

namespace {

using media::ManualClock;
using media::OpenOptions;
using media::Player;
using media::PlayerError;
using media::PlayerState;
using mediapeer::Clip;
using mediatest::Recorder;

class PlayerFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new testing_support::TempDir(); }
  static void TearDownTestSuite() { delete dir_; }

  // Made once for the suite.
  static std::string Make(const std::string& name, const Clip& c) {
    std::string path = dir_->file(name);
    if (!std::ifstream(path).good()) {
      EXPECT_TRUE(mediapeer::MakeClip(c, path)) << testing_support::ReadFile(path + ".log");
    }
    return path;
  }
  static std::string FourSeconds() {
    Clip c;
    c.format = "mp4";
    c.audio = false;
    return Make("four.mp4", c);
  }

  // Without sound, into a small window, paused on its first picture.
  static void OpenPaused(Player* p, Recorder* rec, const std::string& path) {
    p->SetEvents(rec->Events());
    p->SetWindow(mediatest::VideoWindow(64, 48));
    OpenOptions o;
    o.audio = false;
    o.startPaused = true;
    ASSERT_TRUE(p->Open(path, o));
  }

  display::test::Session session_;
  static testing_support::TempDir* dir_;
};

testing_support::TempDir* PlayerFiles::dir_ = nullptr;

TEST_F(PlayerFiles, PlaysEachContainerAndCodecIntoTheWindowAtItsSize) {
  struct Case {
    const char* name;
    const char* codec;
    const char* format;
    bool audio;
    int winW, winH;
  } cases[] = {
      {"a.mp4", "h264", "mp4", true, 160, 120},       // smaller than the picture
      {"b.ts", "h265", "mpegts", true, 480, 360},     // larger
      {"c.mpg", "h264", "vob", true, 320, 240},       // program stream, MPEG audio
      {"d.mkv", "mjpeg", "matroska", false, 200, 300},  // 4:2:2 JPEG pictures, other aspect
      {"e.flv", "h264", "flv", true, 320, 180},
  };
  struct Run {
    HWND hwnd;
    Recorder rec;
    Player player;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const Case& c : cases) {
    Clip clip;
    clip.codec = c.codec;
    clip.format = c.format;
    clip.audio = c.audio;
    clip.seconds = 1;
    std::string path = Make(c.name, clip);
    auto r = std::make_unique<Run>();
    r->hwnd = mediatest::VideoWindow(c.winW, c.winH);
    r->player.SetWindow(r->hwnd);
    r->player.SetEvents(r->rec.Events());
    ASSERT_TRUE(r->player.Open(path));
    runs.push_back(std::move(r));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    Run& r = *runs[i];
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(r.rec.Wait([&] { return r.rec.ended == 1 || !r.rec.errors.empty(); }));
    EXPECT_TRUE(r.rec.errors.empty());
    EXPECT_EQ(r.rec.firsts, 1);
    EXPECT_EQ(r.rec.width, 320);
    EXPECT_EQ(r.rec.height, 240);
    EXPECT_EQ(r.player.State(), PlayerState::kEnded);
    std::string seen;
    EXPECT_TRUE(mediatest::ShowsQuads(r.hwnd, mediapeer::kQuadsA, &seen)) << seen;
    auto pic = display::FindVideoSurface(r.hwnd)->Latest();
    EXPECT_EQ(pic->width, cases[i].winW);
    EXPECT_EQ(pic->height, cases[i].winH);
    media::PlayerStats s = r.player.Stats();
    EXPECT_EQ(s.framesDecoded, 25u);
    EXPECT_EQ(s.framesShown + s.framesSkipped, 25u);
    EXPECT_GT(s.bytes, 0u);
    EXPECT_NEAR(r.player.DurationMs(), 1000, 50);
  }
}

TEST_F(PlayerFiles, PicturesFollowTheClockAtEachRate) {
  auto clock = std::make_shared<ManualClock>();
  Player p(clock);
  Recorder rec;
  p.SetEvents(rec.Events());
  HWND w = mediatest::VideoWindow(64, 48);
  p.SetWindow(w);
  OpenOptions o;
  o.audio = false;
  ASSERT_TRUE(p.Open(FourSeconds(), o));
  ASSERT_TRUE(rec.WaitPosition(0));
  int64_t pos = 0;
  // A new rate takes the next picture at once, then the clock at that rate paces the rest.
  for (double rate : {2.0, 0.5, 4.0, 1.0 / 16, 1.0}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(p.SetRate(rate));
    pos += 40;
    ASSERT_TRUE(rec.WaitPosition(pos));
    clock->Advance(400000);
    pos += static_cast<int64_t>(400 * rate) / 40 * 40;
    ASSERT_TRUE(rec.WaitPosition(pos));
    EXPECT_EQ(p.PositionMs(), pos);  // and no further: the next picture is not due
  }
  EXPECT_FALSE(p.SetRate(17));
  EXPECT_FALSE(p.SetRate(1.0 / 17));
  EXPECT_EQ(p.Rate(), 1.0);
}

TEST_F(PlayerFiles, PauseStepSeekAndReplayAfterTheEnd) {
  auto clock = std::make_shared<ManualClock>();
  Player p(clock);
  Recorder rec;
  OpenPaused(&p, &rec, FourSeconds());
  ASSERT_TRUE(rec.WaitPosition(0));  // the first picture is shown, paused
  EXPECT_EQ(p.State(), PlayerState::kPaused);
  clock->Advance(1000000);
  p.Step();  // the picture after the first: nothing moved while paused
  ASSERT_TRUE(rec.WaitPosition(40));
  EXPECT_EQ(p.PositionMs(), 40);
  ASSERT_TRUE(p.Seek(2000));
  ASSERT_TRUE(rec.WaitPosition(2000));
  EXPECT_EQ(p.PositionMs(), 2000);
  EXPECT_EQ(p.State(), PlayerState::kPaused);
  p.Resume();
  ASSERT_TRUE(rec.WaitPosition(2040));
  clock->Advance(80000);
  ASSERT_TRUE(rec.WaitPosition(2120));
  EXPECT_EQ(p.State(), PlayerState::kPlaying);

  ASSERT_TRUE(p.Seek(3900));
  ASSERT_TRUE(rec.WaitPosition(3880));
  clock->Advance(200000);
  ASSERT_TRUE(rec.Wait([&] { return rec.ended == 1; }));
  EXPECT_EQ(p.State(), PlayerState::kEnded);
  ASSERT_TRUE(p.Seek(1000));  // an ended file plays again from there
  ASSERT_TRUE(rec.Wait([&] { return !rec.pictures.empty() && rec.pictures.back() == 1000; }));
  EXPECT_EQ(p.State(), PlayerState::kPlaying);
}

TEST_F(PlayerFiles, StopsAndOpensFromTwoThreadsAtOnceEndEachWorkerOnce) {
  const std::string path = FourSeconds();
  Player p;
  Recorder rec;
  HWND w = mediatest::VideoWindow(64, 48);
  p.SetWindow(w);
  p.SetEvents(rec.Events());
  OpenOptions o;
  o.audio = false;
  o.decoderThreads = 3;  // frame threads: what a second join of an ended worker's handle would reap
  auto started = [&](int before) { return rec.Wait([&] { return rec.firsts > before; }); };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const int before = rec.Now().firsts;
    ASSERT_TRUE(p.Open(path, o));
    ASSERT_TRUE(started(before));
    // Both calls are let go together: a camera's session lost while its cell is closed.
    const bool reopen = round % 2 == 1;
    std::atomic<int> waiting{2};
    auto together = [&waiting](std::function<void()> call) {
      return std::thread([&waiting, call] {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        call();
      });
    };
    std::thread a = together([&] { p.Stop(); });
    std::thread b = together([&] { reopen ? (void)p.Open(path, o) : p.Stop(); });
    a.join();
    b.join();
    if (!reopen) {
      EXPECT_EQ(p.State(), PlayerState::kIdle);
      EXPECT_EQ(display::FindVideoSurface(w)->Latest(), nullptr);
    }
  }
  // The decoders of every source before were freed whole: the next one opens, plays and ends.
  const int before = rec.Now().firsts;
  ASSERT_TRUE(p.Open(path, o));
  ASSERT_TRUE(started(before));
  p.Stop();
  EXPECT_EQ(p.State(), PlayerState::kIdle);
}

// The decoder's errors while a test runs: a picture decoded without its references is one.
class DecoderErrors {
 public:
  DecoderErrors() { av_log_set_callback(&DecoderErrors::Hear); }
  ~DecoderErrors() { av_log_set_callback(av_log_default_callback); }
  static std::string Take() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::move(heard_);
  }

 private:
  static void Hear(void*, int level, const char* fmt, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, args);
    std::lock_guard<std::mutex> lock(mu_);
    heard_ += line;
  }
  static std::mutex mu_;
  static std::string heard_;
};
std::mutex DecoderErrors::mu_;
std::string DecoderErrors::heard_;

// A transport stream indexes no key frames and is placed by decoding times, which run ahead of
// the pictures' times where B-frames wait for the picture after them: a seek, and the one a
// recording's playback starts with, must still hand the decoder a key frame first.
TEST_F(PlayerFiles, SeeksInATransportStreamWithBFramesStartAtAKeyFrame) {
  const std::string clip = dir_->file("bframes.ts");
  ASSERT_TRUE(mediapeer::MakeMovingBFramesClip(clip)) << testing_support::ReadFile(clip + ".log");
  DecoderErrors errors;
  auto clock = std::make_shared<ManualClock>();
  Player p(clock);
  Recorder rec;
  OpenPaused(&p, &rec, clip);
  ASSERT_TRUE(rec.WaitPosition(0));
  EXPECT_EQ(DecoderErrors::Take(), "");
  // The start, a picture between key frames (one a second), a key frame.
  for (int64_t target : {0, 1400, 2000, 0}) {
    SCOPED_TRACE(target);
    size_t shown;
    {
      std::lock_guard<std::mutex> lock(rec.mu);
      shown = rec.pictures.size();
    }
    ASSERT_TRUE(p.Seek(target));
    ASSERT_TRUE(rec.Wait([&] { return rec.pictures.size() > shown; }));
    {
      std::lock_guard<std::mutex> lock(rec.mu);
      EXPECT_EQ(rec.pictures[shown], target);
    }
    EXPECT_EQ(DecoderErrors::Take(), "");
  }
}

TEST_F(PlayerFiles, SnapshotsWriteTheLastPictureInEachFormat) {
  Clip c;
  c.width = 318;  // rows of BMP files need padding at this width
  c.height = 238;
  c.seconds = 1;
  c.audio = false;
  std::string clip = Make("odd.ts", c);
  auto clock = std::make_shared<ManualClock>();
  Player p(clock);
  Recorder rec;
  p.SetEvents(rec.Events());
  EXPECT_FALSE(p.Snapshot(dir_->file("none.png")));  // nothing decoded yet
  OpenOptions o;
  o.startPaused = true;
  ASSERT_TRUE(p.Open(clip, o));
  ASSERT_TRUE(rec.WaitPosition(0));
  for (const char* name : {"s.png", "s.jpg", "s.bmp", "s.JPEG"}) {
    SCOPED_TRACE(name);
    std::string path = dir_->file(name);
    ASSERT_TRUE(p.Snapshot(path));
    // Read back by an independent decoder, as raw RGB.
    std::string raw = path + ".rgb";
    ASSERT_TRUE(mediapeer::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt",
                                "rgb24", raw},
                               raw + ".log"));
    std::string px = testing_support::ReadFile(raw);
    ASSERT_EQ(px.size(), 318u * 238 * 3);
    auto at = [&](int x, int y) {
      const unsigned char* q = reinterpret_cast<const unsigned char*>(px.data()) + (y * 318 + x) * 3;
      return (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
    };
    EXPECT_TRUE(mediapeer::NearColour(at(60, 60), mediapeer::kQuadsA.tl));
    EXPECT_TRUE(mediapeer::NearColour(at(250, 60), mediapeer::kQuadsA.tr));
    EXPECT_TRUE(mediapeer::NearColour(at(60, 180), mediapeer::kQuadsA.bl));
    EXPECT_TRUE(mediapeer::NearColour(at(250, 180), mediapeer::kQuadsA.br));
  }
  EXPECT_FALSE(p.Snapshot(dir_->file("no/such/folder/s.png")));
}

TEST_F(PlayerFiles, SoundReachesTheOutputUnlessMutedOrSilenced) {
  Clip c;
  c.format = "mp4";
  c.seconds = 3;
  std::string clip = Make("tone.mp4", c);
  auto clock = std::make_shared<ManualClock>();
  // The sink tells each period it takes, so the test knows when it has caught up with the clock.
  std::mutex mu;
  std::condition_variable cv;
  uint64_t mixed = 0;
  auto out = media::AudioOutput::CreateNull(clock, 48000, 2, [&](const float*, size_t frames) {
    std::lock_guard<std::mutex> lock(mu);
    mixed += frames;
    cv.notify_all();
  });
  Player p(clock, out.get());
  Recorder rec;
  p.SetEvents(rec.Events());
  ASSERT_TRUE(p.Open(clip));
  int64_t at = 0;
  auto play = [&](int ms) {
    for (int i = 0; i < ms / 40; ++i) {
      clock->Advance(40000);
      at += 40;
      ASSERT_TRUE(rec.WaitPosition(at)) << at << " " << (rec.pictures.empty() ? -1 : rec.pictures.back());
    }
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(15), [&] { return mixed >= uint64_t(at) * 48; }));
  };
  ASSERT_TRUE(rec.WaitPosition(0));
  play(600);
  media::PlayerStats heard = p.Stats();
  EXPECT_GT(heard.audioAudible, 9600u);  // a good part of the 600 ms at 48 kHz
  p.SetMute(true);
  play(600);
  media::PlayerStats muted = p.Stats();
  EXPECT_GT(muted.audioPlayed, heard.audioPlayed + 9600);
  EXPECT_EQ(muted.audioAudible, heard.audioAudible);  // the mute holds back what was queued too
  p.SetMute(false);
  p.SetVolume(0);
  play(600);
  media::PlayerStats silent = p.Stats();
  EXPECT_GT(silent.audioPlayed, muted.audioPlayed + 9600);
  EXPECT_EQ(silent.audioAudible, muted.audioAudible);
  EXPECT_EQ(p.Volume(), 0);
  p.SetVolume(100);
  play(600);
  EXPECT_GT(p.Stats().audioAudible, silent.audioAudible + 9600);
  p.Stop();
  EXPECT_GT(p.Stats().audioAudible, 0u);  // counters stay readable after a stop
}

TEST_F(PlayerFiles, FilesThatCannotPlayFailWithTheirCause) {
  testing_support::WriteFile(dir_->file("notes.txt"), "not a picture\n");
  testing_support::WriteFile(dir_->file("subs.srt"), "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
  std::string subsOnly = dir_->file("subs.mkv");
  ASSERT_TRUE(mediapeer::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", dir_->file("subs.srt"), subsOnly},
                             subsOnly + ".log"));
  struct Case {
    std::string path;
    PlayerError error;
  } cases[] = {
      {dir_->file("missing.mp4"), PlayerError::kNotFound},
      {dir_->file("notes.txt"), PlayerError::kUnsupported},
      {subsOnly, PlayerError::kUnsupported},
      {"nosuchscheme://x/y", PlayerError::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Player p;
    Recorder rec;
    p.SetEvents(rec.Events());
    HWND w = mediatest::VideoWindow(32, 32);
    p.SetWindow(w);
    ASSERT_TRUE(p.Open(c.path));
    ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.errors, std::vector<PlayerError>{c.error});
    EXPECT_EQ(p.State(), PlayerState::kFailed);
    EXPECT_EQ(p.Error(), c.error);
    EXPECT_EQ(rec.firsts, 0);
    EXPECT_EQ(display::FindVideoSurface(w), nullptr);
  }
  Player p;
  EXPECT_FALSE(p.Open(""));
  EXPECT_EQ(p.State(), PlayerState::kIdle);
}

}  // namespace
