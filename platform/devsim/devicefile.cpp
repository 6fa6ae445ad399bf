/*
 * Turns a JSON description of simulated devices into Device records and back into JSON text.
 * Reading goes from ReadDeviceFile through ParseDevices to a Reader, which descends from device to
 * channel to event and week schedule, checking types and ranges as it copies values. Absent keys
 * mostly keep the value the record already had, and the first problem stops the whole load with
 * the path of the offending value, leaving the caller's list untouched. Writing builds the same
 * tree from the records, so its key names and enumeration texts must stay in step with the reading
 * side. Relative media paths are resolved while reading, so a list that is read and written again
 * holds the resolved paths.
 */
#include "platform/devsim/devicefile.h"

#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace devsim {

namespace {

// Reads JSON values with the path of the value in every error ("devices[0].channels[2].number").
class Reader {
 public:
  explicit Reader(std::string baseDir) : baseDir_(std::move(baseDir)) {}
  const std::string& error() const { return error_; }

  // Keeps the first message and ignores later ones, so the innermost, most exact path survives. It
  // returns false so that a check can fail with a single return statement.
  bool Fail(const std::string& where, const std::string& what) {
    if (error_.empty()) error_ = where + ": " + what;
    return false;
  }

  // Has to pass before members of v are looked up: jsoncpp treats a lookup by key in a value that
  // is neither an object nor null as an error of its own. The callers rely on || stopping at this
  // test.
  bool Object(const Json::Value& v, const std::string& where) {
    return v.isObject() || Fail(where, "not an object");
  }

