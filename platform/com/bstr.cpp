#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

// Layout: [uint32 length][padding to wchar_t alignment][characters][terminator].
constexpr size_t kHeader = sizeof(wchar_t) > sizeof(uint32_t) ? sizeof(wchar_t) : sizeof(uint32_t);

uint32_t* HeaderOf(BSTR s) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - kHeader);
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
  if (len > (std::numeric_limits<uint32_t>::max() - kHeader) / sizeof(wchar_t) - 1) return nullptr;
  char* block = static_cast<char*>(std::malloc(kHeader + (size_t{len} + 1) * sizeof(wchar_t)));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<uint32_t*>(block) = len;
  BSTR s = reinterpret_cast<BSTR>(block + kHeader);
  if (text != nullptr) {
    std::wmemcpy(s, text, len);
  } else {
    std::wmemset(s, 0, len);
  }
  s[len] = 0;
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR s) {
  if (s != nullptr) std::free(HeaderOf(s));
}

UINT SysStringLen(BSTR s) { return s == nullptr ? 0 : *HeaderOf(s); }

UINT SysStringByteLen(BSTR s) { return SysStringLen(s) * static_cast<UINT>(sizeof(wchar_t)); }

BOOL SysReAllocString(BSTR* s, const OLECHAR* text) {
  if (s == nullptr) return FALSE;
  BSTR copy = SysAllocString(text);
  if (copy == nullptr && text != nullptr) return FALSE;
  SysFreeString(*s);
  *s = copy;
  return TRUE;
}

namespace com {

BSTR AllocBstr(std::wstring_view text) {
  if (text.size() >= std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::wstring BstrToWstring(BSTR s) { return s == nullptr ? std::wstring() : std::wstring(s, SysStringLen(s)); }

}  // namespace com
