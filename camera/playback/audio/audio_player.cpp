/*
 * Turns compressed sound into PCM and writes it into a looping DirectSound buffer used as a ring.
 * Configure opens the sound objects and the decoder; Put decodes into pcm_ and hands the bytes to
 * WriteLocked, which advances writePos_ and starts play. The monitor thread compares the play
 * position with writePos_ and sets stopped_, which makes the next write begin again at 0. Methods
 * ending in Locked expect mu_ to be held, and as it is not recursive they must not call the public
 * ones that take it.
 */
#include "camera/playback/audio/audio_player.h"

#include <cstring>
#include <new>

#include "camera/base/avm_types.h"
#include "camera/playback/audio/audio_codecs.h"
#include "camera/playback/tunables.h"
#include "platform/win32/systime.h"
#include "platform/win32/window.h"

namespace vidrosa {

namespace {

// The stream's codec id goes to the audio codec library as it stands.
static_assert(AVM_CODEC_L16 == ACODEC_L16 && AVM_CODEC_PCMA == ACODEC_PCMA && AVM_CODEC_PCMU == ACODEC_PCMU &&
                  AVM_CODEC_G722 == ACODEC_G722 && AVM_CODEC_G726 == ACODEC_G726 && AVM_CODEC_MP3 == ACODEC_MP3 &&
                  AVM_CODEC_AAC == ACODEC_AAC && AVM_CODEC_AMR == ACODEC_AMR && AVM_CODEC_AMRWB == ACODEC_AMRWB &&
                  AVM_CODEC_G723 == ACODEC_G723 && AVM_CODEC_G729 == ACODEC_G729,
              "audio codec ids differ between the stream and the codec library");

// For these codecs a zero in the format postpones the setup; for the others it fails the range
// check in ConfigureLocked and gives -1.
bool LearnsFormat(int codec) { return codec == AVM_CODEC_MP3 || codec == AVM_CODEC_AAC; }

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  // Null marks the pointer as released, so ReleaseSoundLocked can run again after a half-finished
  // open.
  p = nullptr;
}

}  // namespace

CKqAudioPlayer::CKqAudioPlayer() { monitor_ = std::thread(&CKqAudioPlayer::Monitor, this); }

CKqAudioPlayer::~CKqAudioPlayer() {
  monitorRun_ = 0;
  // The join comes before mu_ is taken: the monitor locks mu_ during a pass, so joining with the
  // lock held could wait forever.
  if (monitor_.joinable()) monitor_.join();
  std::lock_guard<std::mutex> lock(mu_);
  ReleaseSoundLocked();
  if (decoder_) AudioCodecLibrary().destroy(decoder_);
  decoder_ = nullptr;
}

int CKqAudioPlayer::Configure(int codec, int rate, int bits, int channels) {
  std::lock_guard<std::mutex> lock(mu_);
  return ConfigureLocked(codec, rate, bits, channels);
}

int CKqAudioPlayer::ConfigureLocked(int codec, int rate, int bits, int channels) {
  const bool formatChanged = rate != rate_ || bits != bits_ || channels != channels_;
  const bool codecChanged = codec != codec_;
  // Playback stops before anything is checked, so a refused format leaves the player idle.
  StopLocked();
  writePos_ = 0;
  const AudioCodecs& codecs = AudioCodecLibrary();
  if (LearnsFormat(codec) && (rate == 0 || bits == 0 || channels == 0)) {
    // The first data tells the format.
    codec_ = codec;
    // This also sets rate_ to 0, the sign by which Put knows it must ask the codec library for the
    // format.
    ReleaseSoundLocked();
    if (decoder_) codecs.destroy(decoder_);
    decoder_ = nullptr;
    return 0;
  }
  // The format comes from a stream description: bounded before it sizes anything.
  if (rate < 8000 || rate > 192000 || (bits != 8 && bits != 16) || channels < 1 || channels > 8) return -1;
  // At 8000 Hz, 16 bits and one channel this is 16000 bytes for each second of kPcmSeconds. The
  // block only grows, so a smaller format keeps the larger one.
  const size_t pcmBytes = static_cast<size_t>(rate) * bits / 8 * channels * tun::kPcmSeconds;
  if (pcm_.size() < pcmBytes) {
    if (buffer_) buffer_->Stop();
    try {
      pcm_.assign(pcmBytes, 0);
    } catch (const std::bad_alloc&) {
      pcm_.clear();
      return -1;
    }
  }
  if (formatChanged || !sound_) {
    const int rc = OpenSoundLocked(rate, bits, channels);
    if (rc != 0) return rc;
  }
  // With codec and format unchanged the existing decoder is kept and used on.
  if ((codecChanged || formatChanged) && decoder_) {
    codecs.destroy(decoder_);
    decoder_ = nullptr;
  }
  if (!decoder_) {
    decoder_ = codecs.ok() ? codecs.create(codec) : nullptr;
    if (!decoder_) {
      ReleaseSoundLocked();
      return -1;
    }
  }
  paused_ = false;
  codec_ = codec;
  stopped_ = false;
  state_ = kFilling;
  writePos_ = 0;
  return 0;
}

