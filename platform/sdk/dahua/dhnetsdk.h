// Dahua network SDK: the C interface the program calls, with the SDK's names and types. The
// program binds these functions by ordinal from the library (the DH_ORDINAL_* constants below;
// win32's GetProcAddress reads the library's ordinal table).
//
// Life cycle: CLIENT_Init makes the SDK usable and keeps the disconnect callback; calling it
// again replaces the callback. CLIENT_Cleanup ends every login, play and download and the SDK.
// Every other call fails with NET_NO_INIT before CLIENT_Init. Failures leave their reason for
// CLIENT_GetLastError (kept per calling thread).
//
// Threads: the SDK calls every callback (disconnect, play position, download progress, play
// data) on a thread of its own, never on the caller's thread and never while it holds a lock,
// so a callback may call the SDK again (stop the play it reports on, for example).
//
// Records: every record that begins with a size word (dwSize) is checked against its size
// before anything is done, and so are the sizes passed with records that have none; a wrong
// size fails with NET_ERROR_CHECK_DWSIZE. Records without pointers have the sizes the program
// relies on (static_assert below).
//
// Channels are counted from 0 (channel 0 is the first the device shows); the log texts of a
// device count from 1, as the device does. Time sections of a week start with Sunday (day 0).
//
// Logins. A login holds a session of the device until CLIENT_Logout (also after the device
// dropped it, so that the handle can be given back). The operation bound by ordinal 2 is
// CLIENT_GetLastError: it takes nothing and changes nothing, so calling it after a failed
// login is harmless. CLIENT_Logout is bound by ordinal DH_ORDINAL_LOGOUT, beside the login.
//
// Volumes (CLIENT_SetVolume) are percentages 0..100; larger numbers play at full volume and 0
// is silent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

#define DH_NET_API extern "C" __attribute__((visibility("default")))

using LLONG = int64_t;     // login, play and download handles; 0 is no handle
using LDWORD = uintptr_t;  // user data handed back to callbacks

// ---------------------------------------------------------------------------------------------
// Error codes of CLIENT_GetLastError.
constexpr DWORD NET_NOERROR = 0;
constexpr DWORD NET_SYSTEM_ERROR = 0x80000000u | 1u;        // a local file cannot be written
constexpr DWORD NET_NETWORK_ERROR = 0x80000000u | 2u;       // no answer: device gone, dropped or too slow
constexpr DWORD NET_INVALID_HANDLE = 0x80000000u | 4u;      // not a handle of this kind the SDK gave out
constexpr DWORD NET_OPEN_CHANNEL_ERROR = 0x80000000u | 5u;  // the channel has no picture to give
constexpr DWORD NET_ILLEGAL_PARAM = 0x80000000u | 7u;       // an argument out of range, or missing
constexpr DWORD NET_NO_INIT = 0x80000000u | 11u;
constexpr DWORD NET_NO_RECORD_FOUND = 0x80000000u | 13u;    // no recording by that name or in that time
constexpr DWORD NET_UNSUPPORTED = 0x80000000u | 17u;        // the device or SDK does not offer that
constexpr DWORD NET_INSUFFICIENT_BUFFER = 0x80000000u | 18u;
constexpr DWORD NET_ERROR_CAPTURE = 0x80000000u | 19u;      // no picture to capture yet
constexpr DWORD NET_ERROR_SETCFG = 0x80000000u | 20u;       // the device does not take the value
constexpr DWORD NET_LOGIN_ERROR_PASSWORD = 0x80000000u | 100u;  // unknown user or wrong password
constexpr DWORD NET_LOGIN_ERROR_MAXCONNECT = 0x80000000u | 104u;
constexpr DWORD NET_LOGIN_ERROR_CONNECT = 0x80000000u | 107u;   // nothing answers at the address
constexpr DWORD NET_ERROR_CHECK_DWSIZE = 0x80000000u | 200u;

// ---------------------------------------------------------------------------------------------
// Records.

// A time of the device's own clock.
struct NET_TIME {
  DWORD dwYear;
  DWORD dwMonth;
  DWORD dwDay;
  DWORD dwHour;
  DWORD dwMinute;
  DWORD dwSecond;
};
static_assert(sizeof(NET_TIME) == 24, "NET_TIME");

constexpr int EM_LOGIN_SPEC_CAP_TCP = 0;  // the only login mode the SDK offers

