/*
 * Translates between the simulated device's own records (devsim) and the fixed-layout blocks,
 * command numbers and XML of HCNetSDK. Constant tables tie command numbers to event kinds: a
 * command is first resolved to a kind, then to a block size, then to the fill or read function for
 * that block. Fill functions zero the caller's block before writing, and the schedule and polygon
 * helpers rely on that for the slots they leave alone. Block readers build their result aside and
 * store it only once every field has passed, so a refused block changes nothing. No state is kept
 * here between calls; the caller owns the buffers and records.
 */
#include "platform/sdk/hik/blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/sdk_state.h"

namespace hiksdk {

namespace {

// One event that is read and written as a whole block. The set command is not stored: the lookups
// take it to be get + 1.
struct DeviceEventCommand {
  DWORD get;
  const char* kind;
  // Bytes the caller's buffer must hold for this command; FillDeviceEventBlock clears exactly this
  // many.
  size_t size;
};
// Each get command must be even, because the block functions clear the lowest bit of a command to
// bring set and get to the same case. A new row also needs a case in both FillDeviceEventBlock and
// ReadDeviceEventBlock.
const DeviceEventCommand kDeviceEvents[] = {
    {NET_DVR_GET_FACE_DETECT, "faceDetection", sizeof(NET_DVR_FACE_DETECTION)},
    {NET_DVR_GET_SCENECHANGE_DETECTIONCFG, "sceneChange", sizeof(NET_DVR_SCENECHANGE_DETECTION)},
    {NET_DVR_GET_TRAVERSE_PLANE_DETECTION, "lineCrossing", sizeof(NET_VCA_TRAVERSE_PLANE_DETECTION)},
    {NET_DVR_GET_FIELD_DETECTION, "intrusion", sizeof(NET_VCA_FIELDDETECION)},
    {NET_DVR_GET_DEFOCUSPARAM, "defocus", sizeof(NET_DVR_DEFOCUSPARAM)},
};

// One event whose settings are split over several commands. The numbers base to base + 7 belong to
// it, and base - 1 is its ability type.
struct StdEvent {
  DWORD base;
  const char* kind;
  const char* element;  // the capability document's element
};
// The lookups return the first row that fits, so the eight-number ranges must not overlap.
const StdEvent kStdEvents[] = {
    {NET_DVR_STD_REGION_ENTRANCE, "regionEntrance", "RegionEntrance"},
    {NET_DVR_STD_REGION_EXITING, "regionExiting", "RegionExiting"},
    {NET_DVR_STD_LOITERING, "loitering", "Loitering"},
    {NET_DVR_STD_GROUP, "peopleGathering", "Group"},
    {NET_DVR_STD_RAPIDMOVE, "fastMoving", "RapidMove"},
    {NET_DVR_STD_PARKING, "parking", "Parking"},
    {NET_DVR_STD_UNATTENDED_BAGGAGE, "unattendedBaggage", "UnattendedBaggage"},
    {NET_DVR_STD_ATTENDED_BAGGAGE, "objectRemoval", "AttendedBaggage"},
};

// Elements of the event capability document.
const std::pair<const char*, const char*> kEventElements[] = {
    {"faceDetection", "FaceDetection"},   {"defocus", "DefousDetection"},
    {"sceneChange", "SceneChangeDetection"}, {"intrusion", "FieldDetection"},
    {"lineCrossing", "TraversingVirtualPlane"},
};

// Alarm events with the minor types of their start and end in the device log.
struct AlarmMinor {
  // Compared with LogEntry::event, so it must be spelled as in the event tables above.
  const char* kind;
  DWORD start;
  DWORD end;
};
// An alarm whose kind has no row here is logged with minor type 1, for its start and its end
// alike.
const AlarmMinor kAlarmMinors[] = {
    {"motion", 3, 4},           {"regionExiting", 27, 28},     {"loitering", 29, 30},
    {"lineCrossing", 32, 33},   {"intrusion", 34, 35},         {"defocus", 38, 39},
    {"faceDetection", 41, 48},  {"regionEntrance", 42, 43},    {"peopleGathering", 44, 45},
    {"fastMoving", 46, 47},     {"sceneChange", 49, 50},       {"unattendedBaggage", 62, 63},
    {"objectRemoval", 64, 65},  {"parking", 66, 67},
};

// Splits seconds since midnight into hours and minutes: 30600 becomes 8:30 and 86400 becomes
// 24:00, while odd seconds are dropped. Segments beyond the row's length are left out. Unused
// slots are not written, so the caller must have zeroed the table for them to read 00:00 to 00:00.
void FillSchedule(const devsim::WeekSchedule& week, NET_DVR_SCHEDTIME (*table)[MAX_TIMESEGMENT_V30]) {
  for (int d = 0; d < MAX_DAYS; ++d) {
    const std::vector<devsim::Segment>& segs = week.days[static_cast<size_t>(d)].segments;
    for (int i = 0; i < MAX_TIMESEGMENT_V30 && i < static_cast<int>(segs.size()); ++i) {
      const devsim::Segment& s = segs[static_cast<size_t>(i)];
      table[d][i] = {static_cast<BYTE>(s.start / 3600), static_cast<BYTE>(s.start % 3600 / 60),
                     static_cast<BYTE>(s.end / 3600), static_cast<BYTE>(s.end % 3600 / 60)};
    }
  }
}

// Turns a slot back into seconds since midnight. Writes out only on success and leaves the
// segment's type alone.
bool ReadSegment(const NET_DVR_SCHEDTIME& t, devsim::Segment* out) {
  if (t.byStartHour > 24 || t.byStopHour > 24 || t.byStartMin > 59 || t.byStopMin > 59) return false;
  const int start = t.byStartHour * 3600 + t.byStartMin * 60;
  const int end = t.byStopHour * 3600 + t.byStopMin * 60;
  // Hour 24 passes the check above, so this one limits it to 24:00 exactly: 24:01 gives 86460 and
  // is refused. A segment cannot run past midnight, since end may not lie before start. Equal
  // times are accepted, which lets an unset 00:00 to 00:00 slot through.
  if (start > 86400 || end > 86400 || end < start) return false;
  out->start = start;
  out->end = end;
  return true;
}

// All eight slots of every day are kept, unset ones included, so each segment stays in its row.
bool ReadSchedule(const NET_DVR_SCHEDTIME (*table)[MAX_TIMESEGMENT_V30], devsim::WeekSchedule* week) {
  // Starts from the present schedule because the table carries only times; the enabled flag and
  // the all-day settings must survive.
  devsim::WeekSchedule result = *week;
  for (int d = 0; d < MAX_DAYS; ++d) {
    std::vector<devsim::Segment>& segs = result.days[static_cast<size_t>(d)].segments;
    // Replaces the old segments with fresh ones, so no earlier times or types remain in the row.
    segs.assign(MAX_TIMESEGMENT_V30, devsim::Segment());
    for (int i = 0; i < MAX_TIMESEGMENT_V30; ++i) {
      if (!ReadSegment(table[d][i], &segs[static_cast<size_t>(i)])) return false;
    }
  }
  *week = result;
  return true;
}

// Maps bit by bit because the two sets of flags are defined separately. Action bits other than
// these three are not reported.
DWORD ActionsToHandle(uint32_t actions) {
  DWORD h = 0;
  if (actions & devsim::kActionMonitor) h |= HANDLE_TYPE_MONITOR;
  if (actions & devsim::kActionAudio) h |= HANDLE_TYPE_AUDIO;
  if (actions & devsim::kActionCenter) h |= HANDLE_TYPE_CENTER;
  return h;
}

// Reverse of ActionsToHandle. Handle bits without a counterpart are dropped, and as callers assign
// the result whole, an action missing from the block is switched off.
uint32_t HandleToActions(DWORD h) {
  uint32_t a = 0;
  if (h & HANDLE_TYPE_MONITOR) a |= devsim::kActionMonitor;
  if (h & HANDLE_TYPE_AUDIO) a |= devsim::kActionAudio;
  if (h & HANDLE_TYPE_CENTER) a |= devsim::kActionCenter;
  return a;
}

// Cuts a region with too many points to its first MAX_POLYGON_POINTS, so the loop stays inside
// struPos.
void FillPolygon(const std::vector<devsim::Point>& region, NET_VCA_POLYGON* out) {
  out->dwPointNum = static_cast<DWORD>(std::min<size_t>(region.size(), MAX_POLYGON_POINTS));
  for (DWORD i = 0; i < out->dwPointNum; ++i) out->struPos[i] = {region[i].x, region[i].y};
}

// Unlike FillPolygon, this refuses an excessive count instead of cutting it, since the count comes
// from the caller and indexes struPos. The test precedes clear(), so a refusal leaves region as it
// was. Zero points give an empty region.
bool ReadPolygon(const NET_VCA_POLYGON& in, std::vector<devsim::Point>* region) {
  if (in.dwPointNum > static_cast<DWORD>(MAX_POLYGON_POINTS)) return false;
  region->clear();
  for (DWORD i = 0; i < in.dwPointNum; ++i) region->push_back({in.struPos[i].fX, in.struPos[i].fY});
  return true;
}

// BYTE is unsigned, so only the upper bound needs a test; 0 passes.
bool SensitivityOk(BYTE value) { return value <= 100; }

// Finds the XML element for a kind of kStdEvents. Returns null for other kinds, including those of
// kDeviceEvents; the text is a literal and must not be freed.
const char* ElementOfKind(const std::string& kind) {
  for (const StdEvent& e : kStdEvents) {
    if (kind == e.kind) return e.element;
  }
  return nullptr;
}

}  // namespace

// Returns an empty string for a command not in the table. In that case *set is not written, so
// test the returned kind first; set itself may be null.
std::string EventKindOfDeviceCommand(DWORD command, bool* set) {
  for (const DeviceEventCommand& c : kDeviceEvents) {
    if (command == c.get || command == c.get + 1) {
      if (set) *set = command == c.get + 1;
      return c.kind;
    }
  }
  return std::string();
}

// The offset from the base is the operation that StdBlockSize, FillStdBlock and ReadStdBlock take:
// base + 3 gives operation 3. It is reported for all eight offsets, even those without a block,
// for which StdBlockSize returns 0. On no match *operation stays unwritten.
std::string EventKindOfStdCommand(DWORD command, DWORD* operation) {
  for (const StdEvent& e : kStdEvents) {
    if (command >= e.base && command < e.base + 8) {
      if (operation) *operation = command - e.base;
      return e.kind;
    }
  }
  return std::string();
}

// The ability type sits one below the event's command range, so it can never be mistaken for one
// of that event's own commands.
std::string EventKindOfStdAbility(DWORD abilityType) {
  for (const StdEvent& e : kStdEvents) {
    if (abilityType == e.base - 1) return e.kind;
  }
  return std::string();
}

// Gives the plain channel number for a group and channel pair, or -1 when out of range. Group 0
// means dwChannel is already the number and is passed on unchecked. Otherwise group 2, channel 3
// gives 3 + 128 - 1 = 130, and the largest pair, 16 and 64, gives 1087.
int ChannelOfGroup(const NET_DVR_CHANNEL_GROUP& cond) {
  if (cond.dwGroup == 0) return static_cast<int>(cond.dwChannel);
  if (cond.dwGroup > 16 || cond.dwChannel > 64) return -1;
  return static_cast<int>(cond.dwChannel + 64 * cond.dwGroup - 1);
}

// Fills one page of the IP channel table. group counts from 0 and selects the slots from
// MAX_IP_DEVICE_V40 * group onward; a page beyond the last slot gets the totals but no entries.
void FillIpChannels(const devsim::Device& d, int group, NET_DVR_IPPARACFG_V40* out) {
  std::memset(out, 0, sizeof *out);
  const int slots = d.ipChannelSlots;
  // Rounds up, so one slot more than a full page makes two groups. A device without IP slots still
  // reports one.
  const int groups = std::max(1, (slots + MAX_IP_DEVICE_V40 - 1) / MAX_IP_DEVICE_V40);
  out->dwSize = sizeof *out;
  out->dwGroupNum = static_cast<DWORD>(groups);
  out->dwAChanNum = static_cast<DWORD>(d.analogChannels);
  out->dwDChanNum = static_cast<DWORD>(slots);
  // First channel number of this page, not of the device: it moves up by a full page with each
  // group.
  out->dwStartDChan = static_cast<DWORD>(d.ipChannelStart + MAX_IP_DEVICE_V40 * group);
  for (int i = 0; i < d.analogChannels && i < 64; ++i) out->byAnalogChanEnable[i] = 1;
  int k = 0;
  const int first = MAX_IP_DEVICE_V40 * group;
  // Two indexes run here: i is the slot within the page and places the stream entry, while k
  // counts the devices found and packs them without gaps at the front of struIPDevInfo.
  for (int i = 0; i < MAX_IP_DEVICE_V40 && first + i < slots; ++i) {
    const int number = d.ipChannelStart + first + i;
    const devsim::Channel* c = nullptr;
    for (const devsim::Channel& ch : d.channels) {
      if (ch.ip && ch.number == number) c = &ch;
    }
    // A slot with no channel or no address keeps its zeroed stream entry and uses up no device
    // entry, so k stays put.
    if (!c || c->remote.address.empty()) continue;
    NET_DVR_IPDEVINFO_V31& dev = out->struIPDevInfo[k];
    dev.byEnable = c->remote.enabled ? 1 : 0;
    const std::string& p = c->remote.protocol;
    // A protocol name that matches none of the three is reported as PROTOCOL_OTHER.
    dev.byProType = p == "hikvision" ? PROTOCOL_HIKVISION
                    : p == "dahua"   ? PROTOCOL_DAHUA
                    : p == "own"     ? PROTOCOL_OWN
                                     : PROTOCOL_OTHER;
    CopyText(dev.sUserName, sizeof dev.sUserName, c->remote.user);
    CopyText(dev.struIP.sIpV4, sizeof dev.struIP.sIpV4, c->remote.address);
    dev.wDVRPort = static_cast<WORD>(c->remote.port);
    NET_DVR_STREAM_MODE& mode = out->struStreamMode[i];
    mode.byGetStreamType = 0;
    NET_DVR_IPCHANINFO& chan = mode.uGetStream.struIPChanInfo;
    chan.byEnable = c->online ? 1 : 0;
    // Links the slot to its device entry, counted from 1 so that the zero of an empty slot points
    // at none. The number is split over two bytes: entry 5 gives low 5 and high 0, entry 256 gives
    // low 0 and high 1.
    chan.byIPID = static_cast<BYTE>((k + 1) & 0xff);
    chan.byIPIDHigh = static_cast<BYTE>((k + 1) >> 8);
    chan.byChannel = 1;
    ++k;
  }
}

// Does for recording what FillSchedule does for events, but clears the block itself and also
// carries a type for each segment and an all-day setting for each day.
void FillRecordSchedule(const devsim::WeekSchedule& week, NET_DVR_RECORD_V40* out) {
  std::memset(out, 0, sizeof *out);
  out->dwSize = sizeof *out;
  out->dwRecord = week.enabled ? 1 : 0;
  for (int d = 0; d < MAX_DAYS; ++d) {
    const devsim::DaySchedule& day = week.days[static_cast<size_t>(d)];
    out->struRecAllDay[d].byAllDayRecord = day.allDay ? 1 : 0;
    out->struRecAllDay[d].byRecordType = static_cast<BYTE>(day.allDayType);
    for (int i = 0; i < MAX_TIMESEGMENT_V30 && i < static_cast<int>(day.segments.size()); ++i) {
      const devsim::Segment& s = day.segments[static_cast<size_t>(i)];
      out->struRecordSched[d][i].struRecordTime = {static_cast<BYTE>(s.start / 3600),
                                                   static_cast<BYTE>(s.start % 3600 / 60),
                                                   static_cast<BYTE>(s.end / 3600), static_cast<BYTE>(s.end % 3600 / 60)};
      out->struRecordSched[d][i].byRecordType = static_cast<BYTE>(s.type);
    }
  }
}

// Builds a new schedule instead of starting from *week, because the block supplies the enabled
// flag, the all-day settings and the segments alike. One bad slot on any day refuses the whole
// block.
bool ReadRecordSchedule(const NET_DVR_RECORD_V40& in, devsim::WeekSchedule* week) {
  devsim::WeekSchedule result;
  result.enabled = in.dwRecord != 0;
  for (int d = 0; d < MAX_DAYS; ++d) {
    devsim::DaySchedule& day = result.days[static_cast<size_t>(d)];
    day.allDay = in.struRecAllDay[d].byAllDayRecord != 0;
    day.allDayType = in.struRecAllDay[d].byRecordType;
    for (int i = 0; i < MAX_TIMESEGMENT_V30; ++i) {
      devsim::Segment seg;
      if (!ReadSegment(in.struRecordSched[d][i].struRecordTime, &seg)) return false;
      seg.type = in.struRecordSched[d][i].byRecordType;
      // Unset slots are pushed too, so a segment's index stays equal to its slot in the block.
      day.segments.push_back(seg);
    }
  }
  *week = result;
  return true;
}

// Reports the disks in the device's own order but the channels by ascending number. Whatever
// exceeds the fixed tables is left out.
void FillWorkState(const devsim::Device& d, NET_DVR_WORKSTATE_V40* out) {
  std::memset(out, 0, sizeof *out);
  out->dwDeviceStatic = static_cast<DWORD>(d.workState);
  for (size_t i = 0; i < d.disks.size() && i < static_cast<size_t>(MAX_DISKNUM_V30); ++i) {
    const devsim::Disk& disk = d.disks[i];
    NET_DVR_DISKSTATE& s = out->struHardDiskStatic[i];
    // Sizes are 64-bit megabytes and the field has 32 bits; the cap keeps a huge disk from
    // wrapping to a small number.
    s.dwVolume = static_cast<DWORD>(std::min<int64_t>(disk.capacityMB, 0xffffffff));
    s.dwFreeSpace = static_cast<DWORD>(std::min<int64_t>(disk.freeMB, 0xffffffff));
    switch (disk.state) {
      case devsim::DiskState::kOk: s.dwHardDiskStatic = DISK_STATE_OK; break;
      case devsim::DiskState::kFull: s.dwHardDiskStatic = DISK_STATE_FULL; break;
      case devsim::DiskState::kError: s.dwHardDiskStatic = DISK_STATE_ERROR; break;
      case devsim::DiskState::kUnformatted: s.dwHardDiskStatic = DISK_STATE_UNFORMATTED; break;
    }
    // The simulated fault must come after the switch, as it overrides the state and free space of
    // every disk listed. The volume is left as it is.
    if (d.faults.fullDisk) {
      s.dwHardDiskStatic = DISK_STATE_FULL;
      s.dwFreeSpace = 0;
    }
  }
  // Sorts pointers because the device is const and its channel order must stay untouched.
  std::vector<const devsim::Channel*> channels;
  for (const devsim::Channel& c : d.channels) channels.push_back(&c);
  std::sort(channels.begin(), channels.end(),
            [](const devsim::Channel* a, const devsim::Channel* b) { return a->number < b->number; });
  size_t n = 0;
  for (; n < channels.size() && n < static_cast<size_t>(MAX_CHANNUM_V40); ++n) {
    const devsim::Channel& c = *channels[n];
    NET_DVR_CHANNELSTATE_V40& s = out->struChanStatic[n];
    // An offline channel never counts as recording. In schedule mode the enabled flag alone
    // decides; the segments are not compared with the current time.
    const bool recording = c.online && (c.recordMode == devsim::RecordMode::kManual ||
                                        (c.recordMode == devsim::RecordMode::kSchedule && c.recordSchedule.enabled));
    s.byRecordStatic = recording ? 1 : 0;
    // The sense is opposite to byRecordStatic: 0 means the signal is present, 1 that it is lost.
    s.bySignalStatic = c.online ? 0 : 1;
    s.dwChannelNo = static_cast<DWORD>(c.number);
  }
  // Marks the end of the list for readers of the table. A full table has no room for the mark, and
  // writing it would run past the array.
  if (n < static_cast<size_t>(MAX_CHANNUM_V40)) out->struChanStatic[n].dwChannelNo = 0xFFFFFFFFu;
}

// Get and set share one block and so one size. 0 means the command is unknown.
size_t DeviceEventBlockSize(DWORD command) {
  for (const DeviceEventCommand& c : kDeviceEvents) {
    if (command == c.get || command == c.get + 1) return c.size;
  }
  return 0;
}

namespace {

// The fields every smart-event block of the device commands has.
template <typename Block>
void FillCommon(const devsim::EventSetup& e, Block* b) {
  b->dwSize = sizeof *b;
  b->byEnable = e.enabled ? 1 : 0;
  // The setting is an int, so it is clamped before the cast; without that, 300 would end up as 44
  // in a byte.
  b->bySensitivity = static_cast<BYTE>(std::min(std::max(e.sensitivity, 0), 100));
  b->dwHandleType = ActionsToHandle(e.actions);
}

template <typename Block>
bool ReadCommon(const Block* b, devsim::EventSetup* e) {
  // Tested before anything is stored, so a refused sensitivity leaves e as it was.
  if (!SensitivityOk(b->bySensitivity)) return false;
  // Here any nonzero byte enables the event.
  e->enabled = b->byEnable != 0;
  e->sensitivity = b->bySensitivity;
  e->actions = HandleToActions(b->dwHandleType);
  return true;
}

}  // namespace

// Fills the block for a get command; out must hold DeviceEventBlockSize(command) bytes. An unknown
// command has size 0 and no case, so nothing is written.
void FillDeviceEventBlock(DWORD command, const devsim::EventSetup& e, void* out) {
  std::memset(out, 0, DeviceEventBlockSize(command));
  // Clearing the lowest bit brings a set command to the case of its get command.
  switch (command & ~1u) {
    case NET_DVR_GET_FACE_DETECT: {
      auto* b = static_cast<NET_DVR_FACE_DETECTION*>(out);
      FillCommon(e, b);
      FillSchedule(e.schedule, b->struAlarmTime);
      break;
    }
    case NET_DVR_GET_SCENECHANGE_DETECTIONCFG: {
      auto* b = static_cast<NET_DVR_SCENECHANGE_DETECTION*>(out);
      FillCommon(e, b);
      FillSchedule(e.schedule, b->struAlarmTime);
      break;
    }
    case NET_DVR_GET_TRAVERSE_PLANE_DETECTION: {
      auto* b = static_cast<NET_VCA_TRAVERSE_PLANE_DETECTION*>(out);
      FillCommon(e, b);
      // The line needs both ends. With fewer than two points it stays at the zeros from the
      // memset.
      if (e.region.size() >= 2) {
        b->struPlaneBottom.struStart = {e.region[0].x, e.region[0].y};
        b->struPlaneBottom.struEnd = {e.region[1].x, e.region[1].y};
      }
      FillSchedule(e.schedule, b->struAlarmTime);
      break;
    }
    case NET_DVR_GET_FIELD_DETECTION: {
      auto* b = static_cast<NET_VCA_FIELDDETECION*>(out);
      FillCommon(e, b);
      FillPolygon(e.region, &b->struRegion);
      FillSchedule(e.schedule, b->struAlarmTime);
      break;
    }
    // Only the common fields are exchanged for this event; its schedule is neither filled nor
    // read.
    case NET_DVR_GET_DEFOCUSPARAM:
      FillCommon(e, static_cast<NET_DVR_DEFOCUSPARAM*>(out));
      break;
    default:
      break;
  }
}

// Checks a block and applies it to e. Fields the block does not carry keep their values, because
// work starts from a copy of e.
bool ReadDeviceEventBlock(DWORD command, const void* in, devsim::EventSetup* e) {
  devsim::EventSetup r = *e;
  bool ok = false;
  switch (command & ~1u) {
    case NET_DVR_GET_FACE_DETECT: {
      const auto* b = static_cast<const NET_DVR_FACE_DETECTION*>(in);
      ok = ReadCommon(b, &r) && ReadSchedule(b->struAlarmTime, &r.schedule);
      break;
    }
    case NET_DVR_GET_SCENECHANGE_DETECTIONCFG: {
      const auto* b = static_cast<const NET_DVR_SCENECHANGE_DETECTION*>(in);
      ok = ReadCommon(b, &r) && ReadSchedule(b->struAlarmTime, &r.schedule);
      break;
    }
    case NET_DVR_GET_TRAVERSE_PLANE_DETECTION: {
      const auto* b = static_cast<const NET_VCA_TRAVERSE_PLANE_DETECTION*>(in);
      ok = ReadCommon(b, &r) && ReadSchedule(b->struAlarmTime, &r.schedule);
      // Runs even when a check above has failed; that has no effect, since r is stored only if ok
      // is true.
      r.region = {{b->struPlaneBottom.struStart.fX, b->struPlaneBottom.struStart.fY},
                  {b->struPlaneBottom.struEnd.fX, b->struPlaneBottom.struEnd.fY}};
      break;
    }
    case NET_DVR_GET_FIELD_DETECTION: {
      const auto* b = static_cast<const NET_VCA_FIELDDETECION*>(in);
      ok = ReadCommon(b, &r) && ReadPolygon(b->struRegion, &r.region) && ReadSchedule(b->struAlarmTime, &r.schedule);
      break;
    }
    case NET_DVR_GET_DEFOCUSPARAM:
      ok = ReadCommon(static_cast<const NET_DVR_DEFOCUSPARAM*>(in), &r);
      break;
    default:
      break;
  }
  if (ok) *e = r;
  return ok;
}

// Size of the block behind an operation number from EventKindOfStdCommand. Get and set of the same
// part share a block; 0 marks an operation that has none.
size_t StdBlockSize(DWORD operation) {
  switch (operation) {
    case NET_DVR_STD_PARAM_GET:
    case NET_DVR_STD_PARAM_SET: return sizeof(NET_DVR_EVENT_PARAM);
    case NET_DVR_STD_TRIGGER_GET:
    case NET_DVR_STD_TRIGGER_SET: return sizeof(NET_DVR_EVENT_TRIGGER);
    case NET_DVR_STD_SCHEDULE_GET:
    case NET_DVR_STD_SCHEDULE_SET: return sizeof(NET_DVR_EVENT_SCHEDULE);
    default: return 0;
  }
}

// Only get operations are filled in. A set operation leaves its block zeroed, and an unknown one
// leaves it untouched because its size is 0.
void FillStdBlock(DWORD operation, const devsim::EventSetup& e, void* out) {
  std::memset(out, 0, StdBlockSize(operation));
  switch (operation) {
    case NET_DVR_STD_PARAM_GET: {
      auto* b = static_cast<NET_DVR_EVENT_PARAM*>(out);
      b->dwSize = sizeof *b;
      b->byEnable = e.enabled ? 1 : 0;
      FillPolygon(e.region, &b->struRegion);
      b->bySensitivity = static_cast<BYTE>(std::min(std::max(e.sensitivity, 0), 100));
      break;
    }
    case NET_DVR_STD_TRIGGER_GET: {
      auto* b = static_cast<NET_DVR_EVENT_TRIGGER*>(out);
      b->dwSize = sizeof *b;
      b->dwHandleType = ActionsToHandle(e.actions);
      break;
    }
    case NET_DVR_STD_SCHEDULE_GET: {
      auto* b = static_cast<NET_DVR_EVENT_SCHEDULE*>(out);
      b->dwSize = sizeof *b;
      FillSchedule(e.schedule, b->struAlarmTime);
      break;
    }
    default:
      break;
  }
}

// Takes only set operations and returns false for others. Each one replaces a single part of the
// setup (parameters, actions or schedule), and the rest is kept through the copy.
bool ReadStdBlock(DWORD operation, const void* in, devsim::EventSetup* e) {
  devsim::EventSetup r = *e;
  switch (operation) {
    case NET_DVR_STD_PARAM_SET: {
      const auto* b = static_cast<const NET_DVR_EVENT_PARAM*>(in);
      if (!SensitivityOk(b->bySensitivity) || !ReadPolygon(b->struRegion, &r.region)) return false;
      // Only the value 1 enables the event here, whereas ReadCommon accepts any nonzero byte.
      r.enabled = b->byEnable == 1;
      r.sensitivity = b->bySensitivity;
      break;
    }
    case NET_DVR_STD_TRIGGER_SET:
      r.actions = HandleToActions(static_cast<const NET_DVR_EVENT_TRIGGER*>(in)->dwHandleType);
      break;
    case NET_DVR_STD_SCHEDULE_SET:
      if (!ReadSchedule(static_cast<const NET_DVR_EVENT_SCHEDULE*>(in)->struAlarmTime, &r.schedule)) return false;
      break;
    default:
      return false;
  }
  *e = r;
  return true;
}

// Lists the device-command events the channel supports, in the order of kEventElements whatever
// the order of its abilities. A channel with none still gets a valid document holding just its
// number.
std::string EventAbilityXml(const devsim::Channel& c) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<EventAbility version=\"2.0\">\r\n<channelNO>" +
                    std::to_string(c.number) + "</channelNO>\r\n";
  for (const auto& e : kEventElements) {
    if (std::find(c.abilities.begin(), c.abilities.end(), e.first) == c.abilities.end()) continue;
    xml += std::string("<") + e.second + ">\r\n<enabled opt=\"true,false\"/>\r\n<sensitivity min=\"1\" max=\"100\"/>\r\n</" +
           e.second + ">\r\n";
  }
  return xml + "</EventAbility>\r\n";
}

