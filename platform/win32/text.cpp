#include "platform/win32/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

thread_local DWORD g_lastError = 0;

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

const char* CharsetOf(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_UTF8:
      return "UTF-8";
    case CP_GBK:
      return "GBK";
    default:
      return nullptr;
  }
}

std::string WideToCodePage(UINT codePage, std::wstring_view wide, bool* ok) {
  std::string utf8 = win32::WideToUtf8(wide);
  const char* cs = CharsetOf(codePage);
  if (cs == nullptr) {
    *ok = false;
    return {};
  }
  *ok = true;
  if (std::strcmp(cs, "UTF-8") == 0) return utf8;
  return win32::ConvertCharset(utf8, "UTF-8", cs, ok);
}

}  // namespace

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD code) { g_lastError = code; }

namespace win32 {

std::wstring Utf8ToWide(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<wchar_t>(c));
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1; cp = c & 0x1F; min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2; cp = c & 0x0F; min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3; cp = c & 0x07; min = 0x10000;
    } else {
      out.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    if (i + extra >= n) {
      // Truncated sequence at the end of the text.
      out.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        good = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!good || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view w) {
  std::string out;
  out.reserve(w.size());
  for (wchar_t c : w) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

std::string ConvertCharset(std::string_view bytes, const char* from, const char* to, bool* ok) {
  if (ok) *ok = false;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  out.resize(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
    } else {
      // EILSEQ or EINVAL: skip one input byte and go on.
      ++in;
      --inLeft;
    }
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  iconv_close(cd);
  if (ok) *ok = true;
  return out;
}

std::wstring AsciiLower(std::wstring_view s) {
  std::wstring out(s);
  for (auto& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

}  // namespace win32

int MultiByteToWideChar(UINT codePage, DWORD, const char* in, int inLen, wchar_t* out, int outLen) {
  if (in == nullptr || inLen == 0 || inLen < -1 || outLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* cs = CharsetOf(codePage);
  if (cs == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string_view src = inLen == -1 ? std::string_view(in, std::strlen(in) + 1)
                                     : std::string_view(in, static_cast<size_t>(inLen));
  std::wstring wide;
  if (std::strcmp(cs, "UTF-8") == 0) {
    wide = win32::Utf8ToWide(src);
  } else {
    wide = win32::Utf8ToWide(win32::ConvertCharset(src, cs, "UTF-8"));
  }
  const int need = static_cast<int>(wide.size());
  if (outLen == 0) return need;
  if (outLen < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, wide.data(), wide.size() * sizeof(wchar_t));
  return need;
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* in, int inLen, char* out, int outLen,
                        const char*, BOOL* usedDefault) {
  if (usedDefault) *usedDefault = FALSE;
  if (in == nullptr || inLen == 0 || inLen < -1 || outLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring_view src = inLen == -1 ? std::wstring_view(in, std::wcslen(in) + 1)
                                      : std::wstring_view(in, static_cast<size_t>(inLen));
  bool ok = false;
  std::string bytes = WideToCodePage(codePage, src, &ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int need = static_cast<int>(bytes.size());
  if (outLen == 0) return need;
  if (outLen < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  return need;
}
