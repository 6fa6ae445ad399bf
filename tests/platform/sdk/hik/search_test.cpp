/*
 * Checks the searches for recordings and for log entries on the recorder. Devices() stores both
 * out of time order and with times on or across the edges of the searched ranges, so the order and
 * the choice seen in the results come from the search. A search is opened with a condition, which
 * can already be refused, then asked for one record after another until a code other than success
 * comes. Files() wraps these steps for recordings, while the log tests take them one by one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mediapeer/MediaPeer.h"
#include "tests/platform/sdk/hik/hik_fixture.h"

namespace {

using namespace hiktest;

class SearchTest : public HikTest {
 protected:
  std::vector<devsim::Device> Devices() override {
    devsim::Device d = Recorder();
    auto rec = [](int channel, const char* file, const char* start, const char* end, const char* type, bool locked) {
      devsim::Recording r;
      r.channel = channel;
      r.file = file;
      r.start = At(start);
      r.end = At(end);
      r.size = 1000;
      r.type = type;
      r.locked = locked;
      return r;
    };
    // Channel 33 has one recording that runs into 4 March from the day before and one that runs
    // out of it, and a locked one of type motion for the filters. The recording on channel 34 must
    // not appear in searches of channel 33.
    d.recordings = {
        rec(33, "ch33_0830", "2024-03-04 08:30:00", "2024-03-04 09:00:00", "schedule", false),
        rec(33, "ch33_0800", "2024-03-04 08:00:00", "2024-03-04 08:30:00", "motion", true),
        rec(33, "ch33_2350", "2024-03-03 23:50:00", "2024-03-04 00:10:00", "schedule", false),
        rec(33, "ch33_late", "2024-03-04 23:59:00", "2024-03-05 00:20:00", "alarm", false),
        rec(34, "ch34_0800", "2024-03-04 08:00:00", "2024-03-04 08:30:00", "schedule", false),
    };
    auto log = [](const char* time, devsim::LogKind kind, const char* event, bool start, int channel,
                  const char* text) {
      devsim::LogEntry e;
      e.time = At(time);
      e.kind = kind;
      e.event = event;
      e.start = start;
      e.channel = channel;
      e.text = text;
      return e;
    };
    // The line crossing starts and stops at the same second, so these two entries can be told
    // apart by their start flag and must keep their order. The entry at 09:00:00 lies exactly on
    // the start of the range searched below, and the one at 12:00 lies outside it.
    d.log = {
        log("2024-03-04 10:00:00", devsim::LogKind::kAlarm, "lineCrossing", true, 33, "是否误报：否"),
        log("2024-03-04 09:00:00", devsim::LogKind::kAlarm, "fastMoving", true, 34, ""),
        log("2024-03-04 09:00:30", devsim::LogKind::kOperation, "", true, 0, "reboot"),
        log("2024-03-04 10:00:00", devsim::LogKind::kAlarm, "lineCrossing", false, 33, ""),
        log("2024-03-04 12:00:00", devsim::LogKind::kAlarm, "intrusion", true, 70, ""),
    };
    return {d, Camera()};
  }

  // Collects the records of one search and closes it. The condition is taken by value, so a caller
  // can go on changing its own.
  std::vector<NET_DVR_FINDDATA_V40> Files(NET_DVR_FILECOND_V40 cond) {
    std::vector<NET_DVR_FINDDATA_V40> files;
    const LONG find = NET_DVR_FindFile_V40(login_, &cond);
    EXPECT_GE(find, 0) << NET_DVR_GetLastError();
    for (;;) {
      NET_DVR_FINDDATA_V40 data{};
      const LONG r = NET_DVR_FindNextFile_V40(find, &data);
      // The device has not answered yet: data holds no record, and the same call is made again.
      if (r == NET_DVR_ISFINDING) continue;
      if (r != NET_DVR_FILE_SUCCESS) {
        // "No file" is a proper end only when nothing was found before it. After at least one
        // record the search has to end with "no more files".
        EXPECT_TRUE(r == NET_DVR_NOMOREFILE || (r == NET_DVR_FILE_NOFIND && files.empty())) << r;
        break;
      }
      files.push_back(data);
    }
    EXPECT_TRUE(NET_DVR_FindClose_V30(find));
    return files;
  }

  static NET_DVR_FILECOND_V40 Day(LONG channel, DWORD d) {
    NET_DVR_FILECOND_V40 c{};
    c.lChannel = channel;
    c.dwFileType = FILE_TYPE_ALL;
    // 0xff leaves the lock out of the filter, as FILE_TYPE_ALL does for the type. A value of 0
    // asks for unlocked recordings.
    c.dwIsLocked = 0xff;
    c.struStartTime = {2024, 3, d, 0, 0, 0};
    // Hour 24 is accepted as the end of the day, so a recording that begins at 23:59 still falls
    // within it.
    c.struStopTime = {2024, 3, d, 24, 0, 0};  // the end of the day
    return c;
  }

  static std::vector<std::string> Names(const std::vector<NET_DVR_FINDDATA_V40>& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.sFileName);
    return names;
  }
};

TEST_F(SearchTest, FilesOfADayInTimeOrderWithTheirFilters) {
  std::vector<NET_DVR_FINDDATA_V40> files = Files(Day(33, 4));
  // A recording belongs to the day when any part of it does: ch33_2350 began on the 3rd and
  // ch33_late ends on the 5th. The order is that of the start times, not the stored one.
  EXPECT_EQ(Names(files), (std::vector<std::string>{"ch33_2350", "ch33_0800", "ch33_0830", "ch33_late"}));
  ASSERT_EQ(files.size(), 4u);
  // A recording over midnight keeps its own times.
  EXPECT_EQ(files[0].struStartTime.dwDay, 3u);
  EXPECT_EQ(files[0].struStartTime.dwHour, 23u);
  EXPECT_EQ(files[0].struStopTime.dwDay, 4u);
  EXPECT_EQ(files[0].struStopTime.dwMinute, 10u);
  // files[1] is ch33_0800, the locked recording of type motion.
  EXPECT_EQ(files[1].byLocked, 1);
  EXPECT_EQ(files[1].byFileType, FILE_TYPE_MOTION);
  EXPECT_EQ(files[1].dwFileSize, 1000u);

  NET_DVR_FILECOND_V40 cond = Day(33, 4);
  cond.dwFileType = FILE_TYPE_MOTION;
  EXPECT_EQ(Names(Files(cond)), std::vector<std::string>{"ch33_0800"});
  cond = Day(33, 4);
  cond.dwIsLocked = 0;
  // Four recordings less the locked ch33_0800.
  EXPECT_EQ(Files(cond).size(), 3u);
  EXPECT_EQ(Names(Files(Day(34, 4))), std::vector<std::string>{"ch34_0800"});
  EXPECT_TRUE(Files(Day(70, 4)).empty());  // a channel without recordings: no file

  // Channel 70 above exists and gives an empty result, while channel 99 does not exist and the
  // search is not opened at all.
  cond = Day(99, 4);
  EXPECT_EQ(NET_DVR_FindFile_V40(login_, &cond), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_CHANNEL_ERROR);
  cond = Day(33, 4);
  cond.struStartTime.dwMonth = 13;
  EXPECT_EQ(NET_DVR_FindFile_V40(login_, &cond), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);
  NET_DVR_FINDDATA_V40 data;
  // A handle that no search was given returns -1 with an error code, which is apart from the codes
  // that describe the state of a running search.
  EXPECT_EQ(NET_DVR_FindNextFile_V40(12345, &data), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_INVALID_HANDLE);
}

TEST_F(SearchTest, ASlowDeviceSaysItIsStillSearchingAndABrokenLinkEndsTheSearch) {
  devsim::Faults slow;
  // The answer takes 30 ms, long enough for the first request to come before it and be told that
  // the search is still running.
  slow.slowMs = 30;
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kRecorder, kPort, slow));
  NET_DVR_FILECOND_V40 cond = Day(33, 4);
  const LONG find = NET_DVR_FindFile_V40(login_, &cond);
  ASSERT_GE(find, 0);
  NET_DVR_FINDDATA_V40 data{};
  EXPECT_EQ(NET_DVR_FindNextFile_V40(find, &data), NET_DVR_ISFINDING);
  LONG r = NET_DVR_ISFINDING;
  // r is assigned inside the condition, so the code that ended the wait can be checked after it.
  ASSERT_TRUE(mediapeer::WaitFor([&] { return (r = NET_DVR_FindNextFile_V40(find, &data)) != NET_DVR_ISFINDING; },
                                 5000));
  EXPECT_EQ(r, NET_DVR_FILE_SUCCESS);

  ASSERT_TRUE(devsim::Network::Get().Drop(kRecorder, kPort));
  // The search was under way and had given a record, yet the lost connection ends it with an
  // exception code, not with "no more files". The handle must still be closed, and closing it
  // works once.
  EXPECT_EQ(NET_DVR_FindNextFile_V40(find, &data), NET_DVR_FILE_EXCEPTION);
  EXPECT_TRUE(NET_DVR_FindClose_V30(find));
  EXPECT_FALSE(NET_DVR_FindClose_V30(find));
}

TEST_F(SearchTest, LogSearchByTypeAndTimeGivesAlarmRecords) {
  NET_DVR_FIND_LOG_COND cond{};
  cond.dwSelectMode = LOG_SELECT_BY_TYPE_AND_TIME;
  cond.dwMajorType = MAJOR_ALARM;
  // Minor type 0 takes in the alarms of every minor type, as the three different ones found below
  // show.
  cond.dwMinorType = 0;
  cond.struStartTime = {2024, 3, 4, 9, 0, 0, 0, 0, 0, 0};
  cond.struEndTime = {2024, 3, 4, 11, 0, 0, 0, 0, 0, 0};
  const LONG find = NET_DVR_FindDVRLog_V50(login_, &cond);
  ASSERT_GE(find, 0) << NET_DVR_GetLastError();
  std::vector<NET_DVR_LOG_V50> records;
  // One record serves for all the calls. Each success overwrites it, so push_back takes a copy in
  // between.
  auto record = std::make_unique<NET_DVR_LOG_V50>();
  LONG r;
  while ((r = NET_DVR_FindNextLog_V50(find, record.get())) == NET_DVR_FILE_SUCCESS) records.push_back(*record);
  // The loop leaves the last code in r, which tells a search that came to its end from one that
  // failed.
  EXPECT_EQ(r, NET_DVR_NOMOREFILE);
  EXPECT_TRUE(NET_DVR_FindLogClose_V30(find));
  ASSERT_EQ(records.size(), 3u);  // the operation and the alarm at 12:00 are left out
  // The entry at 09:00:00 is included, so the start of the range belongs to it.
  EXPECT_EQ(records[0].dwMinorType, 46u);  // fast moving begins
  EXPECT_EQ(records[0].dwChannel, 34u);
  EXPECT_EQ(records[0].struLogTime.byHour, 9);
  EXPECT_EQ(records[1].dwMinorType, 32u);  // line crossing starts
  EXPECT_EQ(records[1].dwMajorType, MAJOR_ALARM);
  // The length comes from dwInfoLen and counts bytes, not characters, which matters for this text.
  EXPECT_EQ(std::string(records[1].sInfo, records[1].dwInfoLen), "是否误报：否");
  EXPECT_EQ(records[2].dwMinorType, 33u);  // and stops
  EXPECT_EQ(records[2].dwInfoLen, 0u);

  cond.dwSelectMode = LOG_SELECT_BY_TIME;  // every kind
  const LONG all = NET_DVR_FindDVRLog_V50(login_, &cond);
  int n = 0;
  while (NET_DVR_FindNextLog_V50(all, record.get()) == NET_DVR_FILE_SUCCESS) ++n;
  // The three alarms and the operation at 09:00:30. The alarm at 12:00 is still outside the time.
  EXPECT_EQ(n, 4);
  NET_DVR_FindLogClose_V30(all);

  cond.dwSelectMode = 9;
  EXPECT_EQ(NET_DVR_FindDVRLog_V50(login_, &cond), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);
}

TEST_F(SearchTest, OneLogSearchGivesTwoThousandRecordsAtMost) {
  devsim::Device d = Device();
  d.log.clear();
  for (int i = 0; i < 2500; ++i) {
    devsim::LogEntry e;
    // One entry for each second from 08:00:00, so an entry's time gives its place: number i lies i
    // seconds after the start.
    e.time = devsim::FromSeconds(devsim::ToSeconds(At("2024-03-04 08:00:00")) + i);
    e.event = "loitering";
    e.channel = 33;
    d.log.push_back(e);
  }
  // Device() gave a copy, so the longer log takes effect only with this Reset. It builds the
  // network anew, hence the new login.
  devsim::Network::Get().Reset({d});
  login_ = NET_DVR_Login_V30(kRecorder, kPort, "admin", "Hik@2024", nullptr);
  NET_DVR_FIND_LOG_COND cond{};
  // A search by type alone does not look at the times, which stay zero in the condition.
  cond.dwSelectMode = LOG_SELECT_BY_TYPE;
  cond.dwMajorType = MAJOR_ALARM;
  const LONG find = NET_DVR_FindDVRLog_V50(login_, &cond);
  auto record = std::make_unique<NET_DVR_LOG_V50>();
  int n = 0;
  while (NET_DVR_FindNextLog_V50(find, record.get()) == NET_DVR_FILE_SUCCESS) ++n;
  EXPECT_EQ(n, 2000);
  // The call that ends the loop leaves the record as it was, so it still holds the last one given.
  // That is entry 1999 counted from 0, and 1999 seconds are 33 minutes and 19 seconds.
  EXPECT_EQ(record->struLogTime.byMinute, 33);  // the 2000th record, 08:33:19
  EXPECT_EQ(record->struLogTime.bySecond, 19);
}

}  // namespace
