/*
 * Converts between the camera's JSON and the caller's byte records by walking tables of fields.
 * ReadValue goes by the entry's shape and runs ReadTable, which hands each readable field to
 * ReadField; WriteValue goes the other way through WriteTable and WriteField. Both directions
 * recurse for nested objects and lists. Reading leaves many missing or refused values untouched,
 * so the record has to be zeroed beforehand, while writing gives either a whole value or null.
 */
#include "camera/param/codec.h"

#include <algorithm>
#include <cstring>

#include "camera/param/dovetta.h"
#include "camera/param/text_rules.h"

namespace dovetta {
namespace {

// Record fields are little-endian and unaligned; the build targets little-endian hosts.
template <typename T>
void Put(uint8_t* p, T v) {
  memcpy(p, &v, sizeof v);
}
template <typename T>
T Get(const uint8_t* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

// An integer from the camera: a missing value or one that is not an integer reads as 0.
json_int_t IntOf(const json_t* v) { return json_is_integer(v) ? json_integer_value(v) : 0; }

void StoreInt(Kind kind, uint8_t* p, json_int_t v) {
  switch (kind) {
    case Kind::kInt:
      // Keeps the low 32 bits: 4294967295 from the camera is stored as -1.
      Put<int32_t>(p, static_cast<int32_t>(static_cast<uint32_t>(v)));
      break;
    case Kind::kWord:
      Put<uint16_t>(p, static_cast<uint16_t>(v));
      break;
    case Kind::kByte:
      *p = static_cast<uint8_t>(v);
      break;
    case Kind::kLow8:
      // All four bytes are written, so 300 is stored as 44 with the upper bytes 0.
      Put<int32_t>(p, static_cast<int32_t>(v & 0xFF));
      break;
    default:
      break;
  }
}

// kLow8 is not masked here: the full 32-bit number in the record is sent, although reading keeps
// only 8 bits.
json_int_t LoadInt(Kind kind, const uint8_t* p) {
  switch (kind) {
    case Kind::kInt:
    case Kind::kLow8:
      return Get<int32_t>(p);
    case Kind::kWord:
      return Get<uint16_t>(p);
    case Kind::kByte:
      return *p;
    default:
      return 0;
  }
}

void StoreText(const Field& f, uint8_t* p, const json_t* v) {
  const char* s = json_string_value(v);
  if (s == nullptr) return;
  char* dst = reinterpret_cast<char*>(p);
  switch (f.rule) {
    case TextRule::kBounded:
      BoundedCopy(dst, s, f.limit);
      break;
    case TextRule::kUtf8:
      Utf8Copy(dst, s, f.limit);
      break;
    case TextRule::kAddrA:
    case TextRule::kAddrB:
      if (AddressAccepted(s, f.rule == TextRule::kAddrB)) Utf8Copy(dst, s, f.limit);
      break;
  }
}

int ReadTable(const Table& t, const json_t* obj, uint8_t* base);

// One list entry of an integer, text or object kind.
void ReadElement(const Field& f, const json_t* v, uint8_t* p) {
  switch (f.elem) {
    case Kind::kText:
      StoreText(f, p, v);
      break;
    case Kind::kObject:
      // The result is dropped, so a required list missing inside a list entry does not fail the
      // read.
      ReadTable(*f.child, v, p);
      break;
    default:
      StoreInt(f.elem, p, IntOf(v));
      break;
  }
}

// Returns -1 when a required list is missing, else 0.
int ReadField(const Field& f, const json_t* obj, uint8_t* base) {
  // The byte must already be set when this field's turn comes, so the field that sets it has to
  // stand earlier in the table.
  if (f.when >= 0 && base[f.when] == 0) return 0;
  const json_t* v = json_object_get(obj, f.key);
  uint8_t* p = base + f.off;
  switch (f.kind) {
    case Kind::kInt:
    case Kind::kWord:
    case Kind::kByte:
    case Kind::kLow8: {
      const json_int_t n = IntOf(v);
      // The range is tested on the 64-bit number, before narrowing: with a range of 32 to 20480,
      // 4294967328 is refused, though its low 32 bits would give 32.
      if (f.ranged && (n < f.lo || n > f.hi)) return 0;  // the field stays 0
      StoreInt(f.kind, p, n);
      return 0;
    }
    case Kind::kDouble:
      Put<double>(p, json_is_real(v) ? json_real_value(v) : 0.0);
      return 0;
    case Kind::kText:
      StoreText(f, p, v);
      return 0;
    case Kind::kTextPtr:
      return 0;
    case Kind::kPresent:
      // A JSON null counts as present too, since only an absent key gives a null pointer.
      if (v != nullptr) *p = 1;
      return 0;
    case Kind::kObject:
      if (!json_is_object(v)) return 0;
      if (f.flag >= 0) base[f.flag] = 1;
      return ReadTable(*f.child, v, p);
    case Kind::kFirst: {
      const json_t* first = json_array_get(v, 0);
      if (!json_is_object(first)) return 0;
      if (f.flag >= 0) base[f.flag] = 1;
      return ReadTable(*f.child, first, p);
    }
    case Kind::kList: {
      if (!json_is_array(v)) {
        if (f.count >= 0 && (f.list_flags & kNoCount) == 0) Put<int32_t>(base + f.count, 0);
        return (f.list_flags & kRequired) != 0 ? -1 : 0;
      }
      // A camera may list more entries than the record has room for: only the room is
      // filled, and the count tells how many entries the record holds.
      const size_t n = std::min<size_t>(json_array_size(v), f.room);
      for (size_t i = 0; i < n; ++i) ReadElement(f, json_array_get(v, i), p + i * f.stride);
      if (f.count >= 0 && (f.list_flags & kNoCount) == 0) Put<int32_t>(base + f.count, static_cast<int32_t>(n));
      return 0;
    }
  }
  return 0;
}

int ReadTable(const Table& t, const json_t* obj, uint8_t* base) {
  int rc = 0;
  for (size_t i = 0; i < t.n; ++i) {
    if ((t.fields[i].access & kRead) == 0) continue;
    // Goes on after a failure, so the remaining fields are still filled.
    if (ReadField(t.fields[i], obj, base) != 0) rc = -1;
  }
  return rc;
}

json_t* TextValue(const Field& f, const uint8_t* p) {
  const char* s = reinterpret_cast<const char*>(p);
  // The length is bounded by the field size, because a text may fill its field without a
  // terminator. json_stringn gives null for text that is not UTF-8, and that fails the whole
  // record.
  return json_stringn(s, strnlen(s, f.size));
}

json_t* WriteTable(const Table& t, const uint8_t* base);

json_t* WriteElement(const Field& f, const uint8_t* p) {
  switch (f.elem) {
    case Kind::kText:
      return TextValue(f, p);
    case Kind::kObject:
      return WriteTable(*f.child, p);
    default:
      return json_integer(LoadInt(f.elem, p));
  }
}

// Sets the field's key in `obj`; false when the value cannot be built. Fields that are not
// written, and objects whose presence byte is 0, add nothing.
bool WriteField(const Field& f, const uint8_t* base, json_t* obj) {
  const uint8_t* p = base + f.off;
  json_t* v = nullptr;
  switch (f.kind) {
    case Kind::kInt:
    case Kind::kWord:
    case Kind::kByte:
    case Kind::kLow8:
      v = json_integer(LoadInt(f.kind, p));
      break;
    case Kind::kDouble:
    case Kind::kPresent:
      return true;
    case Kind::kText:
      v = TextValue(f, p);
      break;
    case Kind::kTextPtr: {
      const char* s = Get<const char*>(p);
      if (s == nullptr) return false;
      v = json_string(s);
      break;
    }
    case Kind::kObject:
    case Kind::kFirst: {
      if (f.flag >= 0 && base[f.flag] == 0) return true;
      json_t* child = WriteTable(*f.child, p);
      if (child == nullptr || f.kind == Kind::kObject) {
        v = child;
        break;
      }
      v = json_array();
      // The append takes over child even when it fails, so only the array is released.
      if (v != nullptr && json_array_append_new(v, child) != 0) {
        json_decref(v);
        v = nullptr;
      }
      break;
    }
    case Kind::kList: {
      const int32_t want = f.count >= 0 ? Get<int32_t>(base + f.count) : f.room;
      // Keeps the loop inside the list's room whatever the count says: with room 3, a count of 5
      // writes 3 entries and -1 writes none.
      const int32_t n = std::clamp<int32_t>(want, 0, f.room);
      v = json_array();
      for (int32_t i = 0; v != nullptr && i < n; ++i) {
        json_t* e = WriteElement(f, p + static_cast<size_t>(i) * f.stride);
        if (e == nullptr || json_array_append_new(v, e) != 0) {
          json_decref(v);
          v = nullptr;
        }
      }
      break;
    }
  }
  return v != nullptr && json_object_set_new(obj, f.key, v) == 0;
}

json_t* WriteTable(const Table& t, const uint8_t* base) {
  json_t* obj = json_object();
  if (obj == nullptr) return nullptr;
  for (size_t i = 0; i < t.n; ++i) {
    if ((t.fields[i].access & kWrite) == 0) continue;
    if (!WriteField(t.fields[i], base, obj)) {
      json_decref(obj);
      return nullptr;
    }
  }
  return obj;
}

}  // namespace

int ReadValue(const Entry& e, const json_t* value, uint8_t* record, size_t size) {
  int rc = 0;
  switch (e.shape) {
    case Shape::kObject:
      rc = ReadTable(*e.table, value, record);
      // Runs even when a required list was missing.
      if (e.after_read != nullptr) e.after_read(record);
      return rc;
    case Shape::kPerChannel: {
      const size_t n = json_array_size(value);
      // Checked before anything is stored: a 300-byte record with 140-byte elements holds 2, so a
      // reply of 3 is refused and the record stays untouched.
      if (n > size / e.size) return RMCONFC_ERR_SIZE;
      for (size_t i = 0; i < n; ++i) {
        const json_t* el = json_array_get(value, i);
        // The first element that is not an object ends the reading without an error; the later
        // ones are not looked at.
        if (!json_is_object(el)) break;
        if (ReadTable(*e.table, el, record + i * e.size) != 0) rc = -1;
      }
      return rc;
    }
    case Shape::kNodes: {
      const size_t n = json_array_size(value);
      const size_t fit = std::min(n, size / e.size);
      for (size_t i = 0; i < fit; ++i) ReadTable(*e.table, json_array_get(value, i), record + i * e.size);
      // Returns the reply's count, not the stored one: with 448-byte elements, 1000 bytes take 2
      // of 5 nodes and the result is 5.
      return static_cast<int>(std::min<size_t>(n, INT32_MAX));
    }
  }
  return 0;
}

json_t* WriteValue(const Entry& e, const uint8_t* record, size_t size) {
  if (e.table == nullptr) return json_object();
  if (e.shape != Shape::kPerChannel) return WriteTable(*e.table, record);
  json_t* arr = json_array();
  const size_t n = size / e.size;
  for (size_t i = 0; arr != nullptr && i < n; ++i) {
    json_t* obj = WriteTable(*e.table, record + i * e.size);
    // Set after the table's own fields, so the element's index replaces any nChannel the record
    // supplied.
    bool ok = obj != nullptr && json_object_set_new(obj, "nChannel", json_integer(static_cast<json_int_t>(i))) == 0;
    if (!ok) json_decref(obj);  // accepts null
    if (!ok || json_array_append_new(arr, obj) != 0) {  // the array takes the object either way
      json_decref(arr);
      arr = nullptr;
    }
  }
  return arr;
}

}  // namespace dovetta
