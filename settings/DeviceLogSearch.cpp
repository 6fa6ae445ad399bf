/*
 * Reads alarm records from the recorders' own logs through the Hik and Dahua SDKs and turns them
 * into alarms or operation log entries. A Hik search is opened with a condition and drained by
 * ReadLogRecords, which also closes it; SearchHikAlarms repeats this while passes come back full,
 * ReadHikAlarmLogs does it once. The Dahua reader asks for slices by record number into one reused
 * buffer. The functions block while the device answers, take a login the caller has already made,
 * and append to results without clearing them. LogsInRange works on entries already read.
 */
#include "settings/DeviceLogSearch.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <tuple>

#include "CommonTools/Text.h"
#include "hosts/DahuaSdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/systime.h"
#include "ui/forms/Tunables.h"

namespace devicelogs {

// Records are decoded from raw bytes by these constants, not through the struct. If the SDK's
// layout ever differs, the build stops here instead of fields being read from the wrong place.
static_assert(sizeof(DH_DEVICE_LOG_ITEM_EX) == kDahuaLogRecordSize, "Dahua log record");
static_assert(offsetof(DH_DEVICE_LOG_ITEM_EX, dwTime) == kDahuaTimeOffset, "Dahua log time");
static_assert(offsetof(DH_DEVICE_LOG_ITEM_EX, szOperator) == kDahuaOperatorOffset, "Dahua log operator");
static_assert(offsetof(DH_DEVICE_LOG_ITEM_EX, szLogContext) == kDahuaContextOffset, "Dahua log context");

namespace {

namespace tunables = settings::tunables;

NET_DVR_TIME_SEARCH SearchTime(const Minute& at) {
  // The braces zero the seconds, so an end of 10:30 is sent to the device as 10:30:00.
  NET_DVR_TIME_SEARCH t{};
  t.wYear = static_cast<WORD>(at.year);
  t.byMonth = static_cast<BYTE>(at.month);
  t.byDay = static_cast<BYTE>(at.day);
  t.byHour = static_cast<BYTE>(at.hour);
  t.byMinute = static_cast<BYTE>(at.minute);
  return t;
}

// Alarm records of the time from `from` to `to` (seconds 0).
NET_DVR_FIND_LOG_COND AlarmCondition(const Minute& from, const Minute& to) {
  NET_DVR_FIND_LOG_COND c;
  std::memset(&c, 0, sizeof c);
  c.dwSelectMode = LOG_SELECT_BY_TYPE_AND_TIME;
  c.dwMajorType = MAJOR_ALARM;
  // The alarm kind is not narrowed here; the callers sort the records by the minor type each one
  // carries.
  c.dwMinorType = 0;
  c.struStartTime = SearchTime(from);
  c.struEndTime = SearchTime(to);
  c.byOnlySmart = 0;
  return c;
}

std::string RecordTime(const NET_DVR_TIME_SEARCH& t) {
  // Even the widest values fit: five digits for a WORD year, three for each of five bytes and five
  // separators make 25 characters and the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute,
                t.bySecond);
  return text;
}

// Reads every record of a running search into `handle(record)` and closes it; the number of
// records the device delivered. A device that keeps searching longer than the tunable ends the
// pass with what it gave.
template <class Handle>
int ReadLogRecords(LONG search, Handle handle) {
  auto record = std::make_unique<NET_DVR_LOG_V50>();
  int count = 0;
  // Real time, the calls included: a device that answers each call slowly uses the bound up
  // as surely as one that keeps saying it is still searching.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tunables::kLogSearchWaitMs);
  for (;;) {
    // Cleared before each call so that nothing of the previous record, such as its text, shows up
    // in the next.
    std::memset(record.get(), 0, sizeof *record);
    const LONG answer = NET_DVR_FindNextLog_V50(search, record.get());
    // The deadline only limits the waiting: delivered records are taken even after it. Once it has
    // passed, a "still searching" answer falls through to the branch that closes the search.
    if (answer == NET_DVR_ISFINDING && std::chrono::steady_clock::now() < deadline) {
      ::Sleep(tunables::kLogSearchPollMs);
      continue;
    }
    if (answer != NET_DVR_FILE_SUCCESS) {
      NET_DVR_FindLogClose_V30(search);
      return count;
    }
    // Counts each delivered record, including those the handler drops. SearchHikAlarms needs this
    // raw number to tell whether the pass was full.
    ++count;
    handle(*record);
  }
}

Minute MinuteOf(const NET_DVR_TIME_SEARCH& t) { return Minute{t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute}; }

// What tells two alarm records apart: their time, channel and kind.
using RecordKey = std::tuple<std::string, DWORD, DWORD>;

}  // namespace