struct NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY {
  DWORD dwSize;
  char szIP[64];
  int nPort;
  char szUserName[64];
  char szPassword[64];
  int emSpecCap;
  BYTE byReserved[8];
};
static_assert(sizeof(NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY) == 212, "login request");
static_assert(offsetof(NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY, nPort) == 68, "login port");
static_assert(offsetof(NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY, emSpecCap) == 200, "login mode");

struct NET_DEVICEINFO_Ex {
  BYTE sSerialNumber[48];  // ends with a zero
  int nAlarmInPortNum;
  int nAlarmOutPortNum;
  int nDiskNum;
  int nDVRType;
  int nChanNum;            // video channels (see DH_DEVSTATE_DEV_CHN_COUNT)
  BYTE byLimitLoginTime;
  BYTE byLeftLogTimes;
  BYTE bReserved[2];
  int nLockLeftTime;
  char Reserved[24];
};
static_assert(sizeof(NET_DEVICEINFO_Ex) == 100, "device information");

struct NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY {
  DWORD dwSize;
  NET_DEVICEINFO_Ex stuDeviceInfo;
  int nError;  // the reason of a failed login (the CLIENT_GetLastError code)
  BYTE byReserved[132];
};
static_assert(sizeof(NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY) == 240, "login reply");

// CLIENT_QueryDevState types and their blocks.
constexpr int DH_DEVSTATE_DISK = 4;           // DH_HARDDISK_STATE
constexpr int DH_DEVSTATE_ONLINE = 53;        // DH_DEV_ONLINE_STATE
constexpr int DH_DEVSTATE_DEV_CHN_COUNT = 82;  // NET_DEV_CHN_COUNT_INFO

// Disk states.
constexpr BYTE DH_DISK_IDLE = 0;     // not in use (not formatted)
constexpr BYTE DH_DISK_WORKING = 1;  // records (also when full: it overwrites the oldest)
constexpr BYTE DH_DISK_FAULTY = 2;

struct NET_DEV_DISKSTATE {
  DWORD dwVolume;     // MB
  DWORD dwFreeSpace;  // MB
  BYTE dwStatus;      // DH_DISK_*
  BYTE bDiskNum;
  BYTE bSubareaNum;
  BYTE bSignal;
};
static_assert(sizeof(NET_DEV_DISKSTATE) == 12, "disk");

constexpr int DH_MAX_DISKNUM = 256;
struct DH_HARDDISK_STATE {
  DWORD dwDiskNum;
  NET_DEV_DISKSTATE stDisks[DH_MAX_DISKNUM];
};
static_assert(sizeof(DH_HARDDISK_STATE) == 3076, "disks");

struct DH_DEV_ONLINE_STATE {
  DWORD dwOnline;  // 1 when the device answers
  BYTE byReserved[40];
};
static_assert(sizeof(DH_DEV_ONLINE_STATE) == 44, "online");

struct NET_CHN_COUNT_INFO {
  DWORD dwSize;
  int nMaxTotal;   // channels the device offers
  int nCurTotal;   // of those, channels set up
  int nMaxLocal;   // local (analogue) inputs
  int nCurLocal;
  int nMaxRemote;  // channels of network cameras
  int nCurRemote;
};
static_assert(sizeof(NET_CHN_COUNT_INFO) == 28, "channel count");

struct NET_DEV_CHN_COUNT_INFO {
  DWORD dwSize;
  NET_CHN_COUNT_INFO stuVideoIn;
  NET_CHN_COUNT_INFO stuVideoOut;
};
static_assert(sizeof(NET_DEV_CHN_COUNT_INFO) == 60, "channel counts");
static_assert(offsetof(NET_DEV_CHN_COUNT_INFO, stuVideoIn) + offsetof(NET_CHN_COUNT_INFO, nMaxTotal) == 8,
              "video inputs");

// Protocols of the camera behind a channel.
constexpr int NET_REMOTE_PROTOCOL_OTHER = 0;
constexpr int NET_REMOTE_PROTOCOL_OWN = 2;  // the school's own camera family
constexpr int NET_REMOTE_PROTOCOL_DAHUA = 100;
constexpr int NET_REMOTE_PROTOCOL_HIKVISION = 148;