int CKqAudioPlayer::OpenSoundLocked(int rate, int bits, int channels) {
  ReleaseSoundLocked();
  WAVEFORMATEX pcm;
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = static_cast<WORD>(channels);
  pcm.nSamplesPerSec = static_cast<DWORD>(rate);
  pcm.wBitsPerSample = static_cast<WORD>(bits);
  pcm.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
  pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
  if (DirectSoundCreate8(nullptr, &sound_, nullptr) != DS_OK) return -1;
  // DirectSound allows SetFormat on the primary buffer only from the priority level up, so this
  // must come first.
  if (sound_->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY) != DS_OK) {
    ReleaseSoundLocked();
    return -1;
  }
  DSBUFFERDESC primary;
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (sound_->CreateSoundBuffer(&primary, &primary_, nullptr) != DS_OK) {
    ReleaseSoundLocked();
    return -2;
  }
  if (primary_->SetFormat(&pcm) != DS_OK) {
    ReleaseSoundLocked();
    return -3;
  }
  // The product needs 64 bits: 192000 Hz, 16 bits and 8 channels make 3072000 bytes a second, and
  // times 2000 ms that is 6144000000, beyond a DWORD. The size is then cut to whole sample frames.
  const DWORD bytes = static_cast<DWORD>(static_cast<uint64_t>(pcm.nAvgBytesPerSec) * tun::kSoundBufferMs / 1000);
  DSBUFFERDESC stream;
  stream.dwFlags = DSBCAPS_LOCDEFER | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
  stream.dwBufferBytes = bytes - bytes % pcm.nBlockAlign;
  stream.lpwfxFormat = &pcm;
  if (sound_->CreateSoundBuffer(&stream, &buffer_, nullptr) != DS_OK) {
    ReleaseSoundLocked();
    return -1;
  }
  bufferBytes_ = stream.dwBufferBytes;
  threshold_ = pcm.nAvgBytesPerSec * tun::kSoundStartMs / 1000;
  threshold_ -= threshold_ % pcm.nBlockAlign;
  buffer_->SetCurrentPosition(0);
  // A volume set while no buffer existed (the format still unknown) holds for this one.
  buffer_->SetVolume(volume_);
  // The format is stored only after every step has succeeded, so a nonzero rate_ means that the
  // buffers exist.
  rate_ = rate;
  bits_ = bits;
  channels_ = channels;
  return 0;
}

void CKqAudioPlayer::ReleaseSoundLocked() {
  if (buffer_) buffer_->Stop();
  SafeRelease(buffer_);
  SafeRelease(primary_);
  SafeRelease(sound_);
  bufferBytes_ = 0;
  rate_ = bits_ = channels_ = 0;
}

int CKqAudioPlayer::Put(const uint8_t* data, int length, uint32_t) {
  if (!data || length <= 0) return 0;
  std::lock_guard<std::mutex> lock(mu_);
  const AudioCodecs& codecs = AudioCodecLibrary();
  if (rate_ == 0) {
    if (codec_ < 0 || !codecs.ok()) return 0;
    int rate = 0, bits = 0, channels = 0, fourth = 0;
    codecs.info(codec_, data, length, &rate, &bits, &channels, &fourth);
    if (rate == 0 || ConfigureLocked(codec_, rate, bits, channels) != 0) return 0;
  }
  // ConfigureLocked also returns 0 when it postpones the format, so decoder and buffer are checked
  // even after it succeeds. Sound is dropped until the monitor runs, as nothing else would stop a
  // buffer that ran dry.
  if (!decoder_ || !buffer_ || state_ == kIdle || paused_ || monitorRun_ != 2) return 0;
  const int n = codecs.decode(decoder_, data, length, pcm_.data(), static_cast<int>(pcm_.size()));
  if (n <= 0) return 0;
  WriteLocked(pcm_.data(), static_cast<size_t>(n));
  return 0;
}

