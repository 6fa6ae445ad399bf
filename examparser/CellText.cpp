#include "examparser/CellText.h"

#include <locale.h>
#include <monetary.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "examparser/DispatchDriver.h"
#include "platform/win32/text.h"

namespace tabulon {
namespace {

std::wstring Ascii(const char* s) {
  std::wstring out;
  for (; *s; ++s) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*s)));
  return out;
}

std::wstring Number(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring Number(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return Ascii(s.c_str());
}

// Currency in the user's locale (from the environment), without touching the process locale.
std::wstring Currency(const CY& cy) {
  const double value = static_cast<double>(cy.int64) / 10000.0;
  locale_t loc = newlocale(LC_MONETARY_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) loc = newlocale(LC_MONETARY_MASK, "C", static_cast<locale_t>(nullptr));
  char buf[128] = {};
  const ssize_t n = loc ? strfmon_l(buf, sizeof buf, loc, "%n", value) : -1;
  if (loc) freelocale(loc);
  if (n < 0) std::snprintf(buf, sizeof buf, "%.2f", value);
  return win32::Utf8ToWide(buf);
}

}  // namespace

std::wstring ValueToText(const VARIANT& v) {
  if (v.vt == (VT_ARRAY | VT_UI1)) return L"[BLOB]";
  switch (v.vt) {
    case VT_EMPTY: return L"";
    case VT_NULL: return L"VT_NULL";
    case VT_I2: return Number("%d", v.iVal);
    case VT_I4: return Number("%d", static_cast<int>(v.lVal));
    case VT_INT: return Number("%d", v.intVal);
    case VT_R4: return Number("%.4f", static_cast<double>(v.fltVal));
    case VT_R8: return Number("%.0f", v.dblVal);
    case VT_CY: return Currency(v.cyVal);
    case VT_DATE: {
      SYSTEMTIME t;
      if (!VariantTimeToSystemTime(v.date, &t)) return L"";
      char buf[64];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                    t.wSecond);
      return Ascii(buf);
    }
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR: {
      CVariant text;
      const HRESULT hr = VariantChangeType(text.get(), &v, 0, VT_BSTR);
      if (FAILED(hr)) throw CAutomationException(hr, L"the cell's text cannot be read");
      return com::BstrToWstring(text->bstrVal);
    }
    case VT_BOOL: return v.boolVal ? L"TRUE" : L"FALSE";
    case VT_DECIMAL: {
      CVariant d;
      const HRESULT hr = VariantChangeType(d.get(), &v, 0, VT_R8);
      if (FAILED(hr)) throw CAutomationException(hr, L"the cell's decimal cannot be read");
      return Number("%.8f", d->dblVal);
    }
    case VT_I1:
    case VT_UI1: return Number("%d", static_cast<int>(v.bVal));
    case VT_UI2: return Number("%d", static_cast<int>(v.uiVal));
    case VT_UI4: return Number("%u", static_cast<unsigned>(v.ulVal));
    case VT_UINT: return Number("%u", v.uintVal);
    case VT_I8: return Number("%d", static_cast<int32_t>(static_cast<uint32_t>(v.llVal)));
    case VT_UI8: return Number("%u", static_cast<uint32_t>(v.ullVal));
    case VT_VOID: return Number("%8x", static_cast<unsigned>(v.ulVal));
    case VT_BLOB:
    case VT_BLOB_OBJECT: return L"[BLOB]";
    default: return L"UN_KNOWN";
  }
}

std::wstring ValueToDate(const VARIANT& v) {
  switch (v.vt) {
    case VT_R8: case VT_R4: case VT_DATE: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2:
    case VT_UI4: case VT_UINT: case VT_I8: case VT_UI8: case VT_DECIMAL:
      break;
    default:
      return L"";
  }
  CVariant serial;
  if (FAILED(VariantChangeType(serial.get(), &v, 0, VT_R8))) return L"";
  constexpr double k1970 = 25569.0;  // serial of 1970-01-01 00:00
  SYSTEMTIME t;
  if (!(serial->dblVal >= k1970) || !VariantTimeToSystemTime(serial->dblVal, &t)) return L"";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return Ascii(buf);
}

std::string Narrow(const std::wstring& text) { return win32::WideToUtf8(text); }

std::wstring Widen(const std::string& text) { return win32::Utf8ToWide(text); }

size_t Utf16Length(const std::wstring& text) {
  size_t n = 0;
  for (wchar_t c : text) n += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
  return n;
}

namespace {

// The GBK bytes of one character; 0 when GBK lacks it.
size_t GbkBytes(wchar_t c) {
  if (static_cast<uint32_t>(c) < 0x80) return 1;
  bool ok = false;
  const std::string bytes = win32::ConvertCharset(win32::WideToUtf8(std::wstring(1, c)), "UTF-8", "GBK", &ok);
  return ok ? bytes.size() : 0;
}

}  // namespace

size_t GbkLength(const std::wstring& text) {
  size_t n = 0;
  for (wchar_t c : text) n += std::max<size_t>(GbkBytes(c), 1);
  return n;
}

bool FitsGbk(const std::wstring& text) {
  for (wchar_t c : text) {
    if (GbkBytes(c) == 0) return false;
  }
  return true;
}

bool IsDigits(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

bool ToInt(const std::wstring& text, int* out) {
  if (text.empty() || !IsDigits(text)) return false;
  long long v = 0;
  for (wchar_t c : text) {
    v = v * 10 + (c - L'0');
    if (v > INT_MAX) return false;
  }
  *out = static_cast<int>(v);
  return true;
}

}  // namespace tabulon