// The camera behind a channel. Texts end with a zero (at most 15, 7, 7 and 63 characters).
struct DH_REMOTE_DEVICE {
  DWORD dwSize;
  BOOL bEnable;
  char szIp[16];
  char szUser[8];
  char szPwd[8];
  int nPort;
  int nDefinition;  // 0 standard, 1 high definition
  int emProtocol;   // NET_REMOTE_PROTOCOL_*
  char szDevName[64];
  int nVideoInputChannels;
  int nAudioInputChannels;
  char szDevClass[32];
  char szDevType[32];
  int nHttpPort;
  BYTE byReserved[504];
};
static_assert(sizeof(DH_REMOTE_DEVICE) == 696, "remote device");
static_assert(offsetof(DH_REMOTE_DEVICE, nPort) == 40, "remote port");
static_assert(offsetof(DH_REMOTE_DEVICE, emProtocol) == 48, "remote protocol");

struct DH_MATRIX_CAMERA_INFO {
  DWORD dwSize;
  char szName[128];
  char szDevID[128];
  char szControlID[128];
  int nUniqueChannel;
  int nChannelID;
  BOOL bRemoteDevice;
  DH_REMOTE_DEVICE stuRemoteDevice;
  int nRemoteChannel;  // the channel on the camera
  int nReserved;
};
static_assert(sizeof(DH_MATRIX_CAMERA_INFO) == 1104, "remote channel");
static_assert(offsetof(DH_MATRIX_CAMERA_INFO, nChannelID) == 392, "remote channel number");
static_assert(offsetof(DH_MATRIX_CAMERA_INFO, stuRemoteDevice) == 400, "remote channel device");

struct NET_IN_MATRIX_GET_CAMERAS {
  DWORD dwSize;
};
static_assert(sizeof(NET_IN_MATRIX_GET_CAMERAS) == 4, "remote channel request");

// Holds a pointer: its size differs between 32- and 64-bit programs (dwSize is sizeof on both).
struct NET_OUT_MATRIX_GET_CAMERAS {
  DWORD dwSize;
  DH_MATRIX_CAMERA_INFO* pstuCameras;  // nMaxCameraCount entries, each with both sizes filled in
  int nMaxCameraCount;
  int nRetCameraCount;
};

// CLIENT_GetConfig types.
constexpr int NET_EM_CFG_CHANNELTITLE = 1108;  // NET_CHANNEL_TITLE_INFO

struct NET_CHANNEL_TITLE_INFO {
  DWORD dwSize;
  char szTitle[256];
};
static_assert(sizeof(NET_CHANNEL_TITLE_INFO) == 260, "channel title");

// Record states (one byte per channel).
constexpr char DH_RECORD_STATE_OFF = 0;
constexpr char DH_RECORD_STATE_MANUAL = 1;
constexpr char DH_RECORD_STATE_SCHEDULE = 2;

// Device log queries.
constexpr int DHLOG_ALL = 0;
constexpr int DHLOG_SYSTEM = 1;
constexpr int DHLOG_OPERATION = 2;
constexpr int DHLOG_EXCEPTION = 3;
constexpr int DHLOG_ALARM = 4;
constexpr BYTE DH_LOG_ITEM_EXTENDED = 1;  // the only record form the SDK gives

struct QUERY_DEVICE_LOG_PARAM {
  int emLogType;          // DHLOG_*
  NET_TIME stuStartTime;  // all zero: from the first entry
  NET_TIME stuEndTime;    // all zero: to the last entry
  int nStartNum;          // index of the first matching entry wanted, from 0
  int nEndNum;            // index of the last one (inclusive)
  BYTE nLogStuType;       // DH_LOG_ITEM_EXTENDED
  BYTE byReserved[47];
};
static_assert(sizeof(QUERY_DEVICE_LOG_PARAM) == 108, "log query");
static_assert(offsetof(QUERY_DEVICE_LOG_PARAM, nLogStuType) == 60, "log record form");

struct DH_DEVICE_LOG_ITEM_EX {
  int nLogType;              // DHLOG_*
  DWORD dwTime;              // second bits 0-5, minute 6-11, hour 12-16, day 17-21, month 22-25, year - 2000 26-31
  char szOperator[16];       // ends with a zero
  BYTE byReserved[4];
  char szLogContext[4192];   // alarms: "<event: channel>" with the channel counted from 1
};
static_assert(sizeof(DH_DEVICE_LOG_ITEM_EX) == 4220, "log record");
static_assert(offsetof(DH_DEVICE_LOG_ITEM_EX, szLogContext) == 28, "log context");

