// Quorvane: the camera network library programs call. It joins Pellium, which brings a
// camera's streams and messages in, and Vidrosa, which decodes and shows them.
//
// Every call returns 0 or one of the shared AVM_ERR_* codes (a handle that is not a live
// object of the kind the call serves: AVM_ERR_HANDLE), unless its line says otherwise.
// Handles are values the library hands out and takes back; a forged or stopped handle is
// refused without being followed. No call raises an exception.
#pragma once

#include <stdint.h>

#include "camera/base/avm_types.h"
#include "camera/stream/pellium.h"
#include "platform/win32/types.h"

#define QUORVANE_API extern "C" __attribute__((visibility("default")))

#define KQNSDK_VERSION 0x1000001

// Results besides the shared ones.
#define KQNSDK_ERR_REPLY ((int)0x90000007u)     // the reply is not JSON or lacks its value
#define KQNSDK_ERR_NOBODY ((int)0x9000001au)    // the reply carries no body or no value
#define KQNSDK_ERR_CAPTURE ((int)0x90000012u)   // the capture device could not be opened
#define KQNSDK_ERR_ENCODER ((int)0x90000015u)   // the audio encoder could not be opened

// Callbacks of a stream, on the stream's receive thread. Never stop a stream from inside one
// of its own callbacks.
// Connection events of a live stream (1 lost, 10 reconnected, 2 ended); answer 1 to have
// the connection made again.
typedef int (*KqNSDK_RelinkCallback)(long handle, int event, void* user);
// Every frame the stream receives; the frame is valid during the call.
typedef void (*KqNSDK_DataCallback)(long handle, const avmc_avframe* frame, void* user);
// Decoded pictures and drawing, handed on to the play channel (see vidrosa.h).
typedef void (*KqNSDK_DecFrameCallback)(void* channel, int stream, unsigned int timestamp, const unsigned char* y,
                                        const unsigned char* u, const unsigned char* v, int width, int height,
                                        int yStride, int uvStride, void* user);
typedef void (*KqNSDK_DrawDCCallback)(void* channel, int stream, HDC dc, void* user);

/* ---- library ---- */
// Sets the library up once until a clean-up (a non-zero flag also starts the stream
// library's worker pool); later calls do nothing. 0.
QUORVANE_API int KqNSDK_Init(int poolFlag);
// Stops every stream, talk and download still open, then undoes KqNSDK_Init. 0 when the
// library was not set up; otherwise the playback library's clean-up result.
QUORVANE_API int KqNSDK_Cleanup(void);
QUORVANE_API int KqNSDK_GetVersion(void);
// The last error of the talk calls.
QUORVANE_API int KqNSDK_GetLastError(void);
// Folder for files received with messages.
QUORVANE_API int KqNSDK_SetDownLoadDir(const char* folder);

/* ---- opening streams ---- */
// A live stream of a camera (protocol 0 the camera's own, 1 RTSP, 2 RTMP); its stream list is
// read at once, it starts with KqNSDK_Stream_Start. AVM_ERR_ARG without out, host, user,
// password or stream name; AVM_ERR_NOMEM; the stream library's error; -1 when the stream list
// cannot be read.
QUORVANE_API int KqNSDK_LiveSingle(long* out, const char* host, uint16_t port, int protocol, const char* user,
                                   const char* password, const char* devid, const char* streamName, int timeoutMs);
// A recorded stream (a recording by name) of a camera; the unused values are not read.
QUORVANE_API int KqNSDK_NetVod(long* out, const char* host, uint16_t port, int protocol, const char* recording,
                               int unused1, int unused2, const char* user, const char* password, int unused3,
                               int timeoutMs);
// Not offered: AVM_ERR_NOTSUPPORTED.
QUORVANE_API int KqNSDK_LiveMultiCast(long* out, const char* group, uint16_t port, int protocol, const char* user,
                                      const char* password, const char* devid, const char* streamName,
                                      int timeoutMs);

