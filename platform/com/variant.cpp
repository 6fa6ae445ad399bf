#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/interfaces.h"

namespace {

// Days between 1970-01-01 and the civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*m <= 2));
}

constexpr int64_t kDaysFrom1899To1970 = 25569;
// Dates of the years 100 to 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDateExclusive = 2958466.0;

bool IsOwnedKind(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_VARIANT:
      return true;
    default:
      return false;
  }
}

bool AsInt64(const VARIANT& v, int64_t* out) {
  switch (v.vt) {
    case VT_I1: *out = v.cVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_I2: *out = v.iVal; return true;
    case VT_UI2: *out = v.uiVal; return true;
    case VT_I4: *out = v.lVal; return true;
    case VT_INT: *out = v.intVal; return true;
    case VT_UI4: *out = v.ulVal; return true;
    case VT_UINT: *out = v.uintVal; return true;
    case VT_I8: *out = v.llVal; return true;
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return true;
    default: return false;
  }
}

double DecimalToDouble(const DECIMAL& d) {
  double v = static_cast<double>(d.Hi32) * 18446744073709551616.0 + static_cast<double>(d.Lo64);
  v /= std::pow(10.0, d.scale);
  return (d.sign & DECIMAL_NEG) ? -v : v;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string FormatDouble(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

std::string DecimalText(const DECIMAL& d) {
  unsigned __int128 mag = (static_cast<unsigned __int128>(d.Hi32) << 64) | d.Lo64;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag != 0);
  const size_t scale = d.scale > 28 ? 28 : d.scale;
  if (scale > 0) {
    while (digits.size() <= scale) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - static_cast<std::ptrdiff_t>(scale), '.');
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  if ((d.sign & DECIMAL_NEG) && digits != "0") digits.insert(digits.begin(), '-');
  return digits;
}

std::string CurrencyText(const CY& c) {
  DECIMAL d{};
  d.scale = 4;
  d.sign = c.int64 < 0 ? DECIMAL_NEG : 0;
  d.Lo64 = c.int64 < 0 ? 0 - static_cast<uint64_t>(c.int64) : static_cast<uint64_t>(c.int64);
  return DecimalText(d);
}

HRESULT ToText(const VARIANT& src, USHORT flags, std::wstring* out) {
  int64_t i = 0;
  switch (src.vt) {
    case VT_EMPTY: out->clear(); return S_OK;
    case VT_BSTR: *out = com::BstrToWstring(src.bstrVal); return S_OK;
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL) {
        *out = src.boolVal ? L"True" : L"False";
        return S_OK;
      }
      *out = src.boolVal ? L"-1" : L"0";
      return S_OK;
    case VT_UI8: *out = std::to_wstring(src.ullVal); return S_OK;
    case VT_R4: *out = Widen(FormatDouble(src.fltVal, 7)); return S_OK;
    case VT_R8: *out = Widen(FormatDouble(src.dblVal, 15)); return S_OK;
    case VT_CY: *out = Widen(CurrencyText(src.cyVal)); return S_OK;
    case VT_DECIMAL: *out = Widen(DecimalText(src.decVal)); return S_OK;
    case VT_DATE: {
      SYSTEMTIME t;
      if (!VariantTimeToSystemTime(src.date, &t)) return DISP_E_OVERFLOW;
      char buf[48];
      std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                    t.wMinute, t.wSecond);
      *out = Widen(buf);
      return S_OK;
    }
    case VT_LPSTR: case VT_LPWSTR: return DISP_E_BADVARTYPE;
    default:
      if (AsInt64(src, &i)) {
        *out = std::to_wstring(i);
        return S_OK;
      }
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ParseNumber(BSTR text, double* out) {
  std::string narrow;
  for (UINT k = 0; k < SysStringLen(text); ++k) {
    const wchar_t c = text[k];
    if (c > 0x7F) return DISP_E_TYPEMISMATCH;
    narrow.push_back(static_cast<char>(c));
  }
  size_t b = narrow.find_first_not_of(' ');
  size_t e = narrow.find_last_not_of(' ');
  if (b == std::string::npos) return DISP_E_TYPEMISMATCH;
  const char* first = narrow.data() + b;
  const char* last = narrow.data() + e + 1;
  if (*first == '+') ++first;
  double v = 0;
  auto r = std::from_chars(first, last, v);
  if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  if (r.ec != std::errc() || r.ptr != last) return DISP_E_TYPEMISMATCH;
  *out = v;
  return S_OK;
}

HRESULT ToDouble(const VARIANT& src, double* out) {
  int64_t i = 0;
  switch (src.vt) {
    case VT_EMPTY: *out = 0; return S_OK;
    case VT_R4: *out = src.fltVal; return S_OK;
    case VT_R8: *out = src.dblVal; return S_OK;
    case VT_DATE: *out = src.date; return S_OK;
    case VT_CY: *out = static_cast<double>(src.cyVal.int64) / 10000.0; return S_OK;
    case VT_DECIMAL: *out = DecimalToDouble(src.decVal); return S_OK;
    case VT_UI8: *out = static_cast<double>(src.ullVal); return S_OK;
    case VT_BSTR: return ParseNumber(src.bstrVal, out);
    case VT_LPSTR: case VT_LPWSTR: return DISP_E_BADVARTYPE;
    default:
      if (AsInt64(src, &i)) {
        *out = static_cast<double>(i);
        return S_OK;
      }
      return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace

void VariantInit(VARIANT* v) {
  if (v == nullptr) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  if (!(v->vt & VT_BYREF)) {
    if ((v->vt & VT_ARRAY) || !IsOwnedKind(v->vt)) return DISP_E_BADVARTYPE;
    switch (v->vt) {
      case VT_BSTR: SysFreeString(v->bstrVal); break;
      case VT_DISPATCH: if (v->pdispVal) v->pdispVal->Release(); break;
      case VT_UNKNOWN: if (v->punkVal) v->punkVal->Release(); break;
      default: break;
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (dest == src) return S_OK;
  if (!(src->vt & VT_BYREF) && ((src->vt & VT_ARRAY) || !IsOwnedKind(src->vt))) return DISP_E_BADVARTYPE;
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else if (src->vt == VT_DISPATCH && src->pdispVal != nullptr) {
    src->pdispVal->AddRef();
  } else if (src->vt == VT_UNKNOWN && src->punkVal != nullptr) {
    src->punkVal->AddRef();
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (src->vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (vt != VT_BSTR && vt != VT_R8 && vt != VT_I4 && vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
  VARIANT result;
  VariantInit(&result);
  if (src->vt == vt && vt != VT_BSTR) {
    result = *src;
  } else if (vt == VT_BSTR) {
    std::wstring text;
    HRESULT hr = ToText(*src, flags, &text);
    if (FAILED(hr)) return hr;
    result.vt = VT_BSTR;
    result.bstrVal = com::AllocBstr(text);
    if (result.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else {
    double d = 0;
    HRESULT hr = ToDouble(*src, &d);
    if (FAILED(hr)) return hr;
    if (vt == VT_R8) {
      result.vt = VT_R8;
      result.dblVal = d;
    } else if (vt == VT_BOOL) {
      result.vt = VT_BOOL;
      result.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
      const double r = std::nearbyint(d);  // halves go to the even neighbour
      if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) {
        return DISP_E_OVERFLOW;
      }
      result.vt = VT_I4;
      result.lVal = static_cast<LONG>(r);
    }
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* out) {
  if (out == nullptr || !(date >= kMinDate && date < kMaxDateExclusive)) return FALSE;
  // The whole part counts days (backwards before 1899-12-30); the fraction is the time of
  // that day, also for negative dates.
  double whole = std::trunc(date);
  int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
  int64_t day = static_cast<int64_t>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += 1;
  }
  int y;
  unsigned m, d;
  CivilFromDays(day - kDaysFrom1899To1970, &y, &m, &d);
  if (y < 100 || y > 9999) return FALSE;
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  t.wDayOfWeek = static_cast<WORD>(((day - kDaysFrom1899To1970) % 7 + 7 + 4) % 7);  // 1970-01-01: Thursday
  t.wHour = static_cast<WORD>(seconds / 3600);
  t.wMinute = static_cast<WORD>(seconds / 60 % 60);
  t.wSecond = static_cast<WORD>(seconds % 60);
  t.wMilliseconds = 0;
  *out = t;
  return TRUE;
}

BOOL SystemTimeToVariantTime(const SYSTEMTIME* in, DATE* out) {
  if (in == nullptr || out == nullptr) return FALSE;
  static const unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (in->wYear < 100 || in->wYear > 9999 || in->wMonth < 1 || in->wMonth > 12 || in->wDay < 1 ||
      in->wDay > kMonthDays[in->wMonth - 1] || in->wHour > 23 || in->wMinute > 59 || in->wSecond > 59) {
    return FALSE;
  }
  const bool leap = (in->wYear % 4 == 0 && in->wYear % 100 != 0) || in->wYear % 400 == 0;
  if (in->wMonth == 2 && in->wDay == 29 && !leap) return FALSE;
  const int64_t days = DaysFromCivil(in->wYear, in->wMonth, in->wDay) + kDaysFrom1899To1970;
  const double frac = (in->wHour * 3600.0 + in->wMinute * 60.0 + in->wSecond) / 86400.0;
  *out = days < 0 ? static_cast<double>(days) - frac : static_cast<double>(days) + frac;
  return TRUE;
}

namespace com {

void ClearExcepInfo(EXCEPINFO* e) {
  if (e == nullptr) return;
  SysFreeString(e->bstrSource);
  SysFreeString(e->bstrDescription);
  SysFreeString(e->bstrHelpFile);
  *e = EXCEPINFO{};
}

HRESULT FillExcepInfo(EXCEPINFO* e, SCODE code, std::wstring_view source, std::wstring_view description) {
  if (e != nullptr) {
    ClearExcepInfo(e);
    e->scode = code;
    e->bstrSource = AllocBstr(source);
    e->bstrDescription = AllocBstr(description);
  }
  return DISP_E_EXCEPTION;
}

}  // namespace com
