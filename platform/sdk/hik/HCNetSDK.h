// Hikvision network SDK (HCNetSDK): the C interface the program calls, with the SDK's names,
// types and error codes. The devices it reaches are the simulated ones of platform/devsim;
// every call is recorded in devsim's call log (sdk "hik").
//
// Every function reports failure through its result and leaves the reason for
// NET_DVR_GetLastError (kept per calling thread).
//
// Life cycle: NET_DVR_Init makes the SDK usable (again after NET_DVR_Cleanup); calling it while
// the SDK is ready changes nothing. Every other call fails with NET_DVR_NOINIT before it.
// NET_DVR_Cleanup ends every login, live view, playback, download and search; it must not be
// called from an exception callback.
//
// Logins: one per NET_DVR_Login_V30/_V40 call, checked against the device's accounts and counted
// by the device until NET_DVR_Logout or NET_DVR_Cleanup. A login whose connection drops is taken
// up again every reconnect interval while reconnection is on (the device may be down for a
// while); a device that restarts forgets its logins, and calls on them fail with
// NET_DVR_USERNOTEXIST until the program logs in again. Both are told to the exception callback,
// which runs on the SDK's own thread.
#pragma once

#include <cstdint>

#include "platform/sdk/hik/hcnetsdk_structs.h"
#include "platform/win32/types.h"

#define NET_DVR_API extern "C" __attribute__((visibility("default")))

// Error codes of NET_DVR_GetLastError.
constexpr DWORD NET_DVR_NOERROR = 0;
constexpr DWORD NET_DVR_NOINIT = 3;
constexpr DWORD NET_DVR_PARAMETER_ERROR = 17;         // a null pointer, a wrong size, a value out of range
constexpr DWORD NET_DVR_PASSWORD_ERROR = 100;         // account unknown or password wrong
constexpr DWORD NET_DVR_MAX_USERNUM = 101;            // the device takes no more logins
constexpr DWORD NET_DVR_NETWORK_FAIL_CONNECT = 102;   // no device there, or its connection is down
constexpr DWORD NET_DVR_NETWORK_RECV_TIMEOUT = 103;   // the device did not answer in time
constexpr DWORD NET_DVR_USERNOTEXIST = 104;           // no such login (logged out, or the device restarted)
constexpr DWORD NET_DVR_CHANNEL_ERROR = 105;          // the device has no such channel (or group)
constexpr DWORD NET_DVR_NOSUPPORT = 106;              // the device or channel does not offer this
constexpr DWORD NET_DVR_ORDER_ERROR = 107;            // not in this state (e.g. a transfer not started)
constexpr DWORD NET_DVR_INVALID_HANDLE = 108;         // no such play, search or download handle
constexpr DWORD NET_DVR_RECORD_NOFIND = 109;           // no recording of that name or in that time
constexpr DWORD NET_DVR_CREATEFILE_ERROR = 110;       // a local file could not be written
constexpr DWORD NET_DVR_BUFFER_TOO_SMALL = 111;       // an answer does not fit the buffer given
constexpr DWORD NET_DVR_NETWORK_EXCEPTION = 112;      // the connection broke during a play or transfer
constexpr DWORD NET_DVR_PLAYER_ERROR = 113;           // the video could not be opened or decoded
constexpr DWORD NET_DVR_NO_PICTURE = 114;             // a capture before the first picture

// Connection settings while nothing else is said.
constexpr DWORD NET_DVR_DEFAULT_CONNECT_WAIT_MS = 3000;
constexpr DWORD NET_DVR_DEFAULT_CONNECT_TRIES = 1;
constexpr DWORD NET_DVR_DEFAULT_RECONNECT_MS = 30000;
// The longest wait for one connection attempt the SDK accepts.
constexpr DWORD NET_DVR_MAX_CONNECT_WAIT_MS = 75000;
// How long a call waits for a device's answer.
constexpr DWORD NET_DVR_RECV_TIMEOUT_MS = 5000;

