// GUIDs (class ids, interface ids) and their registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <string>
#include <string_view>

#include "platform/com/hresult.h"

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
bool operator<(const GUID& a, const GUID& b);  // any strict order, for map keys
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;

// Win32-shaped: writes the braced upper-case form with its terminator; returns the characters
// written including the terminator (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID guid, wchar_t* out, int cchMax);
// Reads the braced form (hex digits in either case). CO_E_CLASSSTRING when malformed.
HRESULT CLSIDFromString(const wchar_t* text, CLSID* out);
HRESULT IIDFromString(const wchar_t* text, IID* out);

namespace com {

std::wstring GuidToString(REFGUID guid);
// Accepts the braced form only; false when anything else is given.
bool GuidFromString(std::wstring_view text, GUID* out);

}  // namespace com
