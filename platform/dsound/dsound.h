// DirectSound 8 stand-in: streaming sound buffers played through the process's shared sound
// output (platform/media): SDL2 on a desktop, the counting null sink headless.
//
// A secondary buffer is a ring of PCM (8 or 16 bits, 1 to 8 channels, 8 to 192 kHz) that the
// output pulls from while the buffer plays. Its write cursor is where the output has taken
// sound up to; its play cursor trails it by what the output holds but has not played yet.
// Both move only as the output consumes sound, so on a null sink paced by a manual clock
// they move with that clock. Volume is in hundredths of a decibel (-10000 ... 0) and is
// applied to the samples. Lock hands out the one or two parts of the ring asked for (two at
// the wrap); what is written there reaches the ring at Unlock.
//
// The primary buffer only takes a format (SetFormat); the output mixes at its own rate.
#pragma once

#include "platform/com/interfaces.h"
#include "platform/win32/types.h"

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_ALLOCATED = MakeHresult(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeHresult(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDPARAM = MakeHresult(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = MakeHresult(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeHresult(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = MakeHresult(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = MakeHresult(0x88780078u);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x00040000;
constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};

struct DSBUFFERDESC {
  DWORD dwSize = sizeof(DSBUFFERDESC);
  DWORD dwFlags = 0;
  DWORD dwBufferBytes = 0;  // 0 for the primary buffer
  DWORD dwReserved = 0;
  WAVEFORMATEX* lpwfxFormat = nullptr;  // null for the primary buffer
  GUID guid3DAlgorithm;
};

struct IDirectSoundBuffer : IUnknown {
  virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;
  virtual HRESULT GetVolume(LONG* volume) = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;  // primary buffer only
};

struct IDirectSound8 : IUnknown {
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  // Needs a cooperative level first (DSERR_PRIOLEVELNEEDED); the primary buffer also needs
  // DSSCL_PRIORITY.
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) = 0;
};

// device must be null (the default device).
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer);
