// VARIANT: the tagged value that crosses IDispatch::Invoke, with the helpers that own,
// copy and convert it. A VARIANT owns its BSTR and holds one reference on its interface
// pointer; VariantClear gives both back.
//
// Kinds handled by VariantClear/VariantCopy: every scalar kind below, VT_BSTR, VT_DISPATCH
// and VT_UNKNOWN. Arrays (VT_ARRAY) and by-reference values are not owned here yet: Clear
// and Copy refuse VT_ARRAY with DISP_E_BADVARTYPE and copy VT_BYREF as the bare pointer.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

struct IUnknown;
struct IDispatch;

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;  // days since 1899-12-30, the time of day as the fraction
using DISPID = int32_t;
using LCID = uint32_t;
using FLOAT = float;
using DOUBLE = double;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_BLOB = 65,
  VT_BLOB_OBJECT = 70,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// Currency: a 64-bit integer scaled by 10,000.
struct CY {
  int64_t int64;
};

// Fixed-point decimal: the 96-bit magnitude Hi32:Lo64 divided by 10^scale, negative when
// sign is DECIMAL_NEG.
struct DECIMAL {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
};
constexpr BYTE DECIMAL_NEG = 0x80;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    char* pszVal;      // VT_LPSTR, not owned
    wchar_t* pwszVal;  // VT_LPWSTR, not owned
    void* byref;
    DECIMAL decVal;
  };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Releases what v owns and leaves it VT_EMPTY. DISP_E_BADVARTYPE for kinds it cannot own.
HRESULT VariantClear(VARIANT* v);
// Clears dest, then makes it a deep copy of src (BSTR copied, interface AddRef'd).
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Converts src to the kind vt into dest (dest may be src). Supported targets: VT_BSTR,
// VT_R8, VT_I4 and VT_BOOL from the scalar kinds, VT_BSTR and each other. On failure dest is
// left as it was. Texts are read and written in the C conventions ("." decimal point).
constexpr USHORT VARIANT_ALPHABOOL = 0x2;  // booleans become "True"/"False" rather than "-1"/"0"
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// Automation dates <-> calendar time, both in wall-clock terms (no time zone is involved).
// The date is rounded to the nearest second. FALSE outside the years 100 to 9999.
BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* out);
BOOL SystemTimeToVariantTime(const SYSTEMTIME* in, DATE* out);

// Invoke's arguments: rgvarg holds them in reverse order (the last argument first).
struct DISPPARAMS {
  VARIANTARG* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

// What a failing Invoke tells its caller besides DISP_E_EXCEPTION. The caller owns the texts
// and frees them with com::ClearExcepInfo.
struct EXCEPINFO {
  WORD wCode = 0;
  WORD wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  DWORD dwHelpContext = 0;
  void* pvReserved = nullptr;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
  SCODE scode = 0;
};

namespace com {

void ClearExcepInfo(EXCEPINFO* e);
// Fills e (when not null) for a DISP_E_EXCEPTION answer and returns DISP_E_EXCEPTION.
HRESULT FillExcepInfo(EXCEPINFO* e, SCODE code, std::wstring_view source, std::wstring_view description);

}  // namespace com
