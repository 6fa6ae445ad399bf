/*
 * Mixes several audio streams into the one float format of an output device. Open gives each
 * stream a resampler to the device's rate and channels; its samples come either from Write or from
 * a pull function that Mix calls, and wait converted in a fifo. The sink calls Mix, which adds up
 * the streams, clamps the sum and shows it to the tap. Where both locks are held, the list lock is
 * taken before a stream's lock. The pull function and the tap run under these locks, so they must
 * not call back into methods that take them.
 */
#include "platform/media/audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/media/audio_sink.h"
#include "platform/media/tunables.h"

namespace media {

// One stream as the mixer sees it. Samples wait converted to the device's format.
struct AudioStreamState {
  // Shared by the AudioStream handle and the mixer's list. The format, the pull function and the
  // device fields are set in Open before either can use them, and are read without the lock; the
  // queue, volume and counters need mu.
  AudioFormat format;
  AudioPull pull;
  int deviceRate = 0, deviceChannels = 0;
  mutable std::mutex mu;
  SwrContext* swr = nullptr;
  std::vector<float> fifo;  // interleaved device frames from `head` on
  size_t head = 0;
  std::vector<uint8_t> pulled;  // scratch of the pull function, stream format
  int volume = 100;
  bool muted = false;
  uint64_t played = 0, audible = 0;
  AudioOutput::Impl* owner = nullptr;  // null once the output is gone

  ~AudioStreamState() { swr_free(&swr); }

  // Counts frames, not samples: 960 waiting floats on a stereo device are 480 frames. head must
  // not pass the fifo's end, or the unsigned subtraction wraps.
  size_t Queued() const { return (fifo.size() - head) / deviceChannels; }

