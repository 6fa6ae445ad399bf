#include "camera/stream/rtmp/amf0.h"

#include <librtmp/amf.h>

#include <algorithm>
#include <climits>
#include <deque>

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

// librtmp's texts are pointer and length; it only reads them when encoding.
AVal Text(std::string_view s) { return AVal{const_cast<char*>(s.data()), static_cast<int>(s.size())}; }

// Runs an encoder of librtmp into a buffer with room for `size` bytes and a little more.
// librtmp's object encoders skip a property that does not fit, or that they cannot write,
// and carry on; so the buffer is sized from the value beforehand and what they wrote must
// be exactly that size.
template <typename Encode>
bool EncodeInto(std::string& out, size_t size, Encode encode) {
  std::string buf(size + 16, '\0');
  char* end = encode(&buf[0], &buf[0] + buf.size());
  if (end == nullptr || static_cast<size_t>(end - buf.data()) != size) return false;
  out.append(buf.data(), size);
  return true;
}

size_t StringSize(size_t n) { return n > 0xFFFF ? 5 + n : 3 + n; }

// The bytes a value takes in AMF0.
size_t EncodedSize(const AmfValue& v) {
  switch (v.type) {
    case AmfType::Number:
      return 9;
    case AmfType::Boolean:
      return 2;
    case AmfType::String:
    case AmfType::LongString:
      return StringSize(v.text.size());
    case AmfType::Object:
    case AmfType::EcmaArray: {
      size_t n = v.type == AmfType::Object ? 1 + 3 : 1 + 4 + 3;
      for (const auto& p : v.props) n += 2 + std::min<size_t>(p.first.size(), 0xFFFF) + EncodedSize(p.second);
      return n;
    }
    case AmfType::StrictArray: {
      size_t n = 1 + 4;
      for (const auto& item : v.items) n += EncodedSize(item);
      return n;
    }
    default:
      return 1;
  }
}

// Builds librtmp's form of a value. Names and texts point into `v`, which must outlive
// the result; property arrays live in `store`.
bool ToProp(const AmfValue& v, std::string_view name, AMFObjectProperty* p,
            std::deque<std::vector<AMFObjectProperty>>* store) {
  *p = AMFObjectProperty{};
  // A property name has a 16-bit length; a longer one is cut.
  p->p_name = Text(name.substr(0, 0xFFFF));
  switch (v.type) {
    case AmfType::Number:
      p->p_type = AMF_NUMBER;
      p->p_vu.p_number = v.number;
      return true;
    case AmfType::Boolean:
      p->p_type = AMF_BOOLEAN;
      p->p_vu.p_number = v.boolean ? 1 : 0;
      return true;
    case AmfType::String:
    case AmfType::LongString:
      if (v.text.size() > INT_MAX) return false;
      p->p_type = AMF_STRING;  // librtmp writes a long string when the text needs one
      p->p_vu.p_aval = Text(v.text);
      return true;
    case AmfType::Null:
      p->p_type = AMF_NULL;
      return true;
    case AmfType::Object:
    case AmfType::EcmaArray:
    case AmfType::StrictArray: {
      bool items = v.type == AmfType::StrictArray;
      size_t n = items ? v.items.size() : v.props.size();
      if (n > INT_MAX) return false;
      store->emplace_back(n);
      std::vector<AMFObjectProperty>& props = store->back();
      for (size_t i = 0; i < n; ++i) {
        bool ok = items ? ToProp(v.items[i], {}, &props[i], store)
                        : ToProp(v.props[i].second, v.props[i].first, &props[i], store);
        if (!ok) return false;
      }
      p->p_type = v.type == AmfType::Object ? AMF_OBJECT : items ? AMF_STRICT_ARRAY : AMF_ECMA_ARRAY;
      p->p_vu.p_object.o_num = static_cast<int>(n);
      p->p_vu.p_object.o_props = props.data();
      return true;
    }
    case AmfType::Undefined:
    case AmfType::Date:
      return false;
  }
  return false;
}

// What librtmp gave back, as a tree of our own (its texts point into the input).
AmfValue FromProp(const AMFObjectProperty& p) {
  AmfValue v;
  switch (p.p_type) {
    case AMF_NUMBER:
      v = AmfValue::Number(p.p_vu.p_number);
      break;
    case AMF_BOOLEAN:
      v = AmfValue::Bool(p.p_vu.p_number != 0);
      break;
    case AMF_STRING:
    case AMF_LONG_STRING:
      // librtmp reads both kinds as one; the length tells which it was.
      v = AmfValue::String(std::string(p.p_vu.p_aval.av_val != nullptr ? p.p_vu.p_aval.av_val : "",
                                       static_cast<size_t>(p.p_vu.p_aval.av_len)));
      break;
    case AMF_DATE:
      v.type = AmfType::Date;
      v.number = p.p_vu.p_number;
      break;
    case AMF_OBJECT:
    case AMF_ECMA_ARRAY:
    case AMF_STRICT_ARRAY: {
      const AMFObject& o = p.p_vu.p_object;
      v.type = p.p_type == AMF_OBJECT ? AmfType::Object
               : p.p_type == AMF_ECMA_ARRAY ? AmfType::EcmaArray
                                            : AmfType::StrictArray;
      for (int i = 0; i < o.o_num; ++i) {
        const AMFObjectProperty& c = o.o_props[i];
        if (v.type == AmfType::StrictArray) {
          v.items.push_back(FromProp(c));
        } else {
          std::string key(c.p_name.av_val != nullptr ? c.p_name.av_val : "", static_cast<size_t>(c.p_name.av_len));
          v.props.emplace_back(std::move(key), FromProp(c));
        }
      }
      break;
    }
    default:  // null, and undefined, which librtmp reads as null
      break;
  }
  return v;
}

