// The audio player on the DirectSound stand-in over a null sound output paced by a manual
// clock: the 200 ms start threshold, the monitor's stop at 400 ms, pause and resume, the
// volume map, MP3 and AAC whose format comes from the data, and failures to set up.
#include <gtest/gtest.h>

#include <algorithm>

#include "camera/base/avm_types.h"
#include "camera/playback/audio/audio_player.h"
#include "platform/dsound/standin.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/soundtap/SoundTap.h"
#include "tests/camera/playback/fixture.h"

namespace {

using vidrosa::CKqAudioPlayer;

class Sound : public ::testing::Test {
 protected:
  Sound() {
    // Two seconds of A-law, made once for every test.
    static const std::string alaw = vidrosa_test::MakeSound(dir_, "tone.al", 8000, 1, 2, {"-f", "alaw"});
    alaw_ = alaw;
  }

  // Puts `ms` of the A-law tone in 20 ms frames.
  void PutAlaw(CKqAudioPlayer& p, int ms) {
    for (int i = 0; i < ms / 20; ++i, at_ = (at_ + 160) % alaw_.size())
      p.Put(reinterpret_cast<const uint8_t*>(alaw_.data() + at_), 160, 0);
  }
  // Puts `ms` of the A-law tone in one piece: the monitor sees all of it or none of it.
  void PutAlawAtOnce(CKqAudioPlayer& p, int ms) {
    const size_t bytes = static_cast<size_t>(ms) * 8;
    if (at_ + bytes > alaw_.size()) at_ = 0;
    p.Put(reinterpret_cast<const uint8_t*>(alaw_.data() + at_), static_cast<int>(bytes), 0);
    at_ = (at_ + bytes) % alaw_.size();
  }
  // Waits until the monitor has looked at least `n` more times.
  static void LetMonitorRun(CKqAudioPlayer& p, uint64_t n = 3) {
    const uint64_t from = p.monitorPasses();
    ASSERT_TRUE(mediapeer::WaitFor([&] { return p.monitorPasses() >= from + n; }, 5000));
  }