  // Converts frames of the stream's format and appends them (mu held).
  void Append(const void* samples, size_t frames) {
    // An upper bound that includes what the resampler still holds. The fifo grows by that much,
    // then is cut back to what the conversion really gave, or to its old size on an error.
    int out = swr_get_out_samples(swr, static_cast<int>(frames));
    if (out <= 0) return;
    // Played samples are dropped only once they fill more than half of the fifo, so each move is
    // smaller than what it frees: with 1000 floats and head at 600, 400 are moved.
    if (head > 0 && head * 2 > fifo.size()) {
      fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
    size_t old = fifo.size();
    fifo.resize(old + static_cast<size_t>(out) * deviceChannels);
    uint8_t* dst = reinterpret_cast<uint8_t*>(fifo.data() + old);
    const uint8_t* src = static_cast<const uint8_t*>(samples);
    int got = swr_convert(swr, &dst, out, &src, static_cast<int>(frames));
    fifo.resize(old + static_cast<size_t>(std::max(got, 0)) * deviceChannels);
  }
};

struct AudioOutput::Impl {
  std::mutex mu;  // the stream list
  std::vector<std::shared_ptr<AudioStreamState>> streams;
  uint64_t mixed = 0;
  int rate = 0, channels = 0;
  std::string sinkName;
  AudioOutput::Tap tap;
};

namespace {

AVSampleFormat ToAv(SampleFormat f) { return f == SampleFormat::kS16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT; }

SwrContext* MakeConverter(const AudioFormat& in, int rate, int channels) {
  AVChannelLayout inLayout, outLayout;
  av_channel_layout_default(&inLayout, in.channels);
  av_channel_layout_default(&outLayout, channels);
  SwrContext* swr = nullptr;
  int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, rate, &inLayout, ToAv(in.format), in.rate, 0,
                               nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  // A mono camera is heard at its own level on both sides, not 3 dB down.
  if (rc >= 0 && in.channels == 1) {
    // One row per output channel and a single input column, all 1.0, so each speaker gets the mono
    // sample unchanged. It has to be set before swr_init, which builds the mix from it.
    std::vector<double> matrix(static_cast<size_t>(channels), 1.0);
    rc = swr_set_matrix(swr, matrix.data(), 1);
  }
  if (rc < 0 || swr_init(swr) < 0) {
    swr_free(&swr);
    return nullptr;
  }
  return swr;
}

bool Wanted(const char* value, const char* name) { return value && std::strcmp(value, name) == 0; }

}  // namespace

AudioOutput::AudioOutput() : impl_(std::make_unique<Impl>()) {}

AudioOutput::~AudioOutput() {
  // The sink goes first because Mix uses impl_ and the streams.
  sink_.reset();  // no more Mix calls
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (auto& s : impl_->streams) {
    std::lock_guard<std::mutex> sl(s->mu);
    // Stream handles may outlive the output; a null owner tells their destructor that there is no
    // list to leave.
    s->owner = nullptr;
  }
}

AudioOutput& AudioOutput::Shared() {
  // Built once, on first use, and not deleted, so the shared output lasts until the process ends.
  static AudioOutput* shared = [] {
    auto* out = new AudioOutput();
    const char* choice = std::getenv("SENTRELLA_AUDIO");
    const char* displayChoice = std::getenv("SENTRELLA_DISPLAY");
    bool desktop = (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) && !Wanted(displayChoice, "headless");
    if (Wanted(choice, "sdl") || (!Wanted(choice, "null") && desktop)) {
      std::string error;
      out->sink_ = MakeSdlSink(tun::kAudioRate, tun::kAudioChannels, &error);
    }
    // Also reached when the SDL sink could not be made, so there is a sink in every case.
    if (!out->sink_) out->sink_ = MakeNullSink(SystemClock(), tun::kAudioRate, tun::kAudioChannels, tun::kNullSinkPeriodMs);
    // The format is taken from the sink, which may differ from what was asked, and before Start,
    // since Mix reads the channel count.
    out->impl_->rate = out->sink_->Rate();
    out->impl_->channels = out->sink_->Channels();
    out->impl_->sinkName = out->sink_->Name();
    out->sink_->Start(out);
    return out;
  }();
  return *shared;
}

std::unique_ptr<AudioOutput> AudioOutput::CreateNull(std::shared_ptr<Clock> clock, int rate, int channels, Tap tap) {
  std::unique_ptr<AudioOutput> out(new AudioOutput());
  out->impl_->tap = std::move(tap);
  out->sink_ = MakeNullSink(std::move(clock), rate, channels, tun::kNullSinkPeriodMs);
  out->impl_->rate = rate;
  out->impl_->channels = channels;
  out->impl_->sinkName = "null";
  // Started last, when the tap and the format that Mix reads are in place.
  out->sink_->Start(out.get());
  return out;
}

std::unique_ptr<AudioStream> AudioOutput::Open(const AudioFormat& format, AudioPull pull) {
  if (format.rate < 8000 || format.rate > 192000 || format.channels < 1 || format.channels > 8) return nullptr;
  auto state = std::make_shared<AudioStreamState>();
  state->format = format;
  state->pull = std::move(pull);
  state->deviceRate = impl_->rate;
  state->deviceChannels = impl_->channels;
  state->swr = MakeConverter(format, impl_->rate, impl_->channels);
  // Returns before the stream joins the list, so Mix does not meet one without a converter.
  if (!state->swr) return nullptr;
  state->owner = impl_.get();
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->streams.push_back(state);
  }
  return std::unique_ptr<AudioStream>(new AudioStream(state));
}

std::string AudioOutput::SinkName() const { return impl_->sinkName; }

AudioFormat AudioOutput::DeviceFormat() const {
  AudioFormat f;
  f.rate = impl_->rate;
  f.channels = impl_->channels;
  f.format = SampleFormat::kF32;
  return f;
}

uint64_t AudioOutput::MixedFrames() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->mixed;
}

