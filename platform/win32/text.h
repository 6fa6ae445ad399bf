// Text conversions of the stand-in layer. The system code page (CP_ACP) is UTF-8 on Linux;
// code page 936 (GBK) is available for the places where a peer sees GBK bytes.
// No conversion touches the process locale; all are safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_GBK = 936;
constexpr UINT CP_UTF8 = 65001;

// Win32-shaped entry points: with a zero output size they return the size needed
// (in characters or bytes, counting the terminator when the input length is -1).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* in, int inLen, wchar_t* out, int outLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* in, int inLen, char* out, int outLen,
                        const char* defaultChar, BOOL* usedDefault);

namespace win32 {

// UTF-8 <-> wide. Invalid UTF-8 sequences become U+FFFD; wide characters that are not Unicode
// scalar values become U+FFFD when encoded.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// Conversions through a named character set ("gbk", "UTF-8", ...). Characters that do not
// convert are skipped. An unknown character set gives an empty result and false from *ok.
std::string ConvertCharset(std::string_view bytes, const char* from, const char* to, bool* ok = nullptr);

// Lower-cases ASCII letters only; used for the case-insensitive names of profiles and the registry.
std::wstring AsciiLower(std::wstring_view s);

}  // namespace win32
