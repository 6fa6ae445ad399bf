// The device alarm and system log tabs' searches, without windows: Hikvision alarm events from
// a recorder's own log (in passes of at most 2000 records), Dahua alarm logs in slices, and the
// platform's operation logs of a time range. Every device call blocks the caller.
#pragma once

#include <list>
#include <string>

#include "settings/DeviceLogs.h"
#include "ui/alarms/AlarmInfo.h"
#include "webapi/HostRecords.h"
#include "webapi/Records.h"

namespace devicelogs {

// A device that delivers this many records in one pass may hold more: the next pass starts at
// the minute of the last one.
constexpr int kRecordsPerPass = 2000;

struct AlarmSearch {
  std::list<AlarmInfo> alarms;  // in the order the device gave them
  bool badRange = false;        // a pass's start was not before the range's end
};

// The alarm events of the day range on the recorder logged in as `login`: start events of the
// device alarm tab's kinds that are not marked as false alarms, named as the tab names them;
// only those of `typeName` unless it is empty or "全部类型". Each carries the login and
// `hostName`. A pass that reads kRecordsPerPass records or more is followed by one that starts
// at the minute of its last record; records an earlier pass delivered are not listed twice, and
// a pass that would not start later than the one before ends the search.
AlarmSearch SearchHikAlarms(int login, const DayRange& range, const std::wstring& typeName,
                            const std::string& hostName);

// The system log tab's Hikvision alarms (one pass): start events of its three kinds, each as an
// operation log with its time, event name, host name and the camera of its channel on `host`.
// False (nothing read) when the range's start is not before its end.
bool ReadHikAlarmLogs(int login, const DayRange& range, const OtherVideoServer& host, std::list<OperationLog>* logs);

// The Dahua recorder's alarm logs of the day range, in slices of a hundred records, each with
// its operator, time, event and the camera of its channel on `host`. A failed query writes
// "Query log failed!" on the standard output and ends the reading; what was read stays.
void ReadDahuaAlarmLogs(long long login, const DayRange& range, const OtherVideoServer& host,
                        std::list<OperationLog>* logs);

// The platform's logs whose minute lies in the range (both ends included), in their order.
std::list<OperationLog> LogsInRange(const std::list<OperationLog>& logs, const DayRange& range);

// The name of the host's first channel with that number; empty when there is none.
std::string ChannelCameraName(const OtherVideoServer& host, int channel);

}  // namespace devicelogs