// Configuration commands (NET_DVR_GetDVRConfig / NET_DVR_SetDVRConfig).
constexpr DWORD NET_DVR_GET_IPPARACFG_V40 = 1062;  // channel = group
constexpr DWORD NET_DVR_GET_PICCFG_V40 = 6179;
constexpr DWORD NET_DVR_GET_RECORDCFG_V40 = 1008;
constexpr DWORD NET_DVR_SET_RECORDCFG_V40 = 1009;
// Device-configuration commands (NET_DVR_GetDeviceConfig / NET_DVR_SetDeviceConfig).
constexpr DWORD NET_DVR_GET_WORK_STATUS = 6189;
constexpr DWORD NET_DVR_GET_FACE_DETECT = 3352;
constexpr DWORD NET_DVR_SET_FACE_DETECT = 3353;
constexpr DWORD NET_DVR_GET_SCENECHANGE_DETECTIONCFG = 3356;
constexpr DWORD NET_DVR_SET_SCENECHANGE_DETECTIONCFG = 3357;
constexpr DWORD NET_DVR_GET_TRAVERSE_PLANE_DETECTION = 3360;
constexpr DWORD NET_DVR_SET_TRAVERSE_PLANE_DETECTION = 3361;
constexpr DWORD NET_DVR_GET_FIELD_DETECTION = 3362;
constexpr DWORD NET_DVR_SET_FIELD_DETECTION = 3363;
constexpr DWORD NET_DVR_GET_DEFOCUSPARAM = 3364;
constexpr DWORD NET_DVR_SET_DEFOCUSPARAM = 3365;
// STD commands of the smart events: from an event's base b, b get and b + 1 set its parameters,
// b + 4 / b + 5 its actions, b + 6 / b + 7 its schedule; its capability document is ability
// type b - 1 (NET_DVR_GetSTDAbility).
constexpr DWORD NET_DVR_STD_REGION_ENTRANCE = 3503;
constexpr DWORD NET_DVR_STD_REGION_EXITING = 3512;
constexpr DWORD NET_DVR_STD_LOITERING = 3521;
constexpr DWORD NET_DVR_STD_GROUP = 3530;
constexpr DWORD NET_DVR_STD_RAPIDMOVE = 3539;
constexpr DWORD NET_DVR_STD_PARKING = 3548;
constexpr DWORD NET_DVR_STD_UNATTENDED_BAGGAGE = 3557;
constexpr DWORD NET_DVR_STD_ATTENDED_BAGGAGE = 3566;
constexpr DWORD NET_DVR_STD_PARAM_GET = 0, NET_DVR_STD_PARAM_SET = 1, NET_DVR_STD_TRIGGER_GET = 4,
                NET_DVR_STD_TRIGGER_SET = 5, NET_DVR_STD_SCHEDULE_GET = 6, NET_DVR_STD_SCHEDULE_SET = 7;
// Capability documents (NET_DVR_GetDeviceAbility): the smart events of one channel; the request
// is "<EventAbility version=\"2.0\"><channelNO>n</channelNO></EventAbility>".
constexpr DWORD DEVICE_ABILITY_EVENT = 17;

// Answers of NET_DVR_FindNextFile_V40 and NET_DVR_FindNextLog_V50.
constexpr LONG NET_DVR_FILE_SUCCESS = 1000;
constexpr LONG NET_DVR_FILE_NOFIND = 1001;
constexpr LONG NET_DVR_ISFINDING = 1002;  // still searching: ask again
constexpr LONG NET_DVR_NOMOREFILE = 1003;
constexpr LONG NET_DVR_FILE_EXCEPTION = 1004;  // the connection broke during the search

// Playback and transfer control codes (NET_DVR_PlayBackControl, _V40).
constexpr DWORD NET_DVR_PLAYSTART = 1;
constexpr DWORD NET_DVR_PLAYSTOP = 2;
constexpr DWORD NET_DVR_PLAYPAUSE = 3;
constexpr DWORD NET_DVR_PLAYRESTART = 4;
constexpr DWORD NET_DVR_PLAYFAST = 5;         // twice the present speed, up to 16x
constexpr DWORD NET_DVR_PLAYSLOW = 6;         // half the present speed, down to 1/16x
constexpr DWORD NET_DVR_PLAYNORMAL = 7;
constexpr DWORD NET_DVR_PLAYSTARTAUDIO = 9;
constexpr DWORD NET_DVR_PLAYSTOPAUDIO = 10;
constexpr DWORD NET_DVR_PLAYAUDIOVOLUME = 11;  // input 0..0xffff
constexpr DWORD NET_DVR_PLAYSETPOS = 12;       // input percent 0..100
constexpr DWORD NET_DVR_PLAYGETPOS = 13;       // output percent; 100 at the end
constexpr DWORD NET_DVR_PLAYGETTIME = 14;      // output seconds played
constexpr DWORD NET_DVR_GETTOTALTIME = 17;     // output seconds of the whole playback

// Exception callback messages (dwType).
constexpr DWORD EXCEPTION_EXCHANGE = 0x8001;        // a login's connection is lost (lUserID)
constexpr DWORD RESUME_EXCHANGE = 0x8002;           // it was taken up again
constexpr DWORD EXCEPTION_PREVIEW = 0x8003;         // a live view lost its stream (lHandle)
constexpr DWORD PREVIEW_RECONNECTSUCCESS = 0x8004;  // the live view shows pictures again
constexpr DWORD EXCEPTION_PLAYBACK = 0x8005;        // a playback or download broke off (lHandle)

