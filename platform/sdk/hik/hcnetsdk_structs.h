// The blocks HCNetSDK exchanges with the program: our own declarations, fixed-width fields, and
// the sizes the program relies on asserted. Texts are 8-bit texts in the system's code page
// (UTF-8 on Linux), cut at a character boundary when a field is too short, and not always
// terminated when they fill their field (serial numbers, names).
//
// Blocks that hold pointers or window handles (login request, preview, the STD requests) have
// no fixed size on a 64-bit system and are not asserted.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

#pragma pack(push, 4)

// A time of the device's clock, six 32-bit numbers.
struct NET_DVR_TIME {
  DWORD dwYear;
  DWORD dwMonth;
  DWORD dwDay;
  DWORD dwHour;
  DWORD dwMinute;
  DWORD dwSecond;
};
static_assert(sizeof(NET_DVR_TIME) == 24, "NET_DVR_TIME");

// A time of a log search or log record, with the device's distance from UTC.
struct NET_DVR_TIME_SEARCH {
  WORD wYear;
  BYTE byMonth;
  BYTE byDay;
  BYTE byHour;
  BYTE byMinute;
  BYTE bySecond;
  char cTimeDifferenceH;
  char cTimeDifferenceM;
  BYTE byLocalOrUTC;
  WORD wMillisecond;
};
static_assert(sizeof(NET_DVR_TIME_SEARCH) == 12, "NET_DVR_TIME_SEARCH");

// One time segment of a day; a segment whose four numbers are equal is unset. 24:00 ends a day.
struct NET_DVR_SCHEDTIME {
  BYTE byStartHour;
  BYTE byStartMin;
  BYTE byStopHour;
  BYTE byStopMin;
};
static_assert(sizeof(NET_DVR_SCHEDTIME) == 4, "NET_DVR_SCHEDTIME");

constexpr int MAX_DAYS = 7;            // Monday first
constexpr int MAX_TIMESEGMENT_V30 = 8;
constexpr int SERIALNO_LEN = 48;
constexpr int NAME_LEN = 32;
constexpr int PASSWD_LEN = 16;
constexpr int MAX_IP_DEVICE_V40 = 64;  // IP devices and IP channels of one channel group
constexpr int MAX_CHANNUM_V40 = 512;   // channel states of the work state
constexpr int MAX_DISKNUM_V30 = 33;
constexpr int MAX_POLYGON_POINTS = 10;

// ---- Login ----

struct NET_DVR_DEVICEINFO_V30 {
  BYTE sSerialNumber[SERIALNO_LEN];
  BYTE byAlarmInPortNum;
  BYTE byAlarmOutPortNum;
  BYTE byDiskNum;
  BYTE byDVRType;      // DEVICE_TYPE_RECORDER or DEVICE_TYPE_CAMERA
  BYTE byChanNum;      // analogue channels
  BYTE byStartChan;    // first analogue channel
  BYTE byAudioChanNum;
  BYTE byIPChanNum;    // IP channels, low 8 bits
  BYTE byHighDChanNum; // IP channels, high 8 bits
  BYTE byRes1[3];
  WORD wStartDChan;    // first IP channel
  WORD wDevType;
  BYTE byRes2[32];
};
static_assert(sizeof(NET_DVR_DEVICEINFO_V30) == 96, "NET_DVR_DEVICEINFO_V30");
constexpr BYTE DEVICE_TYPE_RECORDER = 1;
constexpr BYTE DEVICE_TYPE_CAMERA = 2;

struct NET_DVR_DEVICEINFO_V40 {
  NET_DVR_DEVICEINFO_V30 struDeviceV30;
  BYTE sModel[NAME_LEN];
  BYTE byRes[128];
};
static_assert(sizeof(NET_DVR_DEVICEINFO_V40) == 256, "NET_DVR_DEVICEINFO_V40");

constexpr int NET_DVR_DEV_ADDRESS_MAX_LEN = 129;
constexpr int NET_DVR_LOGIN_USERNAME_MAX_LEN = 64;
constexpr int NET_DVR_LOGIN_PASSWD_MAX_LEN = 64;

