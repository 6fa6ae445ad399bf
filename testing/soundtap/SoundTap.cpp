#include "testing/soundtap/SoundTap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/dsound/standin.h"

namespace soundtap {

SoundTap::SoundTap() {
  out_ = media::AudioOutput::CreateNull(clock_, 48000, 2, [this](const float* p, size_t frames) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < frames * 2; ++i) peak_ = std::max(peak_, std::fabs(p[i]));
    tapped_ += frames;
    cv_.notify_all();
  });
  dsound::standin::UseOutput(out_.get());
}

SoundTap::~SoundTap() {
  dsound::standin::UseOutput(nullptr);
  dsound::standin::SetFaults({});
}

void SoundTap::Play(int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  const uint64_t target = tapped_ + static_cast<uint64_t>(ms) * 48;
  lock.unlock();
  clock_->Advance(int64_t{ms} * 1000);
  lock.lock();
  ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return tapped_ >= target; }));
}

float SoundTap::TakePeak() {
  std::lock_guard<std::mutex> lock(mu_);
  const float p = peak_;
  peak_ = 0;
  return p;
}

}  // namespace soundtap
