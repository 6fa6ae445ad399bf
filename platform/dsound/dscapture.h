// DirectSound capture stand-in: a looping capture buffer filled from the process's captured
// sound (platform/media: the microphone on a desktop, a tone or a file headless).
//
// The buffer is a ring of PCM in the format asked for. Its capture cursor moves as sound
// arrives; everything before it is readable (the read cursor is the capture cursor). Each
// notification position's event is set when the capture cursor passes it. Lock hands out
// the one or two parts of the ring asked for (two at the wrap).
#pragma once

#include "platform/com/interfaces.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/types.h"

constexpr DWORD DSCBSTART_LOOPING = 0x00000001;
constexpr DWORD DSCBSTATUS_CAPTURING = 0x00000001;

struct DSCBUFFERDESC {
  DWORD dwSize = sizeof(DSCBUFFERDESC);
  DWORD dwFlags = 0;
  DWORD dwBufferBytes = 0;
  DWORD dwReserved = 0;
  WAVEFORMATEX* lpwfxFormat = nullptr;
};

struct DSBPOSITIONNOTIFY {
  DWORD dwOffset = 0;
  HANDLE hEventNotify = nullptr;
};

struct IDirectSoundCaptureBuffer8 : IUnknown {
  virtual HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) = 0;
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
  virtual HRESULT Start(DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
};

// Reached with QueryInterface(IID_IDirectSoundNotify) on a capture buffer. Positions are
// set while the buffer is stopped.
struct IDirectSoundNotify : IUnknown {
  virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;
};
extern const IID IID_IDirectSoundNotify;

struct IDirectSoundCapture8 : IUnknown {
  virtual HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer8** buffer,
                                      IUnknown* outer) = 0;
};

HRESULT DirectSoundCaptureCreate8(const GUID* device, IDirectSoundCapture8** out, IUnknown* outer);
