/*
 * Two devices that draw mixed sound through AudioOutput::Mix. The null one runs its own thread,
 * which waits on the clock for the end of each period, mixes that period and keeps nothing of it.
 * The SDL one opens a float device and lets SDL's callback ask for sound. Either way Start stores
 * the output before the first Mix can come, and destroying the sink ends the calls, so the output
 * must outlive its sink.
 */
#include "platform/media/audio_sink.h"

#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/audio_output.h"

namespace media {

namespace {

class NullSink : public AudioSink {
 public:
  NullSink(std::shared_ptr<Clock> clock, int rate, int channels, int periodMs)
      : clock_(std::move(clock)), rate_(rate), channels_(channels), periodMs_(periodMs) {}
  // Setting stop_ under mu_ keeps the thread from missing the wake-up between its test and its
  // sleep. The waiter goes after the join, while mu_ is free: the manual clock locks its registry
  // before mu_, so detaching with mu_ held could deadlock.
  ~NullSink() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    waiter_.reset();
  }
  std::string Name() const override { return "null"; }
  int Rate() const override { return rate_; }
  int Channels() const override { return channels_; }
  bool Start(AudioOutput* output) override {
    output_ = output;
    // The time starts now, not when the thread gets going: a manual clock may move first.
    start_ = clock_->NowUs();
    // Attached before the thread exists, so no move of a manual clock goes unseen.
    waiter_ = std::make_unique<ClockWaiter>(clock_, &mu_, &cv_);
    thread_ = std::thread([this] { Run(); });
    return true;
  }

 private:
  void Run() {
    // At 48000 Hz and 10 ms a period is 480 frames, or 960 floats in stereo.
    const size_t frames = static_cast<size_t>(rate_) * periodMs_ / 1000;
    std::vector<float> buffer(frames * channels_);
    int64_t next = start_;
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
      // Deadlines add up from start_, not from the wake-up time, so lateness does not pile up. A
      // manual clock moved 50 ms at once gives five 10 ms mixes in a row.
      next += int64_t(periodMs_) * 1000;
      if (clock_->WaitUntil(lock, cv_, next, [this] { return stop_; })) break;
      // Mix runs without mu_, so neither the destructor nor a clock being advanced waits for the
      // mixing.
      lock.unlock();
      output_->Mix(buffer.data(), frames);
      lock.lock();
    }
  }

  std::shared_ptr<Clock> clock_;
  int rate_, channels_, periodMs_;
  AudioOutput* output_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  int64_t start_ = 0;
  std::unique_ptr<ClockWaiter> waiter_;
  std::thread thread_;
};

class SdlSink : public AudioSink {
 public:
  ~SdlSink() override {
    if (device_) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::string Name() const override { return "sdl"; }
  int Rate() const override { return rate_; }
  int Channels() const override { return channels_; }

  bool Open(int rate, int channels, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = &SdlSink::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to the hardware's format behind the callback.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    rate_ = rate;
    channels_ = channels;
    return true;
  }
  bool Start(AudioOutput* output) override {
    output_ = output;
    // SDL opens devices paused; callbacks begin here, once output_ is set.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlSink*>(user);
    // SDL counts bytes: 8192 of them in stereo floats are 1024 frames.
    size_t frames = static_cast<size_t>(len) / (sizeof(float) * self->channels_);
    self->output_->Mix(reinterpret_cast<float*>(stream), frames);
  }

  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0, channels_ = 0;
  AudioOutput* output_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioSink> MakeNullSink(std::shared_ptr<Clock> clock, int rate, int channels, int periodMs) {
  return std::make_unique<NullSink>(std::move(clock), rate, channels, periodMs);
}

std::unique_ptr<AudioSink> MakeSdlSink(int rate, int channels, std::string* error) {
  auto sink = std::make_unique<SdlSink>();
  if (!sink->Open(rate, channels, error)) return nullptr;
  return sink;
}

}  // namespace media
