// The named configurations of a channel ("Record", "MotionDetect"), read from and written to the
// simulated device through the configuration SDK's records. The device keeps the recording plan
// and motion detection in its model; what the model has no field for is kept as the SDK wrote it.
#include <cstring>
#include <memory>
#include <string>

#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/dahua/sdk_state.h"

using namespace dhsdk;

namespace {

// Grid size reported when the model holds no motion grid.
constexpr int kDefaultGridRows = 18;
constexpr int kDefaultGridCols = 22;
constexpr char kMotionKind[] = "motion";

using Sections = DH_CFG_TIME_SECTION[DH_CFG_WEEK_DAYS][DH_CFG_DAY_SECTIONS];

// The model's kind 0 ("always") is the regular recording of a section; other kinds are the mask.
int32_t MaskOf(int type) { return type == 0 ? DH_CFG_MASK_REGULAR : type; }
// Inverse of MaskOf. Kind 0 needs a mask of its own because a section with mask 0 counts as unused
// in WeekOf.
int TypeOf(int32_t mask) { return mask == DH_CFG_MASK_REGULAR ? 0 : mask; }

// Splits seconds of the day into hour, minute and second: 30600 becomes 8:30:00, and 86400 becomes
// 24:00:00, which TimeOfDay accepts on the way back.
DH_CFG_TIME_SECTION Section(int32_t mask, int start, int end) {
  return {mask, start / 3600, start / 60 % 60, start % 60, end / 3600, end / 60 % 60, end % 60};
}

// Writes the model's week as the SDK's fixed table. Slots without a segment stay zero, which
// WeekOf reads as unused, and DeviceDay translates the table's day index into the model's.
void SectionsOf(const devsim::WeekSchedule& week, Sections& out) {
  std::memset(out, 0, sizeof out);
  for (int d = 0; d < DH_CFG_WEEK_DAYS; ++d) {
    const devsim::DaySchedule& day = week.days[DeviceDay(d)];
    // An all-day schedule takes the first slot from 0:00:00 to 24:00:00, and the day's segments
    // are ignored.
    if (day.allDay) {
      out[d][0] = Section(MaskOf(day.allDayType), 0, 86400);
      continue;
    }
    // Segments beyond the slots of a day are left out.
    const size_t n = std::min<size_t>(day.segments.size(), DH_CFG_DAY_SECTIONS);
    for (size_t s = 0; s < n; ++s) {
      const devsim::Segment& seg = day.segments[s];
      out[d][s] = Section(MaskOf(seg.type), seg.start, seg.end);
    }
  }
}

// Accepts 0:00:00 to 24:00:00. Hour 24 passes the range test, but the sum then limits it to
// exactly 86400, so 24:00:01 is refused. On false the value in seconds must not be used.
bool TimeOfDay(int32_t h, int32_t m, int32_t s, int* seconds) {
  if (h < 0 || h > 24 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  *seconds = h * 3600 + m * 60 + s;
  return *seconds <= 86400;
}

// Sections into the model's week; false for a section the device does not take. A section whose
// mask is 0 records nothing: the device does not keep its times.
bool WeekOf(const Sections& in, devsim::WeekSchedule* week) {
  // Work goes on in a copy, so a bad section on a late day leaves the caller's week as it was.
  devsim::WeekSchedule result = *week;
  for (int d = 0; d < DH_CFG_WEEK_DAYS; ++d) {
    devsim::DaySchedule day;
    for (int s = 0; s < DH_CFG_DAY_SECTIONS; ++s) {
      const DH_CFG_TIME_SECTION& sec = in[d][s];
      if (sec.dwRecordMask == 0) continue;
      devsim::Segment seg;
      // Besides the ranges, a section must end after it starts; one crossing midnight has to be
      // split over two days.
      if (sec.dwRecordMask < 0 || sec.dwRecordMask > 255 ||
          !TimeOfDay(sec.nBeginHour, sec.nBeginMin, sec.nBeginSec, &seg.start) ||
          !TimeOfDay(sec.nEndHour, sec.nEndMin, sec.nEndSec, &seg.end) || seg.start >= seg.end) {
        return false;
      }
      seg.type = TypeOf(sec.dwRecordMask);
      day.segments.push_back(seg);
    }
    // Each day is replaced whole by the sections just read; none of its former segments are merged
    // in.
    result.days[DeviceDay(d)] = day;
  }
  *week = result;
  return true;
}

// The configuration text last stored for the channel, or an empty string if none was. The key
// prefix must match the one CLIENT_SetNewDevConfig builds.
std::string Stored(const devsim::Channel& c, const char* name) {
  auto it = c.settings.find(std::string("dahua.") + name);
  return it == c.settings.end() ? std::string() : it->second;
}

// The record of a channel: what the SDK stored, with the model's fields over it.
void RecordOf(const devsim::Channel& c, int index, DH_CFG_RECORD_INFO* r) {
  std::memset(r, 0, sizeof *r);
  const std::string text = Stored(c, CFG_CMD_RECORD);
  if (!text.empty()) CLIENT_ParseData(CFG_CMD_RECORD, text.c_str(), r, sizeof *r, nullptr);
  // The channel and schedule go in after the parse, so the stored text cannot override the
  // requested index or a schedule changed in the model since.
  r->nChannelID = index;
  SectionsOf(c.recordSchedule, r->stuTimeSection);
}

// Only the schedule has a place in the model; the record's other fields survive through the text
// the caller stores.
devsim::Status ApplyRecord(const DH_CFG_RECORD_INFO& r, devsim::Channel* c) {
  if (!WeekOf(r.stuTimeSection, &c->recordSchedule)) return devsim::Status::kBadValue;
  return devsim::Status::kOk;
}

// Builds the motion record in the same order as RecordOf: stored text first, then every field the
// model knows. A channel without a motion event gets the values of a default EventSetup.
void MotionOf(const devsim::Channel& c, int index, DH_CFG_MOTION_INFO* m) {
  std::memset(m, 0, sizeof *m);
  const std::string text = Stored(c, CFG_CMD_MOTIONDETECT);
  if (!text.empty()) CLIENT_ParseData(CFG_CMD_MOTIONDETECT, text.c_str(), m, sizeof *m, nullptr);
  m->nChannelID = index;
  auto it = c.events.find(kMotionKind);
  const devsim::EventSetup none;
  const devsim::EventSetup& e = it == c.events.end() ? none : it->second;
  m->bEnable = e.enabled ? 1 : 0;
  m->nSenseLevel = e.sensitivity;
  m->byTipEnable = (e.actions & devsim::kActionMonitor) ? 1 : 0;
  m->byBeepEnable = (e.actions & devsim::kActionAudio) ? 1 : 0;
  m->byUploadEnable = (e.actions & devsim::kActionCenter) ? 1 : 0;
  SectionsOf(e.schedule, m->stuTimeSection);
  // A grid counts only if both dimensions are positive; otherwise the default size is reported
  // with every cell clear.
  const bool grid = e.gridRows > 0 && e.gridCols > 0;
  m->nMotionRow = grid ? std::min(e.gridRows, DH_CFG_GRID_SIDE) : kDefaultGridRows;
  m->nMotionCol = grid ? std::min(e.gridCols, DH_CFG_GRID_SIDE) : kDefaultGridCols;
  // Clears the cells that came from the stored text, so those outside the model's grid do not show
  // through.
  std::memset(m->byRegion, 0, sizeof m->byRegion);
  // Each model row is one word whose bit number is the column: a word of 5 sets cells 0 and 2. The
  // row vector may be shorter than gridRows, and the rows it lacks stay clear.
  for (int r = 0; grid && r < m->nMotionRow && r < static_cast<int>(e.grid.size()); ++r) {
    for (int col = 0; col < m->nMotionCol; ++col) m->byRegion[r][col] = (e.grid[r] >> col) & 1u;
  }
}

bool Flag(int32_t v) { return v == 0 || v == 1; }

// Checks the whole record before touching the motion event, and refuses it with kBadValue if any
// part is out of range. Zero rows or columns are accepted; MotionOf then reports the default size.
devsim::Status ApplyMotion(const DH_CFG_MOTION_INFO& m, devsim::Channel* c) {
  if (!Flag(m.bEnable) || !Flag(m.byTipEnable) || !Flag(m.byBeepEnable) || !Flag(m.byUploadEnable) ||
      m.nSenseLevel < 0 || m.nSenseLevel > 100 || m.nMotionRow < 0 || m.nMotionRow > DH_CFG_GRID_SIDE ||
      m.nMotionCol < 0 || m.nMotionCol > DH_CFG_GRID_SIDE) {
    return devsim::Status::kBadValue;
  }
  std::vector<uint32_t> grid(static_cast<size_t>(m.nMotionRow), 0);
  // The loop covers the full table, not just the declared grid, so that a set cell outside the
  // grid is refused instead of silently lost.
  for (int r = 0; r < DH_CFG_GRID_SIDE; ++r) {
    for (int col = 0; col < DH_CFG_GRID_SIDE; ++col) {
      const BYTE cell = m.byRegion[r][col];
      const bool inside = r < m.nMotionRow && col < m.nMotionCol;
      if (cell > 1 || (cell && !inside)) return devsim::Status::kBadValue;
      if (cell) grid[static_cast<size_t>(r)] |= 1u << col;
    }
  }
  // A copy takes the changes, since WeekOf can still refuse the schedule. It also carries over
  // what the record has no say in.
  devsim::EventSetup e = c->events[kMotionKind];
  if (!WeekOf(m.stuTimeSection, &e.schedule)) return devsim::Status::kBadValue;
  e.enabled = m.bEnable != 0;
  e.sensitivity = m.nSenseLevel;
  // Only the three actions the record carries are cleared and set again; other action bits keep
  // their state.
  e.actions &= ~(devsim::kActionMonitor | devsim::kActionAudio | devsim::kActionCenter);
  if (m.byTipEnable) e.actions |= devsim::kActionMonitor;
  if (m.byBeepEnable) e.actions |= devsim::kActionAudio;
  if (m.byUploadEnable) e.actions |= devsim::kActionCenter;
  e.gridRows = m.nMotionRow;
  e.gridCols = m.nMotionCol;
  e.grid = grid;
  c->events[kMotionKind] = e;
  return devsim::Status::kOk;
}

// One configuration's record, held on the heap (the motion record is large).
struct Record {
  // Points at the CFG_CMD constant, not at the caller's string.
  const char* name = nullptr;
  size_t size = 0;
  std::unique_ptr<DH_CFG_RECORD_INFO> record;
  std::unique_ptr<DH_CFG_MOTION_INFO> motion;
  // MakeRecord fills one of the two pointers, and this returns that one as the untyped record the
  // configuration SDK takes.
  void* data() { return record ? static_cast<void*>(record.get()) : static_cast<void*>(motion.get()); }
};

// Picks the record type for a configuration name, compared exactly, and allocates it zeroed. False
// for null or any other name.
bool MakeRecord(const char* name, Record* out) {
  if (!name) return false;
  if (std::strcmp(name, CFG_CMD_RECORD) == 0) {
    out->name = CFG_CMD_RECORD;
    out->size = sizeof(DH_CFG_RECORD_INFO);
    out->record.reset(new DH_CFG_RECORD_INFO());
    return true;
  }
  if (std::strcmp(name, CFG_CMD_MOTIONDETECT) == 0) {
    out->name = CFG_CMD_MOTIONDETECT;
    out->size = sizeof(DH_CFG_MOTION_INFO);
    out->motion.reset(new DH_CFG_MOTION_INFO());
    return true;
  }
  return false;
}

// Reports a failure both ways a caller may look for it: through the optional error argument and
// through Fail.
BOOL ConfigFailed(int* error, DWORD code) {
  if (error) *error = static_cast<int>(code);
  return Fail(code);
}

}  // namespace

DH_NET_API BOOL CLIENT_GetNewDevConfig(LLONG lLoginID, char* szCommand, int nChannelID, char* szOutBuffer,
                                       DWORD dwOutBufferSize, int* error, int waittime) {
  Trace trace("CLIENT_GetNewDevConfig");
  // The null test matters here because appending a null pointer to a std::string is undefined.
  trace.Detail(std::string("name=") + (szCommand ? szCommand : "") + " channel=" + std::to_string(nChannelID));
  if (!Ready()) return ConfigFailed(error, NET_NO_INIT);
  Record rec;
  if (!MakeRecord(szCommand, &rec)) return ConfigFailed(error, NET_UNSUPPORTED);
  if (!szOutBuffer || dwOutBufferSize == 0) return ConfigFailed(error, NET_ILLEGAL_PARAM);
  // The callback fills the record from the model; turning it into text waits until the device call
  // has succeeded.
  const bool ok = UseDevice(lLoginID, waittime, [&](devsim::Device& d) {
    if (nChannelID >= ChannelCount(d)) return devsim::Status::kNoChannel;
    const devsim::Channel* c = ChannelAt(d, nChannelID);
    if (!c) return devsim::Status::kNoChannel;
    if (rec.record) {
      RecordOf(*c, nChannelID, rec.record.get());
    } else {
      MotionOf(*c, nChannelID, rec.motion.get());
    }
    return devsim::Status::kOk;
  }, &trace);
  if (!ok) return ConfigFailed(error, Error());
  // With the name and arguments already checked, a packing failure is reported as a buffer that is
  // too small.
  if (!CLIENT_PacketData(rec.name, rec.data(), static_cast<DWORD>(rec.size), szOutBuffer, dwOutBufferSize)) {
    return ConfigFailed(error, NET_INSUFFICIENT_BUFFER);
  }
  if (error) *error = 0;
  return Ok();
}

// Parses and repacks the text before contacting the device, then applies the record to the model
// and stores the text in one step.
DH_NET_API BOOL CLIENT_SetNewDevConfig(LLONG lLoginID, char* szCommand, int nChannelID, char* szInBuffer,
                                       DWORD dwInBufferSize, int* error, int* restart, int waittime) {
  Trace trace("CLIENT_SetNewDevConfig");
  trace.Detail(std::string("name=") + (szCommand ? szCommand : "") + " channel=" + std::to_string(nChannelID));
  if (restart) *restart = 0;
  if (!Ready()) return ConfigFailed(error, NET_NO_INIT);
  Record rec;
  if (!MakeRecord(szCommand, &rec)) return ConfigFailed(error, NET_UNSUPPORTED);
  // The length equals the buffer size only when no terminating null lies inside it, and the parser
  // needs that null to stop.
  if (!szInBuffer || dwInBufferSize == 0 || strnlen(szInBuffer, dwInBufferSize) == dwInBufferSize) {
    return ConfigFailed(error, NET_ILLEGAL_PARAM);
  }
  // The device reads the text as the configuration SDK does; text it cannot read changes nothing.
  if (!CLIENT_ParseData(rec.name, szInBuffer, rec.data(), static_cast<DWORD>(rec.size), nullptr)) {
    return ConfigFailed(error, NET_ERROR_SETCFG);
  }
  const std::string key = std::string("dahua.") + rec.name;
  // What gets stored is the record packed again, not the caller's text, so its spelling and layout
  // do not matter later.
  std::string text(DH_CFG_TEXT_BUFFER, '\0');
  if (!CLIENT_PacketData(rec.name, rec.data(), static_cast<DWORD>(rec.size), &text[0],
                         static_cast<DWORD>(text.size()))) {
    return ConfigFailed(error, NET_ERROR_SETCFG);
  }
  // Cuts the buffer back to the text, so the stored setting carries no trailing nulls.
  text.resize(std::strlen(text.c_str()));
  const bool ok = UseDevice(lLoginID, waittime, [&](devsim::Device& d) {
    if (nChannelID >= ChannelCount(d)) return devsim::Status::kNoChannel;
    devsim::Channel* c = ChannelAt(d, nChannelID);
    if (!c) return devsim::Status::kNoChannel;
    // All changes go to a copy that is assigned back at the end. A refused record leaves both the
    // channel's model fields and its stored text unchanged.
    devsim::Channel changed = *c;
    const devsim::Status status =
        rec.record ? ApplyRecord(*rec.record, &changed) : ApplyMotion(*rec.motion, &changed);
    if (status != devsim::Status::kOk) return status;
    changed.settings[key] = text;
    *c = changed;
    return devsim::Status::kOk;
  }, &trace);
  if (!ok) return ConfigFailed(error, Error());
  if (error) *error = 0;
  return Ok();
}
