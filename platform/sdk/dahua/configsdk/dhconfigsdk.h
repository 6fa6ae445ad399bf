// Dahua configuration SDK (libdhconfigsdk): turns a device's named configurations, which travel
// as text, into the SDK's records and back. Bound by ordinal from the library (see the table in
// configsdk.cpp): ordinal 1 is CLIENT_ParseData, ordinal 2 is CLIENT_PacketData.
//
// The text is a JSON object, one key per field of the record:
//   - whole numbers (and flag bytes) as numbers, always written;
//   - tables of numbers as an object of the entries that are not 0, keyed by their index in
//     decimal ({"3": 1}), left out when every entry is 0;
//   - time sections as lists of seven numbers [mask, begin hour, minute, second, end hour,
//     minute, second], days first;
//   - the motion detection grid as one text of hexadecimal byte pairs per row, left out when
//     every cell is 0.
// Packing writes the keys in one fixed order, so parse and pack round-trip exactly: a record
// packed and parsed again is the same bytes, and packed text parsed and packed again is the
// same text. Parsing refuses unknown keys, values of the wrong type or range and tables of the
// wrong shape, and then leaves the record as it was.
//
// Days of the week tables: day 0 is Sunday, day 6 Saturday.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

#define DH_CFG_API extern "C" __attribute__((visibility("default")))

// Names of the configurations.
#define CFG_CMD_RECORD "Record"
#define CFG_CMD_MOTIONDETECT "MotionDetect"

constexpr int DH_CFG_WEEK_DAYS = 7;
// The one mapping between the day of a week table (0 Sunday .. 6 Saturday) and a weekday
// counted from Monday (0 Monday .. 6 Sunday), as the program's weekday lists and the simulated
// devices count them.
constexpr int DH_CFG_DayOfMondayFirst(int mondayFirst) { return (mondayFirst + 1) % DH_CFG_WEEK_DAYS; }
constexpr int DH_CFG_MondayFirstOfDay(int day) { return (day + DH_CFG_WEEK_DAYS - 1) % DH_CFG_WEEK_DAYS; }
static_assert(DH_CFG_DayOfMondayFirst(0) == 1 && DH_CFG_DayOfMondayFirst(6) == 0, "Monday is day 1, Sunday day 0");
static_assert(DH_CFG_MondayFirstOfDay(DH_CFG_DayOfMondayFirst(3)) == 3, "the two mappings undo each other");
constexpr int DH_CFG_DAY_SECTIONS = 6;
constexpr int DH_CFG_MAX_CHANNELS = 1024;  // per-channel tables of the records
constexpr int DH_CFG_MAX_ALARM_OUT = 256;
constexpr int DH_CFG_GRID_SIDE = 32;
// Largest text a configuration takes (the buffers the program hands over).
constexpr DWORD DH_CFG_TEXT_BUFFER = 32768;

// Record masks of a time section (bits): what is recorded or watched in it. 0: nothing.
constexpr int32_t DH_CFG_MASK_REGULAR = 1;
constexpr int32_t DH_CFG_MASK_MOTION = 2;
constexpr int32_t DH_CFG_MASK_ALARM = 4;

struct DH_CFG_TIME_SECTION {
  int32_t dwRecordMask;
  int32_t nBeginHour;
  int32_t nBeginMin;
  int32_t nBeginSec;
  int32_t nEndHour;
  int32_t nEndMin;
  int32_t nEndSec;
};
static_assert(sizeof(DH_CFG_TIME_SECTION) == 28, "time section");

// "Record": the recording plan of one channel.
struct DH_CFG_RECORD_INFO {
  int32_t nChannelID;
  DH_CFG_TIME_SECTION stuTimeSection[DH_CFG_WEEK_DAYS][DH_CFG_DAY_SECTIONS];
  int32_t nPreRecTime;        // seconds recorded before an event
  int32_t bRedundancyEn;      // also written to the redundant disk
  int32_t nStreamType;        // 0 main stream, 1 first sub stream
  int32_t nProtocolVer;
  int32_t bHolidayEn;         // holidays follow their own sections
  DH_CFG_TIME_SECTION stuHolidaySection[DH_CFG_DAY_SECTIONS];
  int32_t nDiskGroup;         // the disk group the channel records to
};
static_assert(sizeof(DH_CFG_RECORD_INFO) == 1372, "Record");
static_assert(offsetof(DH_CFG_RECORD_INFO, stuTimeSection) == 4, "Record sections");
static_assert(offsetof(DH_CFG_RECORD_INFO, nPreRecTime) == 1180, "Record after the sections");