// Recording kinds of CLIENT_QueryRecordFile and CLIENT_DownloadByTime.
constexpr int DH_RECORD_ALL = 0;
constexpr int DH_RECORD_ALARM = 1;
constexpr int DH_RECORD_MOTION = 2;
constexpr int DH_RECORD_ALARM_OR_MOTION = 3;
// nRecordFileType of a file.
constexpr BYTE DH_RECORD_FILE_SCHEDULE = 0;
constexpr BYTE DH_RECORD_FILE_ALARM = 1;
constexpr BYTE DH_RECORD_FILE_MOTION = 2;
constexpr BYTE DH_RECORD_FILE_MANUAL = 4;

struct NET_RECORDFILE_INFO {
  unsigned int ch;          // channel, from 0
  char filename[124];       // the device's file name, ends with a zero
  unsigned int framenum;
  unsigned int size;        // KB
  NET_TIME starttime;
  NET_TIME endtime;
  unsigned int driveno;
  unsigned int startcluster;
  BYTE nRecordFileType;     // DH_RECORD_FILE_*
  BYTE bImportantRecID;     // 1: locked against overwriting
  BYTE bHint;
  BYTE bRecType;            // 0 main stream
};
static_assert(sizeof(NET_RECORDFILE_INFO) == 196, "recording file");

// Live view kinds of CLIENT_RealPlayEx.
constexpr int DH_RType_Realplay = 0;    // main stream
constexpr int DH_RType_Realplay_0 = 2;  // main stream
constexpr int DH_RType_Realplay_1 = 3;  // sub stream

// Picture formats of CLIENT_CapturePictureEx.
constexpr int NET_CAPTURE_BMP = 0;
constexpr int NET_CAPTURE_JPEG = 1;

// The end mark of the position and progress callbacks.
constexpr DWORD DH_PLAY_END = 0xFFFFFFFFu;

// Called when the connection of a logged-in device is lost: its login handle, its address and
// port, and the user data given to CLIENT_Init.
using fDisConnect = void (*)(LLONG lLoginID, char* pchDVRIP, LONG nDVRPort, LDWORD dwUser);
// Playback: total and played seconds of the time played, about once a second; DH_PLAY_END as
// dwDownLoadSize when the playback reached its end. Downloads: total and written KB after each
// piece, the last report with both equal, then DH_PLAY_END.
using fDownLoadPosCallBack = void (*)(LLONG lPlayHandle, DWORD dwTotalSize, DWORD dwDownLoadSize, LDWORD dwUser);
// Downloads by time: as above, with the recording being written.
using fTimeDownLoadPosCallBack = void (*)(LLONG lPlayHandle, DWORD dwTotalSize, DWORD dwDownLoadSize, int index,
                                          NET_RECORDFILE_INFO recordfileinfo, LDWORD dwUser);
// The recording's bytes as they are played (dwDataType 0).
using fDataCallBack = int (*)(LLONG lRealHandle, DWORD dwDataType, BYTE* pBuffer, DWORD dwBufSize, LDWORD dwUser);

// Holds pointers and a window: no fixed size.
struct NET_IN_PLAY_BACK_BY_TIME_INFO {
  NET_TIME stStartTime;
  NET_TIME stStopTime;
  HWND hWnd;
  fDownLoadPosCallBack cbDownLoadPos;
  LDWORD dwPosUser;
  fDataCallBack fDownLoadDataCallBack;
  LDWORD dwDataUser;
  int nPlayDirection;  // 0 forward (the only direction offered)
  int nWaittime;
  BYTE byReserved[1024];
};

struct NET_OUT_PLAY_BACK_BY_TIME_INFO {
  BYTE byReserved[1024];
};

// ---------------------------------------------------------------------------------------------
// Functions, with the ordinals the program binds them by.

DH_NET_API BOOL CLIENT_Init(fDisConnect cbDisConnect, LDWORD dwUser);
DH_NET_API void CLIENT_Cleanup();
DH_NET_API DWORD CLIENT_GetLastError();

// A login handle, 0 on failure (reason also in pstOutParam->nError).
DH_NET_API LLONG CLIENT_LoginWithHighLevelSecurity(NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY* pstInParam,
                                                   NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY* pstOutParam);