// Walks peer bytes the way librtmp's decoder will, refusing anything it would fail on or
// that goes beyond our bounds. A value's bytes are counted against what remains before
// anything past them is looked at.
class Checker {
 public:
  Checker(const uint8_t* data, size_t len) : d_(data), len_(len) {}

  bool All() {
    size_t pos = 0;
    while (pos < len_) {
      if (EndMarkerAt(pos) || !Value(&pos, 0)) return false;
    }
    return true;
  }

 private:
  bool Need(size_t pos, size_t n) const { return pos <= len_ && n <= len_ - pos; }
  bool EndMarkerAt(size_t pos) const { return Need(pos, 3) && d_[pos] == 0 && d_[pos + 1] == 0 && d_[pos + 2] == 9; }

  bool Value(size_t* pos, int depth) {
    if (depth > kAmfMaxDepth || ++values_ > kAmfMaxValues || !Need(*pos, 1)) return false;
    uint8_t marker = d_[(*pos)++];
    switch (marker) {
      case AMF_NUMBER:
        return Skip(pos, 8);
      case AMF_BOOLEAN:
        return Skip(pos, 1);
      case AMF_STRING:
        if (!Need(*pos, 2)) return false;
        *pos += 2;
        return Skip(pos, be16(d_ + *pos - 2));
      case AMF_LONG_STRING:
        if (!Need(*pos, 4)) return false;
        *pos += 4;
        return Skip(pos, be32(d_ + *pos - 4));
      case AMF_NULL:
      case AMF_UNDEFINED:
        return true;
      case AMF_OBJECT:
        return Props(pos, depth);
      case AMF_ECMA_ARRAY:
        // The count is only a hint; the entries end with the end marker.
        return Skip(pos, 4) && Props(pos, depth);
      case AMF_STRICT_ARRAY: {
        if (!Need(*pos, 4)) return false;
        uint32_t count = be32(d_ + *pos);
        *pos += 4;
        // Every item takes at least a byte, so a count beyond the input is malformed.
        if (count > len_ - *pos) return false;
        for (uint32_t i = 0; i < count; ++i) {
          if (!Value(pos, depth + 1)) return false;
        }
        return true;
      }
      case AMF_DATE:
        return Skip(pos, 10);
      default:
        return false;
    }
  }

  // Named entries up to the end marker, which must be there.
  bool Props(size_t* pos, int depth) {
    for (;;) {
      if (EndMarkerAt(*pos)) {
        *pos += 3;
        return true;
      }
      // librtmp wants a name's length, a byte of name or a marker, and a value's marker.
      if (!Need(*pos, 4)) return false;
      size_t n = be16(d_ + *pos);
      *pos += 2;
      if (!Skip(pos, n) || !Value(pos, depth + 1)) return false;
    }
  }

  bool Skip(size_t* pos, size_t n) {
    if (!Need(*pos, n)) return false;
    *pos += n;
    return true;
  }

  const uint8_t* d_;
  size_t len_;
  size_t values_ = 0;
};

}  // namespace

void amf_put_number(std::string& out, double v) {
  EncodeInto(out, 9, [v](char* b, char* e) { return AMF_EncodeNumber(b, e, v); });
}

void amf_put_bool(std::string& out, bool v) {
  EncodeInto(out, 2, [v](char* b, char* e) { return AMF_EncodeBoolean(b, e, v ? 1 : 0); });
}

void amf_put_string(std::string& out, std::string_view s) {
  if (s.size() > INT_MAX) return;
  AVal text = Text(s);
  EncodeInto(out, StringSize(s.size()), [&text](char* b, char* e) { return AMF_EncodeString(b, e, &text); });
}

void amf_put_null(std::string& out) {
  AMFObjectProperty null{};
  null.p_type = AMF_NULL;
  EncodeInto(out, 1, [&null](char* b, char* e) { return AMFProp_Encode(&null, b, e); });
}

bool amf_encode(std::string& out, const AmfValue& v) {
  std::deque<std::vector<AMFObjectProperty>> store;
  AMFObjectProperty p;
  if (!ToProp(v, {}, &p, &store)) return false;
  return EncodeInto(out, EncodedSize(v), [&p](char* b, char* e) { return AMFProp_Encode(&p, b, e); });
}

bool amf_well_formed(const uint8_t* data, size_t len) {
  return len <= INT_MAX && Checker(data, len).All();
}

bool amf_decode_all(const uint8_t* data, size_t len, std::vector<AmfValue>* out) {
  if (!amf_well_formed(data, len)) return false;
  AMFObject obj{};
  int used = AMF_Decode(&obj, reinterpret_cast<const char*>(data), static_cast<int>(len), 0);
  bool whole = used == static_cast<int>(len);
  if (whole) {
    for (int i = 0; i < obj.o_num; ++i) out->push_back(FromProp(obj.o_props[i]));
  }
  AMF_Reset(&obj);
  return whole;
}

}  // namespace pellium::rtmp
