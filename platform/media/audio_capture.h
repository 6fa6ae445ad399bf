// Captured sound: the desktop's microphone through SDL2, or, without one, a 440 Hz tone or the
// PCM of a file, made at the pace of a clock.
//
// A source hands its PCM (interleaved, unsigned 8-bit or signed 16-bit native-endian) to the
// push function on a thread of its own, in pieces of any size, until it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/clock.h"

namespace media {

struct CaptureFormat {
  int rate = 8000;
  int bits = 16;  // 8 or 16
  int channels = 1;
};

using CapturePush = std::function<void(const uint8_t* pcm, size_t bytes)>;

class AudioCaptureSource {
 public:
  virtual ~AudioCaptureSource() = default;
  virtual std::string Name() const = 0;
};

// The process's capture: SENTRELLA_CAPTURE=sdl, tone or file:<path of raw PCM in the asked
// format>; by default the microphone on a desktop (see SENTRELLA_DISPLAY) and the tone
// elsewhere or when no microphone opens. Null with *error when nothing can be opened.
std::unique_ptr<AudioCaptureSource> OpenCapture(const CaptureFormat& format, CapturePush push, std::string* error);

// A made source: the tone, or the file's bytes over and over (a path that cannot be read
// gives null), `periodMs` of sound each time the clock passes another period.
std::unique_ptr<AudioCaptureSource> OpenMadeCapture(const CaptureFormat& format, std::shared_ptr<Clock> clock,
                                                    int periodMs, const std::string& file, CapturePush push);

}  // namespace media