void AudioOutput::Mix(float* out, size_t frames) {
  const size_t channels = static_cast<size_t>(impl_->channels);
  std::fill(out, out + frames * channels, 0.0f);
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Counts the frames asked for, even when no stream has anything to play.
  impl_->mixed += frames;
  for (auto& s : impl_->streams) {
    std::lock_guard<std::mutex> sl(s->mu);
    if (s->pull && s->Queued() < frames) {
      // Ask for what the device needs, in the stream's rate, and a little more for the
      // resampler's delay; what is left over waits for the next turn.
      size_t want = (frames - s->Queued()) * s->format.rate / s->deviceRate + 16;
      s->pulled.resize(want * s->format.BytesPerFrame());
      // Limits the pull function's answer to the size of the buffer it was given.
      size_t got = std::min(s->pull(s->pulled.data(), want), want);
      if (got > 0) s->Append(s->pulled.data(), got);
    }
    // A stream that runs short adds what it has; the rest of its share stays at the zeros written
    // above.
    size_t take = std::min(frames, s->Queued());
    const float gain = s->muted ? 0.0f : static_cast<float>(s->volume) / 100.0f;
    const float* src = s->fifo.data() + s->head;
    uint64_t audible = 0;
    for (size_t i = 0; i < take; ++i) {
      bool heard = false;
      for (size_t c = 0; c < channels; ++c) {
        float v = src[i * channels + c] * gain;
        out[i * channels + c] += v;
        // Judged after the gain, so a muted stream keeps draining and counting as played but not
        // as audible. One non-zero channel is enough for the frame.
        heard = heard || v != 0.0f;
      }
      if (heard) ++audible;
    }
    s->head += take * channels;
    s->played += take;
    s->audible += audible;
  }
  // Clamped only after all streams are added: 0.7 and 0.6 make 1.3, which goes out as 1.0.
  for (size_t i = 0; i < frames * channels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  if (impl_->tap) impl_->tap(out, frames);
}

AudioStream::AudioStream(std::shared_ptr<AudioStreamState> state) : state_(std::move(state)) {}

AudioStream::~AudioStream() {
  AudioOutput::Impl* owner;
  {
    // This lock is released before the list lock is taken. Mix takes them in the opposite order,
    // so holding both here could deadlock.
    std::lock_guard<std::mutex> sl(state_->mu);
    owner = state_->owner;
  }
  if (!owner) return;
  std::lock_guard<std::mutex> lock(owner->mu);
  auto& v = owner->streams;
  v.erase(std::remove(v.begin(), v.end(), state_), v.end());
}

size_t AudioStream::Write(const void* samples, size_t frames) {
  // A stream with a pull function is fed by Mix alone and refuses written samples.
  if (!samples || frames == 0 || state_->pull) return 0;
  std::lock_guard<std::mutex> sl(state_->mu);
  size_t limit = static_cast<size_t>(state_->format.rate) * tun::kAudioQueueMs / 1000;
  // The queue holds device frames, but the limit is in the stream's own: 4800 frames waiting at
  // 48000 Hz count as 800 at 8000 Hz.
  size_t queuedIn = state_->Queued() * state_->format.rate / state_->deviceRate;
  // Takes only what fits and returns that number, so the caller must keep the rest. With a limit
  // of 1600 and 1500 queued, a write of 200 takes 100.
  size_t take = queuedIn >= limit ? 0 : std::min(frames, limit - queuedIn);
  if (take > 0) state_->Append(samples, take);
  return take;
}

void AudioStream::Flush() {
  std::lock_guard<std::mutex> sl(state_->mu);
  state_->fifo.clear();
  // Must go back to zero together with the cleared fifo, or Queued would wrap. The played and
  // audible counts are kept.
  state_->head = 0;
  swr_init(state_->swr);  // drops the samples held inside the resampler
}

size_t AudioStream::QueuedFrames() const {
  std::lock_guard<std::mutex> sl(state_->mu);
  // In frames at the device's rate, unlike the count Write returns, which is in the stream's rate.
  return state_->Queued();
}

void AudioStream::SetVolume(int percent) {
  std::lock_guard<std::mutex> sl(state_->mu);
  state_->volume = std::clamp(percent, 0, 100);
}

int AudioStream::Volume() const {
  std::lock_guard<std::mutex> sl(state_->mu);
  return state_->volume;
}

void AudioStream::SetMute(bool mute) {
  std::lock_guard<std::mutex> sl(state_->mu);
  state_->muted = mute;
}

bool AudioStream::Muted() const {
  std::lock_guard<std::mutex> sl(state_->mu);
  return state_->muted;
}

uint64_t AudioStream::PlayedFrames() const {
  std::lock_guard<std::mutex> sl(state_->mu);
  return state_->played;
}

uint64_t AudioStream::AudibleFrames() const {
  std::lock_guard<std::mutex> sl(state_->mu);
  return state_->audible;
}

// Needs no lock, as the format does not change after Open. The reference points into the shared
// state, so it should not be kept beyond the stream.
const AudioFormat& AudioStream::Format() const { return state_->format; }

}  // namespace media