struct NET_DVR_USER_LOGIN_INFO {
  char sDeviceAddress[NET_DVR_DEV_ADDRESS_MAX_LEN];
  BYTE byRes1;
  WORD wPort;
  char sUserName[NET_DVR_LOGIN_USERNAME_MAX_LEN];
  char sPassword[NET_DVR_LOGIN_PASSWD_MAX_LEN];
  BOOL bUseAsynLogin;  // only synchronous logins are offered: TRUE is refused
  BYTE byRes2[128];
};

// ---- IP channels (command 1062, channel = group) ----

struct NET_DVR_IPADDR {
  char sIpV4[16];
  BYTE byIPv6[128];
};
static_assert(sizeof(NET_DVR_IPADDR) == 144, "NET_DVR_IPADDR");

// The device behind IP channels.
struct NET_DVR_IPDEVINFO_V31 {
  BYTE byEnable;
  BYTE byProType;  // PROTOCOL_*
  BYTE byRes1[2];
  BYTE sUserName[NAME_LEN];
  BYTE sPassword[PASSWD_LEN];  // never filled by a get: devices do not give passwords out
  BYTE byDomain[64];
  NET_DVR_IPADDR struIP;
  WORD wDVRPort;
  BYTE byRes2[2];
};
static_assert(sizeof(NET_DVR_IPDEVINFO_V31) == 264, "NET_DVR_IPDEVINFO_V31");
constexpr BYTE PROTOCOL_HIKVISION = 0;
constexpr BYTE PROTOCOL_DAHUA = 18;
constexpr BYTE PROTOCOL_OWN = 2;
constexpr BYTE PROTOCOL_OTHER = 1;

// One IP channel: byChannel 0 means the channel is not configured.
struct NET_DVR_IPCHANINFO {
  BYTE byEnable;    // 1 online
  BYTE byIPID;      // its device: index into struIPDevInfo + 1 (low 8 bits)
  BYTE byChannel;   // the channel on that device
  BYTE byIPIDHigh;
  BYTE byTransProtocol;
  BYTE byRes[31];
};
static_assert(sizeof(NET_DVR_IPCHANINFO) == 36, "NET_DVR_IPCHANINFO");

struct NET_DVR_STREAM_MODE {
  BYTE byGetStreamType;  // 0: the channel's IP device (struIPChanInfo)
  BYTE byRes[3];
  union {
    NET_DVR_IPCHANINFO struIPChanInfo;
    BYTE byUnion[500];
  } uGetStream;
};
static_assert(sizeof(NET_DVR_STREAM_MODE) == 504, "NET_DVR_STREAM_MODE");

struct NET_DVR_IPPARACFG_V40 {
  DWORD dwSize;
  DWORD dwGroupNum;    // channel groups of 64 the device has
  DWORD dwAChanNum;    // analogue channels
  DWORD dwDChanNum;    // IP channel numbers of the device (all groups)
  DWORD dwStartDChan;  // number of this group's first IP channel
  BYTE byAnalogChanEnable[64];
  NET_DVR_IPDEVINFO_V31 struIPDevInfo[MAX_IP_DEVICE_V40];
  NET_DVR_STREAM_MODE struStreamMode[MAX_IP_DEVICE_V40];
  BYTE byRes2[1556];
};
static_assert(sizeof(NET_DVR_IPPARACFG_V40) == 50792, "NET_DVR_IPPARACFG_V40");

// ---- Picture configuration of a channel (command 6179) ----

struct NET_DVR_PICCFG_V40 {
  DWORD dwSize;
  BYTE sChanName[NAME_LEN];
  DWORD dwVideoFormat;
  BYTE byRes[77100];
};
static_assert(sizeof(NET_DVR_PICCFG_V40) == 77140, "NET_DVR_PICCFG_V40");

// ---- Recording schedule of a channel (commands 1008, 1009) ----

struct NET_DVR_RECORDDAY_V40 {
  BYTE byAllDayRecord;
  BYTE byRecordType;
  BYTE byRes[62];
};
static_assert(sizeof(NET_DVR_RECORDDAY_V40) == 64, "NET_DVR_RECORDDAY_V40");

