#include "login/protocol/Encoding.h"

#include "platform/win32/text.h"

namespace login {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The byte of the escape at text[i] ("%XX"), or -1.
int EscapedByte(std::wstring_view text, size_t i) {
  if (i + 2 >= text.size() || text[i] != L'%') return -1;
  const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

std::wstring EncodeUriComponent(std::wstring_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  for (unsigned char c : win32::WideToUtf8(text)) {
    if (Unreserved(c)) {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      out.push_back(L'%');
      out.push_back(static_cast<wchar_t>(kHex[c >> 4]));
      out.push_back(static_cast<wchar_t>(kHex[c & 0xF]));
    }
  }
  return out;
}

bool DecodeUriComponent(std::wstring_view text, std::wstring* out) {
  std::wstring result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != L'%') {
      result.push_back(text[i++]);
      continue;
    }
    const int lead = EscapedByte(text, i);
    if (lead < 0) return false;
    i += 3;
    if (lead < 0x80) {
      result.push_back(static_cast<wchar_t>(lead));
      continue;
    }
    int more;
    char32_t cp;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, cp = lead & 0x07, min = 0x10000;
    } else {
      return false;  // continuation byte or a lead byte no character starts with
    }
    for (int k = 0; k < more; ++k) {
      const int b = EscapedByte(text, i);
      if (b < 0 || (b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | static_cast<char32_t>(b & 0x3F);
      i += 3;
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    result.push_back(static_cast<wchar_t>(cp));
  }
  *out = std::move(result);
  return true;
}

}  // namespace login