// Returns an empty string for a kind outside kStdEvents. The 10 points are literal text, not taken
// from MAX_POLYGON_POINTS, which is the limit ReadPolygon enforces.
std::string StdAbilityXml(const std::string& kind) {
  const char* element = ElementOfKind(kind);
  if (!element) return std::string();
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<") + element +
         " version=\"2.0\">\r\n<enabled opt=\"true,false\"/>\r\n<sensitivity min=\"1\" max=\"100\"/>\r\n"
         "<regionMaxPoints>10</regionMaxPoints>\r\n</" +
         element + ">\r\n";
}

// Finds the channel number in a request by plain text search, without parsing the XML;
// "<channelNO> 33</channelNO>" gives 33. Returns -1 for a null request or one without a
// well-formed number.
int AbilityRequestChannel(const char* request, size_t length) {
  if (!request) return -1;
  // strnlen stops at the first zero byte or at length, so the request need not be terminated.
  const std::string text(request, strnlen(request, length));
  const std::string open = "<channelNO>";
  const size_t at = text.find(open);
  if (at == std::string::npos) return -1;
  size_t p = at + open.size();
  while (p < text.size() && text[p] == ' ') ++p;
  long value = 0;
  size_t digits = 0;
  // Seven digits at most keep the value below 10000000, well within int. With an eighth digit the
  // loop stops early, and the closing tag check then refuses the request.
  while (p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 7) {
    value = value * 10 + (text[p] - '0');
    ++p;
    ++digits;
  }
  // The closing tag, 12 characters long, must follow the last digit directly, so even a space
  // before it gives -1.
  if (digits == 0 || text.compare(p, 12, "</channelNO>") != 0) return -1;
  return static_cast<int>(value);
}

