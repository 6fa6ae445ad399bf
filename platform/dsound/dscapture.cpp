#include "platform/dsound/dscapture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound/capture_standin.h"
#include "platform/media/audio_capture.h"
#include "platform/win32/synch.h"

const IID IID_IDirectSoundNotify = {0xb0210783, 0x89cd, 0x11d0, {0xaf, 0x08, 0x00, 0xa0, 0xc9, 0x25, 0xcd, 0x16}};

namespace dsound {

namespace {

std::mutex g_mu;
std::shared_ptr<media::Clock> g_clock;
int g_period_ms = 10;
std::string g_file;
bool g_fail_device = false;

bool ValidPcm(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels >= 1 && f->nChannels <= 8 &&
         f->nSamplesPerSec >= 8000 && f->nSamplesPerSec <= 192000 &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
         f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

class CaptureBuffer;

class Notify : public com::UnknownOnly<IDirectSoundNotify> {
 public:
  explicit Notify(CaptureBuffer* owner);
  ~Notify() override;
  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override;

 private:
  CaptureBuffer* owner_;
};

class CaptureBuffer : public com::UnknownOnly<IDirectSoundCaptureBuffer8> {
 public:
  CaptureBuffer(const WAVEFORMATEX& f, DWORD size) : format_(f), ring_(size, 0) {}
  ~CaptureBuffer() override { Stop(); }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out != nullptr && riid == IID_IDirectSoundNotify) {
      AddRef();  // the notify object holds the buffer
      *out = static_cast<IDirectSoundNotify*>(new Notify(this));
      return S_OK;
    }
    return UnknownOnly::QueryInterface(riid, out);
  }

  HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (capture) *capture = pos_;
    if (read) *read = pos_;
    return DS_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD) override {
    const DWORD size = static_cast<DWORD>(ring_.size());
    if (!part1 || !bytes1 || offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    const DWORD first = std::min(bytes, size - offset);
    *part1 = ring_.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? ring_.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    if (first < bytes && !part2) return DSERR_INVALIDPARAM;
    return DS_OK;
  }

  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }

  HRESULT Start(DWORD) override {
    std::unique_lock<std::mutex> lock(mu_);
    if (source_) return DS_OK;
    lock.unlock();
    media::CaptureFormat f;
    f.rate = static_cast<int>(format_.nSamplesPerSec);
    f.bits = format_.wBitsPerSample;
    f.channels = format_.nChannels;
    auto push = [this](const uint8_t* pcm, size_t bytes) { Arrive(pcm, bytes); };
    std::shared_ptr<media::Clock> clock;
    int period = 10;
    std::string file;
    {
      std::lock_guard<std::mutex> g(g_mu);
      clock = g_clock;
      period = g_period_ms;
      file = g_file;
    }
    std::unique_ptr<media::AudioCaptureSource> source;
    std::string error;
    if (clock)
      source = media::OpenMadeCapture(f, clock, period, file, push);
    else
      source = media::OpenCapture(f, push, &error);
    if (!source) return DSERR_NODRIVER;
    lock.lock();
    source_ = std::move(source);
    return DS_OK;
  }

  HRESULT Stop() override {
    std::unique_ptr<media::AudioCaptureSource> source;
    {
      std::lock_guard<std::mutex> lock(mu_);
      source = std::move(source_);
    }
    source.reset();  // its thread ends before the buffer goes
    return DS_OK;
  }

  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mu_);
    *status = source_ ? DSCBSTATUS_CAPTURING : 0;
    return DS_OK;
  }

  HRESULT SetPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
    if (count > 0 && !positions) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mu_);
    if (source_) return DSERR_INVALIDCALL;
    notes_.assign(positions, positions + count);
    for (const auto& n : notes_)
      if (n.dwOffset >= ring_.size()) return DSERR_INVALIDPARAM;
    return DS_OK;
  }

 private:
  // Sound from the source: into the ring at the capture cursor, setting the events of the
  // positions it passes.
  void Arrive(const uint8_t* pcm, size_t bytes) {
    std::vector<HANDLE> due;
    {
      std::lock_guard<std::mutex> lock(mu_);
      const size_t size = ring_.size();
      while (bytes > 0) {
        const size_t run = std::min(bytes, size - pos_);
        std::memcpy(ring_.data() + pos_, pcm, run);
        for (const auto& n : notes_)
          if (n.dwOffset >= pos_ && n.dwOffset < pos_ + run) due.push_back(n.hEventNotify);
        pos_ = static_cast<DWORD>((pos_ + run) % size);
        pcm += run;
        bytes -= run;
      }
    }
    for (HANDLE e : due) SetEvent(e);
  }

  const WAVEFORMATEX format_;
  std::mutex mu_;
  std::vector<uint8_t> ring_;
  DWORD pos_ = 0;
  std::vector<DSBPOSITIONNOTIFY> notes_;
  std::unique_ptr<media::AudioCaptureSource> source_;
};

Notify::Notify(CaptureBuffer* owner) : owner_(owner) {}
Notify::~Notify() { owner_->Release(); }
HRESULT Notify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
  return owner_->SetPositions(count, positions);
}

class Capture : public com::UnknownOnly<IDirectSoundCapture8> {
 public:
  HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer8** buffer, IUnknown*) override {
    if (!desc || !buffer || !ValidPcm(desc->lpwfxFormat) || desc->dwBufferBytes == 0 ||
        desc->dwBufferBytes % desc->lpwfxFormat->nBlockAlign != 0)
      return DSERR_INVALIDPARAM;
    *buffer = new CaptureBuffer(*desc->lpwfxFormat, desc->dwBufferBytes);
    return DS_OK;
  }
};

}  // namespace

namespace standin {

void UseCaptureClock(std::shared_ptr<media::Clock> clock, int periodMs, const std::string& file) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_clock = std::move(clock);
  g_period_ms = periodMs;
  g_file = file;
}

void FailCaptureDevice(bool on) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_fail_device = on;
}

}  // namespace standin

}  // namespace dsound

HRESULT DirectSoundCaptureCreate8(const GUID*, IDirectSoundCapture8** out, IUnknown*) {
  if (!out) return DSERR_INVALIDPARAM;
  {
    std::lock_guard<std::mutex> lock(dsound::g_mu);
    if (dsound::g_fail_device) return DSERR_NODRIVER;
  }
  *out = new dsound::Capture;
  return DS_OK;
}
