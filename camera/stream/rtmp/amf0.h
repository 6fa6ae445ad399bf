// AMF0: the value encoding of RTMP commands and data messages.
//
// Decoding takes bytes from a peer, so it is bounded everywhere: lengths are checked
// against what remains, nesting is limited, and one decode makes at most a fixed number
// of values however the input is shaped. References, AMF3 switches and other types a
// command never carries are refused as malformed.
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
  Undefined = 0x06,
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

// Appends the encoding of one value.
void amf_encode(std::string& out, const AmfValue& v);
// Shorthands for the values a command writes most.
void amf_put_number(std::string& out, double v);
void amf_put_bool(std::string& out, bool v);
void amf_put_string(std::string& out, std::string_view s);  // long string beyond 65535 bytes
void amf_put_null(std::string& out);

// Decodes one value at *pos and advances it. False for malformed or truncated input,
// nesting deeper than kAmfMaxDepth or more than kAmfMaxValues values in one call.
bool amf_decode(const uint8_t* data, size_t len, size_t* pos, AmfValue* out);
// Decodes values until the input ends. False when any value is malformed; `out` then
// holds the values before it.
bool amf_decode_all(const uint8_t* data, size_t len, std::vector<AmfValue>* out);

}  // namespace pellium::rtmp