DH_NET_API BOOL CLIENT_Logout(LLONG lLoginID);

DH_NET_API BOOL CLIENT_QueryDevState(LLONG lLoginID, int nType, char* pBuf, int nBufLen, int* pRetLen,
                                     int waittime);
DH_NET_API BOOL CLIENT_MatrixGetCameras(LLONG lLoginID, const NET_IN_MATRIX_GET_CAMERAS* pInParam,
                                        NET_OUT_MATRIX_GET_CAMERAS* pOutParam, int nWaitTime);
DH_NET_API BOOL CLIENT_GetConfig(LLONG lLoginID, int emCfgOpType, int nChannelID, void* szOutBuffer,
                                 DWORD dwOutBufferSize, int waittime, void* reserve);
// One byte per channel; *nRSBufferlen receives the channel count.
DH_NET_API BOOL CLIENT_QueryRecordState(LLONG lLoginID, char* pRSBuffer, int maxlen, int* nRSBufferlen,
                                        int waittime);
// One byte per channel, exactly the channel count.
DH_NET_API BOOL CLIENT_SetupRecordState(LLONG lLoginID, char* pRSBuffer, int nRSBufferlen);
// A named configuration ("Record", "MotionDetect") of a channel as text (dhconfigsdk.h).
DH_NET_API BOOL CLIENT_GetNewDevConfig(LLONG lLoginID, char* szCommand, int nChannelID, char* szOutBuffer,
                                       DWORD dwOutBufferSize, int* error, int waittime);
DH_NET_API BOOL CLIENT_SetNewDevConfig(LLONG lLoginID, char* szCommand, int nChannelID, char* szInBuffer,
                                       DWORD dwInBufferSize, int* error, int* restart, int waittime);
DH_NET_API BOOL CLIENT_RebootDev(LLONG lLoginID);
DH_NET_API BOOL CLIENT_QueryDeviceLog(LLONG lLoginID, QUERY_DEVICE_LOG_PARAM* pQueryParam, char* pLogBuffer,
                                      int nLogBufferLen, int* pRecLogNum, int waittime);
// The recordings of a channel that overlap the time, in time order, as many as fit.
DH_NET_API BOOL CLIENT_QueryRecordFile(LLONG lLoginID, int nChannelId, int nRecordFileType, NET_TIME* tmStart,
                                       NET_TIME* tmEnd, char* pchCardid, NET_RECORDFILE_INFO* nriFileinfo,
                                       int maxlen, int* filecount, int waittime, BOOL bTime);

// Live view of a channel into a window (DH_RType_*): a play handle, 0 on failure. The picture
// is the channel's live source (its media file in a loop, or its stream address); sound is off
// until CLIENT_SetVolume gives it a volume above 0.
DH_NET_API LLONG CLIENT_RealPlayEx(LLONG lLoginID, int nChannelID, HWND hWnd, int rType);
DH_NET_API BOOL CLIENT_StopRealPlayEx(LLONG lRealHandle);
// Live view or playback: percentage 0..100 (above 100: full volume).
DH_NET_API BOOL CLIENT_SetVolume(LLONG lPlayHandle, int nVolume);
// The picture shown last, written as the file name's extension says (BMP when it names none);
// NET_ERROR_CAPTURE before the first picture.
DH_NET_API BOOL CLIENT_CapturePicture(LLONG hPlayHandle, const char* pchPicFileName);
DH_NET_API BOOL CLIENT_CapturePictureEx(LLONG hPlayHandle, const char* pchPicFileName, int eFormat);

// Playback of the channel's recordings in the time, from the first recording's start in it to
// the last one's end, into a window: a play handle, 0 on failure (NET_NO_RECORD_FOUND when no
// recording falls into the time). Positions are seconds from that start; a recording's media
// shorter than the recording plays in a loop over it. Sound is off until CLIENT_SetVolume.
DH_NET_API LLONG CLIENT_PlayBackByTimeEx(LLONG lLoginID, int nChannelID, NET_TIME* lpStartTime, NET_TIME* lpStopTime,
                                         HWND hWnd, fDownLoadPosCallBack cbDownLoadPos, LDWORD dwPosUser,
                                         fDataCallBack fDownLoadDataCallBack, LDWORD dwDataUser);
