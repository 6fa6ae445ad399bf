// Sound captured from the computer (one capture a process), encoded with the audio codec
// library and handed to the caller block by block.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "camera/net/audio_codec.h"
#include "camera/net/library.h"
#include "camera/net/quorvane.h"
#include "camera/net/tunables.h"
#include "camera/stream/pellium.h"
#include "platform/dsound/dscapture.h"
#include "platform/win32/synch.h"

namespace quorvane {

namespace {

class AudioCapture : public std::enable_shared_from_this<AudioCapture> {
 public:
  // The capture thread holds the capture until it returns, so a stop from inside the callback
  // only ends the loop: the thread then lets go of the capture itself.
  ~AudioCapture() {
    if (buffer_ != nullptr) {
      buffer_->Stop();
      buffer_->Release();
    }
    if (notify_ != nullptr) notify_->Release();
    if (device_ != nullptr) device_->Release();
    if (encoder_ != nullptr) AudioCodecs().destroy(encoder_);
    if (event_ != nullptr) CloseHandle(event_);
  }

  // Ends the capture thread: waited for, unless this is that thread (a stop from the callback).
  void Stop() {
    run_.store(false);
    if (event_ != nullptr) SetEvent(event_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  int Open(const KqNSDK_AudioFormat& f, KqNSDK_CaptureCallback cb, void* user) {
    cb_ = cb;
    user_ = user;
    const DWORD frame = static_cast<DWORD>(f.channels * f.sampleBits / 8);
    const DWORD per_second = static_cast<DWORD>(f.sampleRate) * frame;
    block_ = std::max<DWORD>(per_second / 10, 1024);
    block_ -= block_ % frame;
    size_ = block_ * tun::kCaptureBlocks;
    frame_ = frame;

    if (DirectSoundCaptureCreate8(nullptr, &device_, nullptr) != DS_OK) return KQNSDK_ERR_CAPTURE;
    WAVEFORMATEX wf;
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = static_cast<WORD>(f.channels);
    wf.nSamplesPerSec = static_cast<DWORD>(f.sampleRate);
    wf.wBitsPerSample = static_cast<WORD>(f.sampleBits);
    wf.nBlockAlign = static_cast<WORD>(frame);
    wf.nAvgBytesPerSec = per_second;
    DSCBUFFERDESC desc;
    desc.dwBufferBytes = size_;
    desc.lpwfxFormat = &wf;
    if (device_->CreateCaptureBuffer(&desc, &buffer_, nullptr) != DS_OK) return KQNSDK_ERR_CAPTURE;
    if (buffer_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify_)) != S_OK)
      return KQNSDK_ERR_CAPTURE;
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event_ == nullptr) return KQNSDK_ERR_CAPTURE;
    std::vector<DSBPOSITIONNOTIFY> positions(tun::kCaptureBlocks);
    for (int i = 0; i < tun::kCaptureBlocks; ++i) {
      positions[static_cast<size_t>(i)].dwOffset = block_ * static_cast<DWORD>(i + 1) - 1;
      positions[static_cast<size_t>(i)].hEventNotify = event_;
    }
    if (notify_->SetNotificationPositions(static_cast<DWORD>(positions.size()), positions.data()) != DS_OK)
      return KQNSDK_ERR_CAPTURE;

    const AudioCodecLibrary& codecs = AudioCodecs();
    if (codecs.create_encoder == nullptr || codecs.encode == nullptr || codecs.destroy == nullptr)
      return KQNSDK_ERR_ENCODER;
    encoder_ = codecs.create_encoder(f.codecType, f.sampleRate, f.sampleBits, f.channels);
    if (encoder_ == nullptr) return KQNSDK_ERR_ENCODER;
    sound_.assign(tun::kCaptureSoundBuffer, 0);
    // An encoder may give more bytes than it takes (L16 from 8-bit sound).
    out_.assign(2 * tun::kCaptureSoundBuffer, 0);

    // Capturing runs from here, so no sound of the caller's is missed while the thread starts.
    if (buffer_->Start(DSCBSTART_LOOPING) != DS_OK) return KQNSDK_ERR_CAPTURE;
    run_.store(true);
    try {
      thread_ = std::thread([self = shared_from_this()] { self->Run(); });
    } catch (...) {
      run_.store(false);
      return AVM_ERR_NOMEM;
    }
    return 0;
  }

 private:
  void Run() {
    while (run_.load()) {
      WaitForSingleObject(event_, 1000);
      if (!run_.load()) break;
      DWORD captured = 0, readable = 0;
      if (buffer_->GetCurrentPosition(&captured, &readable) != DS_OK) continue;
      DWORD ready = (readable + size_ - read_) % size_;
      ready -= ready % block_;
      // Taken in pieces no larger than the sound buffer: at high rates several blocks can
      // be waiting, more than one buffer holds.
      const DWORD most = static_cast<DWORD>(sound_.size()) - static_cast<DWORD>(sound_.size()) % frame_;
      while (ready > 0 && run_.load()) {
        const DWORD piece = std::min(ready, most);
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (buffer_->Lock(read_, piece, &p1, &n1, &p2, &n2, 0) != DS_OK) break;
        memcpy(sound_.data(), p1, n1);
        if (p2 != nullptr && n2 > 0) memcpy(sound_.data() + n1, p2, n2);
        buffer_->Unlock(p1, n1, p2, n2);
        read_ = (read_ + piece) % size_;
        ready -= piece;
        const uint32_t now = libavms_gettime();
        const int n = AudioCodecs().encode(encoder_, sound_.data(), static_cast<int>(piece), out_.data(),
                                           static_cast<int>(out_.size()));
        if (n > 0) cb_(0, out_.data(), n, now, user_);
      }
    }
  }

  KqNSDK_CaptureCallback cb_ = nullptr;
  void* user_ = nullptr;
  DWORD block_ = 0, size_ = 0, frame_ = 1, read_ = 0;
  IDirectSoundCapture8* device_ = nullptr;
  IDirectSoundCaptureBuffer8* buffer_ = nullptr;
  IDirectSoundNotify* notify_ = nullptr;
  HANDLE event_ = nullptr;
  ACODEC_HANDLE encoder_ = nullptr;
  std::vector<uint8_t> sound_, out_;
  std::atomic<bool> run_{false};
  std::thread thread_;
};

std::mutex g_capture_mutex;
std::shared_ptr<AudioCapture> g_capture;

}  // namespace

}  // namespace quorvane

using namespace quorvane;

QUORVANE_API int KqNSDK_AudioCaptureRecord(const KqNSDK_AudioFormat* format, KqNSDK_CaptureCallback cb,
                                           void* userValue) {
  std::lock_guard<std::mutex> lock(g_capture_mutex);
  if (g_capture) return AVM_FAIL;
  if (format == nullptr || cb == nullptr || (format->channels != 1 && format->channels != 2) ||
      (format->sampleBits != 8 && format->sampleBits != 16))
    return AVM_ERR_ARG;
  return Guarded(AVM_ERR_NOMEM, [&] {
    std::shared_ptr<AudioCapture> c(new (std::nothrow) AudioCapture);
    if (!c) return AVM_ERR_NOMEM;
    const int rc = c->Open(*format, cb, userValue);
    if (rc == 0) g_capture = std::move(c);
    return rc;
  });
}

QUORVANE_API int KqNSDK_AudioCaptureStop(void) {
  std::shared_ptr<AudioCapture> c;
  {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    if (!g_capture) return AVM_FAIL;
    c = std::move(g_capture);
  }
  c->Stop();
  return 0;
}
