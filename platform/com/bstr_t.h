// _bstr_t: a BSTR owned by a value. Copies share one BSTR until either side is changed;
// the 8-bit view is the text in the system code page (UTF-8), made on first use. A null
// BSTR and the empty text compare equal. Allocation failures throw _com_error(E_OUTOFMEMORY).
#pragma once

#include <memory>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"

class _bstr_t {
 public:
  _bstr_t() noexcept = default;
  _bstr_t(const _bstr_t& other) noexcept = default;
  _bstr_t(_bstr_t&& other) noexcept = default;
  _bstr_t(const char* text);     // NOLINT: converts like the original
  _bstr_t(const wchar_t* text);  // NOLINT
  // Takes a copy of bstr, or (copy == false) takes ownership of it.
  _bstr_t(BSTR bstr, bool copy);
  ~_bstr_t() = default;

  _bstr_t& operator=(const _bstr_t& other) noexcept = default;
  _bstr_t& operator=(_bstr_t&& other) noexcept = default;
  _bstr_t& operator=(const char* text);
  _bstr_t& operator=(const wchar_t* text);
  _bstr_t& operator+=(const _bstr_t& other);
  _bstr_t operator+(const _bstr_t& other) const;

  operator const wchar_t*() const noexcept;  // nullptr when empty-null
  operator wchar_t*() const noexcept;
  operator const char*() const;  // "" rather than nullptr for the null text
  bool operator!() const noexcept { return length() == 0; }
  bool operator==(const _bstr_t& other) const noexcept;
  bool operator!=(const _bstr_t& other) const noexcept { return !(*this == other); }

  unsigned int length() const noexcept;
  // A fresh copy for the caller to free (copy == true), or the BSTR itself (copy == false).
  BSTR copy(bool fCopy = true) const;
  // Replaces the text with a copy of s.
  void Assign(BSTR s);
  // Frees the current text and gives the address where a callee may store a new BSTR that
  // this object then owns.
  BSTR* GetAddress();
  BSTR& GetBSTR();
  void Attach(BSTR s);
  BSTR Detach();

 private:
  struct Data;
  void Own(BSTR s);  // a fresh, unshared holder of s
  std::shared_ptr<Data> data_;
};
