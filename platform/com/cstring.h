// CStringW: the wide string value class of ATL, as far as the system uses it. A plain value
// (it may cross a library boundary by value between modules built with this header).
#pragma once

#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"

class CStringW {
 public:
  using XCHAR = wchar_t;
  using PCXSTR = const wchar_t*;

  CStringW() = default;
  CStringW(const wchar_t* text) : s_(text ? text : L"") {}  // NOLINT: converts like the original
  CStringW(const wchar_t* text, int length) : s_(text ? std::wstring(text, length > 0 ? length : 0) : std::wstring()) {}
  CStringW(std::wstring_view text) : s_(text) {}  // NOLINT

  PCXSTR GetString() const noexcept { return s_.c_str(); }
  operator PCXSTR() const noexcept { return s_.c_str(); }  // NOLINT
  int GetLength() const noexcept { return static_cast<int>(s_.size()); }
  bool IsEmpty() const noexcept { return s_.empty(); }
  void Empty() noexcept { s_.clear(); }
  wchar_t GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }

  CStringW& operator=(const wchar_t* text) {
    s_ = text ? text : L"";
    return *this;
  }
  CStringW& operator+=(const CStringW& other) {
    s_ += other.s_;
    return *this;
  }
  friend CStringW operator+(CStringW a, const CStringW& b) { return a += b; }
  friend bool operator==(const CStringW& a, const CStringW& b) { return a.s_ == b.s_; }
  friend bool operator!=(const CStringW& a, const CStringW& b) { return a.s_ != b.s_; }

  // Removes white space (as iswspace sees it) at both ends.
  CStringW& Trim() {
    size_t b = 0, e = s_.size();
    while (b < e && std::iswspace(s_[b])) ++b;
    while (e > b && std::iswspace(s_[e - 1])) --e;
    s_ = s_.substr(b, e - b);
    return *this;
  }

  // A BSTR copy for the caller to free; embedded zeros kept.
  BSTR AllocSysString() const { return com::AllocBstr(s_); }

 private:
  std::wstring s_;
};

using CString = CStringW;
