// AMF0: the value encoding of RTMP commands and data messages, done by librtmp's AMF
// encoder and decoder, with values held here as a small tree that owns its texts.
//
// librtmp's decoder trusts its input more than a peer deserves: it recurses without a
// limit, reads AMF3 with little checking, and a decode that fails halfway leaves what it
// had made behind. So peer bytes are first walked by amf_well_formed, which accepts only
// input that librtmp reads whole and without error (lengths within what remains, an end
// marker closing every object, nesting and value count bounded, no AMF3, references, typed
// objects or XML), and librtmp decodes only what passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellium::rtmp {

enum class AmfType : uint8_t {
  Number = 0x00,
  Boolean = 0x01,
  String = 0x02,
  Object = 0x03,
  Null = 0x05,
  Undefined = 0x06,  // read as Null: librtmp does not tell them apart
  EcmaArray = 0x08,
  StrictArray = 0x0A,
  Date = 0x0B,
  LongString = 0x0C,
};

constexpr int kAmfMaxDepth = 16;
constexpr size_t kAmfMaxValues = 4096;

struct AmfValue {
  AmfType type = AmfType::Null;
  double number = 0;  // Number, Date
  bool boolean = false;
  std::string text;  // String, LongString
  std::vector<std::pair<std::string, AmfValue>> props;  // Object, EcmaArray (in order)
  std::vector<AmfValue> items;                          // StrictArray

  static AmfValue Number(double v);
  static AmfValue Bool(bool v);
  static AmfValue String(std::string v);
  static AmfValue Null();
  static AmfValue Object(std::vector<std::pair<std::string, AmfValue>> props = {});
  static AmfValue Ecma(std::vector<std::pair<std::string, AmfValue>> props = {});

  bool is_string() const { return type == AmfType::String || type == AmfType::LongString; }
  bool is_number() const { return type == AmfType::Number; }
  bool is_object() const { return type == AmfType::Object || type == AmfType::EcmaArray; }
  // The first property of that name of an object or ECMA array, or null.
  const AmfValue* get(std::string_view key) const;
  // Adds a property (objects and ECMA arrays); returns *this for chaining.
  AmfValue& set(std::string key, AmfValue v);
};

// Appends the encoding of one value. librtmp writes no undefined or date values and drops
// the name of a null property, so those (and composites holding them) are refused: false,
// and `out` is left as it was.
bool amf_encode(std::string& out, const AmfValue& v);
// Shorthands for the values a command writes most.
void amf_put_number(std::string& out, double v);
void amf_put_bool(std::string& out, bool v);
void amf_put_string(std::string& out, std::string_view s);  // long string beyond 65535 bytes
void amf_put_null(std::string& out);

// True when the bytes are a run of whole values that librtmp's decoder reads to their end
// without error: nothing truncated, every object closed, nesting at most kAmfMaxDepth,
// at most kAmfMaxValues values, and only the types listed above (no AMF3 switch,
// reference, typed object, movie clip, record set or XML). librtmp reads "00 00 09" where
// a value begins as an end marker even outside an object, so that is refused too.
bool amf_well_formed(const uint8_t* data, size_t len);
// Decodes values until the input ends. False, with nothing added to `out`, unless the
// input is well formed as above.
bool amf_decode_all(const uint8_t* data, size_t len, std::vector<AmfValue>* out);

}  // namespace pellium::rtmp
