// The DirectSound stand-in over a null sound output paced by a manual clock: the cursors move
// as the output takes sound, a lock at the end of the ring comes in two parts that both
// reach the output, volume attenuates what is heard, and the set-up errors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/standin.h"
#include "testing/soundtap/SoundTap.h"

namespace {

class DirectSoundTest : public ::testing::Test {
 protected:
  ~DirectSoundTest() override {
    if (buffer_) buffer_->Release();
    if (ds_) ds_->Release();
  }

  // A one-second looping buffer of 8 kHz 16-bit mono.
  void MakeBuffer() {
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds_, nullptr), DS_OK);
    ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 16000;
    DSBUFFERDESC d;
    d.dwFlags = DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = 16000;
    d.lpwfxFormat = &f;
    ASSERT_EQ(ds_->CreateSoundBuffer(&d, &buffer_, nullptr), DS_OK);
  }
  void Fill(DWORD offset, DWORD bytes, int16_t value) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer_->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::vector<int16_t> v((n1 + n2) / 2, value);
    std::memcpy(p1, v.data(), n1);
    if (p2) std::memcpy(p2, reinterpret_cast<uint8_t*>(v.data()) + n1, n2);
    ASSERT_EQ(buffer_->Unlock(p1, n1, p2, n2), DS_OK);
  }
  DWORD PlayCursor() {
    DWORD play = 0, write = 0;
    EXPECT_EQ(buffer_->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ((write - play + 16000) % 16000 <= 200, true) << play << " " << write;
    return play;
  }

  soundtap::SoundTap sound_;
  IDirectSound8* ds_ = nullptr;
  IDirectSoundBuffer* buffer_ = nullptr;
};

TEST_F(DirectSoundTest, CursorsMoveAsTheOutputTakesSound) {
  MakeBuffer();
  Fill(0, 16000, 8000);
  sound_.Play(100);
  EXPECT_EQ(PlayCursor(), 0u) << "not playing yet";
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD status = 0;
  buffer_->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  sound_.Play(250);
  EXPECT_NEAR(PlayCursor(), 4000.0, 64.0);  // 250 ms of 16000 bytes a second
  sound_.Play(800);
  EXPECT_NEAR(PlayCursor(), 800.0, 64.0) << "the ring loops";
  ASSERT_EQ(buffer_->Stop(), DS_OK);
  const DWORD stopped = PlayCursor();
  sound_.Play(100);
  EXPECT_EQ(PlayCursor(), stopped);
  ASSERT_EQ(buffer_->SetCurrentPosition(2000), DS_OK);
  EXPECT_EQ(PlayCursor(), 2000u);
  EXPECT_EQ(buffer_->SetCurrentPosition(16000), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, ALockAtTheEndComesInTwoPartsThatBothPlay) {
  MakeBuffer();
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  ASSERT_EQ(buffer_->Lock(15000, 3000, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 2000u);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(buffer_->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL) << "one lock at a time";
  std::vector<int16_t> loud(1500, 16000);
  std::memcpy(p1, loud.data(), n1);
  std::memcpy(p2, reinterpret_cast<uint8_t*>(loud.data()) + n1, n2);
  ASSERT_EQ(buffer_->Unlock(p1, n1, p2, n2), DS_OK);
  ASSERT_EQ(buffer_->SetCurrentPosition(15000), DS_OK);
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  sound_.Play(40);  // the part before the end
  EXPECT_NEAR(sound_.TakePeak(), 16000.0f / 32768, 0.02f);
  sound_.Play(80);  // the part after it
  EXPECT_NEAR(sound_.TakePeak(), 16000.0f / 32768, 0.02f);
  sound_.Play(100);
  sound_.TakePeak();
  sound_.Play(50);
  EXPECT_EQ(sound_.TakePeak(), 0.0f) << "silence after what was written";
  EXPECT_EQ(buffer_->Lock(0, 16001, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, VolumeAttenuatesInHundredthsOfADecibel) {
  MakeBuffer();
  Fill(0, 16000, 16000);
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  sound_.Play(50);
  const float full = sound_.TakePeak();
  ASSERT_GT(full, 0.4f);
  ASSERT_EQ(buffer_->SetVolume(-2000), DS_OK);
  LONG v = 0;
  ASSERT_EQ(buffer_->GetVolume(&v), DS_OK);
  EXPECT_EQ(v, -2000);
  sound_.Play(20);
  sound_.TakePeak();
  sound_.Play(50);
  EXPECT_NEAR(sound_.TakePeak() / full, 0.1f, 0.01f);  // -20 dB
  EXPECT_EQ(buffer_->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer_->SetVolume(-10001), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, SetUpErrors) {
  IDirectSound8* ds = nullptr;
  dsound::standin::SetFaults({true, false, false, false, false});
  EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
  dsound::standin::SetFaults({});
  ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  DSBUFFERDESC primary;
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* b = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&primary, &b, nullptr), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  ASSERT_EQ(ds->CreateSoundBuffer(&primary, &b, nullptr), DS_OK);
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = 176400;
  EXPECT_EQ(b->SetFormat(&f), DS_OK);
  dsound::standin::SetFaults({false, false, false, true, false});
  EXPECT_EQ(b->SetFormat(&f), DSERR_BADFORMAT);
  b->Release();
  dsound::standin::SetFaults({});
  WAVEFORMATEX odd = f;
  odd.wBitsPerSample = 24;
  odd.nBlockAlign = 6;
  DSBUFFERDESC d;
  d.dwBufferBytes = 6000;
  d.lpwfxFormat = &odd;
  EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
  d.lpwfxFormat = &f;
  d.dwBufferBytes = 6002;  // not whole sample frames
  EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
  d.dwBufferBytes = 6000;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  EXPECT_EQ(b->SetVolume(-100), DSERR_CONTROLUNAVAIL) << "no volume control asked for";
  b->Release();
  ds->Release();
}

}  // namespace
