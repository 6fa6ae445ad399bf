// What the DirectSound capture stand-in offers tests: a clock that paces the sound it
// captures (a tone, or a file's PCM) instead of the process's capture.
#pragma once

#include <memory>
#include <string>

namespace media {
class Clock;
}

namespace dsound::standin {

// Capture buffers started from now on capture `file` (raw PCM in the buffer's format; the
// tone when empty) made in periods of `periodMs` on `clock`; null goes back to the
// process's capture.
void UseCaptureClock(std::shared_ptr<media::Clock> clock, int periodMs, const std::string& file = "");
// DirectSoundCaptureCreate8 answers DSERR_NODRIVER while on.
void FailCaptureDevice(bool on);

}  // namespace dsound::standin