struct NET_DVR_RECORDSCHED_V40 {
  NET_DVR_SCHEDTIME struRecordTime;
  BYTE byRecordType;
  BYTE byRes[31];
};
static_assert(sizeof(NET_DVR_RECORDSCHED_V40) == 36, "NET_DVR_RECORDSCHED_V40");

struct NET_DVR_RECORD_V40 {
  DWORD dwSize;
  DWORD dwRecord;  // 1 the schedule is in force
  NET_DVR_RECORDDAY_V40 struRecAllDay[MAX_DAYS];
  NET_DVR_RECORDSCHED_V40 struRecordSched[MAX_DAYS][MAX_TIMESEGMENT_V30];
  DWORD dwRecordTime;
  DWORD dwPreRecordTime;
  DWORD dwRecorderDuration;
  BYTE byRedundancyRec;
  BYTE byAudioRec;
  BYTE byStreamType;
  BYTE byPassbackRecord;
  WORD wLockDuration;
  BYTE byRecordBackup;
  BYTE bySVCLevel;
  BYTE byRecordManage;
  BYTE byExtraSaveAudio;
  BYTE byRes[126];
};
static_assert(sizeof(NET_DVR_RECORD_V40) == 2620, "NET_DVR_RECORD_V40");

// ---- Work state (command 6189) ----

struct NET_DVR_GETWORKSTATE_COND {
  DWORD dwSize;
  BYTE byFindHardByCond;  // 0: every disk
  BYTE byFindChanByCond;  // 0: every channel
  BYTE byRes1[2];
  DWORD dwFindHardStatus[64];
  DWORD dwFindChanNo[480];
  BYTE byRes[68];
};
static_assert(sizeof(NET_DVR_GETWORKSTATE_COND) == 2252, "NET_DVR_GETWORKSTATE_COND");

struct NET_DVR_DISKSTATE {
  DWORD dwVolume;     // MB
  DWORD dwFreeSpace;  // MB
  DWORD dwHardDiskStatic;  // DISK_STATE_*
};
static_assert(sizeof(NET_DVR_DISKSTATE) == 12, "NET_DVR_DISKSTATE");
constexpr DWORD DISK_STATE_OK = 0;
constexpr DWORD DISK_STATE_FULL = 1;
constexpr DWORD DISK_STATE_ERROR = 2;
constexpr DWORD DISK_STATE_UNFORMATTED = 3;

struct NET_DVR_CHANNELSTATE_V40 {
  BYTE byRecordStatic;    // 1 recording
  BYTE bySignalStatic;    // 0 signal, 1 signal lost
  BYTE byHardwareStatic;  // 0 normal
  BYTE byRes1;
  DWORD dwBitRate;
  DWORD dwLinkNum;
  DWORD dwIPLinkNum;
  DWORD dwAllBitRate;
  BYTE byRes2[868];
  DWORD dwChannelNo;  // 0xFFFFFFFF after the last channel
};
static_assert(sizeof(NET_DVR_CHANNELSTATE_V40) == 892, "NET_DVR_CHANNELSTATE_V40");
static_assert(offsetof(NET_DVR_CHANNELSTATE_V40, dwChannelNo) == 888, "channel number is the last field");

struct NET_DVR_WORKSTATE_V40 {
  DWORD dwDeviceStatic;  // 0 normal, 1 processor too busy, 2 hardware fault
  NET_DVR_DISKSTATE struHardDiskStatic[MAX_DISKNUM_V30];
  DWORD dwRes;
  NET_DVR_CHANNELSTATE_V40 struChanStatic[MAX_CHANNUM_V40];
  BYTE byAlarmInStatic[4128];
  BYTE byAlarmOutStatic[4128];
  DWORD dwLocalDisplay;
  BYTE byAudioInChanStatus[16];
  BYTE byRes[24880];
};
static_assert(sizeof(NET_DVR_WORKSTATE_V40) == 490264, "NET_DVR_WORKSTATE_V40");
static_assert(offsetof(NET_DVR_WORKSTATE_V40, struChanStatic) == 404, "channel states start at 404");

// ---- Smart events: the condition of the device-configuration commands ----

