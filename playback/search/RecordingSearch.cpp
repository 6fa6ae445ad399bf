/*
 * Collects one day's recordings from a host and shapes them into folders and items. SearchHost
 * picks a search by the host's brand; each search checks the day text first, then goes through its
 * rooms or cameras, drops what the filter rejects and builds the items through Item. The entry
 * points that start from the host map work on copies: PrepareHost logs a copy in where needed, and
 * SettleRecorderLogin then receives it together with the login it had before. The recorder
 * searches add a camera's folder before asking the device, so a search that ends early still shows
 * where it stopped.
 */
#include "playback/search/RecordingSearch.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "CommonTools/Log.h"
#include "CommonTools/Text.h"
#include "hosts/DahuaHosts.h"
#include "hosts/DahuaSdk.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/timer.h"
#include "downloads/RecordKeys.h"
#include "downloads/Tunables.h"
#include "webapi/PlatformApi.h"

namespace recsearch {

namespace {

namespace tun = playback::tunables;

// The area whose floors are buildings: its floor line reads "楼:n号楼".
constexpr int kBuildingArea = 1011;

std::wstring W(const std::string& utf8) { return CommonTools::StringToCString(utf8); }

// Four ints of at most 11 characters each and the three separators ClockSpan uses make 47, so 64
// bytes hold even absurd values from a recorder.
std::string Format(const char* format, int a, int b, int c, int d) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// "08:00-08:30": hours and minutes of the start and the end.
std::string ClockSpan(int h1, int m1, int h2, int m2) { return Format("%02d:%02d-%02d:%02d", h1, m1, h2, m2); }

// "2024.5.6 8:0--8:30": every number as it is.
std::string TooltipSpan(int year, int month, int day, int h1, int m1, int h2, int m2) {
  return std::to_string(year) + "." + std::to_string(month) + "." + std::to_string(day) + " " + std::to_string(h1) +
         ":" + std::to_string(m1) + "--" + std::to_string(h2) + ":" + std::to_string(m2);
}

// The building wording needs both the caller's consent and the matching area: the Hikvision search
// passes true for buildingFloors, the Dahua search false, so the same camera data can read
// differently by brand.
std::string RecorderFolderTip(const CameraInfo& c, const std::string& hostName, bool buildingFloors) {
  std::string floor = buildingFloors && c.AreaID == kBuildingArea
                          ? "\r\n楼:" + std::to_string(c.Floor) + "号楼"
                          : "\r\n楼层:" + std::to_string(c.Floor);
  return "名字:" + c.CameraName + "\r\nIP:" + c.CameraIP + "\r\n区域:" + c.AreaName + floor + "\r\n所在主机:" + hostName;
}

std::string RecorderBoxTip(const CameraInfo& c, const std::string& span) {
  return "名字:" + c.CameraName + "\r\nIP:" + c.CameraIP + "\r\n区域:" + c.AreaName +
         "\r\n楼层:" + std::to_string(c.Floor) + "\r\n时间段:" + span;
}

CameraFolder RecorderFolder(const CameraInfo& c, const std::string& hostName, bool buildingFloors) {
  CameraFolder folder;
  folder.Text = W(c.CameraName + "-" + c.AreaName);
  folder.ToolTip = W(RecorderFolderTip(c, hostName, buildingFloors));
  return folder;
}

// The key is computed from the finished record, so callers fill in every field before they come
// here. The box name is the prefix followed by that key, which KeyOfBox later takes apart again to
// find the record.
RecordingItem Item(const wchar_t* prefix, const ResourceInfo& record, const std::string& text,
                   const std::string& tip, bool nameAsUserData) {
  RecordingItem item;
  item.Record = record;
  item.Key = TaskKey(record);
  item.BoxName = prefix + W(item.Key);
  item.Text = W(text);
  item.ToolTip = W(tip);
  item.NameAsUserData = nameAsUserData;
  return item;
}

// A name that fills its whole field has no terminating zero; strnlen stops at the field's size, so
// the copy never reads past it.
std::string FileName(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Ends a search early: the line goes to the log, the reason into the result.
void Fail(SearchResult& result, const char* line) {
  CommonTools::GetLog().write(CommonTools::kLogError, "%s", line);
  result.Error = line;
}

// The caller treats the three ends differently: kDone and kFailed both keep the files read so far
// and go on to the next camera, while kTimedOut gives up the whole search.
enum class FindEnd { kDone, kFailed, kTimedOut };

// Reads the files of one find into `files`, up to a day's most. "Still searching" is asked again
// after a short pause, until the deadline: a recorder that never finishes, or lists without end,
// must not hold the worker forever.
FindEnd ReadFoundFiles(LONG find, std::vector<NET_DVR_FINDDATA_V40>& files) {
  // The deadline covers the whole find, not a single answer, and is looked at only while the
  // recorder says it is still searching. Files that keep coming are bounded by the count instead.
  const int64_t deadline = win32::NowMs() + tun::kHikFindDeadlineMs;
  for (;;) {
    NET_DVR_FINDDATA_V40 record;
    // Each round starts from a zeroed record, so nothing of the previous file can show through in
    // fields the SDK leaves alone.
    std::memset(&record, 0, sizeof record);
    const LONG answer = NET_DVR_FindNextFile_V40(find, &record);
    if (answer == NET_DVR_FILE_SUCCESS) {
      files.push_back(record);
      if (files.size() >= static_cast<size_t>(tun::kMaxDayRecordFiles)) return FindEnd::kDone;
      continue;
    }
    if (answer == NET_DVR_ISFINDING) {
      if (win32::NowMs() >= deadline) return FindEnd::kTimedOut;
      win32::ClockSleep(tun::kHikFindPollMs);
      continue;
    }
    // A day without files is a normal end, the same as reaching the end of the list; the caller
    // sees an empty vector.
    if (answer == NET_DVR_FILE_NOFIND || answer == NET_DVR_NOMOREFILE) return FindEnd::kDone;
    return FindEnd::kFailed;
  }
}

NET_DVR_TIME HikTime(int year, int month, int day, int hour) {
  return ToVendorTime<NET_DVR_TIME>(RecordTime{year, month, day, hour, 0, 0});
}

NET_TIME DahuaTime(int year, int month, int day, int hour, int minute, int second) {
  return ToVendorTime<NET_TIME>(RecordTime{year, month, day, hour, minute, second});
}

// The SDK's time fields are unsigned 32-bit values, while the format strings here use %d and so
// need an int.
int I(DWORD v) { return static_cast<int>(v); }

}  // namespace

// The outputs are written only once the whole text has passed, so after false they hold what the
// caller put there.
bool ParseDayText(const std::string& text, int* year, int* month, int* day) {
  // With the length fixed at 10 and both dashes in place, the fixed positions below are in range,
  // and stoi sees only digits and cannot throw.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int y = std::stoi(text.substr(0, 4));
  const int m = std::stoi(text.substr(5, 2));
  const int d = std::stoi(text.substr(8, 2));
  // February has 29 here so that the table serves every year; the leap test then removes the 29th
  // in ordinary years. "2024-02-30" fails at the table, "2023-02-29" passes it and fails the leap
  // test.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1970 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return false;
  *year = y;
  *month = m;
  *day = d;
  return true;
}

std::string TimeSegmentText(const std::string& name) {
  const size_t close = name.rfind(')');
  if (close == std::string::npos) return "";
  const size_t open = name.find('(');
  // Without a "(" before the last ")", the text is taken from the start of the name:
  // "08-00~08-45)" gives "08:00~08:45".
  std::string segment = open != std::string::npos && open < close ? name.substr(open + 1, close - open - 1)
                                                                   : name.substr(0, close);
  for (char& c : segment) {
    if (c == '-') c = ':';
  }
  return segment;
}

AreaMap LoadAreaCameras() {
  AreaMap areas;
  for (const AreaCameras& area : CPlatformApi().GetAllCameras()) {
    // An area ID that comes twice keeps only its last entry.
    areas[std::to_string(area.AreaID)] = AreaEntry{area.AreaID, area.AreaName, area.Cameras};
  }
  return areas;
}

// The ID is split at its first dash, so "12-7-a" means area "12" and camera "7-a". No dash, an
// unknown area or an unknown camera all give an empty text.
std::string ResolveClassroom(const AreaMap& areas, const std::string& classroomId) {
  const size_t dash = classroomId.find('-');
  if (dash == std::string::npos) return "";
  auto area = areas.find(classroomId.substr(0, dash));
  if (area == areas.end()) return "";
  const std::string camera = classroomId.substr(dash + 1);
  std::string found;
  for (const AreaCamera& c : area->second.Cameras) {
    // The loop does not stop at a match, so of two cameras with the same ID the later one counts.
    if (c.ID == camera) found = c.Name + "&" + c.IP + "#" + std::to_string(c.floor);
  }
  return found;
}

std::string NameBeforeSegment(const std::string& resName) {
  // Without a "(" find gives npos, and substr then takes the whole name.
  std::string name = resName.substr(0, resName.find('('));
  const size_t last = name.find_last_not_of(' ');
  // last is the index of the final character to keep: "Math (08-00)" is cut to "Math " first, last
  // is 3, and erasing from 4 leaves "Math". A name of blanks alone is erased from 0 and becomes
  // empty.
  name.erase(last == std::string::npos ? 0 : last + 1);
  return name;
}

bool PassesFilter(const std::string& filter, const std::string& name, const std::string& address) {
  return filter.empty() || name.find(filter) != std::string::npos || address.find(filter) != std::string::npos;
}

// Walks the platform's rooms rather than the host's channel list; the host itself only lends its
// name to the tooltip. Each room's ID is resolved to a camera name, address and floor, which are
// then written into every record of that room.
SearchResult SearchOwnServer(const OtherVideoServer& host, const std::string& day, const std::string& filter) {
  SearchResult result;
  int y = 0, m = 0, d = 0;
  if (!ParseDayText(day, &y, &m, &d)) {
    result.Error = "day";
    return result;
  }
  const std::list<ClassroomResources> rooms = CPlatformApi().GetVODResInfoByTime(3, day);
  // With no rooms there is nothing to name, so the second request, for the cameras, is spared.
  if (rooms.empty()) return result;
  const AreaMap areas = LoadAreaCameras();
  for (const ClassroomResources& room : rooms) {
    const std::string where = ResolveClassroom(areas, room.ClassroomID);
    std::string name, address;
    int floor = 0;
    if (!where.empty()) {
      const size_t amp = where.find('&');
      const size_t hash = where.find('#');
      name = where.substr(0, amp);
      // Takes apart what ResolveClassroom joined. In "Lab&ip#3" amp is 3 and hash is 6, so the
      // address starts at 4 and is 6 - 3 - 1 = 2 characters long, and the floor is read from index
      // 7.
      address = where.substr(amp + 1, hash - amp - 1);
      floor = std::atoi(where.c_str() + hash + 1);
    } else {
      // A room the platform's cameras do not hold still gets a folder one can tell apart: the
      // name its recordings carry before their time segment, else the room's own id.
      name = room.ResInfo.empty() ? std::string() : NameBeforeSegment(room.ResInfo.front().ResName);
      if (name.empty()) name = room.ClassroomID;
    }
    // The filter runs after the fallback above, so a room the cameras do not hold can still be
    // found by the name shown for it; its address is empty and its floor 0.
    if (!PassesFilter(filter, name, address)) continue;
    CameraFolder folder;
    folder.Text = W(name);
    folder.ToolTip = W("名字:" + name + "\r\nIP:" + address + "\r\n所在主机:" + host.Name);
    for (const ResourceInfo& found : room.ResInfo) {
      // The rooms are const, so the camera's details go into a copy. They must be set before Item,
      // which derives the key from the record.
      ResourceInfo record = found;
      record.CameraIP = address;
      record.CameraName = name;
      record.Floor = floor;
      const std::string segment = TimeSegmentText(record.ResName);
      folder.Recordings.push_back(Item(kOwnPrefix, record, segment,
                                       "摄像头名字:" + name + "\r\n摄像头IP:" + address + "\r\n录像时间段:" + segment,
                                       false));
    }
    // A room without recordings gets no folder, and no error either.
    if (!folder.Recordings.empty()) result.Folders.push_back(std::move(folder));
  }
  return result;
}

// Builds the record first and the item last, since the key comes from the record. The full times
// with seconds go into the record; the box text and the tooltip show hours and minutes only, so
// 08:00:10 to 08:30:50 reads "08:00-08:30".
RecordingItem HikRecording(const NET_DVR_FINDDATA_V40& file, const CameraInfo& camera, const OtherVideoServer& host) {
  const NET_DVR_TIME& s = file.struStartTime;
  const NET_DVR_TIME& e = file.struStopTime;
  char start[40], stop[40];
  // The fields may hold any 32-bit value, so the text can be longer than a date; snprintf cuts it
  // at the buffer's size and still ends it with a zero.
  std::snprintf(start, sizeof start, "%04d/%02d/%02d/%02d:%02d:%02d", I(s.dwYear), I(s.dwMonth), I(s.dwDay),
                I(s.dwHour), I(s.dwMinute), I(s.dwSecond));
  std::snprintf(stop, sizeof stop, "%04d/%02d/%02d/%02d:%02d:%02d", I(e.dwYear), I(e.dwMonth), I(e.dwDay),
                I(e.dwHour), I(e.dwMinute), I(e.dwSecond));
  ResourceInfo record;
  record.HostKind = kHikvisionBrand;
  record.CameraIP = camera.CameraIP;
  record.CameraName = camera.CameraName;
  record.AreaName = camera.AreaName;
  record.Channel = camera.Channel;
  record.StartTime = start;
  record.EndTime = stop;
  // This is the name the recorder gave the file, kept apart from the item's own Key.
  record.HikKey = FileName(file.sFileName, sizeof file.sFileName);
  record.LoginId = host.LoginID;
  record.HostId = host.ID;
  const std::string span =
      TooltipSpan(I(s.dwYear), I(s.dwMonth), I(s.dwDay), I(s.dwHour), I(s.dwMinute), I(e.dwHour), I(e.dwMinute));
  return Item(kHikPrefix, record, ClockSpan(I(s.dwHour), I(s.dwMinute), I(e.dwHour), I(e.dwMinute)),
              RecorderBoxTip(camera, span), true);
}

// Follows the same steps as HikRecording, with two differences: the record's times carry no
// seconds, and the SDK's own file description is stored in the record as well.
RecordingItem DahuaRecording(const NET_RECORDFILE_INFO& file, const CameraInfo& camera,
                             const OtherVideoServer& host) {
  const NET_TIME& s = file.starttime;
  const NET_TIME& e = file.endtime;
  char from[40], to[40];
  std::snprintf(from, sizeof from, "%04d/%02d/%02d/%02d:%02d", I(s.dwYear), I(s.dwMonth), I(s.dwDay), I(s.dwHour),
                I(s.dwMinute));
  std::snprintf(to, sizeof to, "%04d/%02d/%02d/%02d:%02d", I(e.dwYear), I(e.dwMonth), I(e.dwDay), I(e.dwHour),
                I(e.dwMinute));
  ResourceInfo record;
  record.HostKind = kDahuaBrand;
  record.CameraIP = camera.CameraIP;
  record.CameraName = camera.CameraName;
  record.AreaName = camera.AreaName;
  record.Channel = camera.Channel;
  // Keeps the SDK's structure byte for byte, so the file can be named to the SDK again exactly as
  // it was reported.
  std::memcpy(record.RecordFile.data(), &file, sizeof file);
  record.StartTime = from;
  record.EndTime = to;
  record.DahuaKey = FileName(file.filename, sizeof file.filename);
  record.LoginId = host.LoginID;
  record.DahuaLoginId = host.LoginID;
  record.DahuaCameraName = camera.CameraName;
  record.HostId = host.ID;
  const std::string span =
      TooltipSpan(I(s.dwYear), I(s.dwMonth), I(s.dwDay), I(s.dwHour), I(s.dwMinute), I(e.dwHour), I(e.dwMinute));
  return Item(kDahuaPrefix, record, ClockSpan(I(s.dwHour), I(s.dwMinute), I(e.dwHour), I(e.dwMinute)),
              RecorderBoxTip(camera, span), true);
}

SearchResult SearchHikvisionHost(const OtherVideoServer& host, const std::string& day, const std::string& filter) {
  SearchResult result;
  int y = 0, m = 0, d = 0;
  if (!ParseDayText(day, &y, &m, &d)) {
    result.Error = "day";
    return result;
  }
  // A host that has no login gives an empty result without an error; logging in is PrepareHost's
  // work and must come before.
  if (host.LoginID == -1) return result;
  for (const CameraInfo& camera : host.ChannelList) {
    if (!PassesFilter(filter, camera.CameraName, camera.CameraIP)) continue;
    // The folder goes in before the recorder is asked. If the find cannot start or times out, it
    // stays behind, empty, as the place where the search ended; otherwise it is taken out again
    // when no file was found.
    result.Folders.push_back(RecorderFolder(camera, host.Name, true));
    NET_DVR_FILECOND_V40 cond;
    std::memset(&cond, 0, sizeof cond);
    cond.lChannel = camera.Channel;
    cond.dwFileType = FILE_TYPE_ALL;
    cond.dwIsLocked = 0xff;
    cond.struStartTime = HikTime(y, m, d, 0);
    // The day runs from hour 0 to hour 24 of the same date, so the last minutes before midnight
    // are inside the range.
    cond.struStopTime = HikTime(y, m, d, 24);
    const LONG find = NET_DVR_FindFile_V40(host.LoginID, &cond);
    if (find < 0) {
      Fail(result, "NET_DVR_FindFile_V40接口调用失败!\n");
      return result;
    }
    std::vector<NET_DVR_FINDDATA_V40> files;
    const FindEnd end = ReadFoundFiles(find, files);
    // The find handle is closed before the outcome is examined, so every way out below leaves no
    // find open on the recorder.
    NET_DVR_FindClose_V30(find);
    if (end == FindEnd::kTimedOut) {
      // The recorder is not answering: the cameras after this one would wait as long.
      Fail(result, "NET_DVR_FindFile_V40查找失败!\n");
      return result;
    }
    // Only the log hears of this: the files read before the failure are still shown, result.Error
    // stays empty and the next camera is tried.
    if (end == FindEnd::kFailed) {
      CommonTools::GetLog().write(CommonTools::kLogError, "NET_DVR_FindFile_V40查找失败!\n");
    }
    CameraFolder& folder = result.Folders.back();
    for (const NET_DVR_FINDDATA_V40& file : files) folder.Recordings.push_back(HikRecording(file, camera, host));
    if (folder.Recordings.empty()) result.Folders.pop_back();
  }
  return result;
}

SearchResult SearchDahuaHost(const OtherVideoServer& host, const std::string& day, const std::string& filter) {
  SearchResult result;
  int y = 0, m = 0, d = 0;
  if (!ParseDayText(day, &y, &m, &d)) {
    result.Error = "day";
    return result;
  }
  // The disk state is asked before the login is checked, so NoDisk can be set even on a result
  // that holds no folders.
  result.NoDisk = QueryDahuaDiskState(host) == 0;
  if (host.LoginID == -1) return result;
  const CLIENT_QueryRecordFile_Fn query = DahuaSdk().QueryRecordFile;
  // One buffer for a full day's files serves all cameras in turn; DahuaRecording copies what it
  // needs before the next query overwrites it.
  std::unique_ptr<NET_RECORDFILE_INFO[]> files(new NET_RECORDFILE_INFO[tun::kMaxDayRecordFiles]);
  for (const CameraInfo& camera : host.ChannelList) {
    if (!PassesFilter(filter, camera.CameraName, camera.CameraIP)) continue;
    result.Folders.push_back(RecorderFolder(camera, host.Name, false));
    // -1 has already returned quietly above, so this catches 0 and other negative logins. It
    // stands after the filter, so the error appears only when some camera was really to be
    // searched, and that camera's folder remains.
    if (host.LoginID <= 0) {
      result.Error = "login";
      return result;
    }
    NET_TIME start = DahuaTime(y, m, d, 0, 0, 0);
    NET_TIME end = DahuaTime(y, m, d, 23, 59, 59);
    char card[1] = {0};
    // The count is ours until the SDK says it filled the buffer, and never more than it holds.
    int count = 0;
    // The SDK takes the buffer's size in bytes, while count comes back as a number of records.
    const int room = tun::kMaxDayRecordFiles * static_cast<int>(sizeof(NET_RECORDFILE_INFO));
    if (!query || !query(host.LoginID, camera.Channel, DH_RECORD_ALL, &start, &end, card, files.get(), room, &count,
                         tun::kDahuaQueryWaitMs, FALSE)) {
      // A query that fails, or is not available, counts as a day without files: the folder is
      // removed below and the next camera is tried.
      count = 0;
    }
    // The loop indexes the buffer with count, so a reported number beyond the buffer's records is
    // cut down to it.
    if (count > tun::kMaxDayRecordFiles) count = tun::kMaxDayRecordFiles;
    CameraFolder& folder = result.Folders.back();
    for (int i = 0; i < count; ++i) {
      folder.Recordings.push_back(DahuaRecording(files[static_cast<size_t>(i)], camera, host));
    }
    if (folder.Recordings.empty()) result.Folders.pop_back();
  }
  return result;
}

SearchResult SearchHost(const OtherVideoServer& host, const std::string& day, const std::string& filter) {
  switch (host.iBrand) {
    case kOwnServerBrand: return SearchOwnServer(host, day, filter);
    case kHikvisionBrand: return SearchHikvisionHost(host, day, filter);
    case kDahuaBrand: return SearchDahuaHost(host, day, filter);
  }
  return SearchResult();
}

// The host comes by value, so the login lands in this copy and reaches the caller only through the
// return value. A host with any login other than -1 passes through unchanged.
OtherVideoServer PrepareHost(OtherVideoServer host) {
  if (host.LoginID == -1) LogInRecorder(host);
  return host;
}

std::vector<SearchResult> SearchAllHosts(std::list<OtherVideoServer>& hosts, const std::string& day,
                                         const std::string& filter) {
  std::vector<SearchResult> results;
  // Goes through the list backwards, so a list in ascending order of ID is searched from the
  // greatest ID down.
  for (auto host = hosts.rbegin(); host != hosts.rend(); ++host) {
    // Other brands are passed over before any login is tried, and they add no result, so results
    // can be shorter than hosts.
    if (host->iBrand < 1 || host->iBrand > 3) continue;
    *host = PrepareHost(*host);
    results.push_back(SearchHost(*host, day, filter));
  }
  return results;
}

// The map entry is copied, logged in as a copy and then handed to SettleRecorderLogin with the
// login it had at the start. An unknown ID gives a default host.
OtherVideoServer PrepareHost(const std::string& id) {
  const std::optional<OtherVideoServer> host = CopyRecorderHost(id);
  if (!host) return OtherVideoServer();
  return SettleRecorderLogin(PrepareHost(*host), host->LoginID);
}

// The lists are matched by position, not by ID, so both must hold the same hosts in the same
// order. The search over copies keeps to this: it replaces elements in place and never adds,
// removes or moves one.
void SettleHostLogins(const std::list<OtherVideoServer>& before, const std::list<OtherVideoServer>& after) {
  auto was = before.begin();
  for (auto now = after.begin(); now != after.end() && was != before.end(); ++now, ++was) {
    SettleRecorderLogin(*now, was->LoginID);
  }
}

std::vector<SearchResult> SearchAllHosts(const std::string& day, const std::string& filter) {
  // This copy stays untouched while the search writes logins into the second one; SettleHostLogins
  // needs both to tell the old login from the new.
  const std::list<OtherVideoServer> before = CopyRecorderHosts();
  std::list<OtherVideoServer> hosts = before;
  std::vector<SearchResult> results = SearchAllHosts(hosts, day, filter);
  SettleHostLogins(before, hosts);
  return results;
}

}  // namespace recsearch