DH_NET_API LLONG CLIENT_PlayBackByTimeEx2(LLONG lLoginID, int nChannelID, NET_IN_PLAY_BACK_BY_TIME_INFO* pstNetIn,
                                          NET_OUT_PLAY_BACK_BY_TIME_INFO* pstNetOut);
DH_NET_API BOOL CLIENT_PausePlayBack(LLONG lPlayHandle, BOOL bPause);
// To offsettime seconds from the start; offsetbyte must be 0xFFFFFFFF (positions by bytes are
// not offered).
DH_NET_API BOOL CLIENT_SeekPlayBack(LLONG lPlayHandle, unsigned int offsettime, unsigned int offsetbyte);
DH_NET_API BOOL CLIENT_StopPlayBack(LLONG lPlayHandle);
// Twice or half as fast, from 1/16 to 16; normal is 1.
DH_NET_API BOOL CLIENT_FastPlayBack(LLONG lPlayHandle);
DH_NET_API BOOL CLIENT_SlowPlayBack(LLONG lPlayHandle);
DH_NET_API BOOL CLIENT_NormalPlayBack(LLONG lPlayHandle);

// Downloads into a local file (which must be creatable): the recording's real media at a
// network's pace, reported through the callback; a download handle, 0 on failure.
DH_NET_API LLONG CLIENT_DownloadByRecordFile(LLONG lLoginID, NET_RECORDFILE_INFO* lpRecordFile,
                                             char* sSavedFileName, fDownLoadPosCallBack cbDownLoadPos,
                                             LDWORD dwUserData);
// The channel's recordings in the time (DH_RECORD_*): MPEG-TS media cut to the time, other
// media the recording that covers most of it.
DH_NET_API LLONG CLIENT_DownloadByTime(LLONG lLoginID, int nChannelId, int nRecordFileType, NET_TIME* tmStart,
                                       NET_TIME* tmEnd, char* sSavedFileName,
                                       fTimeDownLoadPosCallBack cbTimeDownLoadPos, LDWORD dwUserData);
// Ends a download (what was written stays); no callback names it afterwards.
DH_NET_API BOOL CLIENT_StopDownload(LLONG lFileHandle);

using CLIENT_Init_Fn = BOOL (*)(fDisConnect, LDWORD);
using CLIENT_GetLastError_Fn = DWORD (*)();
using CLIENT_LoginWithHighLevelSecurity_Fn = LLONG (*)(NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY*,
                                                       NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY*);
using CLIENT_Logout_Fn = BOOL (*)(LLONG);
using CLIENT_QueryDevState_Fn = BOOL (*)(LLONG, int, char*, int, int*, int);
using CLIENT_MatrixGetCameras_Fn = BOOL (*)(LLONG, const NET_IN_MATRIX_GET_CAMERAS*, NET_OUT_MATRIX_GET_CAMERAS*,
                                            int);
using CLIENT_GetConfig_Fn = BOOL (*)(LLONG, int, int, void*, DWORD, int, void*);
using CLIENT_QueryRecordState_Fn = BOOL (*)(LLONG, char*, int, int*, int);
using CLIENT_SetupRecordState_Fn = BOOL (*)(LLONG, char*, int);
using CLIENT_GetNewDevConfig_Fn = BOOL (*)(LLONG, char*, int, char*, DWORD, int*, int);
using CLIENT_SetNewDevConfig_Fn = BOOL (*)(LLONG, char*, int, char*, DWORD, int*, int*, int);
using CLIENT_RebootDev_Fn = BOOL (*)(LLONG);
using CLIENT_QueryDeviceLog_Fn = BOOL (*)(LLONG, QUERY_DEVICE_LOG_PARAM*, char*, int, int*, int);
using CLIENT_QueryRecordFile_Fn = BOOL (*)(LLONG, int, int, NET_TIME*, NET_TIME*, char*, NET_RECORDFILE_INFO*, int,
                                           int*, int, BOOL);

using CLIENT_RealPlayEx_Fn = LLONG (*)(LLONG, int, HWND, int);
using CLIENT_StopRealPlayEx_Fn = BOOL (*)(LLONG);
using CLIENT_SetVolume_Fn = BOOL (*)(LLONG, int);
using CLIENT_CapturePicture_Fn = BOOL (*)(LLONG, const char*);
using CLIENT_CapturePictureEx_Fn = BOOL (*)(LLONG, const char*, int);
using CLIENT_PlayBackByTimeEx_Fn = LLONG (*)(LLONG, int, NET_TIME*, NET_TIME*, HWND, fDownLoadPosCallBack, LDWORD,
                                            fDataCallBack, LDWORD);
