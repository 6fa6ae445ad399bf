// Vidrosa: the camera playback library. Decodes camera video (H.264, H.265, MJPEG, MPEG-4)
// and draws it into windows, and plays camera sound.
//
// A play channel takes a camera's compressed frames (live or recorded, put by the caller) or
// reads a recording file, decodes each video stream on a thread of its own, paces the main
// (last) video stream by its timestamps and draws into the windows set for the streams.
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

// Callbacks of a channel, called with the channel's handle and the user value given with
// them. Decoded pictures, size changes and raw frames come on the channel's threads; the
// draw callback runs on the thread of the stream's window, with that window's device
// context (released when the callback returns), after a picture was drawn or refreshed.
typedef void (*KQPSDK_DRAWDC_CB)(KQPSDK_HANDLE channel, int stream, HDC dc, void* user);
typedef void (*KQPSDK_DECFRAME_CB)(KQPSDK_HANDLE channel, int stream, unsigned int timestamp, const unsigned char* y,
                                   const unsigned char* u, const unsigned char* v, int width, int height, int yStride,
                                   int uvStride, void* user);
typedef void (*KQPSDK_SIZECHANGE_CB)(KQPSDK_HANDLE channel, int stream, int oldWidth, int oldHeight, int newWidth,
                                     int newHeight, void* user);
// A frame just read from a recording file (file channels), before it is queued.
typedef void (*KQPSDK_GETDATA_CB)(KQPSDK_HANDLE channel, const avmc_avframe* frame, void* user);

/* ---- library (ordinals 1 to 4) ---- */
// Sets the library up; later calls do nothing. 0, or KQPSDK_ERR_EXCEPTION.
VIDROSA_API int KqPSDK_Init(void);
VIDROSA_API int KqPSDK_Cleanup(void);
VIDROSA_API int KqPSDK_GetVersion(void);
// The audio codec library's format of a codec's data (ordinal 5 there): rate, bits, channels
// and a fourth value (the bit rate); a rate of 0 means it could not tell.
VIDROSA_API int KqPSDK_GetAudioInfo(int codec, const unsigned char* data, int length, int* rate, int* bits,
                                    int* channels, int* fourth);

/* ---- channels, streams and the frame queue ---- */
// A channel fed with frames: live (non-zero flag) or recorded. 0; AVM_ERR_NEWHANDLE when the
// channel or its queue (capacity held to 10 ... 10000) is not made.
VIDROSA_API int KqPSDK_Chn_LiveOpen(KQPSDK_HANDLE* out, int capacity, int live);
// A channel reading a recording file; the four parameters go to the recording-file library.
// 0; AVM_ERR_ARG no path; KQPSDK_ERR_FILE not opened; AVM_ERR_NEWHANDLE; KQPSDK_ERR_NOVIDEO;
// KQPSDK_ERR_EXCEPTION.
VIDROSA_API int KqPSDK_Chn_FileOpen(KQPSDK_HANDLE* out, const char* path, int param1, int param2, int param3,
                                    int param4);