DWORD MajorTypeOf(const devsim::LogKind kind) {
  switch (kind) {
    case devsim::LogKind::kAlarm: return MAJOR_ALARM;
    case devsim::LogKind::kException: return MAJOR_EXCEPTION;
    case devsim::LogKind::kOperation: return MAJOR_OPERATION;
    case devsim::LogKind::kInformation: return MAJOR_INFORMATION;
  }
  // Reached only for a value outside the enumerators, as each of those returns above.
  return MAJOR_INFORMATION;
}

// Only alarms have distinct minor types: a lineCrossing entry gives 32 for its start and 33 for
// its end. Every other kind of entry, and an alarm not in the table, gives 1.
DWORD MinorTypeOf(const devsim::LogEntry& e) {
  if (e.kind != devsim::LogKind::kAlarm) return 1;
  for (const AlarmMinor& m : kAlarmMinors) {
    if (e.event == m.kind) return e.start ? m.start : m.end;
  }
  return 1;
}

void FillLogRecord(const devsim::LogEntry& e, NET_DVR_LOG_V50* out) {
  std::memset(out, 0, sizeof *out);
  out->struLogTime.wYear = static_cast<WORD>(e.time.year);
  out->struLogTime.byMonth = static_cast<BYTE>(e.time.month);
  out->struLogTime.byDay = static_cast<BYTE>(e.time.day);
  out->struLogTime.byHour = static_cast<BYTE>(e.time.hour);
  out->struLogTime.byMinute = static_cast<BYTE>(e.time.minute);
  out->struLogTime.bySecond = static_cast<BYTE>(e.time.second);
  out->dwMajorType = MajorTypeOf(e.kind);
  out->dwMinorType = MinorTypeOf(e);
  CopyText(out->sNetUser, sizeof out->sNetUser, e.user);
  out->dwChannel = static_cast<DWORD>(e.channel);
  // One byte is held back so that the last byte keeps the zero from the memset.
  CopyText(out->sInfo, sizeof out->sInfo - 1, e.text);
  // Measured on the copied text, not on e.text, so the length matches what the record holds even
  // when the text was cut.
  out->dwInfoLen = static_cast<DWORD>(strnlen(out->sInfo, sizeof out->sInfo));
}

