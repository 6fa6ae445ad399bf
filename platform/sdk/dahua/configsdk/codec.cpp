/*
 * Converts configuration records between their binary layout and JSON text, driven by one field
 * table per configuration. FindLayout picks the table by name; Pack walks it to read each field at
 * its offset, and Parse walks it to check and write each field. Packing leaves out tables and
 * grids that are entirely zero, and parsing starts from a zeroed record, so the two agree on what
 * a missing key means. Parsing is strict, and the caller's record changes only when the whole text
 * is accepted.
 */
#include "platform/sdk/dahua/configsdk/codec.h"

#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>

#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"

namespace dhcfg {

namespace {

// A section is seven 32-bit integers: the mask, then hour, minute and second of the beginning and
// of the end.
constexpr size_t kSectionInts = 7;

// Field tables. Keys follow the records' field names.
const Layout kRecord = {
    CFG_CMD_RECORD,
    sizeof(DH_CFG_RECORD_INFO),
    {
        {"Channel", offsetof(DH_CFG_RECORD_INFO, nChannelID), Kind::kInt32},
        {"TimeSection", offsetof(DH_CFG_RECORD_INFO, stuTimeSection), Kind::kSections, DH_CFG_DAY_SECTIONS,
         DH_CFG_WEEK_DAYS},
        {"PreRecord", offsetof(DH_CFG_RECORD_INFO, nPreRecTime), Kind::kInt32},
        {"Redundancy", offsetof(DH_CFG_RECORD_INFO, bRedundancyEn), Kind::kInt32},
        {"StreamType", offsetof(DH_CFG_RECORD_INFO, nStreamType), Kind::kInt32},
        {"ProtocolVersion", offsetof(DH_CFG_RECORD_INFO, nProtocolVer), Kind::kInt32},
        {"HolidayEnable", offsetof(DH_CFG_RECORD_INFO, bHolidayEn), Kind::kInt32},
        {"HolidaySection", offsetof(DH_CFG_RECORD_INFO, stuHolidaySection), Kind::kSections, DH_CFG_DAY_SECTIONS, 0},
        {"DiskGroup", offsetof(DH_CFG_RECORD_INFO, nDiskGroup), Kind::kInt32},
    },
};

// The reserved and extra byte ranges are listed too, so whatever a client puts there survives
// packing and parsing. A field's kind must match its width in the structure, because offsets are
// written to directly.
const Layout kMotion = {
    CFG_CMD_MOTIONDETECT,
    sizeof(DH_CFG_MOTION_INFO),
    {
        {"Channel", offsetof(DH_CFG_MOTION_INFO, nChannelID), Kind::kInt32},
        {"Enable", offsetof(DH_CFG_MOTION_INFO, bEnable), Kind::kInt32},
        {"Sensitivity", offsetof(DH_CFG_MOTION_INFO, nSenseLevel), Kind::kInt32},
        {"AlarmOutChannels", offsetof(DH_CFG_MOTION_INFO, nAlarmOutChannels), Kind::kInt32Table, DH_CFG_MAX_ALARM_OUT},
        {"AlarmOutLatch", offsetof(DH_CFG_MOTION_INFO, nAlarmOutLatch), Kind::kInt32},
        {"MailEnable", offsetof(DH_CFG_MOTION_INFO, bMailEnable), Kind::kInt32},
        {"AlarmOutEnable", offsetof(DH_CFG_MOTION_INFO, byAlarmOutEnable), Kind::kByte},
        {"RecordEnable", offsetof(DH_CFG_MOTION_INFO, byRecordEnable), Kind::kByte},
        {"TipEnable", offsetof(DH_CFG_MOTION_INFO, byTipEnable), Kind::kByte},
        {"BeepEnable", offsetof(DH_CFG_MOTION_INFO, byBeepEnable), Kind::kByte},
        {"UploadEnable", offsetof(DH_CFG_MOTION_INFO, byUploadEnable), Kind::kByte},
        {"Reserved1", offsetof(DH_CFG_MOTION_INFO, byReserved1), Kind::kByteTable, 18},
        {"SnapshotEnable", offsetof(DH_CFG_MOTION_INFO, bySnapshotEnable), Kind::kByte},
        {"Reserved2", offsetof(DH_CFG_MOTION_INFO, byReserved2), Kind::kByteTable, 28},
        {"RecordChannels", offsetof(DH_CFG_MOTION_INFO, nRecordChannels), Kind::kInt32Table, DH_CFG_MAX_CHANNELS},
        {"SnapshotChannels", offsetof(DH_CFG_MOTION_INFO, nSnapshotChannels), Kind::kInt32Table,
         DH_CFG_MAX_CHANNELS},
        {"LinkageExtra", offsetof(DH_CFG_MOTION_INFO, byLinkageExtra), Kind::kByteTable,
         sizeof(DH_CFG_MOTION_INFO::byLinkageExtra)},
        {"TimeSection", offsetof(DH_CFG_MOTION_INFO, stuTimeSection), Kind::kSections, DH_CFG_DAY_SECTIONS,
         DH_CFG_WEEK_DAYS},
        {"HolidayEnable", offsetof(DH_CFG_MOTION_INFO, bHolidayEn), Kind::kInt32},
        {"HolidaySection", offsetof(DH_CFG_MOTION_INFO, stuHolidaySection), Kind::kSections, DH_CFG_DAY_SECTIONS, 0},
        {"Reserved3", offsetof(DH_CFG_MOTION_INFO, byReserved3), Kind::kByteTable, 176},
        {"RecordLatch", offsetof(DH_CFG_MOTION_INFO, nRecordLatch), Kind::kInt32},
        {"EventLatch", offsetof(DH_CFG_MOTION_INFO, nEventLatch), Kind::kInt32},
        {"MotionRow", offsetof(DH_CFG_MOTION_INFO, nMotionRow), Kind::kInt32},
        {"MotionCol", offsetof(DH_CFG_MOTION_INFO, nMotionCol), Kind::kInt32},
        {"Region", offsetof(DH_CFG_MOTION_INFO, byRegion), Kind::kGrid, DH_CFG_GRID_SIDE, DH_CFG_GRID_SIDE},
        {"WindowsExtra", offsetof(DH_CFG_MOTION_INFO, byWindowsExtra), Kind::kByteTable,
         sizeof(DH_CFG_MOTION_INFO::byWindowsExtra)},
    },
};

// Copies bytes instead of casting the pointer, which avoids alignment and aliasing trouble in a
// raw byte buffer. Values keep the machine's byte order.
int32_t GetInt(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void PutInt(unsigned char* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

// Bytes taken by one element: a whole section for kSections (7 * 4 = 28), a single number or cell
// for the rest.
size_t ElementSize(Kind kind) {
  switch (kind) {
    case Kind::kInt32:
    case Kind::kInt32Table:
      return 4;
    case Kind::kSections:
      return kSectionInts * 4;
    case Kind::kByte:
    case Kind::kByteTable:
    case Kind::kGrid:
      return 1;
  }
  return 1;
}

// Number of elements a field covers in the record. Zero rows mean a single list without a level
// for days, and count as one row; a count of 6 with 7 rows gives 42 sections, or 1176 bytes.
size_t Elements(const Field& f) {
  if (f.kind == Kind::kSections || f.kind == Kind::kGrid) return f.count * (f.rows ? f.rows : 1);
  return f.count;
}

Json::Value PackSection(const unsigned char* p) {
  Json::Value s(Json::arrayValue);
  for (size_t i = 0; i < kSectionInts; ++i) s.append(GetInt(p + 4 * i));
  return s;
}

const char kHex[] = "0123456789abcdef";

// Value of a hexadecimal digit in either case, or -1; Pack itself writes lower case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AllZero(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i]) return false;
  }
  return true;
}

// Tests the stored type because jsoncpp's isInt also accepts a real such as 5.0, which is refused
// here. Booleans fail as well.
bool IsWholeNumber(const Json::Value& v) { return v.type() == Json::intValue || v.type() == Json::uintValue; }

bool ReadInt32(const Json::Value& v, int32_t* out) {
  if (!IsWholeNumber(v) || !v.isInt()) return false;
  *out = v.asInt();
  return true;
}

// On false, out may already hold a number outside 0 to 255.
bool ReadByte(const Json::Value& v, int32_t* out) { return ReadInt32(v, out) && *out >= 0 && *out <= 255; }

// Sparse table: {"index": value}.
bool ParseTable(const Field& f, const Json::Value& v, unsigned char* p, std::string* why) {
  if (!v.isObject()) {
    *why = std::string(f.key) + ": not an object";
    return false;
  }
  for (const std::string& key : v.getMemberNames()) {
    size_t index = 0;
    // Each index has a single accepted spelling: digits only and no leading zero, so "7" passes
    // while "07" and "+7" do not. The limit of seven characters keeps stoul below from
    // overflowing.
    bool digits = !key.empty() && key.size() <= 7 && (key == "0" || key[0] != '0');
    for (char c : key) {
      if (c < '0' || c > '9') digits = false;
    }
    if (digits) index = static_cast<size_t>(std::stoul(key));
    // An index equal to the count is already past the end of the table.
    if (!digits || index >= f.count) {
      *why = std::string(f.key) + ": no entry " + key;
      return false;
    }
    int32_t value = 0;
    const bool ok = f.kind == Kind::kByteTable ? ReadByte(v[key], &value) : ReadInt32(v[key], &value);
    if (!ok) {
      *why = std::string(f.key) + "." + key + ": not a " + (f.kind == Kind::kByteTable ? "byte" : "whole number");
      return false;
    }
    if (f.kind == Kind::kByteTable) {
      p[index] = static_cast<unsigned char>(value);
    } else {
      // Integer tables advance four bytes per entry, so index 3 lands at byte 12; byte tables use
      // the index as it is.
      PutInt(p + 4 * index, value);
    }
  }
  return true;
}

// Reads one list of sections, a day's or the holiday's. The list must have exactly f.count entries
// of seven integers each; unused sections have to be present as well. Times are not judged here,
// only that they are integers.
bool ParseSectionList(const Field& f, const Json::Value& v, unsigned char* p, std::string* why) {
  if (!v.isArray() || v.size() != f.count) {
    *why = std::string(f.key) + ": not a list of " + std::to_string(f.count) + " sections";
    return false;
  }
  for (Json::ArrayIndex s = 0; s < v.size(); ++s) {
    const Json::Value& section = v[s];
    if (!section.isArray() || section.size() != kSectionInts) {
      *why = std::string(f.key) + ": a section is not seven numbers";
      return false;
    }
    for (Json::ArrayIndex i = 0; i < kSectionInts; ++i) {
      int32_t value = 0;
      if (!ReadInt32(section[i], &value)) {
        *why = std::string(f.key) + ": a section is not seven numbers";
        return false;
      }
      // Sections lie back to back: number 1 of section 1 is integer 1 * 7 + 1 = 8, at byte 32.
      PutInt(p + (s * kSectionInts + i) * 4, value);
    }
  }
  return true;
}

// Checks one JSON value against its field's kind and writes it at p. On false, why names the
// field, and p may be partly written, which is why Parse hands in a scratch buffer.
bool ParseField(const Field& f, const Json::Value& v, unsigned char* p, std::string* why) {
  switch (f.kind) {
    case Kind::kInt32: {
      int32_t value = 0;
      if (!ReadInt32(v, &value)) {
        *why = std::string(f.key) + ": not a whole number";
        return false;
      }
      PutInt(p, value);
      return true;
    }
    case Kind::kByte: {
      int32_t value = 0;
      if (!ReadByte(v, &value)) {
        *why = std::string(f.key) + ": not a byte";
        return false;
      }
      *p = static_cast<unsigned char>(value);
      return true;
    }
    case Kind::kInt32Table:
    case Kind::kByteTable:
      return ParseTable(f, v, p, why);
    case Kind::kSections: {
      if (f.rows == 0) return ParseSectionList(f, v, p, why);
      if (!v.isArray() || v.size() != f.rows) {
        *why = std::string(f.key) + ": not a list of " + std::to_string(f.rows) + " days";
        return false;
      }
      for (Json::ArrayIndex d = 0; d < v.size(); ++d) {
        // Day d begins after d full days of f.count sections, 28 bytes each.
        if (!ParseSectionList(f, v[d], p + d * f.count * kSectionInts * 4, why)) return false;
      }
      return true;
    }
    case Kind::kGrid: {
      if (!v.isArray() || v.size() != f.rows) {
        *why = std::string(f.key) + ": not a list of " + std::to_string(f.rows) + " rows";
        return false;
      }
      for (Json::ArrayIndex r = 0; r < v.size(); ++r) {
        // A row that is not a string becomes an empty one and then fails the length test, so
        // asString is never asked to convert an array or object.
        const std::string row = v[r].isString() ? v[r].asString() : std::string();
        if (row.size() != 2 * f.count) {
          *why = std::string(f.key) + ": a row is not " + std::to_string(f.count) + " hexadecimal bytes";
          return false;
        }
        for (size_t c = 0; c < f.count; ++c) {
          const int hi = HexDigit(row[2 * c]), lo = HexDigit(row[2 * c + 1]);
          if (hi < 0 || lo < 0) {
            *why = std::string(f.key) + ": a row is not " + std::to_string(f.count) + " hexadecimal bytes";
            return false;
          }
          // Two digits make one cell: "0100" yields the bytes 1 and 0.
          p[r * f.count + c] = static_cast<unsigned char>(hi * 16 + lo);
        }
      }
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns a table with static lifetime, so the pointer needs no release. Names are compared
// exactly; null and unknown names give null.
const Layout* FindLayout(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, kRecord.name) == 0) return &kRecord;
  if (std::strcmp(name, kMotion.name) == 0) return &kMotion;
  return nullptr;
}

std::string Pack(const Layout& layout, const void* record) {
  const unsigned char* base = static_cast<const unsigned char*>(record);
  Json::Value root(Json::objectValue);
  for (const Field& f : layout.fields) {
    const unsigned char* p = base + f.offset;
    switch (f.kind) {
      case Kind::kInt32:
        root[f.key] = GetInt(p);
        break;
      case Kind::kByte:
        root[f.key] = static_cast<int>(*p);
        break;
      case Kind::kInt32Table:
      case Kind::kByteTable: {
        // Leaving the key out is enough, since Parse reads a missing table as zeros.
        if (AllZero(p, f.count * ElementSize(f.kind))) break;
        Json::Value& table = root[f.key] = Json::Value(Json::objectValue);
        for (size_t i = 0; i < f.count; ++i) {
          const int32_t value = f.kind == Kind::kByteTable ? p[i] : GetInt(p + 4 * i);
          // Only entries other than zero are written, keyed by index: the bytes 0, 0, 5 become
          // {"2": 5}.
          if (value != 0) table[std::to_string(i)] = value;
        }
        break;
      }
      case Kind::kSections: {
        Json::Value& out = root[f.key] = Json::Value(Json::arrayValue);
        const size_t rows = f.rows ? f.rows : 1;
        for (size_t d = 0; d < rows; ++d) {
          Json::Value day(Json::arrayValue);
          for (size_t s = 0; s < f.count; ++s) day.append(PackSection(p + (d * f.count + s) * kSectionInts * 4));
          // Without a level for days the single list is the value itself, which is the shape
          // ParseField expects when rows is 0.
          if (f.rows == 0) {
            out = day;
          } else {
            out.append(day);
          }
        }
        break;
      }
      case Kind::kGrid: {
        if (AllZero(p, f.rows * f.count)) break;
        Json::Value& out = root[f.key] = Json::Value(Json::arrayValue);
        for (size_t r = 0; r < f.rows; ++r) {
          std::string row;
          for (size_t c = 0; c < f.count; ++c) {
            const unsigned char b = p[r * f.count + c];
            // High digit first, as ParseField reads it: 0x1f gives "1f".
            row += kHex[b >> 4];
            row += kHex[b & 15];
          }
          out.append(row);
        }
        break;
      }
    }
  }
  Json::StreamWriterBuilder builder;
  // An empty indentation keeps the JSON on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, root);
}

// Reads text into the record and returns false with a reason in why, which may be null. Keys that
// are absent set their fields to zero; they do not keep what the record held before.
bool Parse(const Layout& layout, const std::string& text, void* record, std::string* why) {
  std::string reason;
  if (!why) why = &reason;
  if (text.size() > kMaxText) {
    *why = "text too long";
    return false;
  }
  Json::CharReaderBuilder builder;
  // Strict mode refuses comments, duplicate keys and anything after the root value.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Has to follow strictMode, which sets a limit of its own. The deepest valid text nests four
  // containers (root, week, day, section), well inside 8.
  builder["stackLimit"] = 8;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception& e) {  // the reader throws past its nesting limit
    errors = e.what();
  }
  if (!ok) {
    *why = "not JSON: " + errors;
    return false;
  }
  if (!root.isObject()) {
    *why = "not an object";
    return false;
  }
  // Unknown keys fail the whole text, so a misspelled name is reported instead of passing as a
  // missing field.
  for (const std::string& key : root.getMemberNames()) {
    bool known = false;
    for (const Field& f : layout.fields) known = known || key == f.key;
    if (!known) {
      *why = "unknown key " + key;
      return false;
    }
  }
  // Fields are gathered in a zeroed scratch record, because ParseField may fail after writing part
  // of one.
  std::vector<unsigned char> parsed(layout.size, 0);
  for (const Field& f : layout.fields) {
    if (!root.isMember(f.key)) continue;
    // Guards the scratch buffer against a table entry whose extent would run past the record.
    if (f.offset + Elements(f) * ElementSize(f.kind) > layout.size) return false;
    if (!ParseField(f, root[f.key], parsed.data() + f.offset, why)) return false;
  }
  // Reached only when every field present was valid; this is the one write to the caller's record,
  // which must hold layout.size bytes.
  std::memcpy(record, parsed.data(), layout.size);
  return true;
}

}  // namespace dhcfg