  // An absent or null key succeeds and leaves *out alone, so the caller's default stands; a key
  // that must be there needs its own test. Both bounds are allowed. The comparison is made in 64
  // bits before narrowing, so 4294967297 is refused rather than wrapping to 1.
  bool Int(const Json::Value& obj, const char* key, const std::string& where, int lo, int hi, int* out) {
    const Json::Value& v = obj[key];
    if (v.isNull()) return true;
    if (!v.isInt64() || v.asInt64() < lo || v.asInt64() > hi) {
      return Fail(where + "." + key, "not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    *out = static_cast<int>(v.asInt64());
    return true;
  }

  // Like Int, for sizes that may exceed 32 bits; negative numbers are refused and absence keeps
  // the default.
  bool Int64(const Json::Value& obj, const char* key, const std::string& where, int64_t* out) {
    const Json::Value& v = obj[key];
    if (v.isNull()) return true;
    if (!v.isInt64() || v.asInt64() < 0) return Fail(where + "." + key, "not a whole number of 0 or more");
    *out = v.asInt64();
    return true;
  }

  bool Bool(const Json::Value& obj, const char* key, const std::string& where, bool* out) {
    const Json::Value& v = obj[key];
    if (v.isNull()) return true;
    if (!v.isBool()) return Fail(where + "." + key, "not true or false");
    *out = v.asBool();
    return true;
  }

  // Absence keeps *out as in Int. The length limit counts bytes, not characters, so text outside
  // ASCII reaches it sooner.
  bool Text(const Json::Value& obj, const char* key, const std::string& where, std::string* out) {
    const Json::Value& v = obj[key];
    if (v.isNull()) return true;
    if (!v.isString()) return Fail(where + "." + key, "not a text");
    if (v.asString().size() > kMaxText) return Fail(where + "." + key, "too long");
    *out = v.asString();
    return true;
  }

  // Checks shape and length but copies nothing. An absent list passes too, and callers may still
  // loop over it, because a null value has size 0.
  bool Array(const Json::Value& obj, const char* key, const std::string& where, size_t max) {
    const Json::Value& v = obj[key];
    if (v.isNull()) return true;
    if (!v.isArray()) return Fail(where + "." + key, "not a list");
    if (v.size() > max) return Fail(where + "." + key, "more than " + std::to_string(max) + " entries");
    return true;
  }

  // Unlike the other readers this does not stop at an absent key: the empty text still goes to
  // Parse, which decides whether it passes.
  bool Time(const Json::Value& obj, const char* key, const std::string& where, DateTime* out) {
    std::string text;
    if (!Text(obj, key, where, &text)) return false;
    if (!Parse(text, out)) return Fail(where + "." + key, "not a time of the form YYYY-MM-DD HH:MM:SS");
    return true;
  }

  // Resolves a relative path against baseDir_; empty paths, absolute paths and anything containing
  // "://" come back unchanged. With a base of /data/sim, ../clips/a.mp4 becomes /data/clips/a.mp4.
  // The tidying works on the text alone, so the target need not exist.
  std::string Media(const std::string& path) const {
    if (path.empty() || baseDir_.empty() || path.find("://") != std::string::npos) return path;
    std::filesystem::path p(path);
    if (p.is_absolute()) return path;
    return (std::filesystem::path(baseDir_) / p).lexically_normal().string();
  }

  // "HH:MM" or "HH:MM:SS", up to "24:00".
  bool DayTime(const Json::Value& obj, const char* key, const std::string& where, int* seconds) {
    // An absent key leaves this empty, sscanf then converts nothing and the check below fails, so
    // a segment must give both its start and its end.
    std::string text;
    if (!Text(obj, key, where, &text)) return false;
    int h = 0, m = 0, s = 0;
    char tail = 0;
    // The result tells the forms apart: 2 for hours and minutes, 3 with seconds. A character after
    // the seconds makes it 4, so 08:30:15x is refused.
    const int n = std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail);
    // The hour has no upper limit of its own; the total does. 24:00 is 86400 seconds and passes,
    // 24:01 is 86460 and fails.
    if ((n != 2 && n != 3) || h < 0 || m < 0 || m > 59 || s < 0 || s > 59 || h * 3600 + m * 60 + s > 86400) {
      return Fail(where + "." + key, "not a time of day HH:MM or HH:MM:SS");
    }
    *seconds = h * 3600 + m * 60 + s;
    return true;
  }

  // Entry d of the list fills days[d], and the limit of 7 entries bounds that index. A shorter
  // list leaves the remaining days as they were, and a null schedule leaves the whole week so.
  bool Week(const Json::Value& v, const std::string& where, WeekSchedule* week) {
    if (v.isNull()) return true;
    if (!Object(v, where) || !Bool(v, "enabled", where, &week->enabled) || !Array(v, "days", where, 7)) return false;
    const Json::Value& days = v["days"];
    for (Json::ArrayIndex d = 0; d < days.size(); ++d) {
      const std::string at = where + ".days[" + std::to_string(d) + "]";
      DaySchedule& day = week->days[d];
      if (!Object(days[d], at) || !Bool(days[d], "allDay", at, &day.allDay) ||
          !Int(days[d], "allDayType", at, 0, 255, &day.allDayType) ||
          !Array(days[d], "segments", at, kMaxSegments)) {
        return false;
      }
      const Json::Value& segs = days[d]["segments"];
      for (Json::ArrayIndex s = 0; s < segs.size(); ++s) {
        const std::string sat = at + ".segments[" + std::to_string(s) + "]";
        Segment seg;
        if (!Object(segs[s], sat) || !DayTime(segs[s], "start", sat, &seg.start) ||
            !DayTime(segs[s], "end", sat, &seg.end) || !Int(segs[s], "type", sat, 0, 255, &seg.type)) {
          return false;
        }
        // A segment cannot run past midnight: 22:00 to 06:00 is refused and has to be given as
        // 22:00 to 24:00 on one day and 00:00 to 06:00 on the next. Equal start and end are
        // accepted.
        if (seg.end < seg.start) return Fail(sat, "ends before it starts");
        day.segments.push_back(seg);
      }
    }
    return true;
  }

  // Fills one event's setup. The lists are checked for type and length in the first condition, so
  // the loops below can walk them without further tests of the lists themselves.
  bool Event(const Json::Value& v, const std::string& where, EventSetup* e) {
    if (!Object(v, where) || !Bool(v, "enabled", where, &e->enabled) ||
        !Int(v, "sensitivity", where, 0, 100, &e->sensitivity) || !Week(v["schedule"], where + ".schedule", &e->schedule) ||
        !Array(v, "actions", where, 3) || !Array(v, "region", where, kMaxRegionPoints)) {
      return false;
    }
    for (const Json::Value& a : v["actions"]) {
      // An entry that is not text becomes an empty name and ends in the error branch, which avoids
      // asking jsoncpp to convert a list or object to text. Actions are combined as bits, so
      // naming one twice changes nothing.
      const std::string name = a.isString() ? a.asString() : std::string();
      if (name == "monitor") {
        e->actions |= kActionMonitor;
      } else if (name == "audio") {
        e->actions |= kActionAudio;
      } else if (name == "center") {
        e->actions |= kActionCenter;
      } else {
        return Fail(where + ".actions", "an action is not one of monitor, audio, center");
      }
    }
    const Json::Value& region = v["region"];
    for (Json::ArrayIndex i = 0; i < region.size(); ++i) {
      const Json::Value& p = region[i];
      // The order matters: p must be known to be a list of two before p[0] and p[1] are read, and
      // both must be numeric before asDouble.
      if (!p.isArray() || p.size() != 2 || !p[0].isNumeric() || !p[1].isNumeric() || !std::isfinite(p[0].asDouble()) ||
          !std::isfinite(p[1].asDouble())) {
        return Fail(where + ".region[" + std::to_string(i) + "]", "not a point [x, y]");
      }
      e->region.push_back({static_cast<float>(p[0].asDouble()), static_cast<float>(p[1].asDouble())});
    }
    const Json::Value& grid = v["grid"];
    if (!grid.isNull()) {
      const std::string at = where + ".grid";
      if (!Object(grid, at) || !Int(grid, "rows", at, 0, kMaxGridSide, &e->gridRows) ||
          !Int(grid, "cols", at, 0, kMaxGridSide, &e->gridCols) || !Array(grid, "cells", at, kMaxGridSide)) {
        return false;
      }
      for (const Json::Value& row : grid["cells"]) {
        // The length limit also protects the shift below, since each character takes one bit of a
        // 32-bit word.
        if (!row.isString() || row.asString().size() > static_cast<size_t>(kMaxGridSide) ||
            row.asString().find_first_not_of("01") != std::string::npos) {
          return Fail(at + ".cells", "a row is not a text of 0 and 1, at most 32 long");
        }
        uint32_t bits = 0;
        const std::string text = row.asString();
        for (size_t c = 0; c < text.size(); ++c) {
          // The leftmost character is bit 0, so "0101" sets bits 1 and 3 and is stored as 10.
          // EventJson writes the bits out in the same order.
          if (text[c] == '1') bits |= 1u << c;
        }
        e->grid.push_back(bits);
      }
    }
    return true;
  }

  // Fills one channel. The number is the one key that must be present; the uniqueness of numbers
  // is left to DeviceOf, which sees the other channels.
  bool ChannelOf(const Json::Value& v, const std::string& where, Channel* c) {
    // Starting from the name of the current mode lets an absent "record" key pass through the
    // comparisons below and keep that mode. A new mode therefore needs a branch there as well as a
    // name.
    std::string record = RecordModeName(c->recordMode);
    if (!Object(v, where) || !Int(v, "number", where, 0, 100000, &c->number) || !Bool(v, "ip", where, &c->ip) ||
        !Text(v, "name", where, &c->name) || !Bool(v, "online", where, &c->online) ||
        !Text(v, "record", where, &record) || !Text(v, "video", where, &c->video) ||
        !Week(v["recordSchedule"], where + ".recordSchedule", &c->recordSchedule) ||
        !Array(v, "abilities", where, 64)) {
      return false;
    }
    // Int accepts an absent key, so presence is tested apart; otherwise the channel would silently
    // keep its default number.
    if (v["number"].isNull()) return Fail(where + ".number", "missing");
    if (record == "off") {
      c->recordMode = RecordMode::kOff;
    } else if (record == "manual") {
      c->recordMode = RecordMode::kManual;
    } else if (record == "schedule") {
      c->recordMode = RecordMode::kSchedule;
    } else {
      return Fail(where + ".record", "not one of off, manual, schedule");
    }
    c->video = Media(c->video);
    const Json::Value& remote = v["remote"];
    if (!remote.isNull()) {
      const std::string at = where + ".remote";
      if (!Object(remote, at) || !Text(remote, "address", at, &c->remote.address) ||
          !Int(remote, "port", at, 0, 65535, &c->remote.port) || !Text(remote, "user", at, &c->remote.user) ||
          !Text(remote, "password", at, &c->remote.password) || !Text(remote, "protocol", at, &c->remote.protocol) ||
          !Bool(remote, "enabled", at, &c->remote.enabled)) {
        return false;
      }
    }
    for (const Json::Value& a : v["abilities"]) {
      // Unknown kinds are refused here and among the events below, so a misspelt name shows up at
      // load time instead of being ignored.
      if (!a.isString() || !KnownEventKind(a.asString())) {
        return Fail(where + ".abilities", "an entry is not an event kind this simulation knows");
      }
      c->abilities.push_back(a.asString());
    }
    const Json::Value& settings = v["settings"];
    if (!settings.isNull()) {
      if (!Object(settings, where + ".settings")) return false;
      for (const std::string& key : settings.getMemberNames()) {
        // The entry is created before Text runs, so a key whose value is null still ends up in the
        // map with an empty text.
        if (!Text(settings, key.c_str(), where + ".settings", &c->settings[key])) return false;
      }
    }
    const Json::Value& events = v["events"];
    if (!events.isNull()) {
      if (!Object(events, where + ".events")) return false;
      for (const std::string& kind : events.getMemberNames()) {
        const std::string at = where + ".events." + kind;
        if (!KnownEventKind(kind)) return Fail(at, "not an event kind this simulation knows");
        if (!Event(events[kind], at, &c->events[kind])) return false;
      }
    }
    return true;
  }

  // Fills one device from its JSON object. Simple values and the sizes of the lists are checked
  // first, then the mandatory keys, then the lists entry by entry. After a failure *d may be
  // partly filled, which is harmless because ParseDevices drops it.
  bool DeviceOf(const Json::Value& v, const std::string& where, Device* d) {
    std::string kind = "recorder";
    if (!Object(v, where) || !Text(v, "brand", where, &d->brand) || !Text(v, "kind", where, &kind) ||
        !Text(v, "address", where, &d->address) || !Int(v, "port", where, 1, 65535, &d->port) ||
        !Text(v, "serial", where, &d->serial) || !Text(v, "model", where, &d->model) ||
        !Text(v, "name", where, &d->name) || !Int(v, "maxLogins", where, 1, 100000, &d->maxLogins) ||
        !Int(v, "analogChannels", where, 0, 1024, &d->analogChannels) ||
        !Int(v, "analogStart", where, 0, 100000, &d->analogStart) ||
        !Int(v, "ipChannelStart", where, 0, 100000, &d->ipChannelStart) ||
        !Int(v, "ipChannelSlots", where, 0, 1024, &d->ipChannelSlots) ||
        !Int(v, "workState", where, 0, 1000, &d->workState) || !Array(v, "accounts", where, 256) ||
        !Array(v, "channels", where, kMaxChannels) || !Array(v, "disks", where, 256) ||
        !Array(v, "log", where, kMaxEntries) || !Array(v, "recordings", where, kMaxEntries)) {
      return false;
    }
    // Brand and address count as missing when empty as well as when absent. The port is tested on
    // the JSON value, since an absent one would just leave the default in d->port.
    if (d->brand.empty()) return Fail(where + ".brand", "missing");
    if (d->address.empty()) return Fail(where + ".address", "missing");
    if (v["port"].isNull()) return Fail(where + ".port", "missing");
    if (kind == "recorder") {
      d->kind = DeviceKind::kRecorder;
    } else if (kind == "camera") {
      d->kind = DeviceKind::kCamera;
    } else {
      return Fail(where + ".kind", "not recorder or camera");
    }
    const Json::Value& accounts = v["accounts"];
    for (Json::ArrayIndex i = 0; i < accounts.size(); ++i) {
      const std::string at = where + ".accounts[" + std::to_string(i) + "]";
      Account a;
      if (!Object(accounts[i], at) || !Text(accounts[i], "user", at, &a.user) ||
          !Text(accounts[i], "password", at, &a.password)) {
        return false;
      }
      d->accounts.push_back(a);
    }
    const Json::Value& channels = v["channels"];
    for (Json::ArrayIndex i = 0; i < channels.size(); ++i) {
      Channel c;
      if (!ChannelOf(channels[i], where + ".channels[" + std::to_string(i) + "]", &c)) return false;
      // Compares with the channels accepted so far, so the error names the later of two entries
      // that share a number.
      for (const Channel& other : d->channels) {
        if (other.number == c.number) {
          return Fail(where + ".channels[" + std::to_string(i) + "].number", "used by another channel");
        }
      }
      d->channels.push_back(std::move(c));
    }
    const Json::Value& disks = v["disks"];
    for (Json::ArrayIndex i = 0; i < disks.size(); ++i) {
      const std::string at = where + ".disks[" + std::to_string(i) + "]";
      Disk disk;
      // A disk without a state counts as ok; the text is turned into the enumeration below, and
      // any other word is an error.
      std::string state = "ok";
      if (!Object(disks[i], at) || !Int64(disks[i], "capacityMB", at, &disk.capacityMB) ||
          !Int64(disks[i], "freeMB", at, &disk.freeMB) || !Text(disks[i], "state", at, &state)) {
        return false;
      }
      if (state == "ok") {
        disk.state = DiskState::kOk;
      } else if (state == "full") {
        disk.state = DiskState::kFull;
      } else if (state == "error") {
        disk.state = DiskState::kError;
      } else if (state == "unformatted") {
        disk.state = DiskState::kUnformatted;
      } else {
        return Fail(at + ".state", "not one of ok, full, error, unformatted");
      }
      d->disks.push_back(disk);
    }
    const Json::Value& xml = v["abilityXml"];
    if (!xml.isNull()) {
      if (!Object(xml, where + ".abilityXml")) return false;
      for (const std::string& key : xml.getMemberNames()) {
        // As with channel settings, a null value leaves an empty text under its key.
        if (!Text(xml, key.c_str(), where + ".abilityXml", &d->abilityXml[key])) return false;
      }
    }
    const Json::Value& log = v["log"];
    for (Json::ArrayIndex i = 0; i < log.size(); ++i) {
      const std::string at = where + ".log[" + std::to_string(i) + "]";
      LogEntry e;
      // Hides the device's kind of the same name, which has already been used by this point. An
      // entry without a kind is logged as an alarm.
      std::string kind = "alarm";
      if (!Object(log[i], at) || !Time(log[i], "time", at, &e.time) || !Text(log[i], "kind", at, &kind) ||
          !Text(log[i], "event", at, &e.event) || !Bool(log[i], "start", at, &e.start) ||
          !Int(log[i], "channel", at, 0, 100000, &e.channel) || !Text(log[i], "user", at, &e.user) ||
          !Text(log[i], "text", at, &e.text)) {
        return false;
      }
      if (kind == "alarm") {
        e.kind = LogKind::kAlarm;
      } else if (kind == "exception") {
        e.kind = LogKind::kException;
      } else if (kind == "operation") {
        e.kind = LogKind::kOperation;
      } else if (kind == "information") {
        e.kind = LogKind::kInformation;
      } else {
        return Fail(at + ".kind", "not one of alarm, exception, operation, information");
      }
      d->log.push_back(std::move(e));
    }
    const Json::Value& recordings = v["recordings"];
    for (Json::ArrayIndex i = 0; i < recordings.size(); ++i) {
      const std::string at = where + ".recordings[" + std::to_string(i) + "]";
      Recording r;
      if (!Object(recordings[i], at) || !Int(recordings[i], "channel", at, 0, 100000, &r.channel) ||
          !Text(recordings[i], "file", at, &r.file) || !Time(recordings[i], "start", at, &r.start) ||
          !Time(recordings[i], "end", at, &r.end) || !Int64(recordings[i], "size", at, &r.size) ||
          !Text(recordings[i], "media", at, &r.media) || !Text(recordings[i], "type", at, &r.type) ||
          !Bool(recordings[i], "locked", at, &r.locked)) {
        return false;
      }
      if (r.file.empty()) return Fail(at + ".file", "missing");
      // Compared as seconds, with equal times allowed, so a recording of no length passes.
      if (ToSeconds(r.end) < ToSeconds(r.start)) return Fail(at, "ends before it starts");
      // Must come before the size lookup below, which needs the resolved path to find the clip
      // wherever the program was started.
      r.media = Media(r.media);
      // A size of 0 is taken as not given and replaced by the length of the media on disk. If that
      // cannot be read, as with a stream address or an absent clip, the size stays 0 and the load
      // goes on.
      if (r.size == 0 && !r.media.empty()) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(r.media, ec);
        if (!ec) r.size = static_cast<int64_t>(bytes);
      }
      d->recordings.push_back(std::move(r));
    }
    const Json::Value& faults = v["faults"];
    // The whole block is optional; a device without it keeps the default fault settings, and a key
    // left out of it does the same for that one setting.
    if (!faults.isNull()) {
      const std::string at = where + ".faults";
      if (!Object(faults, at) || !Bool(faults, "down", at, &d->faults.down) ||
          !Bool(faults, "wrongPassword", at, &d->faults.wrongPassword) ||
          !Int(faults, "slowMs", at, 0, 600000, &d->faults.slowMs) ||
          !Bool(faults, "fullDisk", at, &d->faults.fullDisk) ||
          !Int(faults, "dropAfterCalls", at, 0, 1000000000, &d->faults.dropAfterCalls) ||
          !Int(faults, "rebootAfterCalls", at, 0, 1000000000, &d->faults.rebootAfterCalls)) {
        return false;
      }
    }
    return true;
  }