// Live stream data of NET_DVR_RealPlay_V40's callback.
constexpr DWORD NET_DVR_SYSHEAD = 1;
constexpr DWORD NET_DVR_STREAMDATA = 2;

using fExceptionCallBack = void (*)(DWORD dwType, LONG lUserID, LONG lHandle, void* pUser);
using REALDATACALLBACK = void (*)(LONG lRealHandle, DWORD dwDataType, BYTE* pBuffer, DWORD dwBufSize, void* pUser);

// ---- Life cycle and settings ----
NET_DVR_API BOOL NET_DVR_Init();
NET_DVR_API BOOL NET_DVR_Cleanup();
// The wait for one connection attempt to a device, and how many attempts a login makes. A
// wait of 0 or above NET_DVR_MAX_CONNECT_WAIT_MS, or 0 attempts, is a parameter error.
NET_DVR_API BOOL NET_DVR_SetConnectTime(DWORD dwWaitTime, DWORD dwTryTimes);
// Whether lost device connections are taken up again, and how often it is tried. An interval
// of 0 with reconnection on is a parameter error.
NET_DVR_API BOOL NET_DVR_SetReconnect(DWORD dwInterval, BOOL bEnableRecon);
NET_DVR_API DWORD NET_DVR_GetLastError();
// The callback of lost and resumed connections; called on the SDK's own thread. hWnd and
// nMessage are not used (only the callback is offered).
NET_DVR_API BOOL NET_DVR_SetExceptionCallBack_V30(UINT nMessage, HWND hWnd, fExceptionCallBack cb, void* pUser);

// ---- Logins ----
// A login handle (>= 0), or -1. The device information is filled on success.
NET_DVR_API LONG NET_DVR_Login_V30(const char* sDVRIP, WORD wDVRPort, const char* sUserName, const char* sPassword,
                                   NET_DVR_DEVICEINFO_V30* lpDeviceInfo);
NET_DVR_API LONG NET_DVR_Login_V40(NET_DVR_USER_LOGIN_INFO* pLoginInfo, NET_DVR_DEVICEINFO_V40* lpDeviceInfo);
NET_DVR_API BOOL NET_DVR_Logout(LONG lUserID);
// The device restarts: every login of it ends (the exception callback is told).
NET_DVR_API BOOL NET_DVR_RebootDVR(LONG lUserID);

// ---- Configuration ----
// Every block must be exactly its size; the output block is filled whole (zeroed first). An
// unknown channel fails with NET_DVR_CHANNEL_ERROR, a wrong size with NET_DVR_PARAMETER_ERROR.
NET_DVR_API BOOL NET_DVR_GetDVRConfig(LONG lUserID, DWORD dwCommand, LONG lChannel, void* lpOutBuffer,
                                      DWORD dwOutBufferSize, DWORD* lpBytesReturned);
NET_DVR_API BOOL NET_DVR_SetDVRConfig(LONG lUserID, DWORD dwCommand, LONG lChannel, void* lpInBuffer,
                                      DWORD dwInBufferSize);
// dwCount must be 1. The condition is a NET_DVR_GETWORKSTATE_COND (6189) or a
// NET_DVR_CHANNEL_GROUP (smart events). The status word is 1 when the device answered the item
// (the result is then TRUE), 0 otherwise.
NET_DVR_API BOOL NET_DVR_GetDeviceConfig(LONG lUserID, DWORD dwCommand, DWORD dwCount, void* lpInBuffer,
                                         DWORD dwInBufferSize, void* lpStatusList, void* lpOutBuffer,
                                         DWORD dwOutBufferSize);
NET_DVR_API BOOL NET_DVR_SetDeviceConfig(LONG lUserID, DWORD dwCommand, DWORD dwCount, void* lpInBuffer,
                                         DWORD dwInBufferSize, void* lpStatusList, void* lpInParamBuffer,
                                         DWORD dwInParamBufferSize);
NET_DVR_API BOOL NET_DVR_GetSTDConfig(LONG lUserID, DWORD dwCommand, NET_DVR_STD_CONFIG* lpConfigParam);
NET_DVR_API BOOL NET_DVR_SetSTDConfig(LONG lUserID, DWORD dwCommand, NET_DVR_STD_CONFIG* lpConfigParam);
// The capability document (XML, terminated) of DEVICE_ABILITY_EVENT.
NET_DVR_API BOOL NET_DVR_GetDeviceAbility(LONG lUserID, DWORD dwAbilityType, char* pInBuf, DWORD dwInLength,
                                          char* pOutBuf, DWORD dwOutLength);
