#include "camera/stream/rtmp/amf0.h"

#include <cstring>

#include "camera/stream/rtmp/bytes.h"

namespace pellium::rtmp {

AmfValue AmfValue::Number(double v) {
  AmfValue a;
  a.type = AmfType::Number;
  a.number = v;
  return a;
}

AmfValue AmfValue::Bool(bool v) {
  AmfValue a;
  a.type = AmfType::Boolean;
  a.boolean = v;
  return a;
}

AmfValue AmfValue::String(std::string v) {
  AmfValue a;
  a.type = v.size() > 0xFFFF ? AmfType::LongString : AmfType::String;
  a.text = std::move(v);
  return a;
}

AmfValue AmfValue::Null() { return AmfValue(); }

AmfValue AmfValue::Object(std::vector<std::pair<std::string, AmfValue>> props) {
  AmfValue a;
  a.type = AmfType::Object;
  a.props = std::move(props);
  return a;
}

AmfValue AmfValue::Ecma(std::vector<std::pair<std::string, AmfValue>> props) {
  AmfValue a;
  a.type = AmfType::EcmaArray;
  a.props = std::move(props);
  return a;
}

const AmfValue* AmfValue::get(std::string_view key) const {
  for (const auto& p : props) {
    if (p.first == key) return &p.second;
  }
  return nullptr;
}

AmfValue& AmfValue::set(std::string key, AmfValue v) {
  props.emplace_back(std::move(key), std::move(v));
  return *this;
}

namespace {

void PutDouble(std::string& out, double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  put_be32(out, static_cast<uint32_t>(bits >> 32));
  put_be32(out, static_cast<uint32_t>(bits));
}

// A property name: u16 length and the bytes (names are short; a longer one is cut).
void PutKey(std::string& out, std::string_view key) {
  if (key.size() > 0xFFFF) key = key.substr(0, 0xFFFF);
  put_be16(out, static_cast<uint32_t>(key.size()));
  out.append(key.data(), key.size());
}

void PutProps(std::string& out, const std::vector<std::pair<std::string, AmfValue>>& props) {
  for (const auto& p : props) {
    PutKey(out, p.first);
    amf_encode(out, p.second);
  }
  out.append("\0\0\x09", 3);
}


double GetDouble(const uint8_t* p) {
  uint64_t bits = static_cast<uint64_t>(be32(p)) << 32 | be32(p + 4);
  double v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

class Decoder {
 public:
  Decoder(const uint8_t* data, size_t len) : d_(data), len_(len) {}

  bool Value(size_t* pos, AmfValue* out, int depth) {
    if (depth > kAmfMaxDepth || ++values_ > kAmfMaxValues) return false;
    if (*pos >= len_) return false;
    uint8_t marker = d_[(*pos)++];
    switch (marker) {
      case 0x00:
        if (!Need(*pos, 8)) return false;
        *out = AmfValue::Number(GetDouble(d_ + *pos));
        *pos += 8;
        return true;
      case 0x01:
        if (!Need(*pos, 1)) return false;
        *out = AmfValue::Bool(d_[(*pos)++] != 0);
        return true;
      case 0x02:
      case 0x0C: {
        size_t width = marker == 0x02 ? 2 : 4;
        if (!Need(*pos, width)) return false;
        size_t n = width == 2 ? be16(d_ + *pos) : be32(d_ + *pos);
        *pos += width;
        if (!Need(*pos, n)) return false;
        out->type = marker == 0x02 ? AmfType::String : AmfType::LongString;
        out->text.assign(reinterpret_cast<const char*>(d_ + *pos), n);
        *pos += n;
        return true;
      }
      case 0x03:
        out->type = AmfType::Object;
        return Props(pos, out, depth);
      case 0x10: {  // typed object: a class name, then an object's properties
        if (!Need(*pos, 2)) return false;
        size_t n = be16(d_ + *pos);
        *pos += 2;
        if (!Need(*pos, n)) return false;
        *pos += n;
        out->type = AmfType::Object;
        return Props(pos, out, depth);
      }
      case 0x05:
        out->type = AmfType::Null;
        return true;
      case 0x06:
        out->type = AmfType::Undefined;
        return true;
      case 0x08:
        // The count is only a hint; the properties end with the object end marker.
        if (!Need(*pos, 4)) return false;
        *pos += 4;
        out->type = AmfType::EcmaArray;
        return Props(pos, out, depth);
      case 0x0A: {
        if (!Need(*pos, 4)) return false;
        uint32_t count = be32(d_ + *pos);
        *pos += 4;
        out->type = AmfType::StrictArray;
        // Every item takes at least one byte, so a count beyond the input is malformed
        // and nothing is sized from it.
        if (count > len_ - *pos) return false;
        for (uint32_t i = 0; i < count; ++i) {
          AmfValue item;
          if (!Value(pos, &item, depth + 1)) return false;
          out->items.push_back(std::move(item));
        }
        return true;
      }
      case 0x0B:
        if (!Need(*pos, 10)) return false;
        out->type = AmfType::Date;
        out->number = GetDouble(d_ + *pos);
        *pos += 10;
        return true;
      default:
        return false;  // references, AMF3, movie clips, record sets, XML: not in commands
    }
  }

 private:
  bool Need(size_t pos, size_t n) const { return pos <= len_ && n <= len_ - pos; }

  bool Props(size_t* pos, AmfValue* out, int depth) {
    for (;;) {
      if (!Need(*pos, 3)) return false;
      size_t n = be16(d_ + *pos);
      if (n == 0 && d_[*pos + 2] == 0x09) {
        *pos += 3;
        return true;
      }
      *pos += 2;
      if (!Need(*pos, n)) return false;
      std::string key(reinterpret_cast<const char*>(d_ + *pos), n);
      *pos += n;
      AmfValue v;
      if (!Value(pos, &v, depth + 1)) return false;
      out->props.emplace_back(std::move(key), std::move(v));
    }
  }

  const uint8_t* d_;
  size_t len_;
  size_t values_ = 0;
};

}  // namespace

void amf_put_number(std::string& out, double v) {
  out.push_back(0x00);
  PutDouble(out, v);
}

void amf_put_bool(std::string& out, bool v) {
  out.push_back(0x01);
  out.push_back(v ? 1 : 0);
}

void amf_put_string(std::string& out, std::string_view s) {
  if (s.size() > 0xFFFF) {
    out.push_back(0x0C);
    put_be32(out, static_cast<uint32_t>(s.size()));
  } else {
    out.push_back(0x02);
    put_be16(out, static_cast<uint32_t>(s.size()));
  }
  out.append(s.data(), s.size());
}

void amf_put_null(std::string& out) { out.push_back(0x05); }

void amf_encode(std::string& out, const AmfValue& v) {
  switch (v.type) {
    case AmfType::Number:
      amf_put_number(out, v.number);
      break;
    case AmfType::Boolean:
      amf_put_bool(out, v.boolean);
      break;
    case AmfType::String:
    case AmfType::LongString:
      amf_put_string(out, v.text);
      break;
    case AmfType::Object:
      out.push_back(0x03);
      PutProps(out, v.props);
      break;
    case AmfType::Null:
      amf_put_null(out);
      break;
    case AmfType::Undefined:
      out.push_back(0x06);
      break;
    case AmfType::EcmaArray:
      out.push_back(0x08);
      put_be32(out, static_cast<uint32_t>(v.props.size()));
      PutProps(out, v.props);
      break;
    case AmfType::StrictArray:
      out.push_back(0x0A);
      put_be32(out, static_cast<uint32_t>(v.items.size()));
      for (const auto& item : v.items) amf_encode(out, item);
      break;
    case AmfType::Date:
      out.push_back(0x0B);
      PutDouble(out, v.number);
      put_be16(out, 0);
      break;
  }
}

bool amf_decode(const uint8_t* data, size_t len, size_t* pos, AmfValue* out) {
  Decoder d(data, len);
  *out = AmfValue();
  return d.Value(pos, out, 0);
}

bool amf_decode_all(const uint8_t* data, size_t len, std::vector<AmfValue>* out) {
  Decoder d(data, len);
  size_t pos = 0;
  while (pos < len) {
    AmfValue v;
    if (!d.Value(&pos, &v, 0)) return false;
    out->push_back(std::move(v));
  }
  return true;
}

}  // namespace pellium::rtmp