// The streams of a fed channel (the last video stream is the main one, paced and stepped;
// the last audio stream is the sound). 0 or -1; AVM_ERR_HANDLE also for no streams.
VIDROSA_API int KqPSDK_Chn_SetStream(KQPSDK_HANDLE handle, int count, const avmc_strminfo* streams);
// Stream counts; 0 for a refused handle.
VIDROSA_API int KqPSDK_Chn_GetStreams(KQPSDK_HANDLE handle);
VIDROSA_API int KqPSDK_Chn_GetVideoStreams(KQPSDK_HANDLE handle);
// 0 with a copy of the stream's description; -1 for an index outside the streams.
VIDROSA_API int KqPSDK_Chn_GetStream(KQPSDK_HANDLE handle, int index, avmc_strminfo* out);
// 0 or -1; KQPSDK_ERR_LOCKED for a file whose password was not accepted yet.
VIDROSA_API int KqPSDK_Chn_Start(KQPSDK_HANDLE handle);
VIDROSA_API int KqPSDK_Chn_Stop(KQPSDK_HANDLE handle);
// Stops the channel's threads and frees it. 0.
VIDROSA_API int KqPSDK_Chn_Close(KQPSDK_HANDLE handle);
// Queues a frame. With `copy` the data is copied and stays the caller's; without, the
// channel takes the caller's malloc'd block over and frees it. 0; -1 refused (video off, a
// stream index outside the streams, waiting for a key frame of the main stream after a
// clean-up); -10 the queue is full (with `wait`: retried until the channel stops).
VIDROSA_API int KqPSDK_Chn_PutData(KQPSDK_HANDLE handle, int copy, const avmc_avframe* frame, int wait);
// Frames queued and free places; either address may be null. 0; KQPSDK_ERR_NOTREADY.
VIDROSA_API int KqPSDK_Chn_GetFifoState(KQPSDK_HANDLE handle, int* queued, int* free);
// Empties the queues; the channel then waits for a key frame. 0.
VIDROSA_API int KqPSDK_Chn_CleanFifo(KQPSDK_HANDLE handle);
// Buffering delay in ms (0 ... 6000; 0 on a live channel shows frames as they arrive). 0.
VIDROSA_API int KqPSDK_Chn_SetDelay(KQPSDK_HANDLE handle, int ms);

/* ---- recording files ---- */
// Bit 0: the file has a password; bit 1: it was accepted.
VIDROSA_API int KqPSDK_Chn_FileIsPassword(KQPSDK_HANDLE handle);
// 0 no password; 1 accepted; -1 wrong; AVM_ERR_HANDLE also without a file.
VIDROSA_API int KqPSDK_Chn_FileCheckPassword(KQPSDK_HANDLE handle, const char* password);
// The message posted once (wParam the channel's handle, lParam 0) when a file has played to
// its end. 0.
VIDROSA_API int KqPSDK_Chn_RegPlayEndMsg(KQPSDK_HANDLE handle, HWND window, UINT message);
// The file's length in seconds; 0 when the channel reads no file.
VIDROSA_API int KqPSDK_Chn_GetFileTime(KQPSDK_HANDLE handle);
// The recording-file library's result; above 0 *data holds the index block, kept by the
// channel until the next call or its close. AVM_ERR_ARG no address; KQPSDK_ERR_NOTREADY.
VIDROSA_API int KqPSDK_Chn_GetInxData(KQPSDK_HANDLE handle, unsigned char** data);

/* ---- windows and pictures ---- */
// 0 or -1 (no such video stream, no window).
VIDROSA_API int KqPSDK_Chn_SetVideoWnd(KQPSDK_HANDLE handle, int stream, HWND window);
// Windows for the video streams in stream order; an empty entry leaves its stream without
// one and is met again by every later stream. The number of windows given, or the first error.
VIDROSA_API int KqPSDK_Chn_SetAllVideoWnd(KQPSDK_HANDLE handle, int count, const HWND* windows);
VIDROSA_API int KqPSDK_Chn_ShowVideo(KQPSDK_HANDLE handle, int on);
// Presents a stream's picture again (-1: every stream). 0 or -1.
VIDROSA_API int KqPSDK_Chn_RefrenshWnd(KQPSDK_HANDLE handle, int stream);
// Shows a part of a stream (percentages of its size) in another window; a null window or
// size switches it off. 0; -1 view not made; AVM_ERR_ARG stream outside the streams.
VIDROSA_API int KqPSDK_Chn_ZoomPicture(KQPSDK_HANDLE handle, HWND window, int stream, int left, int top, int width,
                                       int height);
// A JPEG of the stream's next picture. 0 written, -1 not.
VIDROSA_API int KqPSDK_Chn_CaptureJpeg(KQPSDK_HANDLE handle, int stream, int quality, const char* path);
VIDROSA_API int KqPSDK_Chn_RegDrawDC(KQPSDK_HANDLE handle, KQPSDK_DRAWDC_CB cb, void* user);
VIDROSA_API int KqPSDK_Chn_RegGetDecFrame(KQPSDK_HANDLE handle, KQPSDK_DECFRAME_CB cb, void* user);
VIDROSA_API int KqPSDK_Chn_RegSizeChange(KQPSDK_HANDLE handle, KQPSDK_SIZECHANGE_CB cb, void* user);
VIDROSA_API int KqPSDK_Chn_RegGetData(KQPSDK_HANDLE handle, KQPSDK_GETDATA_CB cb, void* user);

