// The record codec: each record is described by a table of fields (JSON key, kind, offset,
// direction and rule), and one reader and one writer walk those tables between the camera's
// JSON and the caller's bytes.
#pragma once

#include <jansson.h>

#include <cstddef>
#include <cstdint>

namespace dovetta {

enum class Kind : uint8_t {
  kInt,      // 32-bit signed
  kWord,     // 16-bit unsigned
  kByte,     // 8-bit unsigned
  kLow8,     // a 32-bit field that keeps the low 8 bits of the camera's value
  kDouble,   // read from a JSON real only
  kText,     // n bytes of 8-bit text
  kTextPtr,  // the address of a zero-terminated text (written only)
  kPresent,  // a byte set to 1 when the key is in the reply (read only)
  kObject,   // a nested object described by `child`
  kFirst,    // the first object of a JSON array, written as an array of one
  kList,     // a JSON array stored as `room` entries of `stride` bytes, kind `elem`
};

enum class TextRule : uint8_t {
  kBounded,  // at most `limit` bytes, no terminator when the text fills them
  kUtf8,     // whole UTF-8 characters while the total stays below `limit`, then a zero
  kAddrA,    // kUtf8, taken only when it parses as an IPv4 address other than 0.0.0.0
  kAddrB,    // kUtf8, taken only when it parses as an IPv4 address
};

enum Access : uint8_t { kRead = 1, kWrite = 2, kBoth = 3 };

// List flags.
enum ListFlag : uint8_t {
  kNoCount = 1,   // the count field belongs to another list and is not set by this one
  kRequired = 2,  // a reply without this list makes the conversion fail with -1
};

struct Table;

struct Field {
  const char* key = nullptr;
  Kind kind = Kind::kInt;
  uint32_t off = 0;
  uint8_t access = kBoth;
  // Texts: field size, copy rule and limit.
  uint16_t size = 0;
  TextRule rule = TextRule::kUtf8;
  uint16_t limit = 0;
  // Integers read from the camera: kept only inside [lo, hi] when ranged.
  bool ranged = false;
  int32_t lo = 0, hi = 0;
  // Objects: the field table of the nested record and its presence byte (-1: none), which
  // is set when the object is read and lets the object be written only when not 0.
  const Table* child = nullptr;
  int32_t flag = -1;
  // Read only when the byte at this offset is not 0 (-1: always).
  int32_t when = -1;
  // Lists: element kind and stride, room, count field (-1: none; also the number written)
  // and flags. Text elements use size/rule/limit; object elements use child.
  Kind elem = Kind::kByte;
  uint16_t stride = 0;
  uint16_t room = 0;
  int32_t count = -1;
  uint8_t list_flags = 0;
};

struct Table {
  const Field* fields;
  size_t n;
};

template <size_t N>
constexpr Table MakeTable(const Field (&f)[N]) {
  return Table{f, N};
}

// Field builders, so the tables read like the records they describe.
constexpr Field Int(const char* key, uint32_t off, uint8_t access = kBoth) {
  Field f;
  f.key = key;
  f.kind = Kind::kInt;
  f.off = off;
  f.access = access;
  return f;
}
constexpr Field Ranged(const char* key, Kind kind, uint32_t off, int32_t lo, int32_t hi) {
  Field f;
  f.key = key;
  f.kind = kind;
  f.off = off;
  f.ranged = true;
  f.lo = lo;
  f.hi = hi;
  return f;
}
constexpr Field Word(const char* key, uint32_t off) {
  Field f = Int(key, off);
  f.kind = Kind::kWord;
  return f;
}
constexpr Field Byte(const char* key, uint32_t off, uint8_t access = kBoth) {
  Field f = Int(key, off, access);
  f.kind = Kind::kByte;
  return f;
}
constexpr Field Low8(const char* key, uint32_t off) {
  Field f = Int(key, off);
  f.kind = Kind::kLow8;
  return f;
}
constexpr Field Double(const char* key, uint32_t off) {
  Field f = Int(key, off, kRead);
  f.kind = Kind::kDouble;
  return f;
}
constexpr Field Text(const char* key, uint32_t off, uint16_t size, TextRule rule, uint16_t limit = 0,
                     uint8_t access = kBoth) {
  Field f = Int(key, off, access);
  f.kind = Kind::kText;
  f.size = size;
  f.rule = rule;
  f.limit = limit != 0 ? limit : size;
  return f;
}
constexpr Field TextPtr(const char* key, uint32_t off) {
  Field f = Int(key, off, kWrite);
  f.kind = Kind::kTextPtr;
  return f;
}
constexpr Field Present(const char* key, uint32_t off) {
  Field f = Int(key, off, kRead);
  f.kind = Kind::kPresent;
  return f;
}
constexpr Field When(Field f, int32_t flag_off) {
  f.when = flag_off;
  return f;
}
constexpr Field Object(const char* key, uint32_t off, const Table* child, int32_t flag = -1) {
  Field f = Int(key, off);
  f.kind = Kind::kObject;
  f.child = child;
  f.flag = flag;
  return f;
}
constexpr Field First(const char* key, uint32_t off, const Table* child, int32_t flag) {
  Field f = Object(key, off, child, flag);
  f.kind = Kind::kFirst;
  return f;
}
// A list of integers (kInt, kByte, kLow8).
constexpr Field List(const char* key, uint32_t off, Kind elem, uint16_t stride, uint16_t room, int32_t count,
                     uint8_t access = kRead, uint8_t flags = 0) {
  Field f = Int(key, off, access);
  f.kind = Kind::kList;
  f.elem = elem;
  f.stride = stride;
  f.room = room;
  f.count = count;
  f.list_flags = flags;
  return f;
}
constexpr Field TextList(const char* key, uint32_t off, uint16_t size, TextRule rule, uint16_t room, int32_t count,
                         uint8_t flags = 0) {
  Field f = List(key, off, Kind::kText, size, room, count, kRead, flags);
  f.size = size;
  f.rule = rule;
  f.limit = size;
  return f;
}
constexpr Field ObjectList(const char* key, uint32_t off, const Table* child, uint16_t stride, uint16_t room,
                           int32_t count, uint8_t access) {
  Field f = List(key, off, Kind::kObject, stride, room, count, access);
  f.child = child;
  return f;
}

// How a record's bytes relate to the JSON value of its section or state.
enum class Shape : uint8_t {
  kObject,      // one record, one object
  kPerChannel,  // one element per channel; the reply array must fit the record
  kNodes,       // one element per node; as many as fit are read, the count is returned
};

struct Entry {
  const char* name;
  uint32_t size;  // the smallest record (an element for kPerChannel and kNodes)
  Shape shape;
  const Table* table;  // null: a command without a record
  void (*after_read)(uint8_t* record) = nullptr;
};

// Reads `value` (the reply's "stValue") into the record of `size` bytes, which the caller
// has zeroed. Returns 0, -1 (a required list missing), 0x90000004 (a reply array beyond
// the record) or, for kNodes, the number of nodes in the reply.
int ReadValue(const Entry& e, const json_t* value, uint8_t* record, size_t size);

// Builds the JSON value of a record of `size` bytes; null when a text cannot be carried
// (not UTF-8, or a null text address).
json_t* WriteValue(const Entry& e, const uint8_t* record, size_t size);

}  // namespace dovetta
