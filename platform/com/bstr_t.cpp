#include "platform/com/bstr_t.h"

#include <cwchar>

#include "platform/win32/text.h"

struct _bstr_t::Data {
  explicit Data(BSTR s) : wide(s) {}
  ~Data() { SysFreeString(wide); }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  BSTR wide;
  std::string narrow;
  bool narrowMade = false;
};

namespace {

BSTR CopyOrThrow(const wchar_t* text, size_t len) {
  if (text == nullptr) return nullptr;
  BSTR s = com::AllocBstr(std::wstring_view(text, len));
  if (s == nullptr) _com_issue_error(E_OUTOFMEMORY);
  return s;
}

}  // namespace

void _bstr_t::Own(BSTR s) { data_ = s == nullptr ? nullptr : std::make_shared<Data>(s); }

_bstr_t::_bstr_t(const char* text) {
  if (text != nullptr) {
    const std::wstring wide = win32::Utf8ToWide(text);
    Own(CopyOrThrow(wide.c_str(), wide.size()));
  }
}

_bstr_t::_bstr_t(const wchar_t* text) {
  if (text != nullptr) Own(CopyOrThrow(text, std::wcslen(text)));
}

_bstr_t::_bstr_t(BSTR bstr, bool copy) { Own(copy ? CopyOrThrow(bstr, SysStringLen(bstr)) : bstr); }

_bstr_t& _bstr_t::operator=(const char* text) {
  *this = _bstr_t(text);
  return *this;
}

_bstr_t& _bstr_t::operator=(const wchar_t* text) {
  *this = _bstr_t(text);
  return *this;
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) {
  *this = *this + other;
  return *this;
}

_bstr_t _bstr_t::operator+(const _bstr_t& other) const {
  std::wstring joined;
  if (data_) joined.assign(data_->wide, length());
  if (other.data_) joined.append(other.data_->wide, other.length());
  _bstr_t out;
  out.Own(CopyOrThrow(joined.c_str(), joined.size()));
  return out;
}

_bstr_t::operator const wchar_t*() const noexcept { return data_ ? data_->wide : nullptr; }

_bstr_t::operator wchar_t*() const noexcept { return data_ ? data_->wide : nullptr; }

_bstr_t::operator const char*() const {
  if (!data_) return "";
  if (!data_->narrowMade) {
    data_->narrow = win32::WideToUtf8(std::wstring_view(data_->wide, length()));
    data_->narrowMade = true;
  }
  return data_->narrow.c_str();
}

bool _bstr_t::operator==(const _bstr_t& other) const noexcept {
  const unsigned n = length();
  if (n != other.length()) return false;
  return n == 0 || std::wmemcmp(data_->wide, other.data_->wide, n) == 0;
}

unsigned int _bstr_t::length() const noexcept { return data_ ? SysStringLen(data_->wide) : 0; }

BSTR _bstr_t::copy(bool fCopy) const {
  if (!data_) return nullptr;
  return fCopy ? CopyOrThrow(data_->wide, length()) : data_->wide;
}

void _bstr_t::Assign(BSTR s) { Own(CopyOrThrow(s, SysStringLen(s))); }

BSTR* _bstr_t::GetAddress() {
  data_ = std::make_shared<Data>(nullptr);
  return &data_->wide;
}

BSTR& _bstr_t::GetBSTR() {
  if (!data_) data_ = std::make_shared<Data>(nullptr);
  return data_->wide;
}

void _bstr_t::Attach(BSTR s) { Own(s); }

BSTR _bstr_t::Detach() {
  if (!data_) return nullptr;
  BSTR s = data_->wide;
  if (data_.use_count() == 1) {
    data_->wide = nullptr;
  } else {
    s = CopyOrThrow(s, SysStringLen(s));  // others still hold the original
  }
  data_.reset();
  return s;
}