/* ---- stream information ---- */
QUORVANE_API int KqNSDK_Stream_GetNums(long h);
QUORVANE_API int KqNSDK_Stream_GetVideoNums(long h);
// 0 with a copy of the description; AVM_ERR_ARG for an index outside the streams or no out.
QUORVANE_API int KqNSDK_Stream_GetStream(long h, int index, avmc_strminfo* out);
// 0; -1 for an index outside the streams or a stream that is not video.
QUORVANE_API int KqNSDK_Stream_GetImageSize(long h, int index, int* width, int* height);
// 1 when the stream has sound; 0 otherwise and for a refused handle.
QUORVANE_API int KqNSDK_Stream_SoundExist(long h);
// Applies to multicast streams only, which this library does not open: AVM_ERR_HANDLE.
QUORVANE_API int KqNSDK_Stream_SetStream(long h, int count, const avmc_strminfo* streams);

/* ---- showing ---- */
// Sets a video stream's window; the play channel is made at the first window. -1 when the
// index is not a video stream; the channel's error.
QUORVANE_API int KqNSDK_Stream_SetVideoWnd(long h, int index, HWND window);
QUORVANE_API int KqNSDK_Stream_SetAllVideoWnd(long h, int count, const HWND* windows);
// Video on or off; switching on waits for the next key frame. 0.
QUORVANE_API int KqNSDK_Stream_ShowVideo(long h, int on);
// The play channel's calls (see vidrosa.h); -1 without a channel (refresh: AVM_ERR_HANDLE,
// sound-is-open: 0).
QUORVANE_API int KqNSDK_Stream_RefrenshWnd(long h, int stream);
QUORVANE_API int KqNSDK_Stream_CapJpeg(long h, int stream, int quality, const char* path);
QUORVANE_API int KqNSDK_ZoomInPicture(long h, HWND window, int stream, int left, int top, int width, int height);
QUORVANE_API int KqNSDK_Stream_SoundPlay(long h, int on);
QUORVANE_API int KqNSDK_Stream_SoundIsOpen(long h);
// The play channel's handle, 0 when none (and for a refused handle).
QUORVANE_API long KqNSDK_Stream_GetPlayHandle(long h);
// Not offered: AVM_ERR_NOTSUPPORTED.
QUORVANE_API int KqNSDK_Stream_SetPlayHandle(long h, long channel);
QUORVANE_API int KqNSDK_Stream_RegGetData(long h, KqNSDK_DataCallback cb, void* user);
QUORVANE_API int KqNSDK_Stream_RegGetDecFrame(long h, KqNSDK_DecFrameCallback cb, void* user);
QUORVANE_API int KqNSDK_Stream_RegDrawDC(long h, KqNSDK_DrawDCCallback cb, void* user);

/* ---- running ---- */
// Starts the frames (and the play channel when there is one); the stream library's result.
QUORVANE_API int KqNSDK_Stream_Start(long h);
// Stops and frees the stream, its play channel and its recording; the handle is invalid
// afterwards. 0.
QUORVANE_API int KqNSDK_Stream_Stop(long h);

/* ---- live streams ---- */
QUORVANE_API int KqNSDK_Live_RegRelinkCallback(long h, KqNSDK_RelinkCallback cb, void* user);
// Pauses or resumes the camera's sending; after a resume every video stream waits for its
// next key frame. 0 when already so; -1 for a stream that is not live.
QUORVANE_API int KqNSDK_Live_Pause(long h, int on);
QUORVANE_API int KqNSDK_Live_SetDelayMs(long h, int ms);
QUORVANE_API int KqNSDK_Live_SetRecvTimeout(long h, int seconds);

/* ---- recorded streams ---- */
// The recording's index text (a heap text the caller frees with free()); its length.
QUORVANE_API int KqNSDK_Vod_GetInxData(long h, char** out);
// Seeks to `time` seconds (waits up to a second for the camera's first frame after it).
QUORVANE_API int KqNSDK_Vod_SeekToTime(long h, int time);
QUORVANE_API int KqNSDK_Vod_Pause(long h, int on);
QUORVANE_API int KqNSDK_Vod_Step(long h);
QUORVANE_API int KqNSDK_Vod_Fast(long h, int speed);
QUORVANE_API int KqNSDK_Vod_Slow(long h, int speed);
QUORVANE_API int KqNSDK_Vod_GetPlayMode(long h);
// Seconds played; 0 without a channel.
QUORVANE_API int KqNSDK_Vod_GetCurTime(long h);
// The longest video stream's duration (low 32 bits); 0 for a live stream.
QUORVANE_API int KqNSDK_Vod_GetTolTime(long h);
// Not offered: AVM_ERR_NOTSUPPORTED and 0.
QUORVANE_API int KqNSDK_Vod_BackKeyFrame(long h);
QUORVANE_API int KqNSDK_Vod_GetVideosByFrames(long h, int frames);