std::string ChannelCameraName(const OtherVideoServer& host, int channel) {
  for (const CameraInfo& c : host.ChannelList) {
    if (c.Channel == channel) return c.CameraName;
  }
  return std::string();
}

// Collects matching alarms in passes, each starting at the minute where the last one ended. That
// minute is read twice: after a last record at 10:05:40 the next pass starts at 10:05:00 and
// delivers 10:05:10 again, which `earlier` then filters out.
AlarmSearch SearchHikAlarms(int login, const DayRange& range, const std::wstring& typeName,
                            const std::string& hostName) {
  AlarmSearch result;
  const bool allTypes = typeName.empty() || typeName == L"全部类型";
  std::set<RecordKey> earlier;  // records of the passes before this one
  Minute passStart = range.start;
  for (;;) {
    DayRange pass = range;
    pass.start = passStart;
    if (!pass.StartsBeforeEnd()) {
      result.badRange = true;
      return result;
    }
    NET_DVR_FIND_LOG_COND condition = AlarmCondition(pass.start, pass.end);
    const LONG search = NET_DVR_FindDVRLog_V50(login, &condition);
    if (search < 0) return result;
    // Kept apart from `earlier` during the pass, so two records of one pass with the same time,
    // channel and kind are both kept.
    std::set<RecordKey> seen;
    Minute last = passStart;
    const int count = ReadLogRecords(search, [&](const NET_DVR_LOG_V50& r) {
      // Set before any filter, so records that are dropped still move the start of the next pass
      // forward.
      last = MinuteOf(r.struLogTime);
      if (r.dwMajorType != MAJOR_ALARM) return;
      AlarmInfo alarm;
      alarm.time = RecordTime(r.struLogTime);
      const RecordKey key{alarm.time, r.dwChannel, r.dwMinorType};
      seen.insert(key);
      if (earlier.count(key)) return;
      const std::string event = HikAlarmMinorTypeName(r.dwMinorType);
      alarm.description = r.dwInfoLen > 0 ? BoundedText(r.sInfo, sizeof r.sInfo, r.dwInfoLen) : std::string();
      // The test needs the device's own text, so it comes before an empty description is replaced
      // by "--".
      if (IsFalseAlarm(alarm.description)) return;
      if (alarm.description.empty()) alarm.description = "--";
      alarm.channel = static_cast<int>(r.dwChannel);
      // An alarm's other events are skipped, so one alarm does not appear again when it ends.
      if (!IsStartEvent(event)) return;
      alarm.type = AlarmTypeName(AlarmTabTypes(), event);
      if (alarm.type.empty()) return;
      if (!allTypes && alarm.type != typeName) return;
      alarm.login = login;
      alarm.hostName = hostName;
      result.alarms.push_back(std::move(alarm));
    });
    if (count < kRecordsPerPass) return result;
    // The device may hold more: the next pass starts at the minute of the last record. One that
    // would not start later would read the same records again, for ever.
    if (!(passStart < last)) return result;
    earlier.insert(seen.begin(), seen.end());
    passStart = last;
  }
}

// Returns false only for a range that does not start before its end. A search the device refuses
// returns true and adds nothing.
bool ReadHikAlarmLogs(int login, const DayRange& range, const OtherVideoServer& host, std::list<OperationLog>* logs) {
  if (!range.StartsBeforeEnd()) return false;
  NET_DVR_FIND_LOG_COND condition = AlarmCondition(range.start, range.end);
  const LONG search = NET_DVR_FindDVRLog_V50(login, &condition);
  if (search < 0) return true;
  ReadLogRecords(search, [&](const NET_DVR_LOG_V50& r) {
    if (r.dwMajorType != MAJOR_ALARM) return;
    const std::string event = HikAlarmMinorTypeName(r.dwMinorType);
    if (!IsStartEvent(event)) return;
    const std::wstring name = AlarmTypeName(LogTabTypes(), event);
    if (name.empty()) return;
    OperationLog log;
    log.strTime = RecordTime(r.struLogTime);
    log.strEvent = CommonTools::CStringToString(name);
    log.strServerCam = ChannelCameraName(host, static_cast<int>(r.dwChannel));
    log.strServerName = host.Name;
    logs->push_back(std::move(log));
  });
  return true;
}

