// The two devices under the shared output: SDL2's audio device and the null sink.
#pragma once

#include <memory>
#include <string>

#include "platform/media/clock.h"

namespace media {

class AudioOutput;

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual std::string Name() const = 0;
  virtual int Rate() const = 0;
  virtual int Channels() const = 0;
  // Starts calling output->Mix; stops when the sink is destroyed.
  virtual bool Start(AudioOutput* output) = 0;
};

// Takes one period of sound every `periodMs` of `clock`, as a sound card would.
std::unique_ptr<AudioSink> MakeNullSink(std::shared_ptr<Clock> clock, int rate, int channels, int periodMs);
// SDL2's default output device with float samples; null when SDL has no device to give.
std::unique_ptr<AudioSink> MakeSdlSink(int rate, int channels, std::string* error);

}  // namespace media
