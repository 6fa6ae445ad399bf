/*
 * Delivers PCM to a push callback from one of two sources: SDL's audio thread, or a thread that
 * makes a tone or repeats a file at the pace of a clock. OpenCapture chooses between them from the
 * environment and falls back to the tone, while OpenMadeCapture builds the clocked source
 * directly. Both check the format first, and the sizes and casts further on rely on that.
 * Destroying a source stops its thread, so the callback must not destroy the source that is
 * calling it.
 */
#include "platform/media/audio_capture.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

namespace {

bool Wanted(const char* value, const char* name) { return value != nullptr && std::strcmp(value, name) == 0; }

// These bounds keep the frame size above zero and let the channel count fit SDL's 8-bit field.
bool ValidFormat(const CaptureFormat& f) {
  return f.rate >= 8000 && f.rate <= 192000 && (f.bits == 8 || f.bits == 16) && f.channels >= 1 && f.channels <= 8;
}

class SdlCapture : public AudioCaptureSource {
 public:
  ~SdlCapture() override {
    // The device is closed before the members go, as its callback uses push_ through this object.
    // Each step is undone only if Open got that far.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::string Name() const override { return "sdl"; }

  bool Open(const CaptureFormat& f, CapturePush push, std::string* error) {
    // Stored before the device exists, because OnAudio may run as soon as the device is unpaused.
    push_ = std::move(push);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = f.rate;
    want.format = f.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(f.channels);
    // Counted in frames, not bytes: at 8000 Hz, 1024 frames are 128 ms of sound.
    want.samples = 1024;
    want.callback = &SdlCapture::OnAudio;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts to the format asked for: the device may capture in its own.
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device_ == 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    // SDL opens a device paused; no sound arrives until this call.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

 private:
  static void OnAudio(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlCapture*>(user);
    if (len > 0) self->push_(stream, static_cast<size_t>(len));
  }

  CapturePush push_;
  SDL_AudioDeviceID device_ = 0;
  bool initialised_ = false;
};

class MadeCapture : public AudioCaptureSource {
 public:
  MadeCapture(const CaptureFormat& f, std::shared_ptr<Clock> clock, int periodMs, std::vector<uint8_t> file,
              CapturePush push)
      : format_(f), clock_(std::move(clock)), period_ms_(periodMs > 0 ? periodMs : 10), file_(std::move(file)),
        push_(std::move(push)), start_us_(clock_->NowUs()), waiter_(clock_, &mu_, &cv_) {
    // Started in the constructor body, when all members, stop_ included, are initialised.
    thread_ = std::thread([this] { Run(); });
  }
  ~MadeCapture() override {
    {
      // stop_ is set under the lock so that the thread cannot miss the wake-up between testing it
      // and going to sleep. The join then waits for a push that is still running.
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  std::string Name() const override { return file_.empty() ? "tone" : "file"; }

 private:
  void Run() {
    const size_t frame = static_cast<size_t>(format_.channels * format_.bits / 8);
    // For 8000 Hz, 20 ms, mono and 16 bits this gives 160 frames of 2 bytes, a piece of 320 bytes.
    const size_t frames = static_cast<size_t>(format_.rate) * static_cast<size_t>(period_ms_) / 1000;
    std::vector<uint8_t> piece(frames * frame);
    // From the time the source was made, not the time its thread got to run.
    int64_t due = start_us_ + period_ms_ * 1000;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mu_);
        clock_->WaitUntil(lock, cv_, due, [this] { return stop_; });
        if (stop_) return;
        // The wait can end early without a stop; then it is simply repeated.
        if (clock_->NowUs() < due) continue;
      }
      // Advances from the previous due time, not from now, so delays do not add up. If the clock
      // jumps 60 ms at a period of 20, three pieces follow back to back. The lock is already
      // released here, so a slow push does not hold up the destructor's stop signal.
      due += period_ms_ * 1000;
      Fill(piece, frames);
      push_(piece.data(), piece.size());
    }
  }

  void Fill(std::vector<uint8_t>& piece, size_t frames) {
    if (!file_.empty()) {
      for (auto& b : piece) {
        // The position carries over between pieces: with a 500-byte file and 320-byte pieces, the
        // second piece takes bytes 320 to 499 and then 0 to 139.
        b = file_[file_pos_];
        file_pos_ = (file_pos_ + 1) % file_.size();
      }
      return;
    }
    size_t at = 0;
    // sample_ runs on across calls, so the wave continues without a jump where pieces meet.
    for (size_t i = 0; i < frames; ++i, ++sample_) {
      const double v = 0.3 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(sample_) / format_.rate);
      for (int c = 0; c < format_.channels; ++c) {
        if (format_.bits == 8) {
          // Unsigned 8-bit sound has its silence at 128; at the 0.3 level the values run from 90
          // to 166.
          piece[at++] = static_cast<uint8_t>(128 + std::lround(v * 127));
        } else {
          const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
          std::memcpy(&piece[at], &s, 2);
          at += 2;
        }
      }
    }
  }

  const CaptureFormat format_;
  std::shared_ptr<Clock> clock_;
  const int period_ms_;
  const std::vector<uint8_t> file_;
  size_t file_pos_ = 0;
  uint64_t sample_ = 0;
  CapturePush push_;
  const int64_t start_us_;
  std::mutex mu_;
  std::condition_variable cv_;
  ClockWaiter waiter_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioCaptureSource> OpenMadeCapture(const CaptureFormat& format, std::shared_ptr<Clock> clock,
                                                    int periodMs, const std::string& file, CapturePush push) {
  if (!ValidFormat(format) || !clock || !push) return nullptr;
  std::vector<uint8_t> bytes;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty buffer would mean the tone to MadeCapture, so a named file without bytes is refused
    // instead.
    if (bytes.empty()) return nullptr;
  }
  return std::make_unique<MadeCapture>(format, std::move(clock), periodMs, std::move(bytes), std::move(push));
}

std::unique_ptr<AudioCaptureSource> OpenCapture(const CaptureFormat& format, CapturePush push, std::string* error) {
  if (!ValidFormat(format) || !push) {
    if (error) *error = "unsupported capture format";
    return nullptr;
  }
  const char* choice = std::getenv("SENTRELLA_CAPTURE");
  if (choice != nullptr && std::strncmp(choice, "file:", 5) == 0) {
    auto made = OpenMadeCapture(format, SystemClock(), 20, choice + 5, push);
    if (!made && error) *error = std::string("cannot read ") + (choice + 5);
    return made;
  }
  const char* display = std::getenv("SENTRELLA_DISPLAY");
  const bool desktop = (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) && !Wanted(display, "headless");
  // An explicit "sdl" is tried even without a desktop, and "tone" rules the microphone out. Any
  // other value acts as if none were set.
  if (Wanted(choice, "sdl") || (!Wanted(choice, "tone") && desktop)) {
    auto sdl = std::make_unique<SdlCapture>();
    // push is copied here, not moved, because the tone below still needs it if the microphone
    // fails. In that case *error may be filled although a source is returned, so callers should
    // judge by the pointer.
    if (sdl->Open(format, push, error)) return sdl;
    if (Wanted(choice, "sdl")) return nullptr;
  }
  return OpenMadeCapture(format, SystemClock(), 20, "", std::move(push));
}

}  // namespace media