// "MotionDetect": motion detection of one channel with what it sets off.
struct DH_CFG_MOTION_INFO {
  int32_t nChannelID;
  int32_t bEnable;
  int32_t nSenseLevel;                              // 0..100
  int32_t nAlarmOutChannels[DH_CFG_MAX_ALARM_OUT];  // 1: the alarm output is switched on
  int32_t nAlarmOutLatch;                           // seconds the outputs stay on
  int32_t bMailEnable;
  BYTE byAlarmOutEnable;
  BYTE byRecordEnable;   // record the channels of nRecordChannels
  BYTE byTipEnable;      // show a warning on the monitor
  BYTE byBeepEnable;     // sound a warning
  BYTE byUploadEnable;   // tell the centre
  BYTE byReserved1[18];
  BYTE bySnapshotEnable;  // take pictures of the channels of nSnapshotChannels
  BYTE byReserved2[28];
  int32_t nRecordChannels[DH_CFG_MAX_CHANNELS];    // by channel: 1 records on the event
  int32_t nSnapshotChannels[DH_CFG_MAX_CHANNELS];  // by channel: 1 takes a picture
  // Linkage of later firmware (PTZ, matrix outputs, mail texts) that the simulated devices do
  // not act on; kept as written.
  BYTE byLinkageExtra[328892];
  DH_CFG_TIME_SECTION stuTimeSection[DH_CFG_WEEK_DAYS][DH_CFG_DAY_SECTIONS];
  int32_t bHolidayEn;
  DH_CFG_TIME_SECTION stuHolidaySection[DH_CFG_DAY_SECTIONS];
  BYTE byReserved3[176];
  int32_t nRecordLatch;   // seconds recording goes on after the event
  int32_t nEventLatch;    // seconds before the event is raised again
  int32_t nMotionRow;     // rows of the detection grid in use (up to 32)
  int32_t nMotionCol;     // columns in use (up to 32)
  BYTE byRegion[DH_CFG_GRID_SIDE][DH_CFG_GRID_SIDE];  // 1: the cell is watched
  // Detection windows of later firmware; kept as written.
  BYTE byWindowsExtra[9972];
};
static_assert(sizeof(DH_CFG_MOTION_INFO) == 350716, "MotionDetect");
static_assert(offsetof(DH_CFG_MOTION_INFO, bEnable) == 4, "MotionDetect enable");
static_assert(offsetof(DH_CFG_MOTION_INFO, byRecordEnable) == 1045, "MotionDetect record flag");
static_assert(offsetof(DH_CFG_MOTION_INFO, bySnapshotEnable) == 1067, "MotionDetect picture flag");
static_assert(offsetof(DH_CFG_MOTION_INFO, nRecordChannels) == 1096, "MotionDetect record channels");
static_assert(offsetof(DH_CFG_MOTION_INFO, stuTimeSection) == 338180, "MotionDetect sections");
static_assert(offsetof(DH_CFG_MOTION_INFO, nRecordLatch) == 339704, "MotionDetect latches");
static_assert(offsetof(DH_CFG_MOTION_INFO, nMotionRow) == 339712, "MotionDetect grid size");
static_assert(offsetof(DH_CFG_MOTION_INFO, byRegion) == 339720, "MotionDetect grid");

// Text to record. dwOutSize must be the named record's size, or nothing is parsed. *pReturned
// (may be null) receives the bytes filled. Non-zero on success.
DH_CFG_API BOOL CLIENT_ParseData(const char* szCommand, const char* szInBuffer, void* lpOutBuffer, DWORD dwOutSize,
                                 DWORD* pReturned);
// Record to text. dwInBufferSize must be the named record's size; the text and its ending zero
// must fit into dwOutBufferSize bytes. Non-zero on success.
DH_CFG_API BOOL CLIENT_PacketData(const char* szCommand, const void* lpInBuffer, DWORD dwInBufferSize,
                                  char* szOutBuffer, DWORD dwOutBufferSize);

using CLIENT_ParseData_Fn = BOOL (*)(const char*, const char*, void*, DWORD, DWORD*);
using CLIENT_PacketData_Fn = BOOL (*)(const char*, const void*, DWORD, char*, DWORD);
constexpr int kDahuaConfigOrdinalParse = 1;
constexpr int kDahuaConfigOrdinalPack = 2;