 private:
  // Directory that relative media paths are resolved against; when empty they are kept as given.
  std::string baseDir_;
  // First failure met, empty until then. It is never cleared, so a Reader serves one load.
  std::string error_;
};

// Takes seconds since midnight: 52330 becomes 14:32:10. The end of the day, 86400, becomes
// 24:00:00, which DayTime accepts again.
std::string DayTimeText(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}

Json::Value WeekJson(const WeekSchedule& week) {
  Json::Value v(Json::objectValue);
  v["enabled"] = week.enabled;
  // The reference points into v, so days appended through it land in the result without a copy
  // back. EventJson and WriteDevices build their lists the same way; jsoncpp keeps members in a
  // map, so adding further keys does not invalidate such a reference.
  Json::Value& days = v["days"] = Json::Value(Json::arrayValue);
  for (const DaySchedule& day : week.days) {
    Json::Value d(Json::objectValue);
    d["allDay"] = day.allDay;
    d["allDayType"] = day.allDayType;
    Json::Value& segs = d["segments"] = Json::Value(Json::arrayValue);
    for (const Segment& s : day.segments) {
      Json::Value seg(Json::objectValue);
      seg["start"] = DayTimeText(s.start);
      seg["end"] = DayTimeText(s.end);
      seg["type"] = s.type;
      segs.append(seg);
    }
    days.append(d);
  }
  return v;
}

// Reverse of Reader::Event: action bits become their names again, and the key names have to match
// the ones read there.
Json::Value EventJson(const EventSetup& e) {
  Json::Value v(Json::objectValue);
  v["enabled"] = e.enabled;
  Json::Value& actions = v["actions"] = Json::Value(Json::arrayValue);
  if (e.actions & kActionMonitor) actions.append("monitor");
  if (e.actions & kActionAudio) actions.append("audio");
  if (e.actions & kActionCenter) actions.append("center");
  v["schedule"] = WeekJson(e.schedule);
  Json::Value& region = v["region"] = Json::Value(Json::arrayValue);
  for (const Point& p : e.region) {
    Json::Value point(Json::arrayValue);
    point.append(p.x);
    point.append(p.y);
    region.append(point);
  }
  v["sensitivity"] = e.sensitivity;
  // An event without any grid data gets no "grid" key, which Event reads as leaving the grid at
  // its default.
  if (e.gridRows || e.gridCols || !e.grid.empty()) {
    Json::Value& grid = v["grid"];
    grid["rows"] = e.gridRows;
    grid["cols"] = e.gridCols;
    Json::Value& cells = grid["cells"] = Json::Value(Json::arrayValue);
    for (uint32_t bits : e.grid) {
      std::string row;
      for (int c = 0; c < kMaxGridSide; ++c) row += (bits >> c & 1u) ? '1' : '0';
      // Drops trailing zeros, which carry no information: 10 is written as "0101" and reads back
      // as 10. A row without set bits becomes an empty text, which reads back as 0.
      row.erase(row.find_last_not_of('0') == std::string::npos ? 0 : row.find_last_not_of('0') + 1);
      cells.append(row);
    }
  }
  return v;
}

}  // namespace