/* ---- pan, tilt, zoom and the message channel ---- */
// The rectangle of a "3dlocate" command.
typedef struct KqNSDK_3DLocate {
  int32_t imgSrcWidth;
  int32_t imgSrcHeight;
  int32_t cWidth;
  int32_t cHeight;
  int32_t cx;
  int32_t cy;
  int32_t bZoomIn;
} KqNSDK_3DLocate;

// Sends one PTZ command on a message channel of its own. The camera's "nRetVal" (0 done);
// AVM_ERR_ARG without host, user, password or command, for "3dlocate" without a rectangle, or
// for a request longer than 511 characters (never sent cut); AVM_ERR_CONNECT when the channel
// cannot be opened; the channel's error (-1 not sent, AVM_ERR_NOREPLY no reply or a reply
// without body, or the reply's code); KQNSDK_ERR_REPLY when the reply is not JSON or has no
// "nRetVal".
QUORVANE_API int KqNSDK_PtzControl(const char* host, uint16_t port, const char* user, const char* password,
                                   const char* devid, int timeoutMs, int channel, const char* command,
                                   uint8_t value, const KqNSDK_3DLocate* rect);
// The message channel itself (see pellium.h).
QUORVANE_API int KqNSDK_MsgPort_Open(void** out, const char* host, uint16_t port, const char* user,
                                     const char* password, const char* devid, int timeoutMs);
QUORVANE_API int KqNSDK_MsgPort_SendMsg(void* port, const char* json, const char* file, char** reply,
                                        char** recvPath, int timeoutMs);
QUORVANE_API int KqNSDK_MsgPort_Close(void* port);

/* ---- talk and sound capture ---- */
// A sound format: camera codec id, bits a sample, samples a second, channels, bits a second.
typedef struct KqNSDK_AudioFormat {
  int32_t codecType;
  int32_t sampleBits;
  int32_t sampleRate;
  int32_t channels;
  int32_t bitRate;
} KqNSDK_AudioFormat;
// Sound frames the camera sends on a talk (on the talk's receive thread).
typedef void (*KqNSDK_TalkDataCallback)(long talk, const unsigned char* data, int size, unsigned int timestamp,
                                        void* user);
// The talk's connection was lost (once; told only while the stream server runs, see
// KqNSDK_AVS_Start).
typedef void (*KqNSDK_TalkEventCallback)(long talk, void* user);
// One encoded block of captured sound (first argument 0) and its capture time in ms, on the
// capture's thread.
typedef void (*KqNSDK_CaptureCallback)(long zero, const unsigned char* data, int length, unsigned int timeMs,
                                       void* user);

// Opens a talk with the camera (two-way: the camera's sound is played too). AVM_ERR_ARG
// without out, host, user, password or format, or when no player for the codec starts;
// KQNSDK_ERR_NOBODY when the camera's answer carries no value; KQNSDK_ERR_REPLY when the value
// has no "nRetVal"; the camera's "nRetVal"; the port's error. Failures are kept as the last
// error too.
QUORVANE_API int KqNSDK_TalkStart(long* out, const char* host, uint16_t port, const char* user, const char* password,
                                  const char* devid, int unused, const KqNSDK_AudioFormat* format, int twoWay,
                                  KqNSDK_TalkDataCallback dataCb, KqNSDK_TalkEventCallback eventCb, void* userValue);
// Sends one encoded sound frame to the camera.
QUORVANE_API int KqNSDK_TalkSendData(long talk, const unsigned char* data, unsigned int timestamp, int size);
// Closes the talk. 0.
QUORVANE_API int KqNSDK_TalkStop(long talk);
// Not offered: AVM_ERR_NOTSUPPORTED.
QUORVANE_API int KqNSDK_TalkBroadcastStart(void);
QUORVANE_API int KqNSDK_TalkBroadcastSendData(void);
QUORVANE_API int KqNSDK_TalkBroadcastStop(void);
// Captures the computer's sound (one capture a process) in blocks of a tenth of a second,
// encodes each with the audio codec library and hands it to the callback. -1 when a capture
// runs; AVM_ERR_ARG without format or callback, or for channels other than 1 and 2 or bits
// other than 8 and 16; KQNSDK_ERR_CAPTURE when the capture cannot be opened;
// KQNSDK_ERR_ENCODER when the codec has no encoder; AVM_ERR_NOMEM.
QUORVANE_API int KqNSDK_AudioCaptureRecord(const KqNSDK_AudioFormat* format, KqNSDK_CaptureCallback cb,
                                           void* userValue);