// An unknown type is reported as a scheduled recording.
DWORD FileTypeOf(const std::string& type) {
  if (type == "schedule") return FILE_TYPE_SCHEDULE;
  if (type == "motion") return FILE_TYPE_MOTION;
  if (type == "alarm") return FILE_TYPE_ALARM;
  if (type == "manual") return FILE_TYPE_MANUAL;
  return FILE_TYPE_SCHEDULE;
}

static void FillTime(const devsim::DateTime& t, NET_DVR_TIME* out) {
  *out = {static_cast<DWORD>(t.year), static_cast<DWORD>(t.month),  static_cast<DWORD>(t.day),
          static_cast<DWORD>(t.hour), static_cast<DWORD>(t.minute), static_cast<DWORD>(t.second)};
}

// Describes one recording as a search result; index is passed through as the caller's own
// numbering.
void FillFindData(const devsim::Recording& r, DWORD index, NET_DVR_FINDDATA_V40* out) {
  std::memset(out, 0, sizeof *out);
  CopyText(out->sFileName, sizeof out->sFileName - 1, r.file);
  FillTime(r.start, &out->struStartTime);
  FillTime(r.end, &out->struStopTime);
  // Clamped at both ends before the cast: a negative size becomes 0, and one too large for 32 bits
  // becomes 0xffffffff instead of wrapping.
  out->dwFileSize = static_cast<DWORD>(std::min<int64_t>(std::max<int64_t>(r.size, 0), 0xffffffff));
  out->byLocked = r.locked ? 1 : 0;
  out->byFileType = static_cast<BYTE>(FileTypeOf(r.type));
  out->dwFileIndex = index;
}