void ReadDahuaAlarmLogs(long long login, const DayRange& range, const OtherVideoServer& host,
                        std::list<OperationLog>* logs) {
  const CLIENT_QueryDeviceLog_Fn query = DahuaSdk().QueryDeviceLog;
  QUERY_DEVICE_LOG_PARAM param;
  std::memset(&param, 0, sizeof param);
  param.emLogType = DHLOG_ALARM;
  param.stuStartTime = {static_cast<DWORD>(range.start.year), static_cast<DWORD>(range.start.month),
                        static_cast<DWORD>(range.start.day),  static_cast<DWORD>(range.start.hour),
                        static_cast<DWORD>(range.start.minute), 0};
  param.stuEndTime = {static_cast<DWORD>(range.end.year), static_cast<DWORD>(range.end.month),
                      static_cast<DWORD>(range.end.day),  static_cast<DWORD>(range.end.hour),
                      static_cast<DWORD>(range.end.minute), 0};
  param.nStartNum = 0;
  // The first slice runs from 0 to the slice size; the later ones are computed at the end of the
  // loop.
  param.nEndNum = tunables::kDahuaLogSlice;
  param.nLogStuType = DH_LOG_ITEM_EXTENDED;
  const size_t bufferSize = static_cast<size_t>(tunables::kDahuaLogBufferRecords) * kDahuaLogRecordSize;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferSize]);
  for (;;) {
    std::memset(buffer.get(), 0, bufferSize);
    int count = 0;
    // The entry point may be null, which ends the reading like a failed query. Entries of earlier
    // slices stay in `logs`.
    if (!query || !query(login, &param, reinterpret_cast<char*>(buffer.get()), static_cast<int>(bufferSize), &count,
                         tunables::kDahuaLogWaitMs)) {
      std::printf("Query log failed!\n");
      std::fflush(stdout);
      return;
    }
    // The device's count sizes nothing beyond the buffer.
    const int records = count < 0 ? 0 : (count > tunables::kDahuaLogBufferRecords ? tunables::kDahuaLogBufferRecords : count);
    for (int i = 0; i < records; ++i) {
      DahuaLogEntry entry;
      if (!DecodeDahuaLogRecord(buffer.get() + static_cast<size_t>(i) * kDahuaLogRecordSize, kDahuaLogRecordSize,
                                &entry)) {
        continue;
      }
      OperationLog log;
      log.strUserName = entry.user;
      log.strTime = entry.time;
      log.strEvent = entry.event;
      // Device channels count from 1, the host's list from 0.
      if (entry.hasChannel) log.strServerCam = ChannelCameraName(host, entry.channel - 1);
      log.strServerName = host.Name;
      logs->push_back(std::move(log));
    }
    // Fewer records than a slice means the device has no more. The device's own count is compared
    // here, not the one limited to the buffer.
    if (count < tunables::kDahuaLogSlice) return;
    // Stops before the addition below could overflow an int.
    if (param.nEndNum > std::numeric_limits<int>::max() - tunables::kDahuaLogSlice) return;
    // Rounds down to a whole slice and adds one. If the slice were 100, an end of 100 would give
    // 200 and a start of 101, then 201 to 300, with no gap and no overlap.
    const int next = param.nEndNum / tunables::kDahuaLogSlice * tunables::kDahuaLogSlice + tunables::kDahuaLogSlice;
    param.nStartNum = next - (tunables::kDahuaLogSlice - 1);
    param.nEndNum = next;
  }
}

std::list<OperationLog> LogsInRange(const std::list<OperationLog>& logs, const DayRange& range) {
  std::list<OperationLog> kept;
  for (const OperationLog& log : logs) {
    Minute at;
    // Both ends are included, compared by the minute: with an end of 10:30 an entry of 10:30:59 is
    // kept. Entries whose time cannot be read are left out.
    if (ReadLogMinute(log.strTime, &at) && range.start <= at && at <= range.end) kept.push_back(log);
  }
  return kept;
}

}  // namespace devicelogs