// Stops and frees the capture. 0; -1 when none runs.
QUORVANE_API int KqNSDK_AudioCaptureStop(void);

/* ---- downloads ---- */
// Downloads a recording (by name, or its part between two times) into a local file. The
// download's handle; null without host, user, password, recording or path, when the file
// cannot be made or the camera refuses (the file is then deleted).
QUORVANE_API void* KqNSDK_DownLoad_Start(const char* host, uint16_t port, const char* user, const char* password,
                                         const char* devid, int timeoutMs, const char* recording, int startTime,
                                         int endTime, const char* localPath);
// The same for the cuts of a recording: `cutList` is a JSON array of cuts (anything else is
// refused).
QUORVANE_API void* KqNSDK_DownLoadCut_Start(const char* host, uint16_t port, const char* user, const char* password,
                                            const char* devid, int timeoutMs, const char* recording,
                                            const char* cutList, const char* localPath);
// While it runs, the camera's progress value; once finished 101 (done), -1 when the
// connection was lost or the file could not be written whole, or the camera's error.
QUORVANE_API int KqNSDK_DownLoad_GetState(void* download);
// Ends the download (cut off when it runs) and frees it. 0.
QUORVANE_API int KqNSDK_DownLoad_Stop(void* download);

/* ---- live recording to a file ---- */
// Records the live stream into a file (format 1 FLV, 2 MPEG-TS) from its next key frame; a
// recording that runs is ended first. AVM_ERR_HANDLE for a stream that is not an open live
// one; -1 when the file or the muxer cannot be made.
QUORVANE_API int KqNSDK_Live_SaveToFile(long h, int format, const char* path);
// Goes on in a new file from the next key frame; the old file is ended. -1 when no recording
// runs.
QUORVANE_API int KqNSDK_Live_SaveFileSwitch(long h, const char* path);
// Bytes written, as two 32-bit halves (low first) into `bytes`, and seconds recorded up to
// the last key frame. 0; -1 when no recording runs, no file is open, or writing the file
// failed (the values are written still).
QUORVANE_API int KqNSDK_Live_SaveFileState(long h, uint32_t bytes[2], uint32_t* seconds);
// Ends the file and the recording. 0; -1 when none runs.
QUORVANE_API int KqNSDK_Live_StopSaveFile(long h);

/* ---- the stream library's other calls under this library's names (see pellium.h) ---- */
QUORVANE_API int KqNSDK_SearchDevice(const char* iface, int timeoutMs, avmc_netsearch_cb cb, void* user);
QUORVANE_API int KqNSDK_SearchSetParam(const char* devid, const char* json);
QUORVANE_API int KqNSDK_SearchControl(const char* devid, const char* cmd);
QUORVANE_API int KqNSDK_SearchFtpUpdate(const char* ftpHost, uint16_t ftpPort, const char* dir, const char* user,
                                        const char* password, const char* file);
QUORVANE_API int KqNSDK_SearchFtpUpdateDevice(int handle, char* out);
QUORVANE_API int KqNSDK_SearchFtpUpdateDeviceStop(int handle);
// AVM_ERR_ARG without out or group, or with a reserved value.
QUORVANE_API int KqNSDK_MulticastDataRecv_Start(avmc_mcastrecv** out, const char* group, uint16_t port,
                                                void* reserved, void* unused);
QUORVANE_API int KqNSDK_MulticastDataRecv_Stop(avmc_mcastrecv* h);
QUORVANE_API int KqNSDK_MulticastDataSend_Start(avmc_mcastsend** out, const char* group, uint16_t port,
                                                int ringSlots);
QUORVANE_API int KqNSDK_MulticastDataSend_SendFrame(avmc_mcastsend* h, const avmc_avframe* frame);
QUORVANE_API int KqNSDK_MulticastDataSend_Stop(avmc_mcastsend* h);
// AVM_ERR_ARG without out, host, user, password, a mask or the message callback.
QUORVANE_API int KqNSDK_UploadMsgPort_Open(avmc_uploadchn** out, const char* host, uint16_t port, const char* user,
                                           const char* password, const char* devid, int mask, int timeoutMs,
                                           avmc_upload_event_cb eventCb, avmc_upload_msg_cb msgCb, void* user_value);