// All or nothing: devices are collected in a local list and handed over at the end, so a failure
// leaves *devices as it was. On success the former contents are replaced, not added to. error may
// be null.
bool ParseDevices(const std::string& json, const std::string& baseDir, std::vector<Device>* devices,
                  std::string* error) {
  if (json.size() > kMaxFileBytes) {
    if (error) *error = "the device file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  Json::CharReaderBuilder builder;
  // Strict mode refuses comments, repeated keys and text after the root value. It also sets a
  // stack limit of its own, so the smaller nesting limit has to be set after this call.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string why;
  if (!reader->parse(json.data(), json.data() + json.size(), &root, &why)) {
    if (error) *error = "not JSON: " + why;
    return false;
  }
  Reader r(baseDir);
  std::vector<Device> result;
  // A root object without "devices" passes and gives an empty list.
  if (!r.Object(root, "file") || !r.Array(root, "devices", "file", kMaxDevices)) {
    if (error) *error = r.error();
    return false;
  }
  const Json::Value& list = root["devices"];
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    Device d;
    if (!r.DeviceOf(list[i], "devices[" + std::to_string(i) + "]", &d)) {
      if (error) *error = r.error();
      return false;
    }
    for (const Device& other : result) {
      // Address and port together identify a device, so one address may serve several devices on
      // different ports. The addresses are compared as text, without resolving names.
      if (other.address == d.address && other.port == d.port) {
        if (error) *error = "devices[" + std::to_string(i) + "]: " + DeviceKey(d.address, d.port) + " appears twice";
        return false;
      }
    }
    result.push_back(std::move(d));
  }
  *devices = std::move(result);
  return true;
}

