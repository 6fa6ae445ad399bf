// The shared output on SDL2's audio device (the dummy driver, which needs no sound card): the
// device pulls the mix of every stream.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/media/audio_output.h"

TEST(SdlAudio, TheDevicePullsTheSharedMix) {
  media::AudioOutput& out = media::AudioOutput::Shared();
  ASSERT_EQ(out.SinkName(), "sdl");
  EXPECT_EQ(out.DeviceFormat().rate, 48000);
  std::mutex mu;
  std::condition_variable cv;
  size_t pulled = 0;
  auto stream = out.Open(media::AudioFormat{22050, 1, media::SampleFormat::kS16}, [&](void* p, size_t frames) {
    auto* s = static_cast<int16_t*>(p);
    for (size_t i = 0; i < frames; ++i) s[i] = 4000;
    std::lock_guard<std::mutex> lock(mu);
    pulled += frames;
    cv.notify_all();
    return frames;
  });
  ASSERT_TRUE(stream);
  std::unique_lock<std::mutex> lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return pulled >= 22050; }));
  lock.unlock();
  EXPECT_GT(stream->AudibleFrames(), 0u);
  stream->SetMute(true);
  uint64_t heard = stream->AudibleFrames();
  lock.lock();
  size_t now = pulled;
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return pulled >= now + 22050; }));
  lock.unlock();
  // What was already converted when the mute came may still be heard; nothing after it.
  EXPECT_LT(stream->AudibleFrames(), heard + 4096);
  EXPECT_GT(out.MixedFrames(), 48000u);
}
