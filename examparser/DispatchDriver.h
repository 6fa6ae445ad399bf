// A holder of one IDispatch reference with typed calls by member id. A failing call throws
// CAutomationException, which on purpose is not a std::exception: the exports tell automation
// failures apart from failed checks.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com.h"

namespace tabulon {

class CAutomationException {
 public:
  CAutomationException(HRESULT hr, std::wstring description) : hr_(hr), description_(std::move(description)) {}
  HRESULT hr() const { return hr_; }
  const std::wstring& description() const { return description_; }

 private:
  HRESULT hr_;
  std::wstring description_;
};

// A VARIANT that clears itself.
class CVariant {
 public:
  CVariant() { VariantInit(&v_); }
  ~CVariant() { VariantClear(&v_); }
  CVariant(const CVariant&) = delete;
  CVariant& operator=(const CVariant&) = delete;
  VARIANT* get() { return &v_; }
  const VARIANT& operator*() const { return v_; }
  const VARIANT* operator->() const { return &v_; }

 private:
  VARIANT v_;
};

class CDispatchDriver {
 public:
  CDispatchDriver() = default;
  ~CDispatchDriver() { ReleaseDispatch(); }
  CDispatchDriver(const CDispatchDriver&) = delete;
  CDispatchDriver& operator=(const CDispatchDriver&) = delete;

  // Takes over one reference; the one held before is released.
  void AttachDispatch(IDispatch* dispatch);
  void ReleaseDispatch();
  IDispatch* dispatch() const { return dispatch_; }
  IDispatch* DetachDispatch() {
    IDispatch* d = dispatch_;
    dispatch_ = nullptr;
    return d;
  }

  // Creates the object of a ProgID; the HRESULT of the creation.
  HRESULT CreateDispatch(const wchar_t* progId);

  // Invokes a member with the arguments in call order; the result (if any) into *result.
  void Invoke(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT* result);
  // A property or method whose result is an object: throws when it is none.
  IDispatch* GetDispatch(DISPID id, WORD flags = DISPATCH_PROPERTYGET, const std::vector<VARIANT>& args = {});
  LONG GetInt(DISPID id);
  std::wstring GetText(DISPID id);

 private:
  IDispatch* dispatch_ = nullptr;
};

// Argument builders for Invoke (the caller owns the VARIANTs).
VARIANT MakeVariant(VARTYPE vt, LONG value);  // VT_I4, VT_INT or VT_UI4
VARIANT MakeMissing();                        // an optional argument left out

}  // namespace tabulon