void CKqAudioPlayer::WriteLocked(const uint8_t* pcm, size_t bytes) {
  if (stopped_) {
    stopped_ = false;
    writePos_ = 0;
    state_ = kFilling;
  }
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  if (bytes > bufferBytes_ ||
      buffer_->Lock(writePos_, static_cast<DWORD>(bytes), &part1, &bytes1, &part2, &bytes2, 0) != DS_OK) {
    return;
  }
  // Lock splits a range that crosses the end of the ring. With 32000 bytes and writePos_ at 31000,
  // a write of 2000 puts 1000 at the end and 1000 at the start, and writePos_ becomes 1000.
  std::memcpy(part1, pcm, bytes1);
  if (part2) std::memcpy(part2, pcm + bytes1, bytes2);
  buffer_->Unlock(part1, bytes1, part2, bytes2);
  const DWORD before = writePos_;
  writePos_ = static_cast<DWORD>((before + bytes) % bufferBytes_);
  const bool wrapped = before + bytes >= bufferBytes_;
  if (state_ == kFilling) {
    // Filling begins at position 0, so this sum is all the sound written so far.
    if (before + bytes >= threshold_) {
      buffer_->SetCurrentPosition(0);
      buffer_->Play(0, 0, DSBPLAY_LOOPING);
      state_ = kPlaying;
    }
  } else if (state_ == kPlaying && wrapped) {
    // Play on from a start threshold before the new write position: the delay stays bounded.
    stopped_ = false;
    // With writePos_ at 1000, a ring of 32000 and a threshold of 3200, play moves to 29800, which
    // is 200 ms behind the writer.
    buffer_->SetCurrentPosition((writePos_ + bufferBytes_ - threshold_) % bufferBytes_);
  }
}

void CKqAudioPlayer::Monitor() {
  int starting = 1;
  monitorRun_.compare_exchange_strong(starting, 2);  // unless already told to stop
  while (monitorRun_ != 0) {
    Sleep(1);
    // A first look without the lock keeps idle passes cheap; the test is repeated under the lock
    // because the state may change in between.
    if (state_ == kPlaying && !stopped_ && !paused_) {
      std::lock_guard<std::mutex> lock(mu_);
      DWORD play = 0;
      if (buffer_ && state_ == kPlaying && !stopped_ && !paused_ &&
          buffer_->GetCurrentPosition(&play, nullptr) == DS_OK) {
        // One distance covers both cases. With 32000 bytes, writer at 1000 and play at 31000, 2000
        // bytes are ahead; once play overtakes to 1100 the result is 31900, far above twice the
        // threshold of 3200.
        const DWORD ahead = (writePos_ + bufferBytes_ - play) % bufferBytes_;
        if (ahead > 2 * threshold_) {
          buffer_->Stop();
          stopped_ = true;
        }
      }
    }
    ++monitorPasses_;
  }
}

void CKqAudioPlayer::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  StopLocked();
}

// Sound objects and decoder survive, so configuring the same format again is quick.
void CKqAudioPlayer::StopLocked() {
  state_ = kIdle;
  stopped_ = false;
  if (buffer_) buffer_->Stop();
  writePos_ = 0;
  paused_ = false;
}

void CKqAudioPlayer::Pause(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!buffer_ || state_ == kIdle) return;
  if (on) {
    buffer_->Stop();
    paused_ = true;
  } else {
    paused_ = false;
    stopped_ = true;  // the next data starts the buffer again
  }
}

void CKqAudioPlayer::SetVolume(int volume) {
  const int v = volume & 0xFFFF;
  // 0 gives the floor, 100 and above no attenuation, and values between rise from the floor by one
  // step each.
  const LONG hundredths = v == 0 ? tun::kVolumeFloor : v >= 100 ? 0 : tun::kVolumeStep * v + tun::kVolumeFloor;
  std::lock_guard<std::mutex> lock(mu_);
  volume_ = hundredths;
  if (buffer_) buffer_->SetVolume(hundredths);
}

int CKqAudioPlayer::GetVolume() {
  std::lock_guard<std::mutex> lock(mu_);
  LONG v = 0;
  // The level is read from the buffer and not from volume_, so without a buffer the answer is 0
  // whatever was set.
  if (!buffer_ || buffer_->GetVolume(&v) != DS_OK) return 0;
  if (v >= 0) return 100;
  if (v <= tun::kVolumeFloor) return 0;
  return 100 + v / tun::kVolumeStep;
}

LONG CKqAudioPlayer::BufferVolume() {
  std::lock_guard<std::mutex> lock(mu_);
  LONG v = 0;
  if (buffer_) buffer_->GetVolume(&v);
  return v;
}

DWORD CKqAudioPlayer::StartThreshold() {
  std::lock_guard<std::mutex> lock(mu_);
  return threshold_;
}

}  // namespace vidrosa