// The channel of a device-configuration command: group 0 names channel dwChannel; group g > 0
// names channel dwChannel + 64 * g - 1 (channel 70 is dwChannel 7 of group 1).
struct NET_DVR_CHANNEL_GROUP {
  DWORD dwSize;
  DWORD dwChannel;
  DWORD dwGroup;
  BYTE byID;
  BYTE byRes1[3];
  DWORD dwPositionNo;
  BYTE byRes[56];
};
static_assert(sizeof(NET_DVR_CHANNEL_GROUP) == 76, "NET_DVR_CHANNEL_GROUP");

// Alarm actions (dwHandleType bits).
constexpr DWORD HANDLE_TYPE_MONITOR = 0x01;  // warning on the monitor
constexpr DWORD HANDLE_TYPE_AUDIO = 0x02;    // audible warning
constexpr DWORD HANDLE_TYPE_CENTER = 0x04;   // upload to the centre

struct NET_VCA_POINT {
  float fX;  // fractions of the picture
  float fY;
};

struct NET_VCA_POLYGON {
  DWORD dwPointNum;
  NET_VCA_POINT struPos[MAX_POLYGON_POINTS];
};
static_assert(sizeof(NET_VCA_POLYGON) == 84, "NET_VCA_POLYGON");

struct NET_VCA_LINE {
  NET_VCA_POINT struStart;
  NET_VCA_POINT struEnd;
};

// Face detection (commands 3352, 3353).
struct NET_DVR_FACE_DETECTION {
  DWORD dwSize;
  BYTE byEnable;
  BYTE bySensitivity;
  BYTE byRes1[2];
  DWORD dwHandleType;
  BYTE byRes2[328];
  NET_DVR_SCHEDTIME struAlarmTime[MAX_DAYS][MAX_TIMESEGMENT_V30];
  BYTE byRes3[328];
};
static_assert(sizeof(NET_DVR_FACE_DETECTION) == 892, "NET_DVR_FACE_DETECTION");
static_assert(offsetof(NET_DVR_FACE_DETECTION, struAlarmTime) == 340, "face schedule");

// Scene change (commands 3356, 3357).
struct NET_DVR_SCENECHANGE_DETECTION {
  DWORD dwSize;
  BYTE byEnable;
  BYTE bySensitivity;
  BYTE byRes1[2];
  NET_DVR_SCHEDTIME struAlarmTime[MAX_DAYS][MAX_TIMESEGMENT_V30];
  DWORD dwHandleType;
  BYTE byRes2[720];
};
static_assert(sizeof(NET_DVR_SCENECHANGE_DETECTION) == 956, "NET_DVR_SCENECHANGE_DETECTION");
static_assert(offsetof(NET_DVR_SCENECHANGE_DETECTION, dwHandleType) == 232, "scene change actions");

// Line crossing (commands 3360, 3361).
struct NET_VCA_TRAVERSE_PLANE_DETECTION {
  DWORD dwSize;
  BYTE byEnable;
  BYTE byRes1[3];
  NET_VCA_LINE struPlaneBottom;
  DWORD dwCrossDirection;
  BYTE bySensitivity;
  BYTE byRes2[459];
  NET_DVR_SCHEDTIME struAlarmTime[MAX_DAYS][MAX_TIMESEGMENT_V30];
  DWORD dwHandleType;
  BYTE byRes3[724];
};
static_assert(sizeof(NET_VCA_TRAVERSE_PLANE_DETECTION) == 1440, "NET_VCA_TRAVERSE_PLANE_DETECTION");
static_assert(offsetof(NET_VCA_TRAVERSE_PLANE_DETECTION, bySensitivity) == 28, "line sensitivity");
static_assert(offsetof(NET_VCA_TRAVERSE_PLANE_DETECTION, struAlarmTime) == 488, "line schedule");
static_assert(offsetof(NET_VCA_TRAVERSE_PLANE_DETECTION, dwHandleType) == 712, "line actions");

