#include "platform/com/guid.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <tuple>

const IID IID_NULL = {};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

bool operator<(const GUID& a, const GUID& b) {
  if (std::tie(a.Data1, a.Data2, a.Data3) != std::tie(b.Data1, b.Data2, b.Data3)) {
    return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3);
  }
  return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

namespace com {

std::wstring GuidToString(REFGUID g) {
  wchar_t buf[40];
  std::swprintf(buf, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buf;
}

bool GuidFromString(std::wstring_view text, GUID* out) {
  // {8-4-4-4-12}
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
  for (size_t d : {9u, 14u, 19u, 24u}) {
    if (text[d] != L'-') return false;
  }
  uint8_t bytes[16];
  int n = 0;
  for (size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    const wchar_t c = text[i];
    int h;
    if (c >= L'0' && c <= L'9') {
      h = c - L'0';
    } else if (c >= L'a' && c <= L'f') {
      h = c - L'a' + 10;
    } else if (c >= L'A' && c <= L'F') {
      h = c - L'A' + 10;
    } else {
      return false;
    }
    if (n % 2 == 0) {
      bytes[n / 2] = static_cast<uint8_t>(h << 4);
    } else {
      bytes[n / 2] = static_cast<uint8_t>(bytes[n / 2] | h);
    }
    ++n;
  }
  n /= 2;
  if (n != 16) return false;
  GUID g;
  g.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(g.Data4, bytes + 8, 8);
  *out = g;
  return true;
}

}  // namespace com

int StringFromGUID2(REFGUID guid, wchar_t* out, int cchMax) {
  std::wstring s = com::GuidToString(guid);
  if (out == nullptr || cchMax < static_cast<int>(s.size()) + 1) return 0;
  std::wmemcpy(out, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size()) + 1;
}

HRESULT CLSIDFromString(const wchar_t* text, CLSID* out) {
  if (out == nullptr) return E_INVALIDARG;
  if (text == nullptr) {
    *out = CLSID{};
    return NOERROR;
  }
  return com::GuidFromString(text, out) ? NOERROR : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(const wchar_t* text, IID* out) {
  if (out == nullptr || text == nullptr) return E_INVALIDARG;
  return com::GuidFromString(text, out) ? S_OK : E_INVALIDARG;
}
