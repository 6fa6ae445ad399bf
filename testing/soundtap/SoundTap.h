// A silent 48 kHz stereo output that takes sound only as the test moves its manual clock and
// remembers the loudest sample it mixed. While it lives, the DirectSound stand-in plays into
// it; on its end the stand-in's faults are cleared too.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/media/audio_output.h"
#include "platform/media/clock.h"

namespace soundtap {

class SoundTap {
 public:
  SoundTap();
  ~SoundTap();
  SoundTap(const SoundTap&) = delete;
  SoundTap& operator=(const SoundTap&) = delete;

  // Moves the clock by ms and waits (a failed assertion after ten seconds) until the output
  // has taken that much.
  void Play(int ms);
  // The loudest sample since the last look.
  float TakePeak();

 private:
  std::shared_ptr<media::ManualClock> clock_ = std::make_shared<media::ManualClock>();
  std::mutex mu_;
  std::condition_variable cv_;
  float peak_ = 0;
  uint64_t tapped_ = 0;
  std::unique_ptr<media::AudioOutput> out_;
};

}  // namespace soundtap
