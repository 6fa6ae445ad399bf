#include "platform/dsound/dsound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound/standin.h"
#include "platform/media/audio_output.h"

namespace dsound {

namespace {

std::mutex g_mu;
standin::Faults g_faults;
media::AudioOutput* g_output = nullptr;

standin::Faults Faults() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_faults;
}

media::AudioOutput& Output() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_output ? *g_output : media::AudioOutput::Shared();
}

bool ValidPcm(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels >= 1 && f->nChannels <= 8 &&
         f->nSamplesPerSec >= 8000 && f->nSamplesPerSec <= 192000 &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
         f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// The ring and its cursors, shared by the buffer and the output's pull.
struct Ring {
  std::mutex mu;
  std::vector<uint8_t> bytes;
  DWORD taken = 0;  // where the output has pulled up to (the write cursor)
  bool playing = false;
  bool looping = false;
  float gain = 1.0f;
  int bits = 16;
  int block = 2;

  // Copies up to `frames` frames into out as 16-bit samples (mu held).
  size_t Pull(int16_t* out, size_t frames) {
    const size_t size = bytes.size();
    const size_t perFrame = static_cast<size_t>(block / (bits / 8));  // samples in a frame
    size_t done = 0;
    while (done < frames && playing) {
      const size_t run = std::min<size_t>((size - taken) / block, frames - done);
      const uint8_t* src = bytes.data() + taken;
      int16_t* dst = out + done * perFrame;
      const size_t samples = run * perFrame;
      if (bits == 8) {
        for (size_t i = 0; i < samples; ++i) dst[i] = static_cast<int16_t>((src[i] - 128) * 256);
      } else {
        std::memcpy(dst, src, samples * 2);
      }
      if (gain != 1.0f) {
        for (size_t i = 0; i < samples; ++i) dst[i] = static_cast<int16_t>(std::lround(dst[i] * gain));
      }
      done += run;
      taken += static_cast<DWORD>(run * block);
      if (taken >= size) {
        taken = 0;
        if (!looping) playing = false;
      }
    }
    return done;
  }
};

class Buffer : public com::UnknownOnly<IDirectSoundBuffer> {
 public:
  Buffer(const WAVEFORMATEX& f, DWORD size, DWORD flags) : format_(f), flags_(flags), ring_(std::make_shared<Ring>()) {
    ring_->bytes.assign(size, f.wBitsPerSample == 8 ? 0x80 : 0);
    ring_->bits = f.wBitsPerSample;
    ring_->block = f.nBlockAlign;
    media::AudioFormat af;
    af.rate = static_cast<int>(f.nSamplesPerSec);
    af.channels = f.nChannels;
    af.format = media::SampleFormat::kS16;
    std::weak_ptr<Ring> weak = ring_;
    stream_ = Output().Open(af, [weak](void* out, size_t frames) -> size_t {
      auto ring = weak.lock();
      if (!ring) return 0;
      std::lock_guard<std::mutex> lock(ring->mu);
      return ring->Pull(static_cast<int16_t*>(out), frames);
    });
  }

  bool ok() const { return stream_ != nullptr; }

  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    // What the output holds in its own rate, back in bytes of this buffer.
    const uint64_t held = stream_->QueuedFrames();
    const uint64_t heldBytes = held * format_.nSamplesPerSec / static_cast<uint64_t>(Output().DeviceFormat().rate) *
                               format_.nBlockAlign;
    std::lock_guard<std::mutex> lock(ring_->mu);
    const uint64_t size = ring_->bytes.size();
    const uint64_t back = std::min<uint64_t>(heldBytes, size - format_.nBlockAlign);
    if (write) *write = ring_->taken;
    if (play) *play = static_cast<DWORD>((ring_->taken + size - back) % size);
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    if (position >= ring_->bytes.size()) return DSERR_INVALIDPARAM;
    stream_->Flush();
    std::lock_guard<std::mutex> lock(ring_->mu);
    ring_->taken = position - position % format_.nBlockAlign;
    return DS_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override {
    const DWORD size = static_cast<DWORD>(ring_->bytes.size());
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(lockMu_);
    if (locked_) return DSERR_INVALIDCALL;
    const DWORD first = std::min(bytes, size - offset);
    const DWORD second = bytes - first;
    if (second > 0 && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    // The caller writes into parts of our own; Unlock copies them into the ring, so the
    // output never reads bytes while they are written.
    scratch_.assign(bytes, 0);
    lockOffset_ = offset;
    locked_ = true;
    *part1 = scratch_.data();
    *bytes1 = first;
    if (part2) *part2 = second ? scratch_.data() + first : nullptr;
    if (bytes2) *bytes2 = second;
    return DS_OK;
  }

  HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
    std::lock_guard<std::mutex> lock(lockMu_);
    if (!locked_ || part1 != scratch_.data() || bytes1 + bytes2 > scratch_.size() ||
        (part2 && part2 != scratch_.data() + bytes1)) {
      return DSERR_INVALIDPARAM;
    }
    locked_ = false;
    std::lock_guard<std::mutex> ringLock(ring_->mu);
    const size_t size = ring_->bytes.size();
    const size_t count = bytes1 + (part2 ? bytes2 : 0);
    for (size_t i = 0, at = lockOffset_; i < count; ++i, at = (at + 1) % size) ring_->bytes[at] = scratch_[i];
    return DS_OK;
  }

  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    std::lock_guard<std::mutex> lock(ring_->mu);
    ring_->playing = true;
    ring_->looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }

  HRESULT Stop() override {
    {
      std::lock_guard<std::mutex> lock(ring_->mu);
      if (!ring_->playing) return DS_OK;
      ring_->playing = false;
    }
    // Sound already handed to the output is dropped with the stop, as a device stops at once.
    stream_->Flush();
    return DS_OK;
  }

  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(ring_->mu);
    volume_ = volume;
    ring_->gain = volume <= DSBVOLUME_MIN ? 0.0f : static_cast<float>(std::pow(10.0, volume / 2000.0));
    return DS_OK;
  }

  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(ring_->mu);
    *volume = volume_;
    return DS_OK;
  }

  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(ring_->mu);
    *status = (ring_->playing ? DSBSTATUS_PLAYING : 0) | (ring_->playing && ring_->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }

  HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }

 private:
  ~Buffer() override { stream_.reset(); }

  const WAVEFORMATEX format_;
  const DWORD flags_;
  std::shared_ptr<Ring> ring_;
  std::unique_ptr<media::AudioStream> stream_;
  LONG volume_ = 0;
  std::mutex lockMu_;
  bool locked_ = false;
  std::vector<uint8_t> scratch_;
  size_t lockOffset_ = 0;
};