using CLIENT_PlayBackByTimeEx2_Fn = LLONG (*)(LLONG, int, NET_IN_PLAY_BACK_BY_TIME_INFO*,
                                             NET_OUT_PLAY_BACK_BY_TIME_INFO*);
using CLIENT_PausePlayBack_Fn = BOOL (*)(LLONG, BOOL);
using CLIENT_SeekPlayBack_Fn = BOOL (*)(LLONG, unsigned int, unsigned int);
using CLIENT_PlayBackControl_Fn = BOOL (*)(LLONG);  // stop, fast, slow, normal
using CLIENT_DownloadByRecordFile_Fn = LLONG (*)(LLONG, NET_RECORDFILE_INFO*, char*, fDownLoadPosCallBack, LDWORD);
using CLIENT_DownloadByTime_Fn = LLONG (*)(LLONG, int, int, NET_TIME*, NET_TIME*, char*, fTimeDownLoadPosCallBack,
                                          LDWORD);
using CLIENT_StopDownload_Fn = BOOL (*)(LLONG);

constexpr int kDahuaOrdinalInit = 1;
constexpr int DH_ORDINAL_INIT = 1;
constexpr int DH_ORDINAL_GET_LAST_ERROR = 2;
constexpr int DH_ORDINAL_SET_VOLUME = 19;
constexpr int DH_ORDINAL_CAPTURE_PICTURE = 21;
constexpr int DH_ORDINAL_QUERY_RECORD_FILE = 22;
constexpr int DH_ORDINAL_PAUSE_PLAYBACK = 24;
constexpr int DH_ORDINAL_SEEK_PLAYBACK = 25;
constexpr int DH_ORDINAL_STOP_PLAYBACK = 26;
constexpr int DH_ORDINAL_FAST_PLAYBACK = 27;
constexpr int DH_ORDINAL_SLOW_PLAYBACK = 28;
constexpr int DH_ORDINAL_DOWNLOAD_BY_FILE = 32;
constexpr int DH_ORDINAL_STOP_DOWNLOAD = 33;
constexpr int DH_ORDINAL_QUERY_RECORD_STATE = 51;
constexpr int DH_ORDINAL_SETUP_RECORD_STATE = 52;
constexpr int DH_ORDINAL_DOWNLOAD_BY_TIME = 75;
constexpr int DH_ORDINAL_REBOOT = 79;
constexpr int DH_ORDINAL_QUERY_DEV_STATE = 83;
constexpr int DH_ORDINAL_REAL_PLAY = 88;
constexpr int DH_ORDINAL_STOP_REAL_PLAY = 89;
constexpr int DH_ORDINAL_PLAYBACK_BY_TIME = 92;
constexpr int DH_ORDINAL_NORMAL_PLAYBACK = 119;
constexpr int DH_ORDINAL_QUERY_DEVICE_LOG = 132;
constexpr int DH_ORDINAL_GET_NEW_DEV_CONFIG = 161;
constexpr int DH_ORDINAL_SET_NEW_DEV_CONFIG = 162;
constexpr int DH_ORDINAL_MATRIX_GET_CAMERAS = 284;
constexpr int DH_ORDINAL_CAPTURE_PICTURE_EX = 347;
constexpr int DH_ORDINAL_PLAYBACK_BY_TIME_EX2 = 493;
constexpr int DH_ORDINAL_GET_CONFIG = 615;
constexpr int DH_ORDINAL_LOGIN = 1142;
constexpr int DH_ORDINAL_LOGOUT = 1143;  // our choice: the real SDK's is not bound by the program

// The SDK's present state, for the device code of this stand-in and for tests.
struct DH_STANDIN_STATE {
  BOOL initialised;
  fDisConnect disconnect;
  LDWORD user;
  DWORD initCount;  // CLIENT_Init calls that found the SDK not ready
  DWORD logins;     // login handles given out and not given back
  DWORD plays;      // live views and playbacks running
  DWORD downloads;  // downloads running
};
DH_NET_API void CLIENT_StandinState(DH_STANDIN_STATE* state);