// Loads from disk and puts the path in front of any message from ParseDevices. The size is looked
// up first, so an oversized file is turned down before its contents are brought into memory.
bool ReadDeviceFile(const std::string& path, std::vector<Device>* devices, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    if (error) *error = path + ": " + ec.message();
    return false;
  }
  if (size > kMaxFileBytes) {
    if (error) *error = path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators above read from the stream's buffer and do not change the stream's own state, so
  // this is where a failed open shows.
  if (!in.good() && !in.eof()) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::string why;
  // Making the path absolute before taking its directory gives media paths that still hold if the
  // working directory changes later.
  const std::string base = std::filesystem::absolute(std::filesystem::path(path), ec).parent_path().string();
  if (!ParseDevices(text, base, devices, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

// Builds text that ParseDevices can read, including values that equal the defaults, so the result
// does not depend on those defaults staying the same. Optional parts that are empty are mostly
// left out, which reads back the same.
std::string WriteDevices(const std::vector<Device>& devices) {
  Json::Value root(Json::objectValue);
  Json::Value& list = root["devices"] = Json::Value(Json::arrayValue);
  for (const Device& d : devices) {
    Json::Value v(Json::objectValue);
    v["brand"] = d.brand;
    v["kind"] = d.kind == DeviceKind::kCamera ? "camera" : "recorder";
    v["address"] = d.address;
    v["port"] = d.port;
    v["serial"] = d.serial;
    v["model"] = d.model;
    v["name"] = d.name;
    v["maxLogins"] = d.maxLogins;
    v["analogChannels"] = d.analogChannels;
    v["analogStart"] = d.analogStart;
    v["ipChannelStart"] = d.ipChannelStart;
    v["ipChannelSlots"] = d.ipChannelSlots;
    v["workState"] = d.workState;
    Json::Value& accounts = v["accounts"] = Json::Value(Json::arrayValue);
    for (const Account& a : d.accounts) {
      Json::Value account(Json::objectValue);
      account["user"] = a.user;
      account["password"] = a.password;
      accounts.append(account);
    }
    Json::Value& channels = v["channels"] = Json::Value(Json::arrayValue);
    for (const Channel& c : d.channels) {
      Json::Value ch(Json::objectValue);
      ch["number"] = c.number;
      ch["ip"] = c.ip;
      ch["name"] = c.name;
      ch["online"] = c.online;
      ch["record"] = RecordModeName(c.recordMode);
      // Remote connection details are written for IP channels alone; those read for any other
      // channel are not carried over.
      if (c.ip) {
        Json::Value& remote = ch["remote"];
        remote["address"] = c.remote.address;
        remote["port"] = c.remote.port;
        remote["user"] = c.remote.user;
        remote["password"] = c.remote.password;
        remote["protocol"] = c.remote.protocol;
        remote["enabled"] = c.remote.enabled;
      }
      if (!c.video.empty()) ch["video"] = c.video;
      ch["recordSchedule"] = WeekJson(c.recordSchedule);
      Json::Value& events = ch["events"] = Json::Value(Json::objectValue);
      for (const auto& e : c.events) events[e.first] = EventJson(e.second);
      Json::Value& abilities = ch["abilities"] = Json::Value(Json::arrayValue);
      for (const std::string& a : c.abilities) abilities.append(a);
      if (!c.settings.empty()) {
        Json::Value& settings = ch["settings"];
        for (const auto& x : c.settings) settings[x.first] = x.second;
      }
      channels.append(ch);
    }
    Json::Value& disks = v["disks"] = Json::Value(Json::arrayValue);
    for (const Disk& disk : d.disks) {
      Json::Value dv(Json::objectValue);
      // The cast names the 64-bit type jsoncpp has a constructor for, so the call is not ambiguous
      // where int64_t is a different type of the same width.
      dv["capacityMB"] = static_cast<Json::Int64>(disk.capacityMB);
      dv["freeMB"] = static_cast<Json::Int64>(disk.freeMB);
      dv["state"] = DiskStateName(disk.state);
      disks.append(dv);
    }
    if (!d.abilityXml.empty()) {
      Json::Value& xml = v["abilityXml"];
      for (const auto& x : d.abilityXml) xml[x.first] = x.second;
    }
    Json::Value& log = v["log"] = Json::Value(Json::arrayValue);
    for (const LogEntry& e : d.log) {
      Json::Value ev(Json::objectValue);
      ev["time"] = Format(e.time);
      ev["kind"] = LogKindName(e.kind);
      ev["event"] = e.event;
      ev["start"] = e.start;
      ev["channel"] = e.channel;
      if (!e.user.empty()) ev["user"] = e.user;
      if (!e.text.empty()) ev["text"] = e.text;
      log.append(ev);
    }
    Json::Value& recordings = v["recordings"] = Json::Value(Json::arrayValue);
    for (const Recording& r : d.recordings) {
      Json::Value rv(Json::objectValue);
      rv["channel"] = r.channel;
      rv["file"] = r.file;
      rv["start"] = Format(r.start);
      rv["end"] = Format(r.end);
      // This may be a length measured from the media at load time. Once written as a number above
      // 0 it is taken as given, and the next load does not measure the clip again.
      rv["size"] = static_cast<Json::Int64>(r.size);
      rv["media"] = r.media;
      rv["type"] = r.type;
      rv["locked"] = r.locked;
      recordings.append(rv);
    }
    Json::Value& faults = v["faults"];
    faults["down"] = d.faults.down;
    faults["wrongPassword"] = d.faults.wrongPassword;
    faults["slowMs"] = d.faults.slowMs;
    faults["fullDisk"] = d.faults.fullDisk;
    faults["dropAfterCalls"] = d.faults.dropAfterCalls;
    faults["rebootAfterCalls"] = d.faults.rebootAfterCalls;
    list.append(v);
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root) + "\n";
}

// Replaces whatever the path held before, since the stream truncates on opening. error may be
// null.
bool WriteDeviceFile(const std::string& path, const std::vector<Device>& devices, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << WriteDevices(devices);
  // Closing comes before the test because buffered data may not reach the disk until then; a full
  // disk can first show up here. A failed open also leaves the stream in a failed state, so the
  // one test covers opening, writing and closing.
  out.close();
  if (!out) {
    if (error) *error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace devsim
