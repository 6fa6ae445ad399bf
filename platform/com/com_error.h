// _com_error: the exception the type-library wrappers throw when a COM call fails, carrying
// the failing HRESULT. _com_issue_error throws one.
#pragma once

#include <string>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

struct IUnknown;

class _com_error {
 public:
  explicit _com_error(HRESULT hr) noexcept : hr_(hr) {}
  _com_error(const _com_error&) = default;
  _com_error& operator=(const _com_error&) = default;
  virtual ~_com_error() = default;

  HRESULT Error() const noexcept { return hr_; }
  // A short English text naming the code, e.g. "Class not registered" or
  // "Unknown error 0x80001234"; the text lives as long as the object.
  const wchar_t* ErrorMessage() const;

 private:
  HRESULT hr_;
  mutable std::wstring message_;
};

[[noreturn]] void _com_issue_error(HRESULT hr);
// The object and interface are accepted for the wrappers' sake; no error information is kept.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID riid);