/* ---- play control (recorded and file channels) ---- */
VIDROSA_API int KqPSDK_Chn_Play(KQPSDK_HANDLE handle);
VIDROSA_API int KqPSDK_Chn_Pause(KQPSDK_HANDLE handle);
// One picture of the main video stream further.
VIDROSA_API int KqPSDK_Chn_Step(KQPSDK_HANDLE handle);
// To the key frame at or before `seconds` (file channels). 0 or -1.
VIDROSA_API int KqPSDK_Chn_SeekTime(KQPSDK_HANDLE handle, int seconds);
// Speeds 2, 4, 8, 16 (16 fast: key frames only), 0 one step further. 0 or -1; AVM_ERR_ARG
// for another speed.
VIDROSA_API int KqPSDK_Chn_Fast(KQPSDK_HANDLE handle, int speed);
VIDROSA_API int KqPSDK_Chn_Slow(KQPSDK_HANDLE handle, int speed);
// 0 before start, 1 paused, 2 stepping, 3 ... 6 slow, 7 normal, 8 ... 10 fast, 11 key frames.
VIDROSA_API int KqPSDK_Chn_GetCurPlayMode(KQPSDK_HANDLE handle);
// Seconds since the first frame.
VIDROSA_API int KqPSDK_Chn_GetCurTime(KQPSDK_HANDLE handle);
// Overwrites the current time (recorded channels). 0.
VIDROSA_API int KqPSDK_Chn_SetCurTime(KQPSDK_HANDLE handle, int seconds);
VIDROSA_API int KqPSDK_Chn_GetCurFrameNo(KQPSDK_HANDLE handle, int unused);
// Not offered: AVM_ERR_NOTSUPPORTED. Its ordinal table name is "_KqPSDK_Chn_BackKeyFrame@4".
VIDROSA_API int KqPSDK_Chn_BackKeyFrame(KQPSDK_HANDLE handle);
// Exports that do nothing and return 0.
VIDROSA_API int KqPSDK_Chn_GetVideosByTime(KQPSDK_HANDLE handle, int a, int b, int c);
VIDROSA_API int KqPSDK_Chn_GetVideosByFrames(KQPSDK_HANDLE handle, int a);
VIDROSA_API int KqPSDK_CutFileByFrame(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j);
VIDROSA_API int KqPSDK_CutFileByTime(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j);
VIDROSA_API int KqPSDK_CutGetState(int a);
VIDROSA_API int KqPSDK_CutFileClose(int a);
VIDROSA_API int KqPSDK_MargeFile(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l,
                                 int m);
VIDROSA_API int KqPSDK_MargeGetState(int a);
VIDROSA_API int KqPSDK_MargeClose(int a);

/* ---- sound (ordinals 44 to 51) ---- */
// Sound of a channel's audio stream on or off. 0; -1 when it has no audio stream.
VIDROSA_API int KqPSDK_Chn_SoundPlay(KQPSDK_HANDLE handle, int on);
// 1 while the channel's sound is on; 1 when it has an audio stream; else (and for a refused
// handle) 0.
VIDROSA_API int KqPSDK_Chn_SoundIsOpen(KQPSDK_HANDLE handle);
VIDROSA_API int KqPSDK_Chn_SoundIsExist(KQPSDK_HANDLE handle);
// The volume (0 ... 100) of a channel, or of an audio player (0 while it has no sound buffer).
VIDROSA_API int KqPSDK_Chn_GetVolume(KQPSDK_HANDLE handle);
// Sets the volume (the low 16 bits, 100 and above meaning 100); 0 for a channel, 1 for an
// audio player.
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