// Intrusion (commands 3362, 3363).
struct NET_VCA_FIELDDETECION {
  DWORD dwSize;
  BYTE byEnable;
  BYTE byRes1[3];
  NET_VCA_POLYGON struRegion;
  WORD wDuration;
  BYTE bySensitivity;
  BYTE byRate;
  BYTE byRes2[648];
  NET_DVR_SCHEDTIME struAlarmTime[MAX_DAYS][MAX_TIMESEGMENT_V30];
  DWORD dwHandleType;
  BYTE byRes3[724];
};
static_assert(sizeof(NET_VCA_FIELDDETECION) == 1696, "NET_VCA_FIELDDETECION");
static_assert(offsetof(NET_VCA_FIELDDETECION, bySensitivity) == 94, "intrusion sensitivity");
static_assert(offsetof(NET_VCA_FIELDDETECION, struAlarmTime) == 744, "intrusion schedule");
static_assert(offsetof(NET_VCA_FIELDDETECION, dwHandleType) == 968, "intrusion actions");

// Defocus (commands 3364, 3365): no schedule.
struct NET_DVR_DEFOCUSPARAM {
  DWORD dwSize;
  BYTE byEnable;
  BYTE bySensitivity;
  BYTE byRes1[2];
  DWORD dwHandleType;
  BYTE byRes2[352];
};
static_assert(sizeof(NET_DVR_DEFOCUSPARAM) == 364, "NET_DVR_DEFOCUSPARAM");

// ---- Smart events of the STD commands ----

// Parameters of an event (STD base + 0 get, + 1 set).
struct NET_DVR_EVENT_PARAM {
  DWORD dwSize;
  BYTE byEnable;  // 1 enabled
  BYTE byRes1[3];
  NET_VCA_POLYGON struRegion;
  BYTE bySensitivity;
  BYTE byRes2[1227];
};
static_assert(sizeof(NET_DVR_EVENT_PARAM) == 1320, "NET_DVR_EVENT_PARAM");
static_assert(offsetof(NET_DVR_EVENT_PARAM, bySensitivity) == 92, "event sensitivity");

// Schedule of an event (STD base + 6 get, + 7 set).
struct NET_DVR_EVENT_SCHEDULE {
  DWORD dwSize;
  NET_DVR_SCHEDTIME struAlarmTime[MAX_DAYS][MAX_TIMESEGMENT_V30];
  BYTE byRes[160];
};
static_assert(sizeof(NET_DVR_EVENT_SCHEDULE) == 388, "NET_DVR_EVENT_SCHEDULE");

// Actions of an event (STD base + 4 get, + 5 set).
struct NET_DVR_EVENT_TRIGGER {
  DWORD dwSize;
  DWORD dwHandleType;
  BYTE byRes[31172];
};
static_assert(sizeof(NET_DVR_EVENT_TRIGGER) == 31180, "NET_DVR_EVENT_TRIGGER");

// The request of NET_DVR_GetSTDConfig / NET_DVR_SetSTDConfig: the condition is the 32-bit
// channel number; a get fills lpOutBuffer, a set reads lpInBuffer; the status buffer, when given,
// receives a short XML answer.
struct NET_DVR_STD_CONFIG {
  void* lpCondBuffer;
  DWORD dwCondSize;
  void* lpInBuffer;
  DWORD dwInSize;
  void* lpOutBuffer;
  DWORD dwOutSize;
  void* lpStatusBuffer;
  DWORD dwStatusSize;
  void* lpXmlBuffer;
  DWORD dwXmlSize;
  BYTE byDataType;
  BYTE byRes[23];
};

// The request of NET_DVR_GetSTDAbility: condition = the 32-bit channel number; the capability
// document (XML) goes to lpOutBuffer.
struct NET_DVR_STD_ABILITY {
  void* lpCondBuffer;
  DWORD dwCondSize;
  void* lpOutBuffer;
  DWORD dwOutSize;
  void* lpStatusBuffer;
  DWORD dwStatusSize;
  DWORD dwRetSize;
  BYTE byRes[32];
};

// ---- Device log ----

struct NET_DVR_FIND_LOG_COND {
  DWORD dwSelectMode;  // LOG_SELECT_*
  DWORD dwMajorType;   // MAJOR_*, 0 every kind
  DWORD dwMinorType;   // 0 every minor type
  NET_DVR_TIME_SEARCH struStartTime;
  NET_DVR_TIME_SEARCH struEndTime;
  BYTE byOnlySmart;
  BYTE byRes[131];
};
static_assert(sizeof(NET_DVR_FIND_LOG_COND) == 168, "NET_DVR_FIND_LOG_COND");
constexpr DWORD LOG_SELECT_ALL = 0;
constexpr DWORD LOG_SELECT_BY_TYPE = 1;
constexpr DWORD LOG_SELECT_BY_TIME = 2;
constexpr DWORD LOG_SELECT_BY_TYPE_AND_TIME = 3;