// The capability document (XML, terminated) of an STD event's ability type; NET_DVR_NOSUPPORT when
// the channel does not offer the event.
NET_DVR_API BOOL NET_DVR_GetSTDAbility(LONG lUserID, DWORD dwAbilityType, NET_DVR_STD_ABILITY* lpAbilityParam);

// ---- Device log ----
NET_DVR_API LONG NET_DVR_FindDVRLog_V50(LONG lUserID, NET_DVR_FIND_LOG_COND* pFindCond);
NET_DVR_API LONG NET_DVR_FindNextLog_V50(LONG lLogHandle, NET_DVR_LOG_V50* lpLogData);
NET_DVR_API BOOL NET_DVR_FindLogClose_V30(LONG lLogHandle);

// ---- Recording files ----
NET_DVR_API LONG NET_DVR_FindFile_V40(LONG lUserID, NET_DVR_FILECOND_V40* pFindCond);
NET_DVR_API LONG NET_DVR_FindNextFile_V40(LONG lFindHandle, NET_DVR_FINDDATA_V40* lpFindData);
NET_DVR_API BOOL NET_DVR_FindClose_V30(LONG lFindHandle);

// ---- Downloads: a handle, started with NET_DVR_PlayBackControl(handle, NET_DVR_PLAYSTART) ----
NET_DVR_API LONG NET_DVR_GetFileByName(LONG lUserID, const char* sDVRFileName, const char* sSavedFileName);
NET_DVR_API LONG NET_DVR_GetFileByTime(LONG lUserID, LONG lChannel, NET_DVR_TIME* lpStartTime,
                                       NET_DVR_TIME* lpStopTime, const char* sSavedFileName);
// 0..100 percent written; -1 for an unknown handle or a transfer that broke off.
NET_DVR_API int NET_DVR_GetDownloadPos(LONG lFileHandle);
NET_DVR_API BOOL NET_DVR_StopGetFile(LONG lFileHandle);

// ---- Playback and transfer control ----
NET_DVR_API LONG NET_DVR_PlayBackByName(LONG lUserID, const char* sPlayBackFileName, HWND hWnd);
NET_DVR_API LONG NET_DVR_PlayBackByTime(LONG lUserID, LONG lChannel, NET_DVR_TIME* lpStartTime,
                                        NET_DVR_TIME* lpStopTime, HWND hWnd);
NET_DVR_API BOOL NET_DVR_PlayBackControl(LONG lPlayHandle, DWORD dwControlCode, DWORD dwInValue, DWORD* lpOutValue);
NET_DVR_API BOOL NET_DVR_PlayBackControl_V40(LONG lPlayHandle, DWORD dwControlCode, void* lpInBuffer,
                                             DWORD dwInLen, void* lpOutBuffer, DWORD* lpOutLen);
NET_DVR_API BOOL NET_DVR_StopPlayBack(LONG lPlayHandle);
NET_DVR_API int NET_DVR_GetPlayBackPlayerIndex(LONG lPlayHandle);
// A picture of the playback as a BMP file.
NET_DVR_API BOOL NET_DVR_PlayBackCaptureFile(LONG lPlayHandle, const char* sFileName);
// Shows the last picture again (after a pause).
NET_DVR_API BOOL NET_DVR_RefreshPlay(LONG lPlayHandle);

// ---- Live view ----
NET_DVR_API LONG NET_DVR_RealPlay_V40(LONG lUserID, NET_DVR_PREVIEWINFO* lpPreviewInfo,
                                      REALDATACALLBACK fRealDataCallBack_V30, void* pUser);
NET_DVR_API BOOL NET_DVR_StopRealPlay(LONG lRealHandle);
NET_DVR_API int NET_DVR_GetRealPlayerIndex(LONG lRealHandle);
// A picture of the live view; the file name's extension chooses the format (.png, .jpg, else BMP).
NET_DVR_API BOOL NET_DVR_CapturePicture(LONG lRealHandle, const char* sPicFileName);
// 0 silent .. 0xffff loudest.
NET_DVR_API BOOL NET_DVR_Volume(LONG lRealHandle, WORD wVolume);

// The SDK's present settings, for the device code of this stand-in and for tests.
struct NET_DVR_STANDIN_STATE {
  BOOL initialised;
  DWORD connectWaitMs;
  DWORD connectTries;
  DWORD reconnectIntervalMs;
  BOOL reconnect;
  DWORD initCount;  // NET_DVR_Init calls that found the SDK not ready
  DWORD logins;     // logins held now
};
NET_DVR_API void NET_DVR_StandinState(NET_DVR_STANDIN_STATE* state);
