// Vidrosa: the camera playback library. Decodes camera video (H.264, H.265, MJPEG, MPEG-4)
// and draws it into windows, and plays camera sound.
//
// Handles are values the library hands out and takes back; a handle that is not live (never
// given, forged, closed) or of a kind the call does not serve is refused with
// AVM_ERR_HANDLE. No call raises an exception.
#pragma once

#include <stdint.h>

#include "camera/base/avm_types.h"
#include "platform/win32/types.h"

#define VIDROSA_API extern "C" __attribute__((visibility("default")))

typedef void* KQPSDK_HANDLE;

// Results besides 0, -1 and the shared AVM_ERR_* codes.
#define KQPSDK_ERR_FILE ((int)0x90000005u)       // a recording file could not be opened
#define KQPSDK_ERR_NOVIEW ((int)0x9000001cu)     // the view could not be opened
#define KQPSDK_ERR_EXCEPTION ((int)0x9000001eu)  // an internal failure
#define KQPSDK_ERR_NOTREADY ((int)0x90000020u)   // no queue, file or view
#define KQPSDK_ERR_NOVIDEO ((int)0x90000021u)    // no video stream
#define KQPSDK_ERR_LOCKED ((int)0x90000022u)     // the file's password was not accepted yet

#define KQPSDK_VERSION 0x1000001

/* ---- library (ordinals 1 to 4) ---- */
// Sets the library up; later calls do nothing. 0, or KQPSDK_ERR_EXCEPTION.
VIDROSA_API int KqPSDK_Init(void);
VIDROSA_API int KqPSDK_Cleanup(void);
VIDROSA_API int KqPSDK_GetVersion(void);
// The audio codec library's format of a codec's data (ordinal 5 there): rate, bits, channels
// and a fourth value (the bit rate); a rate of 0 means it could not tell.
VIDROSA_API int KqPSDK_GetAudioInfo(int codec, const unsigned char* data, int length, int* rate, int* bits,
                                    int* channels, int* fourth);

/* ---- sound (ordinals 46, 47, 49 to 51) ---- */
// The volume (0 ... 100) of an audio player: 0 while it has no sound buffer.
VIDROSA_API int KqPSDK_Chn_GetVolume(KQPSDK_HANDLE handle);
// Sets the volume (the low 16 bits, 100 and above meaning 100); 1 for an audio player.
VIDROSA_API int KqPSDK_Chn_SetVolume(KQPSDK_HANDLE handle, int volume);
// A standalone audio player for a codec (camera codec ids). For MP3 (6) and AAC (7) the
// format may be left 0: it is learnt from the first data. 0; AVM_ERR_NOMEM when it could not
// be made; -1 when it could not be set up (nothing is kept); AVM_ERR_ARG without `out`.
VIDROSA_API int KqPSDK_AudioPlay_Start(KQPSDK_HANDLE* out, int codec, int rate, int bits, int channels);
// Decodes and plays compressed sound; the timestamp is not used. 0.
VIDROSA_API int KqPSDK_AudioPlay_PutData(KQPSDK_HANDLE handle, const unsigned char* data, unsigned int timestamp,
                                         int length);
// Stops and frees the player. 0.
VIDROSA_API int KqPSDK_AudioPlay_Stop(KQPSDK_HANDLE handle);

/* ---- standalone video view (ordinals 52 to 54) ---- */
// A view drawing 4:2:0 pictures into `window`. 0; AVM_ERR_ARG without `out`; AVM_ERR_NOMEM
// when it could not be made; KQPSDK_ERR_NOVIEW when it cannot draw into the window at that
// size (nothing is kept).
VIDROSA_API int KqPSDK_VideoView_OpenChn(KQPSDK_HANDLE* out, HWND window, int width, int height);
// Frees the view. 0.
VIDROSA_API int KqPSDK_VideoView_CloseChn(KQPSDK_HANDLE handle);
// Draws a picture (a new size re-opens the view at it): 0 drawn, -1 not.
VIDROSA_API int KqPSDK_VideoView_ChnShow(KQPSDK_HANDLE handle, const unsigned char* y, const unsigned char* u,
                                         const unsigned char* v, int width, int height, int yStride, int uvStride);
