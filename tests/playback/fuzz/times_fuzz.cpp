// The time texts of records and alarms: the forms the searches, the download dialog and the
// platform's alarms write, read back by the players and the downloads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CommonTools/TimeText.h"
#include "downloads/RecordKeys.h"
#include "playback/alarm/AlarmVideo.h"
#include "tests/playback/fuzz/QuietLogs.h"

namespace {

void MustBeOnTheCalendar(int y, int mo, int d, int h, int mi, int s) {
  if (!CommonTools::IsCalendarTime(y, mo, d, h, mi, s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);
  RecordTime record;
  if (ParseRecordTime(text, &record)) {
    MustBeOnTheCalendar(record.Year, record.Month, record.Day, record.Hour, record.Minute, record.Second);
  }
  RecordTime replay;
  if (ParseRecordTime(text, &replay)) {
    // Five minutes on, whatever the clock change on the way.
    const long moved = SecondsBetween(replay, AddSeconds(replay, 300));
    if (moved < 300 - 3600 || moved > 300 + 3600) std::abort();
  }
  RecordTime alarm;
  if (alarmvideo::ParseAlarmTime(text, &alarm)) {
    MustBeOnTheCalendar(alarm.Year, alarm.Month, alarm.Day, alarm.Hour, alarm.Minute, alarm.Second);
  }
  if (alarmvideo::ParseDigitTime(text, &alarm)) {
    MustBeOnTheCalendar(alarm.Year, alarm.Month, alarm.Day, alarm.Hour, alarm.Minute, alarm.Second);
  }
  return 0;
}