// Checks a time and normalises it. Hour 24 is allowed and rolls over: 24:00:00 on 31 December
// comes out as 00:00:00 on 1 January. out is written only on success.
bool ReadTime(const NET_DVR_TIME& t, devsim::DateTime* out) {
  if (t.dwYear < 1970 || t.dwYear > 2999 || t.dwMonth < 1 || t.dwMonth > 12 || t.dwDay < 1 || t.dwDay > 31 ||
      t.dwHour > 24 || t.dwMinute > 59 || t.dwSecond > 59) {
    return false;
  }
  // The date is checked at midnight, apart from the time, because the time is added afterwards in
  // seconds and may carry into the next day. The range test lets day 31 through for any month, so
  // Valid is asked about the whole date.
  devsim::DateTime day{static_cast<int>(t.dwYear), static_cast<int>(t.dwMonth), static_cast<int>(t.dwDay), 0, 0, 0};
  if (!devsim::Valid(day)) return false;
  *out = devsim::FromSeconds(devsim::ToSeconds(day) + t.dwHour * 3600 + t.dwMinute * 60 + t.dwSecond);
  return true;
}

// Widens the compact search time to NET_DVR_TIME, so both forms follow the same rules, including
// the rollover of hour 24.
bool ReadSearchTime(const NET_DVR_TIME_SEARCH& t, devsim::DateTime* out) {
  const NET_DVR_TIME plain{t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute, t.bySecond};
  return ReadTime(plain, out);
}

}  // namespace hiksdk
