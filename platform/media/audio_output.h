// The sound output every player shares: one device, many streams mixed into it, each with its
// own volume (0-100) and mute.
//
// On a desktop the device is SDL2's default audio device. Without one (headless machines,
// tests) it is a null sink that takes sound at the device's rate on a clock and counts it, so a
// test can tell whether a stream was heard. SENTRELLA_AUDIO=sdl|null picks one; by default SDL2
// is used when a display is there and SDL opens a device.
//
// A stream is fed either by Write (samples queued in the stream's own format) or by a pull
// function the device thread calls when it needs more. Streams are converted (rate, channels,
// sample format) to the device's format with libswresample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/clock.h"

namespace media {

enum class SampleFormat { kS16, kF32 };

struct AudioFormat {
  int rate = 48000;
  int channels = 2;  // interleaved
  SampleFormat format = SampleFormat::kS16;
  size_t BytesPerFrame() const { return static_cast<size_t>(channels) * (format == SampleFormat::kS16 ? 2 : 4); }
};

// Fills `out` with up to `frames` interleaved frames of the stream's format and returns how
// many it gave; the rest of that turn is silence. Runs on the device's thread.
using AudioPull = std::function<size_t(void* out, size_t frames)>;

class AudioOutput;
struct AudioStreamState;

class AudioStream {
 public:
  ~AudioStream();  // leaves the mix
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Queues interleaved samples (push streams). Returns the frames taken: all of them unless
  // the queue would hold more than its limit (two seconds), which drops the rest.
  size_t Write(const void* samples, size_t frames);
  // Drops what is queued (a seek, a stop).
  void Flush();
  // Frames queued and not yet played, in the device's rate.
  size_t QueuedFrames() const;

  void SetVolume(int percent);  // 0..100, clamped; 100 at opening
  int Volume() const;
  void SetMute(bool mute);
  bool Muted() const;

  // What the device took of this stream, in frames of the device's rate: every frame played,
  // and those that reached the device not silent (after volume and mute).
  uint64_t PlayedFrames() const;
  uint64_t AudibleFrames() const;

  const AudioFormat& Format() const;

 private:
  friend class AudioOutput;
  explicit AudioStream(std::shared_ptr<AudioStreamState> state);
  std::shared_ptr<AudioStreamState> state_;
};

class AudioSink;

class AudioOutput {
 public:
  // The process's output (made on first use, lives until the process ends).
  static AudioOutput& Shared();
  // A private output on a null sink paced by `clock` (tests); `tap` sees every mixed period.
  using Tap = std::function<void(const float* mixed, size_t frames)>;
  static std::unique_ptr<AudioOutput> CreateNull(std::shared_ptr<Clock> clock, int rate = 48000, int channels = 2,
                                                 Tap tap = nullptr);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // A stream in `format`, fed by Write (no pull function) or by `pull`. Null when the format
  // cannot be converted (rate 8000..192000, 1..8 channels).
  std::unique_ptr<AudioStream> Open(const AudioFormat& format, AudioPull pull = nullptr);

  std::string SinkName() const;  // "sdl" or "null"
  AudioFormat DeviceFormat() const;  // float samples
  // Frames the device has taken since the output was made.
  uint64_t MixedFrames() const;

  // Mixes `frames` frames of every stream into `out` (device format). The sink's thread calls
  // it; public for sinks only.
  void Mix(float* out, size_t frames);

 private:
  friend class AudioStream;
  friend struct AudioStreamState;
  AudioOutput();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<AudioSink> sink_;
};

}  // namespace media