  soundtap::SoundTap sound_;
  testing_support::TempDir dir_;
  std::string alaw_;
  size_t at_ = 0;
};

TEST_F(Sound, PlaysFrom200MsAndTheMonitorStopsOutside400Ms) {
  CKqAudioPlayer p;
  ASSERT_EQ(p.Configure(AVM_CODEC_PCMA, 8000, 16, 1), 0);
  EXPECT_EQ(p.state(), CKqAudioPlayer::kFilling);
  EXPECT_EQ(p.StartThreshold(), 3200u);  // 200 ms of 8 kHz 16-bit mono
  LetMonitorRun(p);
  PutAlaw(p, 180);
  EXPECT_EQ(p.state(), CKqAudioPlayer::kFilling);
  sound_.Play(100);
  EXPECT_EQ(sound_.TakePeak(), 0.0f) << "nothing plays below the threshold";
  PutAlaw(p, 20);
  EXPECT_EQ(p.state(), CKqAudioPlayer::kPlaying);
  sound_.Play(100);
  EXPECT_GT(sound_.TakePeak(), 0.05f);
  LetMonitorRun(p);
  EXPECT_FALSE(p.stopped()) << "100 ms ahead of the play position";

  // The play position passes what was written: stopped.
  sound_.Play(150);
  ASSERT_TRUE(mediapeer::WaitFor([&] { return p.stopped(); }, 5000));
  sound_.Play(50);
  sound_.TakePeak();
  sound_.Play(50);
  EXPECT_EQ(sound_.TakePeak(), 0.0f);
  // New data fills from the start again.
  PutAlaw(p, 100);
  EXPECT_FALSE(p.stopped());
  EXPECT_EQ(p.state(), CKqAudioPlayer::kFilling);
  PutAlaw(p, 100);
  EXPECT_EQ(p.state(), CKqAudioPlayer::kPlaying);

  // Sound piling up 400 ms and more ahead of the play position: stopped too. In one piece, as
  // a stop between frames would start the rest from the buffer's start again.
  PutAlawAtOnce(p, 500);
  ASSERT_TRUE(mediapeer::WaitFor([&] { return p.stopped(); }, 5000));
}

TEST_F(Sound, PauseStopsAndResumeRestartsAfterANewThreshold) {
  CKqAudioPlayer p;
  ASSERT_EQ(p.Configure(AVM_CODEC_PCMA, 8000, 16, 1), 0);
  LetMonitorRun(p);
  PutAlaw(p, 400);
  sound_.Play(100);
  EXPECT_GT(sound_.TakePeak(), 0.05f);
  p.Pause(true);
  EXPECT_TRUE(p.paused());
  sound_.Play(100);
  sound_.TakePeak();
  sound_.Play(50);
  EXPECT_EQ(sound_.TakePeak(), 0.0f);
  PutAlaw(p, 100);  // dropped while paused
  p.Pause(false);
  EXPECT_FALSE(p.paused());
  EXPECT_TRUE(p.stopped());
  PutAlaw(p, 100);
  EXPECT_EQ(p.state(), CKqAudioPlayer::kFilling);
  sound_.Play(50);
  EXPECT_EQ(sound_.TakePeak(), 0.0f);
  PutAlaw(p, 100);
  EXPECT_EQ(p.state(), CKqAudioPlayer::kPlaying);
  sound_.Play(50);
  EXPECT_GT(sound_.TakePeak(), 0.05f);
  p.Stop();
  EXPECT_EQ(p.state(), CKqAudioPlayer::kIdle);
  PutAlaw(p, 300);
  EXPECT_EQ(p.state(), CKqAudioPlayer::kIdle) << "a stopped player drops sound until configured again";
}

TEST_F(Sound, VolumeMapsToHundredthsOfADecibelAndBack) {
  CKqAudioPlayer p;
  EXPECT_EQ(p.GetVolume(), 0) << "no buffer yet";
  ASSERT_EQ(p.Configure(AVM_CODEC_PCMU, 8000, 16, 1), 0);
  const struct {
    int set;
    LONG buffer;
    int read;
  } cases[] = {{50, -1500, 50}, {0, -3000, 0},  {100, 0, 100},  {150, 0, 100},
               {1, -2970, 1},   {99, -30, 99},  {0x10032, -1500, 50}};
  for (const auto& c : cases) {
    p.SetVolume(c.set);
    EXPECT_EQ(p.BufferVolume(), c.buffer) << c.set;
    EXPECT_EQ(p.GetVolume(), c.read) << c.set;
  }
  // What is heard follows: -15 dB is 0.178 of the full level.
  ASSERT_EQ(p.Configure(AVM_CODEC_PCMA, 8000, 16, 1), 0);
  LetMonitorRun(p);
  p.SetVolume(100);
  PutAlaw(p, 360);
  sound_.Play(150);
  const float full = sound_.TakePeak();
  ASSERT_GT(full, 0.05f);
  p.SetVolume(50);
  sound_.Play(20);
  sound_.TakePeak();
  sound_.Play(100);
  EXPECT_NEAR(sound_.TakePeak() / full, 0.178f, 0.02f);
}

TEST_F(Sound, Mp3AndAacLearnTheirFormatFromTheFirstData) {
  const struct {
    int codec;
    std::string data;
  } cases[] = {
      {AVM_CODEC_AAC, vidrosa_test::MakeSound(dir_, "t.aac", 48000, 2, 1, {"-c:a", "aac", "-f", "adts"})},
      {AVM_CODEC_MP3, vidrosa_test::MakeSound(dir_, "t.mp3", 44100, 1, 1,
                                              {"-c:a", "libmp3lame", "-id3v2_version", "0", "-write_xing", "0",
                                               "-f", "mp3"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    ASSERT_GT(c.data.size(), 4000u);
    CKqAudioPlayer p;
    ASSERT_EQ(p.Configure(c.codec, 0, 0, 0), 0);
    EXPECT_EQ(p.state(), CKqAudioPlayer::kIdle);
    LetMonitorRun(p);
    // A volume set before the format is known holds for the buffer made with it.
    p.SetVolume(50);
    // Chunks that cut frames anywhere, as they may come.
    for (size_t at = 0; at < c.data.size() && p.state() != CKqAudioPlayer::kPlaying; at += 700) {
      p.Put(reinterpret_cast<const uint8_t*>(c.data.data() + at), static_cast<int>(std::min<size_t>(700, c.data.size() - at)), 0);
      EXPECT_NE(p.state(), CKqAudioPlayer::kIdle);
    }
    ASSERT_EQ(p.state(), CKqAudioPlayer::kPlaying);
    EXPECT_EQ(p.BufferVolume(), -1500);
    sound_.Play(100);
    EXPECT_GT(sound_.TakePeak(), 0.005f);
  }
}

TEST_F(Sound, FailuresToSetUpAreReportedAndLeaveThePlayerIdle) {
  const struct {
    dsound::standin::Faults faults;
    int result;
  } cases[] = {
      {{true, false, false, false, false}, -1},
      {{false, true, false, false, false}, -1},
      {{false, false, true, false, false}, -2},
      {{false, false, false, true, false}, -3},
      {{false, false, false, false, true}, -1},
  };
  for (const auto& c : cases) {
    dsound::standin::SetFaults(c.faults);
    CKqAudioPlayer p;
    EXPECT_EQ(p.Configure(AVM_CODEC_PCMA, 8000, 16, 1), c.result);
    EXPECT_EQ(p.state(), CKqAudioPlayer::kIdle);
    PutAlaw(p, 300);
    EXPECT_EQ(p.state(), CKqAudioPlayer::kIdle);
  }
  dsound::standin::SetFaults({});
  CKqAudioPlayer p;
  EXPECT_EQ(p.Configure(99, 8000, 16, 1), -1) << "no decoder for the codec";
  EXPECT_EQ(p.Configure(AVM_CODEC_PCMA, 0, 16, 1), -1);
  EXPECT_EQ(p.Configure(AVM_CODEC_PCMA, 8000, 24, 1), -1);
  EXPECT_EQ(p.Configure(AVM_CODEC_PCMA, 8000, 16, 100), -1);
  EXPECT_EQ(p.Put(nullptr, 100, 0), 0);
}

}  // namespace
