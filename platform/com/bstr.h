// BSTR: a length-prefixed, zero-terminated wide text owned by whoever holds it and freed with
// SysFreeString. OLECHAR is wchar_t (UTF-32 on Linux), so lengths count wchar_t units; the
// byte length is that count times sizeof(wchar_t). A null BSTR is the empty text.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/hresult.h"

using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);            // nullptr in gives nullptr
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);  // text may be nullptr: len zeros
void SysFreeString(BSTR s);                           // nullptr is fine
UINT SysStringLen(BSTR s);
UINT SysStringByteLen(BSTR s);
// Replaces *s with a copy of text; FALSE when out of memory (then *s is unchanged).
BOOL SysReAllocString(BSTR* s, const OLECHAR* text);

namespace com {

BSTR AllocBstr(std::wstring_view text);  // embedded zeros kept
std::wstring BstrToWstring(BSTR s);      // nullptr gives ""

}  // namespace com