constexpr DWORD MAJOR_ALARM = 1;
constexpr DWORD MAJOR_EXCEPTION = 2;
constexpr DWORD MAJOR_OPERATION = 3;
constexpr DWORD MAJOR_INFORMATION = 4;

constexpr int LOG_INFO_LEN = 11840;

struct NET_DVR_LOG_V50 {
  NET_DVR_TIME_SEARCH struLogTime;
  DWORD dwMajorType;
  DWORD dwMinorType;
  BYTE sPanelUser[16];
  BYTE sNetUser[16];
  NET_DVR_IPADDR struRemoteHostAddr;
  DWORD dwParaType;
  DWORD dwChannel;
  DWORD dwDiskNumber;
  DWORD dwAlarmInPort;
  DWORD dwAlarmOutPort;
  DWORD dwInfoLen;
  char sInfo[LOG_INFO_LEN];
  BYTE byRes[128];
};
static_assert(sizeof(NET_DVR_LOG_V50) == 12188, "NET_DVR_LOG_V50");

// ---- Recording files ----

struct NET_DVR_FILECOND_V40 {
  LONG lChannel;
  DWORD dwFileType;  // FILE_TYPE_*
  DWORD dwIsLocked;  // 0 unlocked, 1 locked, 0xff both
  DWORD dwUseCardNo;
  BYTE sCardNumber[32];
  NET_DVR_TIME struStartTime;
  NET_DVR_TIME struStopTime;  // hour 24 ends a day
  BYTE byDrawFrame;
  BYTE byFindType;
  BYTE byQuickSearch;
  BYTE byRes1;
  DWORD dwVolumeNum;
  BYTE byWorkingDeviceGUID[16];
  BYTE byStreamType;
  BYTE byAudioFile;
  BYTE byRes2[38];
};
static_assert(sizeof(NET_DVR_FILECOND_V40) == 160, "NET_DVR_FILECOND_V40");
constexpr DWORD FILE_TYPE_ALL = 0;
constexpr DWORD FILE_TYPE_SCHEDULE = 1;
constexpr DWORD FILE_TYPE_MOTION = 2;
constexpr DWORD FILE_TYPE_ALARM = 3;
constexpr DWORD FILE_TYPE_MANUAL = 4;

struct NET_DVR_FINDDATA_V40 {
  char sFileName[100];
  NET_DVR_TIME struStartTime;
  NET_DVR_TIME struStopTime;
  DWORD dwFileSize;
  char sCardNum[32];
  BYTE byLocked;
  BYTE byFileType;
  BYTE byQuickSearch;
  BYTE byRes;
  DWORD dwFileIndex;
  BYTE byStreamType;
  BYTE byRes1[127];
};
static_assert(sizeof(NET_DVR_FINDDATA_V40) == 320, "NET_DVR_FINDDATA_V40");
static_assert(offsetof(NET_DVR_FINDDATA_V40, struStartTime) == 100, "file start");
static_assert(offsetof(NET_DVR_FINDDATA_V40, struStopTime) == 124, "file stop");

// ---- Live view ----

struct NET_DVR_PREVIEWINFO {
  LONG lChannel;
  DWORD dwStreamType;  // 0 main, 1 sub
  DWORD dwLinkMode;    // 0 TCP
  HWND hPlayWnd;       // where the picture goes; null: data callback only
  BOOL bBlocked;       // 1: the call returns once the stream is opened
  BOOL bPassbackRecord;
  BYTE byPreviewMode;
  BYTE byStreamID[32];
  BYTE byProtoType;    // 0 the vendor's own, 1 RTSP
  BYTE byRes1;
  BYTE byVideoCodingType;
  DWORD dwDisplayBufNum;
  BYTE byNPQMode;
  BYTE byRes[215];
};

#pragma pack(pop)
