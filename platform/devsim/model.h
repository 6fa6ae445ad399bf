// What a simulated recorder or camera is: its identity, accounts, channels, disks, schedules,
// smart events, log and recordings. Brand-neutral: each SDK stand-in turns these records into
// its own structures, so one device file serves every brand's SDK.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace devsim {

// A wall-clock time of the device (its own local time; no time zone is involved).
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Seconds since 1970-01-01 00:00:00 of the same clock, and back.
int64_t ToSeconds(const DateTime& t);
DateTime FromSeconds(int64_t seconds);
// Monday 0 .. Sunday 6.
int WeekDay(const DateTime& t);
// "YYYY-MM-DD HH:MM:SS"; Parse refuses any other form and impossible dates.
std::string Format(const DateTime& t);
bool Parse(const std::string& text, DateTime* out);
bool Valid(const DateTime& t);
inline bool operator<(const DateTime& a, const DateTime& b) { return ToSeconds(a) < ToSeconds(b); }
inline bool operator==(const DateTime& a, const DateTime& b) { return ToSeconds(a) == ToSeconds(b); }

struct Account {
  std::string user;
  std::string password;
};

// One segment of a day, in seconds from midnight (end may be 86400 for "until midnight").
struct Segment {
  int start = 0;
  int end = 0;
  int type = 0;  // what is recorded or watched: 0 always, other values the brand's kinds
};

struct DaySchedule {
  bool allDay = false;
  int allDayType = 0;
  std::vector<Segment> segments;  // at most kMaxSegments
};

// A week, Monday first.
struct WeekSchedule {
  bool enabled = false;
  std::array<DaySchedule, 7> days;
};

struct Point {
  float x = 0;  // fractions of the picture
  float y = 0;
};

// Actions of a smart event (bits).
constexpr uint32_t kActionMonitor = 1;  // warning on the monitor
constexpr uint32_t kActionAudio = 2;    // audible warning
constexpr uint32_t kActionCenter = 4;   // upload to the centre

// Set-up of one smart event (or motion detection) on one channel.
struct EventSetup {
  bool enabled = false;
  uint32_t actions = 0;
  WeekSchedule schedule;     // when the event is watched (schedule.enabled unused)
  std::vector<Point> region;  // a polygon, or a line of two points
  int sensitivity = 0;
  // Motion detection grid: row r has bit c set when cell (r, c) is watched.
  int gridRows = 0;
  int gridCols = 0;
  std::vector<uint32_t> grid;
};

// Smart event kinds the stand-ins know (keys of Channel::events and Channel::abilities).
extern const char* const kEventKinds[];
extern const int kEventKindCount;
bool KnownEventKind(const std::string& kind);

// The camera behind an IP channel.
struct RemoteCamera {
  std::string address;
  int port = 0;
  std::string user;
  std::string password;
  std::string protocol;  // "hikvision", "dahua", "own" (the system's own cameras) or another name
  bool enabled = true;
};

enum class RecordMode { kOff, kManual, kSchedule };

struct Channel {
  int number = 0;           // as the device numbers it
  bool ip = false;          // an IP channel (else analogue)
  std::string name;
  bool online = true;
  RecordMode recordMode = RecordMode::kSchedule;
  RemoteCamera remote;      // IP channels
  std::string video;        // live picture: a media file (played in a loop) or a stream address
  WeekSchedule recordSchedule;
  std::map<std::string, EventSetup> events;  // by event kind
  std::vector<std::string> abilities;        // event kinds the channel supports
  // Settings of a brand's own that the fields above have no place for, as its SDK last stored
  // them, by the SDK's key ("dahua.Record"). The fields above stay the truth for what they hold.
  std::map<std::string, std::string> settings;
};

enum class DiskState { kOk, kFull, kError, kUnformatted };

struct Disk {
  int64_t capacityMB = 0;
  int64_t freeMB = 0;
  DiskState state = DiskState::kOk;
};

enum class LogKind { kAlarm, kException, kOperation, kInformation };

struct LogEntry {
  DateTime time;
  LogKind kind = LogKind::kAlarm;
  std::string event;  // alarms: an event kind ("lineCrossing", "motion", ...); others free text
  bool start = true;  // alarms: start (true) or end of the event
  int channel = 0;
  std::string user;   // the operator, when there is one
  std::string text;   // free information text
};

struct Recording {
  int channel = 0;
  std::string file;   // the device's file name
  DateTime start;
  DateTime end;
  int64_t size = 0;   // bytes the device reports; the media file's size when 0 in the file
  std::string media;  // real media file holding the video (absolute once loaded)
  std::string type = "schedule";  // "schedule", "motion", "alarm", "manual"
  bool locked = false;
};

// Faults of a device. In the device file and settable at run time.
struct Faults {
  bool down = false;           // not on the network: connections fail
  bool wrongPassword = false;  // every login is refused as a wrong password
  int slowMs = 0;              // every answer comes this much later
  bool fullDisk = false;       // every disk reports itself full
  int dropAfterCalls = 0;      // the connection drops at this call after the file is loaded (0 never)
  int rebootAfterCalls = 0;    // the device reboots at this call (0 never)
};

enum class DeviceKind { kRecorder, kCamera };

struct Device {
  std::string brand;  // "hikvision", "dahua"
  DeviceKind kind = DeviceKind::kRecorder;
  std::string address;
  int port = 0;
  std::string serial;
  std::string model;
  std::string name;
  std::vector<Account> accounts;
  int maxLogins = 32;      // sessions at once; more are refused
  int analogChannels = 0;  // analogue inputs, numbered from analogStart
  int analogStart = 1;
  int ipChannelStart = 33;  // first IP channel number
  int ipChannelSlots = 0;   // IP channel numbers the device offers (configured or not)
  int workState = 0;        // 0 normal, 1 processor too busy, 2 hardware fault
  std::vector<Channel> channels;
  std::vector<Disk> disks;
  std::map<std::string, std::string> abilityXml;  // raw capability documents by the brand's key
  std::vector<LogEntry> log;
  std::vector<Recording> recordings;
  Faults faults;
};

constexpr int kMaxSegments = 8;

// "127.20.1.200:8000"
std::string DeviceKey(const std::string& address, int port);

const char* RecordModeName(RecordMode m);
const char* DiskStateName(DiskState s);
const char* LogKindName(LogKind k);

}  // namespace devsim
