// CKqAudioPlayer: decodes compressed camera sound with the audio codec library and plays it
// through a DirectSound streaming buffer of two seconds.
//
// Playing starts once 200 ms of sound are written; a monitor thread stops the buffer when
// the play position falls outside the 400 ms before the write position (it ran dry, or sound
// piles up), and the next data starts it again from the buffer's start. Pause stops the
// buffer; resuming restarts it the same way. MP3 and AAC may be configured without a format:
// it is learnt from the first data. The state, stopped and paused words are atomic; every
// other member is guarded by the player's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/base/handles.h"
#include "camera/playback/library.h"
#include "platform/dsound/dsound.h"
#include "platform/sdk/acodec/acodec.h"

namespace vidrosa {

class CKqAudioPlayer : public camlib::Object {
 public:
  enum State { kIdle = 0, kFilling = 1, kPlaying = 2 };

  CKqAudioPlayer();  // starts the monitor thread
  ~CKqAudioPlayer() override;
  CKqAudioPlayer(const CKqAudioPlayer&) = delete;
  CKqAudioPlayer& operator=(const CKqAudioPlayer&) = delete;
  uint32_t Kind() const override { return kKindAudioPlayer; }

  // 0; -1 general failure, -2 primary buffer not made, -3 its format refused.
  int Configure(int codec, int rate, int bits, int channels);
  // Decodes and queues sound; always 0 (sound that cannot be played is dropped).
  int Put(const uint8_t* data, int length, uint32_t timestamp);
  void Stop();
  void Pause(bool on);
  void SetVolume(int volume);
  int GetVolume();

  // For tests: the state, the stopped and paused flags, monitor passes, the buffer.
  State state() const { return static_cast<State>(state_.load()); }
  bool stopped() const { return stopped_.load(); }
  bool paused() const { return paused_.load(); }
  uint64_t monitorPasses() const { return monitorPasses_.load(); }
  LONG BufferVolume();
  DWORD StartThreshold();

 private:
  int ConfigureLocked(int codec, int rate, int bits, int channels);
  int OpenSoundLocked(int rate, int bits, int channels);
  void ReleaseSoundLocked();
  void StopLocked();
  void WriteLocked(const uint8_t* pcm, size_t bytes);
  void Monitor();

  std::mutex mu_;
  IDirectSound8* sound_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
  IDirectSoundBuffer* buffer_ = nullptr;
  ACODEC_HANDLE decoder_ = nullptr;
  DWORD bufferBytes_ = 0;
  DWORD writePos_ = 0;
  DWORD threshold_ = 0;
  int codec_ = -1;
  int rate_ = 0, bits_ = 0, channels_ = 0;
  LONG volume_ = 0;  // hundredths of a decibel, given to every buffer made
  std::vector<uint8_t> pcm_;

  std::atomic<int> state_{kIdle};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int> monitorRun_{1};  // 1 starting, 2 running, 0 stop
  std::atomic<uint64_t> monitorPasses_{0};
  std::thread monitor_;
};

}  // namespace vidrosa