class PrimaryBuffer : public com::UnknownOnly<IDirectSoundBuffer> {
 public:
  HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return DSERR_INVALIDCALL; }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Play(DWORD, DWORD, DWORD) override { return DS_OK; }
  HRESULT Stop() override { return DS_OK; }
  HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    if (!ValidPcm(format)) return DSERR_BADFORMAT;
    if (Faults().primaryFormat) return DSERR_BADFORMAT;
    return DS_OK;
  }
};

class DirectSound : public com::UnknownOnly<IDirectSound8> {
 public:
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    if (level != DSSCL_NORMAL && level != DSSCL_PRIORITY) return DSERR_INVALIDPARAM;
    if (Faults().cooperativeLevel) return DSERR_INVALIDCALL;
    level_ = level;
    return DS_OK;
  }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer) override {
    if (!out || !desc || outer) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
    const standin::Faults faults = Faults();
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      if (level_ != DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
      if (faults.primaryBuffer) return DSERR_ALLOCATED;
      *out = new PrimaryBuffer;
      return DS_OK;
    }
    if (!ValidPcm(desc->lpwfxFormat) || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes % desc->lpwfxFormat->nBlockAlign != 0) {
      return DSERR_INVALIDPARAM;
    }
    if (faults.secondaryBuffer) return DSERR_ALLOCATED;
    auto* buffer = new Buffer(*desc->lpwfxFormat, desc->dwBufferBytes, desc->dwFlags);
    if (!buffer->ok()) {
      buffer->Release();
      return DSERR_BADFORMAT;
    }
    *out = buffer;
    return DS_OK;
  }

 private:
  DWORD level_ = 0;
};

}  // namespace

namespace standin {

void SetFaults(const Faults& faults) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_faults = faults;
}

void UseOutput(media::AudioOutput* output) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_output = output;
}

}  // namespace standin

}  // namespace dsound

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer) {
  if (!out || device || outer) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (dsound::Faults().create) return DSERR_NODRIVER;
  *out = new dsound::DirectSound;
  return DS_OK;
}
