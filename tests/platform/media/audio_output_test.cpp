// The shared sound output on a null sink driven by a manual clock: mixing, conversion, volume,
// mute, pull streams and the counters tests rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/media/audio_output.h"

namespace {

using media::AudioFormat;
using media::AudioOutput;
using media::ManualClock;
using media::SampleFormat;

// A null output of 48 kHz stereo whose mixed periods the test can read.
struct Rig {
  Rig() {
    out = AudioOutput::CreateNull(clock, 48000, 2, [this](const float* p, size_t frames) {
      std::lock_guard<std::mutex> lock(mu);
      mixed.insert(mixed.end(), p, p + frames * 2);
      tapped += frames;
      cv.notify_all();
    });
  }
  // Moves the clock and waits until the device has taken that much.
  void Play(int ms) {
    std::unique_lock<std::mutex> lock(mu);
    uint64_t target = tapped + static_cast<uint64_t>(ms) * 48;
    lock.unlock();
    clock->Advance(int64_t(ms) * 1000);
    lock.lock();
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return tapped >= target; }));
  }
  std::vector<float> Take() {
    std::lock_guard<std::mutex> lock(mu);
    return std::move(mixed);
  }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::mutex mu;
  std::condition_variable cv;
  std::vector<float> mixed;
  uint64_t tapped = 0;
  std::unique_ptr<AudioOutput> out;
};

std::vector<float> Constant(float v, size_t frames, int channels) { return std::vector<float>(frames * channels, v); }

TEST(AudioOutput, MixesStreamsWithTheirVolumesAndCountsWhatWasHeard) {
  Rig r;
  AudioFormat f;
  f.format = SampleFormat::kF32;
  auto a = r.out->Open(f);
  auto b = r.out->Open(f);
  ASSERT_TRUE(a && b);
  b->SetVolume(50);
  auto sa = Constant(0.25f, 4800, 2), sb = Constant(0.5f, 4800, 2);
  ASSERT_EQ(a->Write(sa.data(), 4800), 4800u);
  ASSERT_EQ(b->Write(sb.data(), 4800), 4800u);
  r.Play(50);  // half of what was written
  std::vector<float> m = r.Take();
  ASSERT_GE(m.size(), 4800u);
  // 0.25 + 0.5 * 50 % once the resampler's start-up has passed.
  EXPECT_NEAR(m[2000], 0.5f, 1e-3);
  EXPECT_EQ(a->PlayedFrames(), 2400u);
  EXPECT_EQ(a->AudibleFrames(), a->PlayedFrames());
  EXPECT_EQ(a->QueuedFrames(), 2400u);

  b->SetMute(true);
  r.Play(50);
  m = r.Take();
  EXPECT_NEAR(m[1000], 0.25f, 1e-3);
  EXPECT_EQ(b->PlayedFrames(), 4800u);      // muted sound is still taken...
  EXPECT_EQ(b->AudibleFrames(), 2400u);     // ...but not heard
  r.Play(20);
  EXPECT_EQ(a->PlayedFrames(), 4800u);      // nothing more to play
}

TEST(AudioOutput, ConvertsRatesChannelsAndFormatsToTheDevice) {
  Rig r;
  AudioFormat f{8000, 1, SampleFormat::kS16};
  auto s = r.out->Open(f);
  ASSERT_TRUE(s);
  std::vector<int16_t> tone(8000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * 400 * i / 8000.0));
  ASSERT_EQ(s->Write(tone.data(), tone.size()), tone.size());
  // One second at the device's rate, less the little the resampler holds back.
  EXPECT_NEAR(static_cast<double>(s->QueuedFrames()), 48000.0, 240.0);
  r.Play(500);
  std::vector<float> m = r.Take();
  float peak = 0;
  for (size_t i = 0; i < m.size(); i += 2) {
    EXPECT_FLOAT_EQ(m[i], m[i + 1]);  // mono reaches both channels alike
    peak = std::max(peak, std::fabs(m[i]));
  }
  EXPECT_NEAR(peak, 0.5f, 0.05f);
}

TEST(AudioOutput, PullStreamsAreAskedForWhatTheDeviceNeeds) {
  Rig r;
  AudioFormat f{24000, 2, SampleFormat::kS16};
  std::mutex mu;
  size_t given = 0;
  auto s = r.out->Open(f, [&](void* out, size_t frames) {
    std::lock_guard<std::mutex> lock(mu);
    auto* p = static_cast<int16_t*>(out);
    for (size_t i = 0; i < frames * 2; ++i) p[i] = 8192;
    given += frames;
    return frames;
  });
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Write(nullptr, 10), 0u);  // a pull stream takes no writes
  r.Play(1000);
  std::lock_guard<std::mutex> lock(mu);
  // Half the device's rate, plus the little kept for the resampler.
  EXPECT_GE(given, 24000u);
  EXPECT_LE(given, 24000u + 100 * 16);
  EXPECT_EQ(s->PlayedFrames(), 48000u);
  EXPECT_GT(s->AudibleFrames(), 47000u);
}

TEST(AudioOutput, QueueHoldsTwoSecondsAndFlushEmptiesIt) {
  Rig r;
  AudioFormat f{48000, 2, SampleFormat::kS16};
  auto s = r.out->Open(f);
  std::vector<int16_t> pcm(48000 * 2 * 3, 100);
  EXPECT_EQ(s->Write(pcm.data(), 48000 * 3), 96000u);
  EXPECT_EQ(s->Write(pcm.data(), 10), 0u);
  s->Flush();
  EXPECT_EQ(s->QueuedFrames(), 0u);
  EXPECT_EQ(s->Write(pcm.data(), 10), 10u);
}

TEST(AudioOutput, RefusesFormatsItCannotConvertAndClampsVolume) {
  Rig r;
  EXPECT_FALSE(r.out->Open(AudioFormat{4000, 2, SampleFormat::kS16}));
  EXPECT_FALSE(r.out->Open(AudioFormat{48000, 0, SampleFormat::kS16}));
  EXPECT_FALSE(r.out->Open(AudioFormat{48000, 9, SampleFormat::kS16}));
  auto s = r.out->Open(AudioFormat{});
  s->SetVolume(250);
  EXPECT_EQ(s->Volume(), 100);
  s->SetVolume(-3);
  EXPECT_EQ(s->Volume(), 0);
  EXPECT_EQ(r.out->SinkName(), "null");
}

}  // namespace