QUORVANE_API int KqNSDK_UploadMsgPort_Close(avmc_uploadchn* ch);
QUORVANE_API int KqNSDK_TranDataPort_Open(avmc_dataport** out, avmc_dataport_param* param);
QUORVANE_API int KqNSDK_TranDataPort_SendFrame(avmc_dataport* p, const avmc_avframe* frame);
QUORVANE_API int KqNSDK_TranDataPort_Close(avmc_dataport* p);
QUORVANE_API int KqNSDK_TranDataPort_Bind(void* a, void* b, int c);
QUORVANE_API int KqNSDK_TranMsgPort_Bind(void* a, void* b, int c);
QUORVANE_API int KqNSDK_TranMsgPort_Open(avmc_msgport** out, avmc_msgport_param* param);
QUORVANE_API int KqNSDK_TranMsgPort_SendMsg(avmc_msgport* p, const char* json, const char* file, int timeoutMs);
QUORVANE_API int KqNSDK_TranMsgPort_SendRecvMsg(avmc_msgport* p, const char* json, const char* file, char** reply,
                                                char** recvPath, int timeoutMs);
QUORVANE_API int KqNSDK_TranMsgPort_Close(avmc_msgport* p);
QUORVANE_API int KqNSDK_AVS_Start(const avms_config* config);
QUORVANE_API int KqNSDK_AVS_Stop(void);
QUORVANE_API avms_stream* KqNSDK_AVS_AddLiveStream(const char* name, int tag, int tracks, int slots, int limit);
QUORVANE_API avms_stream* KqNSDK_AVS_GetStream_byName(const char* name);
QUORVANE_API int KqNSDK_AVS_Stream_Users(avms_stream* s, int all);
QUORVANE_API int KqNSDK_AVS_Stream_Pause(avms_stream* s, int flag);
QUORVANE_API int KqNSDK_AVS_Stream_Del(avms_stream* s);
QUORVANE_API int KqNSDK_AVS_Stream_SendFrame(avms_stream* s, uint8_t index, uint8_t type, uint8_t kind, uint32_t ts,
                                             const uint8_t* data, int len);
QUORVANE_API int KqNSDK_AVS_Stream_SendFrame_Timeout(avms_stream* s, uint8_t index, uint8_t type, uint8_t kind,
                                                     uint32_t ts, const uint8_t* data, int len, int timeoutMs);
QUORVANE_API int KqNSDK_AVS_Stream_SendAVFrame(avms_stream* s, const avmc_avframe* frame);
QUORVANE_API int KqNSDK_AVS_Stream_SendAVFrame_Timeout(avms_stream* s, const avmc_avframe* frame, int timeoutMs);
QUORVANE_API int KqNSDK_AVS_UploadSendMsg(uint32_t mask, const char* json, int timeoutMs);
QUORVANE_API int KqNSDK_AVS_SendMsg(avms_session* session, const char* json, const char* file, int timeoutMs);
QUORVANE_API int KqNSDK_AVS_Msg_SendData(avms_session* session, const char* json, const uint8_t* data, int len,
                                         int type, int timeoutMs);
QUORVANE_API int KqNSDK_AVS_Msg_Close(avms_session* session);
QUORVANE_API int KqNSDK_AVS_RegCloseHandle(avms_session* session, avms_session_close_cb cb, void* user);
QUORVANE_API int KqNSDK_AVS_Stream_Push_Start(avms_session** out, const avms_push_param* param);
QUORVANE_API int KqNSDK_AVS_Stream_Push_Stop(avms_session* push);
QUORVANE_API int KqNSDK_AVS_TranDataPort_SendFrame(avms_dataport* p, const avmc_avframe* frame);
QUORVANE_API int KqNSDK_AVS_TranDataPort_Close(avms_dataport* p);
QUORVANE_API int KqNSDK_AVS_TranMsgPort_SendMsg(avms_msgport* p, const char* json, const char* file, int timeoutMs);
QUORVANE_API int KqNSDK_AVS_TranMsgPort_SendRecvMsg(avms_msgport* p, const char* json, const char* file, char** reply,
                                                    char** recvPath, int timeoutMs);
QUORVANE_API int KqNSDK_AVS_TranMsgPort_Close(avms_msgport* p);
